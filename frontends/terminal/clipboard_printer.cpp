// Printing to the terminal's clipboard.
#include "frontends/terminal/clipboard_printer.h"

#include "platform/ascii.h"

namespace terminal {

// The clock is held by reference, so it has to outlive the printer.
ClipboardPrinter::ClipboardPrinter(Clock& clock, Charset charset, bool available, std::chrono::milliseconds idle)
    : clock(clock), charset(charset), available(available), idle(idle) {}

bool ClipboardPrinter::sendByte(std::uint8_t byte) {
    if (!available) return false;
    const Clock::time_point now = clock.now();
    // No timer ends a burst: the pause is measured only when the next byte arrives, and the old
    // bytes go before that byte is stored, so it opens the new burst. A gap of exactly idle
    // already counts as a pause.
    if (!burst.empty() && (now - lastByte >= idle || burst.size() >= burstLimit)) burst.clear();
    burst.push_back(static_cast<char>(byte));
    lastByte = now;
    grown = true;
    return true;
}

void ClipboardPrinter::appendPending(std::string& out) {
    if (!grown) return;
    grown = false;
    out += platform::ascii::osc;
    out += "52;c;";
    out += base64Of(clipboardTextOf(burst, charset));
    out += static_cast<char>(platform::ascii::bell);
}

std::string clipboardTextOf(std::string_view bytes, Charset charset) {
    std::string text;
    while (!bytes.empty()) {
        // Without a CR LF, substr takes all that is left and the loop ends. A lone CR or LF does
        // not split a line; it goes to lineAsText with the rest.
        const std::size_t end = bytes.find("\r\n");
        text += lineAsText(bytes.substr(0, end), charset);
        if (end == std::string_view::npos) break;
        text += '\n';
        bytes.remove_prefix(end + 2);
    }
    return text;
}

std::string base64Of(std::string_view bytes) {
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Each char becomes unsigned before it is widened; a negative char would otherwise spread
        // its sign over the other bytes' bits.
        const std::uint32_t group = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i])) << 16 |
                                    static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8 |
                                    static_cast<std::uint8_t>(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6) out += digits[(group >> shift) & 0x3F];
    }
    // One or two bytes are left over, with zeros for the missing bits: "M" gives "TQ==", "Ma"
    // gives "TWE=".
    if (i < bytes.size()) {
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) group |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[i + 1])) << 8;
        out += digits[(group >> 18) & 0x3F];
        out += digits[(group >> 12) & 0x3F];
        out += i + 1 < bytes.size() ? digits[(group >> 6) & 0x3F] : '=';
        out += '=';
    }
    return out;
}

}  // namespace terminal
