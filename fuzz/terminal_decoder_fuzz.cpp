// Feeds arbitrary bytes to the terminal's key decoder the way the key loop does: keys
// while more may follow, the rest once the escape delay is over. Every step consumes
// bytes within what it was given, a complete key stays the same when more bytes come
// after it, and nothing is left undecoded at the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "frontends/terminal/key_decoder.h"
#include "platform/pc_keys.h"
#include "platform/utf8.h"

namespace {

using terminal::Decoded;
using terminal::More;

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const terminal::Charset typed : {terminal::Charset::cp437, terminal::Charset::utf8}) {
        std::string_view bytes(reinterpret_cast<const char*>(data), size);
        More more = More::mayFollow;
        while (!bytes.empty()) {
            const Decoded decoded = terminal::decodeKey(bytes, more, typed);
            if (decoded.result == Decoded::Result::partial) {
                // Waiting is only for a key that more bytes could finish.
                check(more == More::mayFollow);
                more = More::none;
                continue;
            }
            check(decoded.length >= 1 && decoded.length <= bytes.size());
            // A typed character, under UTF-8 only, is one well-formed character from A0h
            // up whose first byte is the key; sent as UTF-8, its bytes are the key's own.
            if (decoded.typedBytes != 0) {
                const std::string_view character(decoded.typed, decoded.typedBytes);
                const platform::Utf8Read read = platform::readUtf8(character, 0);
                check(typed == terminal::Charset::utf8 && decoded.result == Decoded::Result::complete &&
                      read.form == platform::Utf8Form::character && read.length == character.size() &&
                      read.codePoint >= 0xA0 && (decoded.key >> 8) == 0 &&
                      (decoded.key & 0xFF) == static_cast<std::uint8_t>(character[0]));
                if (static_cast<std::uint8_t>(bytes[0]) >= 0x80)
                    check(decoded.length == character.size() && bytes.substr(0, decoded.length) == character);
            }
            // The wheel comes only from a mouse report (an Esc before it, as Alt, aside):
            // ESC [ <, its fields and M.
            const std::uint8_t scanCode = decoded.key >> 8;
            if (decoded.result == Decoded::Result::complete &&
                (scanCode == platform::scan::wheelUp || scanCode == platform::scan::wheelDown)) {
                const std::string_view report = bytes.substr(bytes.substr(0, 2) == "\x1b\x1b" ? 1 : 0, decoded.length);
                check(report.substr(0, 3) == "\x1b[<" && bytes[decoded.length - 1] == 'M');
            }
            if (decoded.result == Decoded::Result::complete && more == More::mayFollow) {
                // What follows a key does not change it.
                const std::string longer = std::string(bytes) + "\x1b[A";
                const Decoded again = terminal::decodeKey(longer, More::mayFollow, typed);
                check(again.result == Decoded::Result::complete && again.key == decoded.key &&
                      again.length == decoded.length);
            }
            bytes.remove_prefix(decoded.length);
            more = More::mayFollow;
        }
    }
    return 0;
}
