// Feeds arbitrary text to the reading of QEL_EXTRAS. A list refused names a word of it,
// which holds no separator, and switches nothing on; a list taken is read the same when
// the extras it switched on are written back as their words.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/extras.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view words(reinterpret_cast<const char*>(data), size);
    const platform::ExtrasAsked asked = platform::extrasOf(words);
    if (asked.refused()) {
        if (!(asked.extras == platform::Extras{})) std::abort();
        if (words.find(asked.refusedWord) == std::string_view::npos) std::abort();
        if (asked.refusedWord.find_first_of(", \t") != std::string::npos) std::abort();
        return 0;
    }
    const platform::Extras& e = asked.extras;
    std::string written;
    for (const auto& [on, word] :
         {std::pair{e.keys, "keys"}, std::pair{e.wheel, "wheel"}, std::pair{e.follow, "follow"},
          std::pair{e.stop, "stop"}, std::pair{e.status, "status"}})
        if (on) written += std::string(word) + ",";
    if (!(platform::extrasOf(written).extras == e) || platform::extrasOf(written).refused()) std::abort();
    return 0;
}
