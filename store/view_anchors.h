// The positions and indices the viewer keeps from one command to the next. The
// program owns them; the store holds a reference and corrects them on every load
// so that they keep designating the same lines.
#pragma once

#include <cstdint>

#include "store/store_position.h"

namespace store {

struct ViewAnchors {
    StorePosition topLine;                 // the line on row 1 of the text area
    StorePosition belowLine;               // the line after the one on row 23
    std::uint16_t topIndex = 1;            // the index of topLine
    StorePosition matchLine = noPosition;  // the line of the last match, or none
    std::uint16_t matchIndex = 0;          // meaningful only while matchLine is set

    [[nodiscard]] bool hasMatch() const { return matchLine != noPosition; }
};

}  // namespace store
