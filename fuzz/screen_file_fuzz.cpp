// Feeds arbitrary bytes to the simulator's screen-file parser. A page it accepts,
// dumped by writeDump and read back, gives the same cells, and its glyphs alone the
// same characters; a file it refuses gives an error of one line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "frontends/sim/dump.h"
#include "platform/devices.h"
#include "platform/pc.h"

namespace {

struct NoKeys final : platform::KeySource {
    std::uint16_t waitForKey() override { std::abort(); }
};

struct SilentSpeaker final : platform::Speaker {
    void portWritten(std::uint64_t, std::uint8_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const sim::ScreenFile parsed = sim::parseScreenFile(text);
    if (!parsed.error.empty()) {
        if (parsed.error.find('\n') != std::string::npos) std::abort();
        return 0;
    }

    NoKeys keys;
    platform::Display display;
    SilentSpeaker speaker;
    platform::Pc pc(keys, display, speaker);
    pc.writePage(0, parsed.cells);
    std::string written;
    sim::writeDump(written, pc, {"waiting", "", 0, 0});
    const sim::ScreenFile again = sim::parseScreenFile(written);
    if (!again.error.empty() || again.cells != parsed.cells) std::abort();

    // The glyphs alone give the same characters, 00h aside, which shows as a blank.
    // A row may end in the word itself, so the cut is at the block's own line.
    const sim::ScreenFile glyphs = sim::parseScreenFile(written.substr(0, written.find("\nattributes\n") + 1));
    if (!glyphs.error.empty()) std::abort();
    for (std::size_t i = 0; i < glyphs.cells.size(); ++i) {
        const std::uint8_t character = parsed.cells[i].character;
        if (glyphs.cells[i] !=
            platform::Cell{character == 0 ? platform::blankCharacter : character, platform::plainAttribute})
            std::abort();
    }
    return 0;
}
