// The printer echo.
#include "viewer/printer_echo.h"

#include "viewer/viewer_screen.h"

namespace viewer {

void toggleEcho(startup::Program& program) {
    if (program.viewerState.echoOn) {
        echoOff(program);
        return;
    }
    // A printer that fails here is tried again by the next Down.
    (void)printCurrentPage(program);
    if (program.viewerState.fitsOnScreen) {
        // The page is the whole file, printed once; there is nothing to echo.
        echoOff(program);
        return;
    }
    program.viewerState.echoOn = true;
    startup::printScreenText(program, PrinterOnText);
}

void echoOff(startup::Program& program) {
    program.viewerState.echoOn = false;
    startup::printScreenText(program, PrinterOffText);
}

bool printCurrentPage(startup::Program& program) {
    // The page's lines are always in the store, so the plain record walk reaches them.
    for (store::StorePosition p = program.anchors.topLine; p < program.anchors.belowLine;
         p = program.lineStore.nextRecord(p)) {
        if (!printLine(program, p)) return false;
    }
    return true;
}

bool printLine(startup::Program& program, store::StorePosition p) {
    const std::uint8_t length = program.lineStore.lineLength(p);
    const std::uint8_t* text = program.lineStore.lineCharacters(p);
    for (std::uint8_t i = 0; i < length; ++i)
        if (!printByte(program, text[i])) return false;
    return printByte(program, 0x0D) && printByte(program, 0x0A);
}

bool printByte(startup::Program& program, std::uint8_t byte) { return program.dos.writePrinterByte(byte); }

}  // namespace viewer
