// The command row's extras: the view's place, notices over the key help, the readable size.
#include "viewer/status_row.h"

#include "viewer/viewer_screen.h"

namespace viewer {

namespace {

constexpr std::string_view fullHelp = "PgUp/Dn,Home,End,F=find,S=scan";
constexpr std::string_view helpBesidePlace = "PgUp/Dn,End,F=find,S=scan";

// Writes the characters from the column on of the command row; the cells keep their colours.
void writeCharacters(View& view, std::uint8_t column, std::string_view text) {
    const auto offset = static_cast<std::uint16_t>(commandRow * view.settings.bytesPerRow + 2 * column);
    std::uint8_t* const cells = view.pc.textMemory.span(view.settings.videoSegment, offset, 2 * text.size());
    if (cells == nullptr) return;
    for (std::size_t i = 0; i < text.size(); ++i) cells[2 * i] = static_cast<std::uint8_t>(text[i]);
}

// The columns the key help covers: up to the place when it is shown.
std::size_t helpWidth(const View& view) {
    return view.settings.extras.status ? helpBesidePlace.size() : fullHelp.size();
}

// The byte of the file just past the line at p, which is a record or endPos.
std::uint64_t fileOffsetOf(const store::LineStore& lines, store::StorePosition p) {
    std::uint64_t offset = lines.endOffset;
    for (store::StorePosition at = p; at != lines.endPos; at = lines.nextRecord(at)) offset -= lines.sourceCount(at);
    return offset;
}

}  // namespace

void writeReadableSize(StatusTemplate& status, std::uint64_t size) {
    static constexpr char units[] = {'k', 'M', 'G', 'T', 'P', 'E'};
    using Wide = unsigned __int128;  // a size near 2^64 in tenths does not fit 64 bits
    std::size_t unit = 0;
    Wide scale = 1024;
    const auto rounded = [&](Wide times) { return (Wide{size} * times + scale / 2) / scale; };
    // The next unit once the number, rounded, would need a fifth place.
    while (unit + 1 < sizeof units && rounded(1) > 1023) ++unit, scale *= 1024;
    char field[5] = {' ', ' ', ' ', ' ', units[unit]};
    if (const Wide tenths = rounded(10); tenths < 100) {
        field[1] = static_cast<char>('0' + static_cast<unsigned>(tenths / 10));
        field[2] = '.';
        field[3] = static_cast<char>('0' + static_cast<unsigned>(tenths % 10));
    } else {
        auto whole = static_cast<unsigned>(rounded(1));
        for (int place = 3; place >= 0 && whole != 0; --place, whole /= 10)
            field[place] = static_cast<char>('0' + whole % 10);
    }
    for (std::size_t i = 0; i < sizeof field; ++i) status[i] = field[i];
}

void showPlace(View& view) {
    const store::LineStore& lines = view.lineStore;
    const std::uint64_t size = lines.fileSize;
    const std::uint64_t reached = fileOffsetOf(lines, view.anchors.belowLine);
    // The file's end is 100% only when the page shows it; anything short of it is at most 99%.
    unsigned share = 100;
    if (reached < size) {
        share = static_cast<unsigned>(static_cast<unsigned __int128>(reached) * 100 / size);
        if (share > 99) share = 99;
    }
    char text[5] = {' ', ' ', ' ', ' ', '%'};
    for (int place = 3; place >= 1 && (share != 0 || place == 3); --place, share /= 10)
        text[place] = static_cast<char>('0' + share % 10);
    writeCharacters(view, placeColumn, std::string_view(text + 1, 4));
}

void showNotice(View& view, std::string_view word) {
    const std::size_t width = helpWidth(view);
    char text[fullHelp.size()];
    for (std::size_t i = 0; i < width; ++i) text[i] = i < word.size() ? word[i] : ' ';
    writeCharacters(view, helpColumn, std::string_view(text, width));
    view.state.noticeShown = true;
}

void endNotice(View& view) {
    if (!view.state.noticeShown) return;
    writeCharacters(view, helpColumn, view.settings.extras.status ? helpBesidePlace : fullHelp);
    view.state.noticeShown = false;
}

}  // namespace viewer
