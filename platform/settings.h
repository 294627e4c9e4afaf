// The run's initialised settings and the video state found at start-up: the colours,
// the place and shape of the text page, the divisors of the number formats, the page,
// mode and cursor to go back to. There is no configuration file or option: these are the
// program's data, save what the user asked for beyond them through the environment and
// the front end passed on: the extras (QEL_EXTRAS) and the key timeout (QEL_TIMEOUT).
// Start-up settles them once; the viewer and the batch tools read them, so they stand
// beside the machine they describe.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/extras.h"
#include "platform/key_timeout.h"
#include "platform/pc.h"

namespace platform {

struct Settings {
    std::uint16_t videoSegment = colourSegment;  // becomes the display page's text at start-up
    std::uint16_t paragraphsPerPage = 0x100;     // one 4 KB text page in 16-byte paragraphs
    std::uint8_t bytesPerRow = 160;
    std::uint8_t yearDivisor = 100;
    std::uint16_t digitDivisor = 10;
    std::uint8_t frameAttribute = 0x41;
    std::uint8_t textAttribute = 0x34;
    std::uint8_t fieldAttribute = 0x70;
    std::uint8_t screenColumns = platform::screenColumns;
    std::uint8_t menuHighlightMask = 0x18;  // 7Fh on the monochrome adapter
    // QEL_TIMEOUT, passed on by the front end; with none, no key wait ends by itself.
    std::optional<KeyTimeout> keyTimeout;
    Extras extras;  // none: the PC program as it was
};

struct StartupVideo {
    std::uint8_t startPage = 0;
    std::uint8_t startMode = 3;
    CursorPosition savedCursorPosition;
    std::uint16_t savedCursorShape = 0x0607;  // start line high, end line low
};

}  // namespace platform
