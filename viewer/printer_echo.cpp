// The printer echo.
#include "viewer/printer_echo.h"

#include "viewer/viewer_screen.h"

namespace viewer {

void toggleEcho(View& view) {
    if (view.state.echoOn) {
        echoOff(view);
        return;
    }
    // A printer that fails here is tried again by the next Down.
    (void)printCurrentPage(view);
    if (view.state.fitsOnScreen) {
        // The page is the whole file, printed once; there is nothing to echo.
        echoOff(view);
        return;
    }
    view.state.echoOn = true;
    view.print(PrinterOnText);
}

void echoOff(View& view) {
    view.state.echoOn = false;
    view.print(PrinterOffText);
}

bool printCurrentPage(View& view) {
    // The page's lines are always in the store, so the plain record walk reaches them.
    for (store::StorePosition p = view.anchors.topLine; p < view.anchors.belowLine; p = view.lineStore.nextRecord(p)) {
        if (!printLine(view, p)) return false;
    }
    return true;
}

bool printLine(View& view, store::StorePosition p) {
    const std::uint8_t length = view.lineStore.lineLength(p);
    const std::uint8_t* text = view.lineStore.lineCharacters(p);
    for (std::uint8_t i = 0; i < length; ++i)
        if (!printByte(view, text[i])) return false;
    return printByte(view, 0x0D) && printByte(view, 0x0A);
}

bool printByte(View& view, std::uint8_t byte) { return view.dos.writePrinterByte(byte); }

}  // namespace viewer
