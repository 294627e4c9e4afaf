// The two buffers the decoders work on: the ChunkBuffer of raw file bytes and the
// LineBuffer that receives one display line, with the byte values both decoders
// treat specially.
#pragma once

#include <array>
#include <cstdint>

#include "platform/ascii.h"

namespace store {

inline constexpr std::uint16_t chunkBufferSize = 8192;

// A line built backwards can reach 254 characters after its tabs are expanded.
inline constexpr std::uint16_t lineBufferSize = 254;

using platform::ascii::blank;
using platform::ascii::carriageReturn;
using platform::ascii::lineFeed;
using platform::ascii::tab;
inline constexpr std::uint8_t tabWidth = 8;

using ChunkBuffer = std::array<std::uint8_t, chunkBufferSize>;

struct LineBuffer {
    // In file order after forward decoding; in reverse order (the line's last
    // character first) after backward decoding.
    std::array<std::uint8_t, lineBufferSize> characters{};
    std::uint8_t lineLength = 0;   // display characters
    std::uint8_t sourceCount = 0;  // file bytes consumed, line end included
};

constexpr bool isLineEnd(std::uint8_t b) { return b == lineFeed || b == carriageReturn; }

// CR pairs with LF and LF with CR; a CR CR or LF LF is two line ends.
constexpr std::uint8_t lineEndPartner(std::uint8_t b) { return b == lineFeed ? carriageReturn : lineFeed; }

}  // namespace store
