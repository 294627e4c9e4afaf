// A filter on the raw bytes of the file ahead of a search walk. A display line holds
// the pattern only where the file's bytes hold each run of the pattern between its
// blanks (a tab may stand for blanks, but never for anything else), so the walk may
// pass over every stretch of the file in which the longest such run does not occur.
#pragma once

#include <cstdint>

#include "platform/file_reader.h"
#include "search/pattern.h"
#include "store/byte_scan.h"
#include "store/line_store.h"
#include "store/pass_over.h"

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

// The needle sought in each block of the read-ahead as it is read, on the thread that
// read it.
class NeedleInBlocks final : public store::BlockSearch {
public:
    explicit NeedleInBlocks(const RawNeedle& needle) : needle(needle) {}
    [[nodiscard]] std::uint32_t firstIn(const std::uint8_t* bytes, std::uint32_t length) const override;

private:
    const RawNeedle& needle;
};

// The needle for a pattern (terminated by 0Ah), for Find when foldLetters is set.
// False when the pattern holds no byte but blanks, so that there is nothing to filter on.
[[nodiscard]] bool makeNeedle(const std::uint8_t* pattern, bool foldLetters, RawNeedle&);

// From the store's end (the walk stands at endPos, every stored line tested): where the
// next occurrence of the needle in the file's raw bytes begins, in candidate, or the
// file's size when there is none. While the store can pass over what is scanned, each
// block is passed over right after it is scanned, while it is in cache, up to the load
// whose chunk may reach the occurrence, and passed tells whether the store moved. A
// store that cannot pass over yet scans about a block ahead only: with the needle
// nowhere in the rest of the file the candidate is the file's size, else the store's
// end, so that the walk scans again after its next load.
// False when the file could not be read to the size it was listed with.
[[nodiscard]] bool scanAhead(store::LineStore&, store::PassOverScratch&, const RawNeedle&, std::uint64_t& candidate,
                             bool& passed);

// The offset of the first occurrence in a block of bytes, or length, by the widest
// steps the processor has, or by the steps given.
[[nodiscard]] std::uint32_t findInBlock(const std::uint8_t* bytes, std::uint32_t length, const RawNeedle&);
[[nodiscard]] std::uint32_t findInBlockBy(store::WideSteps, const std::uint8_t* bytes, std::uint32_t length,
                                          const RawNeedle&);

}  // namespace search
