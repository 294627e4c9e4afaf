// The commands a shell script reaches with an asterisk: the menu picker, the
// function-key wait, the speaker sweep and the screen dissolve.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/key_timeout.h"
#include "platform/pc.h"
#include "platform/pc_keys.h"
#include "platform/settings.h"

namespace batch {

// How a batch command ends the run: with this exit code, and with the cursor put back
// where the script left it or only its shape put back.
struct BatchEnd {
    std::uint8_t exitCode = 0;
    bool restoreCursor = false;
};

// Parses the menu geometry from the read position (the byte after the asterisk) and
// runs the menu on what the script left on the start-up page, until an item is chosen
// or the menu is cancelled. With the settings' key timeout, a menu no key has come to
// for that long ends as if its default item were chosen, or as if cancelled when it
// has none.
[[nodiscard]] BatchEnd runMenu(platform::Pc&, const platform::Settings&, const platform::StartupVideo&,
                               const std::uint8_t* readPosition);
// A sweep of rising tones on the speaker, with interrupts off.
void soundSweep(platform::Pc&);
// Turns every cell of the first text page into a grey blank, a step per pass, until a
// pass changes nothing. Gives the number of passes made, that last one included; 0 when
// the current mode is not a text mode.
std::uint16_t dissolveScreen(platform::Pc&);
// Waits for F1 to F10 and gives 1 to 10; with a timeout, gives its default (0 when it
// has none) once no key has come for that long.
[[nodiscard]] std::uint8_t waitFunctionKey(platform::Pc&, const std::optional<platform::KeyTimeout>& = std::nullopt);

// The next key through the keyboard service, or nothing once the timeout passed
// without one.
[[nodiscard]] inline std::optional<platform::Key> nextKey(platform::Pc& pc,
                                                          const std::optional<platform::KeyTimeout>& timeout) {
    if (!timeout) return platform::readKey(pc);
    return platform::readKeyWithin(pc, timeout->milliseconds);
}

}  // namespace batch
