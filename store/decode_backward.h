// Backward line decoding: the display line that ends at a read position, built
// from its last byte towards its first so that the store can grow at its front and
// the end of a file can be shown without reading it from the start. Like the
// forward decoder it needs only the chunk and a LineBuffer.
#pragma once

#include <cstdint>

#include "store/line_buffer.h"

namespace store {

// At most this many bytes of the file are collected into one display line.
inline constexpr std::uint8_t backwardLineLimit = 253;
// Tabs are expanded only while the line, its unexpanded rest included, is at most
// this long.
inline constexpr std::uint8_t backwardTabLimit = 247;

// Builds the display line that ends at readPosition (the count of chunk bytes not
// yet consumed, so the next byte taken is chunk[readPosition - 1]) into line, in
// reverse order, with its tabs expanded. edgeChunk says the chunk begins at the
// start of the file. True: a line is in the buffer and readPosition is lowered by
// its sourceCount. False: no line, because the line (or its line end's partner) may
// begin in the chunk before, or nothing is left; readPosition is unchanged and the
// buffer's contents are undefined.
[[nodiscard]] bool decodeBackward(const std::uint8_t* chunk, std::uint16_t chunkLength, bool edgeChunk,
                                  std::uint16_t& readPosition, LineBuffer& line);

// Where the display line that ends at readPosition lies in the chunk, before any tab
// is expanded: its characters are the `characters` bytes from `first` on, in file
// order, and it consumes `sourceCount` bytes (its line end included). False as for
// decodeBackward. The loads use it to place a line without tabs straight into the
// store.
struct BackwardExtent {
    std::uint16_t first = 0;
    std::uint8_t characters = 0;
    std::uint8_t sourceCount = 0;
    bool hasTab = false;
};
[[nodiscard]] bool findLineBackward(const std::uint8_t* chunk, bool edgeChunk, std::uint16_t readPosition,
                                    BackwardExtent& extent);

// Expands the tabs of the reversed line in the buffer in place, visiting its
// characters in file order. Exposed for the decoder's tests.
void expandReversedTabs(LineBuffer& line);

}  // namespace store
