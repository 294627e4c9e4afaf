// A filter on the raw bytes of the file ahead of a search walk. A display line holds
// the pattern only where the file's bytes hold each run of the pattern between its
// blanks (a tab may stand for blanks, but never for anything else), so the walk may
// pass over every stretch of the file in which the longest such run does not occur.
#pragma once

#include <cstdint>

#include "platform/file_reader.h"
#include "search/pattern.h"
#include "store/skip_ahead.h"

namespace search {

struct RawNeedle {
    // The whole pattern, and where in it the needle (its longest run without blanks)
    // stands: around an occurrence of the needle the raw bytes are checked against the
    // rest of the pattern, blanks standing for blanks or tabs.
    std::uint8_t pattern[patternCapacity] = {};
    std::uint8_t patternLength = 0;
    std::uint8_t start = 0;
    std::uint8_t bytes[patternCapacity] = {};
    std::uint8_t length = 0;
    bool foldLetters = false;  // a to z in the file stand for A to Z in the pattern
    // Two places of the needle whose bytes are rare in text, tested first.
    std::uint8_t firstProbe = 0, secondProbe = 0;
};

// The needle for a pattern (terminated by 0Ah), for Find when foldLetters is set.
// False when the pattern holds no byte but blanks, so that there is nothing to filter on.
[[nodiscard]] bool makeNeedle(const std::uint8_t* pattern, bool foldLetters, RawNeedle&);

// Where the first occurrence of the needle at or after from begins in the file, or
// the file's size when there is none. False when the file could not be read to the
// size it was listed with.
[[nodiscard]] bool findInFile(platform::FileReader&, platform::FileHandle, std::uint64_t from,
                              std::uint64_t fileSize, const RawNeedle&, store::ReadAhead&, std::uint64_t& found);

// The same in a block of bytes: the offset of the first occurrence, or length.
[[nodiscard]] std::uint32_t findInBlock(const std::uint8_t* bytes, std::uint32_t length, const RawNeedle&);

}  // namespace search
