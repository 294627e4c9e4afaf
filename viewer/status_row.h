// What the command row shows beyond the PC program, for those who asked (QEL_EXTRAS):
// where the view is in the file, at the row's end; a word over the key help (a search
// that found nothing, a search stopped, how far a search has come) until the next key;
// and the header's size in units that stay readable at any size.
#pragma once

#include <cstdint>
#include <string_view>

#include "viewer/view.h"
#include "viewer/viewer_state.h"

namespace viewer {

// Where the key help starts on the command row, and where the place stands when shown.
inline constexpr std::uint8_t helpColumn = 0x31, placeColumn = 75;

// The size field ("XXXXk") in the largest unit that keeps one decimal below 10 and a
// whole number below 1024: " 9.8M", "  37G", "1023T".
void writeReadableSize(StatusTemplate&, std::uint64_t size);

// The words over the key help.
inline constexpr std::string_view NotFoundNotice = "Pattern not found";
inline constexpr std::string_view StoppedNotice = "Search stopped";

// The share of the file up to the line below the page, as "NNN%", at the row's end:
// 100% at the file's end.
void showPlace(View&);
// The word over the key help, which comes back at the next key (endNotice).
void showNotice(View&, std::string_view word);
void endNotice(View&);

}  // namespace viewer
