// The three small effects: the speaker sweep, the screen dissolve and the wait for a
// function key. None of them prints anything or keeps anything after it returns.
#include "batch/batch_tools.h"

#include "platform/ascii.h"
#include "platform/pc_keys.h"

namespace batch {

namespace {

// Timer-2 gate and speaker data on (bits 0 and 1), with bits 2, 3 and 6 set as well.
constexpr std::uint8_t speakerOn = 0x4F;
constexpr std::uint16_t firstBurst = 1000, burstStep = 4, lastBurst = 4;
constexpr std::uint16_t cycleStep = 64;

using platform::ascii::blank;
constexpr std::uint8_t plainAttribute = platform::plainAttribute;
constexpr std::uint16_t cellsOfWideScreen = platform::screenCells,
                        cellsOfNarrowScreen = platform::narrowScreenColumns * platform::screenRows;

// One square-wave cycle of the speaker: c units on, c units as it was.
void speakerCycle(platform::Pc& pc, std::uint16_t c) {
    const std::uint8_t kept = pc.readSpeakerPort();
    pc.writeSpeakerPort(speakerOn);
    pc.wait(c);
    pc.writeSpeakerPort(kept);
    pc.wait(c);
}

// Characters are compared as signed bytes: 20h to 7Fh count down to the blank, and
// everything else, 80h to FFh included, counts up to it through the wrap at FFh. Every
// cell that is not yet a grey blank turns grey at once.
std::uint16_t dissolvePass(platform::TextMemory& memory, std::uint16_t segment, std::uint16_t cells) {
    std::uint16_t changed = 0;
    for (std::uint16_t cell = 0; cell < cells; ++cell) {
        const auto offset = static_cast<std::uint16_t>(cell * 2);
        std::uint8_t& character = memory.at(segment, offset);
        std::uint8_t& attribute = memory.at(segment, static_cast<std::uint16_t>(offset + 1));
        if (character == blank && attribute == plainAttribute) continue;
        attribute = plainAttribute;
        if (static_cast<std::int8_t>(character) >= static_cast<std::int8_t>(blank)) --character;
        else ++character;
        ++changed;
    }
    return changed;
}

}  // namespace

// Each burst starts with a period of 2 × b units and shortens it by 128 units a cycle
// until the half period is at most 64; every burst starts 8 units shorter than the one
// before. Interrupts stay off so that nothing stretches the busy waits.
void soundSweep(platform::Pc& pc) {
    pc.disableInterrupts();
    for (std::uint16_t b = firstBurst;; b = static_cast<std::uint16_t>(b - burstStep)) {
        for (std::uint16_t c = b;; c = static_cast<std::uint16_t>(c - cycleStep)) {
            speakerCycle(pc, c);
            if (c <= cycleStep) break;
        }
        if (b <= lastBurst) break;
    }
    pc.enableInterrupts();
}

// The dissolve reads and writes text memory directly from offset 0 of the adapter, so
// it is the first page that turns grey, whichever page is active.
std::uint16_t dissolveScreen(platform::Pc& pc) {
    const std::uint8_t mode = pc.getVideoMode().mode;
    std::uint16_t segment = 0, cells = 0;
    if (mode == 7) {
        segment = platform::monochromeSegment;
        cells = cellsOfWideScreen;
    } else if (mode <= 3) {
        segment = platform::colourSegment;
        cells = mode <= 1 ? cellsOfNarrowScreen : cellsOfWideScreen;
    } else {
        return 0;
    }
    // On the PC every pass shows as it is made; the display is given each one too.
    std::uint16_t passes = 1;
    while (dissolvePass(pc.textMemory, segment, cells) != 0) {
        pc.showDisplay();
        ++passes;
    }
    return passes;
}

// Only the unmodified function keys count; their character code is not looked at.
std::uint8_t waitFunctionKey(platform::Pc& pc, const std::optional<platform::KeyTimeout>& timeout) {
    for (;;) {
        const std::optional<platform::Key> key = nextKey(pc, timeout);
        if (!key) return timeout->defaultCode.value_or(0);
        const std::uint8_t scanCode = key->scanCode;
        if (scanCode >= platform::scan::f1 && scanCode <= platform::scan::f10)
            return static_cast<std::uint8_t>(scanCode - platform::scan::f1 + 1);
    }
}

}  // namespace batch
