// The filter in front of the model's terminal library: its parser's states, followed
// byte by byte where a sequence is, and spans of plain output handed on whole.
#include "frontends/host/model_input.h"

#include <cstring>

namespace host {

namespace {

constexpr char escape = 0x1B;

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
    if (end > spanStart) sink.pass(input + spanStart, end - spanStart);
    if (end > spanStart) spanStart = end;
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

void ModelInput::dropSequence() { rewritten = true; }

void ModelInput::endEscape(char final, ModelInputSink& sink) {
    state = State::ground;
    const bool tooLong = intermediateCount > maxIntermediates;
    if (final == 'c' && intermediateCount == 0) sink.landmark(ModelInputSink::Landmark::reset);
    if (!tooLong && !rewritten && (startedHere || heldAll)) {
        // As it came: within this write's span, or held from the write before.
        if (!startedHere) sink.pass(held, heldLength);
        return;
    }
    if (startedHere) flushSpan(sequenceStart, sink);
    if (!tooLong) {
        char out[2 + maxIntermediates];
        std::size_t length = 0;
        out[length++] = escape;
        for (int k = 0; k < intermediateCount; ++k) out[length++] = intermediates[k];
        out[length++] = final;
        sink.pass(out, length);
    }
}

void ModelInput::endCsi(char final, ModelInputSink& sink) {
    state = State::ground;
    const bool tooLong = leaderCount > maxLeaders || intermediateCount > maxIntermediates;
    const bool plain = leaderCount == 0 && intermediateCount == 0;
    const bool isRepeat = final == 'b' && plain;
    if (plain && final == 'J' && parameterCount > 0 && (parameters[0].value == 2 || parameters[0].value == 3))
        sink.landmark(ModelInputSink::Landmark::screenErased);
    if (plain && (final == 'H' || final == 'f')) sink.landmark(ModelInputSink::Landmark::cursorPlaced);
    if (!tooLong && !isRepeat && !rewritten && (startedHere || heldAll)) {
        if (!startedHere) sink.pass(held, heldLength);
        return;
    }
    if (startedHere) flushSpan(sequenceStart, sink);
    if (tooLong) return;
    if (isRepeat) {
        const Parameter& first = parameters[0];
        sink.repeat(parameterCount == 0 || first.missing || first.value == 0 ? 1 : first.value);
        return;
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
}

void ModelInput::write(const char* bytes, std::size_t length, ModelInputSink& sink) {
    input = bytes;
    spanStart = 0;
    std::size_t k = 0;
    // Where a sequence ends rewritten or dropped, the span takes up after it.
    auto resumeAfter = [&](std::size_t position) {
        if (spanStart < position + 1) spanStart = position + 1;
    };
    while (k < length) {
        if (state == State::ground) {
            const void* found = std::memchr(bytes + k, escape, length - k);
            if (found == nullptr) break;
            k = static_cast<std::size_t>(static_cast<const char*>(found) - bytes);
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

        if (c == 0x00 || c == 0x7F) {
            // Passed over by the library wherever they stand.
            ++k;
            continue;
        }
        if (c == 0x18 || c == 0x1A) {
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
        if (c < 0x20 && !(c == 0x07 && state == State::string)) {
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
                intermediateCount = 0;
                state = State::csiLeader;
            } else if (isIntermediate(c)) {
                if (intermediateCount < maxIntermediates) intermediates[intermediateCount] = static_cast<char>(c);
                ++intermediateCount;
                if (intermediateCount > maxIntermediates) intermediateCount = maxIntermediates + 1;
            } else if (c >= 0x30 && c < 0x7F) {
                endEscape(static_cast<char>(c), sink);
                if (rewritten || intermediateCount > maxIntermediates || !startedHere) resumeAfter(k);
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
                const bool keptAsCame = !rewritten && leaderCount <= maxLeaders &&
                                        intermediateCount <= maxIntermediates &&
                                        !(c == 'b' && leaderCount == 0 && intermediateCount == 0);
                endCsi(static_cast<char>(c), sink);
                if (!keptAsCame || !startedHere) resumeAfter(k);
            } else {
                // Not a CSI the library reads: it drops it, and this byte with it.
                if (startedHere) flushSpan(sequenceStart, sink);
                state = State::ground;
                resumeAfter(k);
            }
            break;
        case State::string:
            if (c == 0x07) {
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
