// The viewer's screen regions, its header and the about screen.
#include "viewer/viewer_screen.h"

#include "platform/ascii.h"
#include "platform/pc_keys.h"
#include "viewer/about_text.h"
#include "viewer/status_row.h"

namespace viewer {

namespace {

constexpr platform::Window commandField{commandRow, commandFieldColumn, commandRow, commandFieldLastColumn};
constexpr platform::Window wholeScreen{};

// The header in three pieces around the status fields, which live in the viewer's state.
constexpr platform::ScreenText HeaderStart =
    "\xFF\x00\x00"
    "QEL"
    "\xFF\x30\x00"
    "\x00"sv;
constexpr platform::ScreenText HeaderEnd =
    "\xFF\x31\x18"
    "PgUp/Dn,Home,End,F=find,S=scan"
    "\xFF\x00\x18"
    "Command:"
    "\x00"sv;
// With the view's place shown at the row's end, the key help leaves it room.
constexpr platform::ScreenText HeaderEndBesidePlace =
    "\xFF\x31\x18"
    "PgUp/Dn,End,F=find,S=scan"
    "\xFF\x00\x18"
    "Command:"
    "\x00"sv;

// Places of the fields within the status template.
constexpr int sizeField = 0, dayField = 6, monthField = 9, yearField = 12, hourField = 15, minuteField = 18;
constexpr std::size_t printerField = 21;
// Where HeaderStart leaves the cursor for the status fields.
constexpr std::uint8_t statusColumn = 0x30;

// Sizes from 2^24 bytes up have a bit set in the high byte of a 32-bit size and show
// as "LOTS"; so does every count of kilobytes that needs a fifth digit.
constexpr std::uint64_t lotsFrom = std::uint64_t{1} << 24;
constexpr std::uint32_t largestCount = 9999;

void writeTwoDigits(StatusTemplate& status, int at, unsigned value) {
    status[static_cast<std::size_t>(at)] = static_cast<char>('0' + value / 10 % 10);
    status[static_cast<std::size_t>(at + 1)] = static_cast<char>('0' + value % 10);
}

void writeSize(View& view, std::uint64_t size) {
    StatusTemplate& status = view.state.statusTemplate;
    std::uint32_t count = static_cast<std::uint32_t>(size >> 10);
    if (size & 0x200) ++count;  // 512 bytes and more round up
    if (size >= lotsFrom || count > largestCount) {
        if (view.settings.extras.status) {
            writeReadableSize(status, size);
            return;
        }
        for (int i = 0; i < 4; ++i) status[static_cast<std::size_t>(sizeField + i)] = "LOTS"[i];
        return;
    }
    // Digits from the units up; the places left of the highest digit are blanks.
    const std::uint16_t divisor = view.settings.digitDivisor;
    for (int place = 3; place >= 0; --place) {
        const bool blankPlace = count == 0 && place != 3;
        status[static_cast<std::size_t>(sizeField + place)] =
            blankPlace ? ' ' : static_cast<char>('0' + count % divisor);
        count /= divisor;
    }
}

// Teletype output acts on these bytes instead of showing them.
constexpr bool actedUpon(std::uint8_t byte) {
    using namespace platform::ascii;
    return byte == bell || byte == backspace || byte == lineFeed || byte == carriageReturn;
}

}  // namespace

void clearTextArea(View& view) { view.pc.scrollWindowUp(0, view.settings.textAttribute, textAreaWindow); }

void clearCommandField(View& view) { view.pc.scrollWindowUp(0, view.settings.fieldAttribute, commandField); }

void clearScreen(View& view) { view.pc.scrollWindowUp(0, view.settings.frameAttribute, wholeScreen); }

void formatStatus(View& view) { formatStatusOf(view, view.findRecord); }

void printStatusFields(View& view) {
    view.setCursor(statusColumn, headerRow);
    // Up to the printer's state, which stays as it is shown.
    for (std::size_t i = 0; i < printerField; ++i)
        view.pc.teletypeOutput(static_cast<std::uint8_t>(view.state.statusTemplate[i]));
}

void formatStatusOf(View& view, const platform::FindRecord& found) {
    StatusTemplate& status = view.state.statusTemplate;
    writeSize(view, found.size);
    writeTwoDigits(status, minuteField, (found.time >> 5) & 0x3F);
    writeTwoDigits(status, hourField, (found.time >> 11) & 0x1F);
    writeTwoDigits(status, dayField, found.date & 0x1F);
    writeTwoDigits(status, monthField, (found.date >> 5) & 0x0F);
    writeTwoDigits(status, yearField, (1980u + ((found.date >> 9) & 0x7F)) % view.settings.yearDivisor);
}

void printHeaderText(View& view) {
    view.print(HeaderStart);
    for (const char c : view.state.statusTemplate) view.pc.teletypeOutput(static_cast<std::uint8_t>(c));
    view.print(view.settings.extras.status ? HeaderEndBesidePlace : HeaderEnd);
}

void printPath(View& view) {
    platform::Pc& pc = view.pc;
    const std::uint8_t page = view.page();
    view.setCursor(pathColumn, headerRow);
    // A host path can be thousands of bytes long and hold control bytes. Each byte
    // shows as its glyph, and printing stops at the end of row 1, so a path never
    // rings the bell, moves the cursor back or scrolls the screen.
    for (const char* p = view.path; *p != '\0'; ++p) {
        const platform::CursorPosition at = pc.getCursorPosition(page);
        if (at.row > firstTextRow) break;
        const auto byte = static_cast<std::uint8_t>(*p);
        if (!actedUpon(byte)) {
            pc.teletypeOutput(byte);
            continue;
        }
        platform::Cell cell = pc.readCell(page);
        cell.character = byte;
        pc.writeCell(page, cell);
        const bool rowEnds = at.column == platform::lastColumn;
        view.setCursor(rowEnds ? 0 : static_cast<std::uint8_t>(at.column + 1),
                       rowEnds ? static_cast<std::uint8_t>(at.row + 1) : at.row);
    }
}

void aboutScreen(View& view) {
    clearTextArea(view);
    view.print(AboutText);
    (void)platform::readKey(view.pc);
}

}  // namespace viewer
