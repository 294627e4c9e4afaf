// The menu picker. A shell script writes its items on the screen itself, one per row,
// and names their place with a MenuSpec; the picker takes each item's hotkey from what
// it finds there, moves a highlight over the items and marks the one chosen. It works
// on the start-up page through the video BIOS, cell by cell at the (hidden) cursor, so
// it sees exactly what the script's own output left behind.
#include <array>

#include "batch/batch_tools.h"
#include "batch/menu_spec.h"
#include "platform/ascii.h"
#include "platform/pc_keys.h"

namespace batch {

namespace {

using platform::ascii::blank;
using platform::ascii::carriageReturn;
using platform::ascii::controlC;
using platform::ascii::escape;
constexpr std::uint8_t firstVisible = 0x21, lastVisible = 0x7E;
// Flips the blink and the foreground intensity bits: the chosen item stays marked.
constexpr std::uint8_t chosenMark = 0x88;

constexpr std::uint8_t foldCapital(std::uint8_t character) {
    return character >= 'A' && character <= 'Z' ? static_cast<std::uint8_t>(character + 0x20) : character;
}

class MenuPicker {
public:
    // wheel: the mouse wheel moves the bar one item a notch, as the arrows do.
    MenuPicker(platform::Pc& pc, std::uint8_t page, std::uint8_t highlightMask, const MenuSpec& geometry,
               const std::optional<platform::KeyTimeout>& timeout, bool wheel)
        : pc(pc), page(page), highlightMask(highlightMask), menu(geometry), timeout(timeout), wheel(wheel) {}

    // An item's hotkey is its first visible character, capitals folded; an item of
    // blanks, line drawing or control characters gets a blank, which no key selects.
    void readHotkeys() {
        for (std::uint8_t item = 0; item < menu.count; ++item) {
            hotkeys[item] = blank;
            for (std::uint8_t column = menu.column; column < menu.endColumn(); ++column) {
                const std::uint8_t character = cellAt(column, menu.itemRow(item)).character;
                if (character >= firstVisible && character <= lastVisible) {
                    hotkeys[item] = foldCapital(character);
                    break;
                }
            }
        }
    }

    // Until an item is chosen (its number is the exit code) or the menu is cancelled (0).
    [[nodiscard]] std::uint8_t run() {
        toggleHighlight(menu.itemRow(currentItem));
        for (;;) {
            const std::optional<platform::Key> typed = nextKey(pc, timeout);
            if (!typed) return timedOut();
            const platform::Key key = *typed;
            const std::uint8_t character = foldCapital(key.character);
            if (character == blank) continue;

            // The first item with the key's character wins, and is chosen at once.
            for (std::uint8_t item = 0; item < menu.count; ++item) {
                if (hotkeys[item] != character) continue;
                moveTo(item);
                return select();
            }

            std::uint8_t next = currentItem;
            if (character == escape || character == controlC) return cancel();
            if (character == carriageReturn) return select();
            const bool up = key.scanCode == platform::scan::up || (wheel && key.scanCode == platform::scan::wheelUp);
            const bool down =
                key.scanCode == platform::scan::down || (wheel && key.scanCode == platform::scan::wheelDown);
            if (up) {
                // The arrows are known by their scan code alone, so the keypad's with
                // Num Lock on move the highlight too, unless their digit is a hotkey.
                next = currentItem == 0 ? static_cast<std::uint8_t>(menu.count - 1)
                                        : static_cast<std::uint8_t>(currentItem - 1);
            } else if (down) {
                next = currentItem + 1 == menu.count ? std::uint8_t{0} : static_cast<std::uint8_t>(currentItem + 1);
            }
            moveTo(next);
        }
    }

private:
    // XORs the attribute of every cell of the item on this row with the highlight
    // mask; doing it twice gives the row back exactly.
    void toggleHighlight(std::uint8_t row) { xorAttributes(row, highlightMask); }

    void xorAttributes(std::uint8_t row, std::uint8_t mask) {
        for (std::uint8_t column = menu.column; column < menu.endColumn(); ++column) {
            platform::Cell cell = cellAt(column, row);
            cell.attribute = static_cast<std::uint8_t>(cell.attribute ^ mask);
            pc.writeCell(page, cell, 1);
        }
    }

    // Leaves the cursor on the cell it reads, ready for a write back.
    platform::Cell cellAt(std::uint8_t column, std::uint8_t row) {
        pc.setCursorPosition(page, platform::CursorPosition{column, row});
        return pc.readCell(page);
    }

    void moveTo(std::uint8_t item) {
        if (item == currentItem) return;
        toggleHighlight(menu.itemRow(currentItem));
        currentItem = item;
        toggleHighlight(menu.itemRow(currentItem));
    }

    [[nodiscard]] std::uint8_t cancel() {
        toggleHighlight(menu.itemRow(currentItem));
        return 0;
    }

    // The default item is chosen as Enter chooses it; with none, the menu is cancelled
    // as Esc cancels it. Start-up refuses a default past the items before the run, so
    // one here would be a front end's slip: it cancels rather than choose some other.
    [[nodiscard]] std::uint8_t timedOut() {
        const std::uint8_t item = timeout->defaultCode.value_or(0);
        if (item == 0 || item > menu.count) return cancel();
        moveTo(static_cast<std::uint8_t>(item - 1));
        return select();
    }

    // The exit code numbers the items from 1 for the script.
    [[nodiscard]] std::uint8_t select() {
        const std::uint8_t row = menu.itemRow(currentItem);
        toggleHighlight(row);
        xorAttributes(row, chosenMark);
        return static_cast<std::uint8_t>(currentItem + 1);
    }

    platform::Pc& pc;
    const std::uint8_t page;
    const std::uint8_t highlightMask;
    const MenuSpec menu;
    const std::optional<platform::KeyTimeout> timeout;
    const bool wheel;
    std::array<std::uint8_t, maxMenuItems> hotkeys{};
    std::uint8_t currentItem = 0;
};

}  // namespace

// A malformed command gets no message: the sweep and the dissolve are the signal, and
// the screen is not touched before it, so nothing is ever highlighted by a bad command.
BatchEnd runMenu(platform::Pc& pc, const platform::Settings& settings, const platform::StartupVideo& video,
                 const std::uint8_t* readPosition) {
    MenuSpec menu;
    if (!parseMenuSpec(readPosition, menu, settings.screenColumns)) {
        soundSweep(pc);
        dissolveScreen(pc);
        return BatchEnd{0, false};
    }
    MenuPicker picker(pc, video.startPage, settings.menuHighlightMask, menu, settings.keyTimeout,
                      settings.extras.wheel);
    picker.readHotkeys();
    return BatchEnd{picker.run(), true};
}

}  // namespace batch
