// Forward line decoding: one display line at a time from the chunk's bytes in
// reading order. The decoder needs only the chunk, its length, whether it ends at
// the end of the file, a read position and a LineBuffer; it knows nothing of the
// store or the file, so the forward reads call it and tests can call it alone.
#pragma once

#include <cstdint>

#include "store/line_buffer.h"

namespace store {

// A tab met when the line is already longer than this starts the next line.
inline constexpr std::uint8_t forwardTabLimit = 245;
// A character that brings the line to this length ends it.
inline constexpr std::uint8_t forwardLineLimit = 253;

constexpr bool atChunkEnd(std::uint16_t readPosition, std::uint16_t chunkLength) { return readPosition == chunkLength; }

// Builds the display line that starts at readPosition into line, in file order.
// edgeChunk says the chunk ends at the end of the file. True: a line is in the
// buffer and readPosition has advanced by its sourceCount. False: no line, because
// the line (or the partner of its line end) may continue in the next chunk, or
// nothing is left of the file's last chunk; readPosition is unchanged and the
// buffer's contents are undefined.
[[nodiscard]] bool decodeForward(const std::uint8_t* chunk, std::uint16_t chunkLength, bool edgeChunk,
                                 std::uint16_t& readPosition, LineBuffer& line);

// The same, with the characters written to out (room for 253 bytes) and the length
// and source count given back: the loads decode straight into the store. With out
// null only the length and source count are worked out, for a walk that needs the
// sizes of records and not their text.
[[nodiscard]] bool decodeForwardInto(const std::uint8_t* chunk, std::uint16_t chunkLength, bool edgeChunk,
                                     std::uint16_t& readPosition, std::uint8_t* out, std::uint8_t& lineLength,
                                     std::uint8_t& sourceCount);

}  // namespace store
