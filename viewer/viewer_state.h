// The settings and flags of the file being viewed, kept for the whole run.
#pragma once

#include <array>
#include <cstdint>

#include "search/pattern.h"
#include "store/line_buffer.h"
#include "store/line_store.h"
#include "store/store_position.h"
#include "store/view_anchors.h"

namespace viewer {

// The header's status fields, "XXXXk 00-00-00 00:00 printer:off", rewritten in place
// for every file.
inline constexpr std::uint8_t statusLength = 32;
using StatusTemplate = std::array<char, statusLength>;
inline constexpr StatusTemplate initialStatus = {'X', 'X', 'X', 'X', 'k', ' ', '0', '0', '-', '0', '0',
                                                 '-', '0', '0', ' ', '0', '0', ':', '0', '0', ' ', 'p',
                                                 'r', 'i', 'n', 't', 'e', 'r', ':', 'o', 'f', 'f'};

struct ViewerState {
    std::uint8_t columnOffset = 0;  // 0 to 176 in steps of 4
    bool fitsOnScreen = false;      // the first load gave at most 23 lines
    bool echoOn = false;
    search::SearchMode searchMode = search::SearchMode::none;
    search::Pattern searchPattern{};  // ended by patternEnd
    bool quitAll = false;
    bool pageMode = false;   // a page move is under way: single steps neither scroll nor draw
    bool pageMoved = false;  // a single step of the page move moved the view
    StatusTemplate statusTemplate = initialStatus;
    // The date and time words the header shows, which a followed file may change, and
    // the file's last change as the view last read it (QEL_EXTRAS=follow only).
    std::uint16_t shownDate = 0, shownTime = 0;
    std::int64_t readChange = 0;
    // The store and its anchors as they were when a search that may be stopped began.
    store::LineStore::Saved beforeSearch;
    bool noticeShown = false;  // a word of the extras stands over the key help until the next key
};

}  // namespace viewer
