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

namespace {

using terminal::Decoded;

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    bool more = true;
    while (!bytes.empty()) {
        const Decoded decoded = terminal::decodeKey(bytes, more);
        if (decoded.result == Decoded::Result::partial) {
            // Waiting is only for a key that more bytes could finish.
            check(more);
            more = false;
            continue;
        }
        check(decoded.length >= 1 && decoded.length <= bytes.size());
        if (decoded.result == Decoded::Result::complete && more) {
            // What follows a key does not change it.
            const std::string longer = std::string(bytes) + "\x1b[A";
            const Decoded again = terminal::decodeKey(longer, true);
            check(again.result == Decoded::Result::complete && again.key == decoded.key && again.length == decoded.length);
        }
        bytes.remove_prefix(decoded.length);
        more = true;
    }
    return 0;
}
