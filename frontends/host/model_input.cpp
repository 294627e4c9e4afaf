// The filter in front of the model's terminal library: its parser's states, followed
// byte by byte where a sequence is, and spans of plain output handed on whole.
#include "frontends/host/model_input.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

#include "platform/ascii.h"
#include "platform/utf8.h"

namespace host {

namespace {

using platform::ascii::escape;
constexpr char replacement[] = "\xEF\xBF\xBD";  // U+FFFD

bool isC1(char32_t codePoint) { return codePoint >= 0x80 && codePoint < 0xA0; }

// Of the eight bytes, those that are ESC or from 80h up have their top bit set here; the
// lowest such bit is exact (the ones above it may not be), so it tells how many plain
// bytes come first.
std::uint64_t needingALook(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    const std::uint64_t escapes = word ^ (ones * escape);
    return (word | ((escapes - ones) & ~escapes)) & highs;
}

bool isIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }

// Appends the decimal digits of value to out at length.
void appendDecimal(char* out, std::size_t& length, std::uint32_t value) {
    char digits[10];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) out[length++] = digits[--n];
}

}  // namespace

void ModelInput::flushSpan(std::size_t end, ModelInputSink& sink) {
    if (end <= spanStart) return;
    sink.pass(input + spanStart, end - spanStart);
    spanStart = end;
}

std::size_t ModelInput::readText(std::size_t k, std::size_t length, ModelInputSink& sink) {
    const std::string_view text(input, length);
    while (k < length) {
        if (length - k >= 8) {
            std::uint64_t word;
            std::memcpy(&word, input + k, sizeof word);
            const std::uint64_t look = needingALook(word);
            if (look == 0) {
                k += 8;
                continue;
            }
            // Straight to the first byte that needs a look (the first in memory is the
            // lowest in the word on this machine).
            if constexpr (std::endian::native == std::endian::little)
                k += static_cast<std::size_t>(std::countr_zero(look)) / 8;
        }
        const auto c = static_cast<unsigned char>(input[k]);
        if (c == escape) return k;
        if (c < 0x80) {
            ++k;
            continue;
        }
        const platform::Utf8Read read = platform::readUtf8(text, k);
        // A C1 control written in UTF-8 is text to the library, of width -1, and moves its
        // cursor left of the screen: it goes as U+FFFD too.
        if (read.form == platform::Utf8Form::character && !isC1(read.codePoint)) {
            k += read.length;
            continue;
        }
        flushSpan(k, sink);
        if (read.form == platform::Utf8Form::cutShort) {
            // The write ends inside it: the rest may come with the next.
            std::memcpy(unfinished, input + k, read.length);
            unfinishedLength = read.length;
            spanStart = length;
            return length;
        }
        sink.pass(replacement, 3);
        k += read.form == platform::Utf8Form::character ? read.length : 1;
        spanStart = k;
    }
    return k;
}

std::size_t ModelInput::plainSgrLength(std::size_t k, std::size_t length) const {
    // Colour changes are most of the escapes ordinary output has: one that stays within
    // the library's bounds is passed over whole here, as the byte-by-byte reading below
    // would leave it in the span. At most 16 parameters, each at most 65535 as it is
    // read; anything else is read byte by byte.
    if (length - k < 3 || input[k + 1] != '[') return 0;
    int separators = 0;
    std::uint32_t value = 0;
    for (std::size_t p = k + 2; p < length; ++p) {
        const char c = input[p];
        if (c >= '0' && c <= '9') {
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
            if (value > maxParameterValue) return 0;
        } else if (c == ';' || c == ':') {
            if (++separators >= maxParameters) return 0;
            value = 0;
        } else {
            return c == 'm' ? p + 1 - k : 0;
        }
    }
    return 0;
}

std::size_t ModelInput::finishCharacter(std::size_t length, ModelInputSink& sink) {
    char joined[8];
    std::memcpy(joined, unfinished, unfinishedLength);
    const std::size_t taken = std::min<std::size_t>(length, 4 - unfinishedLength);
    std::memcpy(joined + unfinishedLength, input, taken);
    const platform::Utf8Read read = platform::readUtf8(std::string_view(joined, unfinishedLength + taken), 0);
    if (read.form == platform::Utf8Form::cutShort && taken == length) {
        // Still unfinished, and this write is all of it.
        std::memcpy(unfinished, joined, read.length);
        unfinishedLength = read.length;
        return length;
    }
    std::size_t used = 0;
    if (read.form == platform::Utf8Form::character && !isC1(read.codePoint)) {
        sink.pass(joined, read.length);
        used = read.length - unfinishedLength;
    } else if (read.form == platform::Utf8Form::character) {
        sink.pass(replacement, 3);
        used = read.length - unfinishedLength;
    } else {
        // Cut short by what came next: the start and its continuation bytes are one
        // malformed character, and what cut it is read afresh.
        sink.pass(replacement, 3);
    }
    unfinishedLength = 0;
    return used;
}

void ModelInput::startSequence(std::size_t at) {
    heldLength = 0;
    heldAll = true;
    rewritten = false;
    startedHere = true;
    sequenceStart = at;
    leaderCount = intermediateCount = 0;
    parameterCount = 0;
}

bool ModelInput::endEscape(char final, ModelInputSink& sink) {
    state = State::ground;
    const bool tooLong = intermediateCount > maxIntermediates;
    if (final == 'c' && intermediateCount == 0) sink.landmark(ModelInputSink::Landmark::reset);
    // The model looks at where a restore leaves the cursor, so it is handed on alone.
    const bool restores = final == '8' && intermediateCount == 0;
    if (restores) rewritten = true;
    if (!tooLong && !rewritten && (startedHere || heldAll)) {
        // As it came: within this write's span, or held from the write before.
        if (!startedHere) sink.pass(held, heldLength);
        return startedHere;
    }
    if (startedHere) flushSpan(sequenceStart, sink);
    if (!tooLong) {
        char out[2 + maxIntermediates];
        std::size_t length = 0;
        out[length++] = escape;
        for (int k = 0; k < intermediateCount; ++k) out[length++] = intermediates[k];
        out[length++] = final;
        sink.pass(out, length);
        if (restores) sink.landmark(ModelInputSink::Landmark::cursorRestored);
    }
    return false;
}

bool ModelInput::endCsi(char final, ModelInputSink& sink) {
    state = State::ground;
    const bool tooLong = leaderCount > maxLeaders || intermediateCount > maxIntermediates;
    const bool plain = leaderCount == 0 && intermediateCount == 0;
    const bool isRepeat = final == 'b' && plain;
    if (plain && final == 'J' && parameterCount > 0 && (parameters[0].value == 2 || parameters[0].value == 3))
        sink.landmark(ModelInputSink::Landmark::screenErased);
    if (plain && (final == 'H' || final == 'f')) sink.landmark(ModelInputSink::Landmark::cursorPlaced);
    // Left and right margins (DEC mode 69): libvterm keeps the left one through a resize
    // past the right, as it does the top; the model leaves the mode off.
    bool restores = false;
    if (leaderCount == 1 && leaders[0] == '?' && intermediateCount == 0 && (final == 'h' || final == 'l')) {
        int kept = 0;
        for (int k = 0; k < parameterCount; ++k) {
            if (final == 'l' && !parameters[k].missing &&
                (parameters[k].value == 1048 || parameters[k].value == 1049)) {
                restores = true;
                rewritten = true;
            }
            if (!parameters[k].missing && parameters[k].value == 69) continue;
            parameters[kept++] = parameters[k];
        }
        if (kept != parameterCount) {
            rewritten = true;
            parameterCount = kept;
            if (kept == 0) {
                if (startedHere) flushSpan(sequenceStart, sink);
                return false;
            }
        }
    }
    if (!tooLong && !isRepeat && !rewritten && (startedHere || heldAll)) {
        if (!startedHere) sink.pass(held, heldLength);
        return startedHere;
    }
    if (startedHere) flushSpan(sequenceStart, sink);
    if (tooLong) return false;
    if (isRepeat) {
        const Parameter& first = parameters[0];
        sink.repeat(parameterCount == 0 || first.missing || first.value == 0 ? 1 : first.value);
        return false;
    }
    char out[2 + maxLeaders + maxParameters * 6 + maxIntermediates + 1];
    std::size_t length = 0;
    out[length++] = escape;
    out[length++] = '[';
    for (int k = 0; k < leaderCount; ++k) out[length++] = leaders[k];
    for (int k = 0; k < parameterCount; ++k) {
        if (k > 0) out[length++] = parameters[k - 1].more ? ':' : ';';
        if (!parameters[k].missing) appendDecimal(out, length, parameters[k].value);
    }
    for (int k = 0; k < intermediateCount; ++k) out[length++] = intermediates[k];
    out[length++] = final;
    sink.pass(out, length);
    if (restores) sink.landmark(ModelInputSink::Landmark::cursorRestored);
    return false;
}

void ModelInput::write(const char* bytes, std::size_t length, ModelInputSink& sink) {
    input = bytes;
    spanStart = 0;
    std::size_t k = 0;
    if (unfinishedLength > 0 && length > 0) k = spanStart = finishCharacter(length, sink);
    // Where a sequence ends rewritten or dropped, the span takes up after it.
    auto resumeAfter = [&](std::size_t position) {
        if (spanStart < position + 1) spanStart = position + 1;
    };
    while (k < length) {
        if (state == State::ground) {
            k = readText(k, length, sink);
            if (k >= length) break;
            if (const std::size_t sgr = plainSgrLength(k, length)) {
                k += sgr;
                continue;
            }
            startSequence(k);
            held[heldLength++] = escape;
            state = State::escape;
            ++k;
            continue;
        }
        const auto c = static_cast<unsigned char>(bytes[k]);
        const bool inString = state == State::string || state == State::stringEscape;
        if (!inString && heldLength < sizeof held) held[heldLength++] = static_cast<char>(c);
        else if (!inString) heldAll = false;

        if (c == platform::ascii::nul || c == platform::ascii::del) {
            // Passed over by the library wherever they stand.
            ++k;
            continue;
        }
        if (c == platform::ascii::cancel || c == platform::ascii::substitute) {
            // CAN and SUB end any sequence or string unfinished; the library does nothing
            // else with them.
            if (!inString && startedHere) flushSpan(sequenceStart, sink);
            state = State::ground;
            resumeAfter(k);
            ++k;
            continue;
        }
        if (c == escape) {
            if (state == State::string) {
                state = State::stringEscape;
            } else {
                // An escape inside a sequence abandons it and starts another.
                if (!inString && startedHere) flushSpan(sequenceStart, sink);
                startSequence(k);
                held[heldLength++] = escape;
                state = State::escape;
                // The abandoned sequence's bytes before this escape are never handed on.
                spanStart = k;
            }
            ++k;
            continue;
        }
        if (c < platform::ascii::blank && !(c == platform::ascii::bell && state == State::string)) {
            // A control inside a string is not acted on, as a real terminal does not; inside
            // a sequence the library carries it out on the spot and goes on with the
            // sequence, so it is handed on ahead of the sequence.
            if (!inString) {
                if (startedHere) flushSpan(sequenceStart, sink);
                const char control = static_cast<char>(c);
                sink.pass(&control, 1);
                rewritten = true;
            }
            ++k;
            continue;
        }
        switch (state) {
        case State::ground: break;
        case State::stringEscape:
            if (c == '\\') {
                state = State::ground;
                resumeAfter(k);
                break;
            }
            // ESC and another byte: the string is abandoned and an escape begins with it.
            startSequence(k);
            held[heldLength++] = escape;
            held[heldLength++] = static_cast<char>(c);
            rewritten = true;
            startedHere = false;
            resumeAfter(k);
            state = State::escape;
            [[fallthrough]];
        case State::escape:
            if (c == 'P' || c == ']' || (intermediateCount == 0 && (c == 'X' || c == '^' || c == '_'))) {
                // DCS, OSC, SOS, PM, APC: a string, which the library is never given.
                if (startedHere) flushSpan(sequenceStart, sink);
                state = State::string;
                break;
            }
            if (c == '[') {
                // The library forgets an escape's intermediates once a CSI begins.
                if (intermediateCount > 0) rewritten = true;
                intermediateCount = 0;
                state = State::csiLeader;
            } else if (isIntermediate(c)) {
                if (intermediateCount < maxIntermediates) intermediates[intermediateCount] = static_cast<char>(c);
                ++intermediateCount;
                if (intermediateCount > maxIntermediates) intermediateCount = maxIntermediates + 1;
            } else if (c >= 0x30 && c < 0x7F) {
                if (!endEscape(static_cast<char>(c), sink)) resumeAfter(k);
            } else {
                // A byte from 80h up: the library passes over it and stays in the escape.
                rewritten = true;
            }
            break;
        case State::csiLeader:
            if (c >= 0x3C && c <= 0x3F) {
                if (leaderCount < maxLeaders) leaders[leaderCount] = static_cast<char>(c);
                if (++leaderCount > maxLeaders) leaderCount = maxLeaders + 1;
                break;
            }
            parameterCount = 1;
            parameters[0] = Parameter{};
            state = State::csiParameters;
            [[fallthrough]];
        case State::csiParameters:
            if (c >= '0' && c <= '9') {
                if (parameterCount <= maxParameters) {
                    Parameter& p = parameters[parameterCount - 1];
                    p.missing = false;
                    p.value = p.value * 10 + (c - '0');
                    if (p.value > maxParameterValue) {
                        p.value = maxParameterValue;
                        rewritten = true;
                    }
                } else {
                    rewritten = true;
                }
                break;
            }
            if (c == ':' || c == ';') {
                if (parameterCount < maxParameters) {
                    parameters[parameterCount - 1].more = c == ':';
                    parameters[parameterCount++] = Parameter{};
                } else {
                    // Past the library's array: the rest are left out.
                    parameterCount = maxParameters + 1;
                    rewritten = true;
                }
                break;
            }
            if (parameterCount > maxParameters) parameterCount = maxParameters;
            intermediateCount = 0;
            state = State::csiIntermediates;
            [[fallthrough]];
        case State::csiIntermediates:
            if (isIntermediate(c)) {
                if (intermediateCount < maxIntermediates) intermediates[intermediateCount] = static_cast<char>(c);
                if (++intermediateCount > maxIntermediates) intermediateCount = maxIntermediates + 1;
                break;
            }
            if (c >= 0x40 && c <= 0x7E) {
                if (!endCsi(static_cast<char>(c), sink)) resumeAfter(k);
            } else {
                // Not a CSI the library reads: it drops it, and this byte with it.
                if (startedHere) flushSpan(sequenceStart, sink);
                state = State::ground;
                resumeAfter(k);
            }
            break;
        case State::string:
            if (c == platform::ascii::bell) {
                state = State::ground;
                resumeAfter(k);
            }
            break;
        }
        ++k;
    }
    if (state == State::ground) {
        flushSpan(length, sink);
    } else if (state != State::string && state != State::stringEscape && startedHere) {
        // The sequence goes on in the next write; its bytes so far are held.
        flushSpan(sequenceStart, sink);
        startedHere = false;
    }
    input = nullptr;
}

}  // namespace host
