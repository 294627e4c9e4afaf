// The host's screen model fed a command's output in pieces, with resizes between them,
// through the filter and into the real terminal library, and asked for its answer. Two
// things are checked besides the sanitizers and the time limit (a model that loops for
// ever is a failure): every piece the filter hands the library is one the library holds
// safely (sequences whole and within its bounds, no string, no REP, text in whole
// well-formed UTF-8 characters), and the answer the
// model makes reads back.
//
// The input: two bytes for the size, then pieces, each a length byte and that many bytes;
// a length byte of FFh is instead a resize to the next two bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "frontends/common/host_protocol.h"
#include "frontends/host/model_input.h"
#include "frontends/host/screen_model.h"
#include "platform/utf8.h"

namespace {

// Reads what the filter hands on and stops the run on anything outside the bounds.
class CheckingSink : public host::ModelInputSink {
public:
    void pass(const char* bytes, std::size_t length) override {
        const std::string_view text(bytes, length);
        for (std::size_t k = 0; k < length; ++k) {
            const auto c = static_cast<unsigned char>(bytes[k]);
            if (state == State::ground && c >= 0x80) {
                // Text is whole, well-formed characters.
                const platform::Utf8Read read = platform::readUtf8(text, k);
                if (read.form != platform::Utf8Form::character) std::abort();
                if (read.codePoint < 0xA0) std::abort();  // a C1 control, of width -1 to the library
                k += read.length - 1;
                continue;
            }
            step(c);
        }
        // The library is between sequences after every piece.
        if (state != State::ground) std::abort();
    }
    void repeat(unsigned count) override {
        if (count == 0 || count > host::ModelInput::maxParameterValue) std::abort();
    }

private:
    enum class State { ground, escape, csi };
    void step(unsigned char c) {
        switch (state) {
        case State::ground:
            if (c == 0x1B) {
                state = State::escape;
                intermediates = 0;
            }
            return;
        case State::escape:
            if (c == 0x00 || c == 0x7F) return;
            if (c < 0x20 || c >= 0x80) std::abort();
            if (c == '[') {
                state = State::csi;
                leaders = parameters = intermediates = 0;
                value = 0;
                inParameters = false;
                return;
            }
            if (c == 'P' || c == ']') std::abort();
            if (intermediates == 0 && (c == 'X' || c == '^' || c == '_')) std::abort();
            if (c <= 0x2F) {
                if (++intermediates > host::ModelInput::maxIntermediates) std::abort();
                return;
            }
            state = State::ground;
            return;
        case State::csi:
            if (c == 0x00 || c == 0x7F) return;
            if (c < 0x20 || c >= 0x7F) std::abort();
            if (c >= 0x3C && c <= 0x3F && !inParameters && parameters == 0 && intermediates == 0) {
                if (++leaders > host::ModelInput::maxLeaders) std::abort();
                return;
            }
            if ((c >= '0' && c <= '9') || c == ';' || c == ':') {
                if (intermediates > 0) std::abort();
                if (!inParameters) {
                    inParameters = true;
                    parameters = 1;
                }
                if (c == ';' || c == ':') {
                    if (++parameters > host::ModelInput::maxParameters) std::abort();
                    value = 0;
                } else {
                    value = value * 10 + (c - '0');
                    if (value > host::ModelInput::maxParameterValue) std::abort();
                }
                return;
            }
            if (c >= 0x20 && c <= 0x2F) {
                if (++intermediates > host::ModelInput::maxIntermediates) std::abort();
                return;
            }
            if (c < 0x40) std::abort();  // a leader after parameters: never handed on
            if (c == 'b' && leaders == 0 && intermediates == 0) std::abort();
            state = State::ground;
            return;
        }
    }
    State state = State::ground;
    int leaders = 0, parameters = 0, intermediates = 0;
    unsigned long value = 0;
    bool inParameters = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int columns = 1 + data[0] % 160, rows = 1 + data[1] % 64;
    static host::ScreenModel* model = nullptr;
    // One model a process: made once, and put back to a fresh state for each run.
    delete model;
    model = new host::ScreenModel(columns, rows);
    host::ModelInput filter;
    CheckingSink checker;
    std::size_t position = 2;
    while (position < size) {
        const std::size_t length = data[position++];
        if (length == 0xFF) {
            if (position + 2 > size) break;
            model->resize(1 + data[position] % 160, 1 + data[position + 1] % 64);
            position += 2;
            continue;
        }
        const std::size_t n = length < size - position ? length : size - position;
        // A copy of exactly the piece, so a read past it is caught.
        const std::unique_ptr<char[]> piece(new char[n == 0 ? 1 : n]);
        if (n > 0) std::memcpy(piece.get(), data + position, n);
        filter.write(piece.get(), n, checker);
        model->write(piece.get(), n);
        position += n;
    }
    static host_protocol::Screen scratch;
    static char answer[host_protocol::maxAnswerLength];
    const std::size_t length = model->answer(scratch, answer);
    const host_protocol::Answer read = host_protocol::parseAnswer(std::string_view(answer, length));
    if (read.kind != host_protocol::Answer::Kind::screen) std::abort();
    return 0;
}
