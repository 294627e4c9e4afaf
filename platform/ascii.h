// The ASCII bytes the program and its front ends test for or write by name: the
// controls the PC's teletype, DOS's command tail, the file's lines and the terminal's
// sequences give meaning to, and the blank. Each is named here once; a byte outside
// this list is written as a character or a number where it is used.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::ascii {

inline constexpr std::uint8_t nul = 0x00;
inline constexpr std::uint8_t controlC = 0x03;
inline constexpr std::uint8_t bell = 0x07;
inline constexpr std::uint8_t backspace = 0x08;
inline constexpr std::uint8_t tab = 0x09;
inline constexpr std::uint8_t lineFeed = 0x0A;
inline constexpr std::uint8_t formFeed = 0x0C;
inline constexpr std::uint8_t carriageReturn = 0x0D;
inline constexpr std::uint8_t cancel = 0x18;
inline constexpr std::uint8_t substitute = 0x1A;
inline constexpr std::uint8_t escape = 0x1B;
inline constexpr std::uint8_t blank = 0x20;
inline constexpr std::uint8_t del = 0x7F;

// The two-byte openings of the terminal's control sequences and the string terminator.
inline constexpr std::string_view csi = "\x1b[";
inline constexpr std::string_view osc = "\x1b]";
inline constexpr std::string_view stringTerminator = "\x1b\\";

}  // namespace platform::ascii
