// Feeds arbitrary bytes to the parsers of the host's exchange: the request line, the
// marker search over a command's output, and the answer. The format has one spelling
// for each screen, so an answer that parses must be written back byte for byte; a
// marker found must be exactly one; a request accepted must be the one its nonce makes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "frontends/common/host_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input's length, so a read past it is caught.
    const std::unique_ptr<char[]> copy(new char[size == 0 ? 1 : size]);
    if (size > 0) std::memcpy(copy.get(), data, size);
    const std::string_view text(copy.get(), size);

    const host_protocol::Answer answer = host_protocol::parseAnswer(text);
    if (answer.kind == host_protocol::Answer::Kind::screen) {
        static char written[host_protocol::maxAnswerLength];
        const std::size_t length = host_protocol::formatAnswer(answer.screen, written);
        if (std::string_view(written, length) != text) std::abort();
    }

    if (const auto nonce = host_protocol::parseRequest(text)) {
        char request[host_protocol::requestLength];
        host_protocol::formatRequest(*nonce, request);
        if (std::string_view(request, sizeof request) != text) std::abort();
    }

    for (std::size_t from = 0; from <= text.size();) {
        const host_protocol::MarkerFound found = host_protocol::findMarker(text, from);
        if (found.kind == host_protocol::MarkerFound::Kind::none) break;
        if (found.start < from || found.start >= text.size()) std::abort();
        if (found.kind == host_protocol::MarkerFound::Kind::cutShort) {
            if (text.size() - found.start >= host_protocol::markerLength) std::abort();
            break;
        }
        char marker[host_protocol::markerLength];
        host_protocol::formatMarker(found.nonce, marker);
        if (text.substr(found.start, sizeof marker) != std::string_view(marker, sizeof marker)) std::abort();
        from = found.start + sizeof marker;
    }
    return 0;
}
