// The PC's printer as the terminal's clipboard (QEL_PRINTER=osc52): each burst of
// printing, as the user saw its lines (the row rule's text, lines ended by LF), is put on
// the clipboard through OSC 52. The sequence goes out with the next frame, after it, so
// it is never sent inside another of the frame's sequences; while a burst goes on, each
// frame that follows new bytes sends the burst so far, and the clipboard holds the
// whole of it once printing pauses.
#pragma once

#include <cstdint>
#include <string>

#include "frontends/terminal/clock.h"
#include "frontends/terminal/row_text.h"
#include "platform/devices.h"

namespace terminal {

class ClipboardPrinter final : public platform::Printer {
public:
    // The most of the PC's bytes one burst puts on the clipboard; the bytes after that
    // begin the next burst, so that no sequence grows past what terminals take.
    static constexpr std::size_t burstLimit = 48 * 1024;

    // available: the terminal takes OSC 52 (the Linux console would show it as text, so
    // there the printer answers nothing). idle: the pause that ends a burst.
    ClipboardPrinter(Clock&, Charset, bool available, std::chrono::milliseconds idle = std::chrono::seconds(2));

    [[nodiscard]] bool sendByte(std::uint8_t) override;
    // Appends the OSC 52 sequence of the burst when it has grown since it was last sent.
    void appendPending(std::string& out);

private:
    Clock& clock;
    Charset charset;
    bool available;
    std::chrono::milliseconds idle;
    std::string burst;  // the PC's bytes of the burst
    bool grown = false;
    Clock::time_point lastByte{};
};

// The clipboard's text for the PC's bytes: each line (ended by CR LF) as the row rule
// shows it, ended by LF; bytes after the last CR LF as one more line without an end.
[[nodiscard]] std::string clipboardTextOf(std::string_view bytes, Charset);
// Standard base64 with padding.
[[nodiscard]] std::string base64Of(std::string_view bytes);

}  // namespace terminal
