// The settings and flags of the file being viewed, kept for the whole run.
#pragma once

#include <array>
#include <cstdint>

namespace viewer {

inline constexpr std::uint8_t searchFind = 0, searchScan = 1, searchNone = 2;

struct ViewerState {
    std::uint8_t columnOffset = 0;  // 0 to 176 in steps of 4
    bool fitsOnScreen = false;
    bool echoOn = false;
    std::uint8_t searchMode = searchNone;
    std::array<std::uint8_t, 41> searchPattern{};  // up to 40 bytes and the terminator 0Ah
    bool quitAll = false;
    bool pageMode = false;
    bool pageMoved = false;
};

}  // namespace viewer
