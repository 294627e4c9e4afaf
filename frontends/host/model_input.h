// What the screen model's terminal library is given of the command's output. The library
// keeps a terminal's state well for ordinary output, but some input breaks it: a CSI of
// more than 16 parameters writes past the array that holds them, digits without end
// overflow a parameter, REP with no character before it repeats nothing forever, and a
// status request of the wrong shape formats its reply from the wrong argument. A real
// terminal shows nothing for strings (OSC, DCS, SOS, PM, APC), which the library would
// act on or print as text.
//
// So the output passes through this filter first, which reads it as the library's parser
// does and hands on only what the library handles safely: text and controls as they
// came, an escape or control sequence as it came when it is well inside the library's
// bounds and else rewritten within them (at most 16 parameters, each at most 65535, at
// most a few leader and intermediate bytes), REP as a count for the model to carry out
// itself, and no string at all. A sequence the library would drop as malformed is dropped
// here whole. Whatever it is given, the library's parser is between sequences after each
// piece handed on. Text is handed on as well-formed UTF-8 in whole characters: the
// library's decoder writes past its array on a malformed sequence (a start that another
// start, a plain character or a control cuts short), so each malformed byte is handed on
// as U+FFFD, as the library means to show it; so is a C1 control written in UTF-8, which
// the library takes for text of width -1. Stretches that need no change are handed
// on as the spans of the input they are, so ordinary output costs a look at its escapes
// and its bytes from 80h up only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

class ModelInputSink {
public:
    virtual ~ModelInputSink() = default;
    // Bytes for the library, in order: whole sequences, text and controls.
    virtual void pass(const char* bytes, std::size_t length) = 0;
    // REP: the last character shown, count more times.
    virtual void repeat(unsigned count) = 0;
    // Sequences that tell what the screen is whatever it was before: a reset (RIS), an
    // erase of the whole screen (ED 2 or 3), the cursor placed at a row and column (CUP,
    // HVP).
    // And, told just after the sequence is handed on, a cursor put back where it was saved
    // (DECRC, or leaving the alternate screen as 1048 and 1049 do).
    enum class Landmark : std::uint8_t { reset, screenErased, cursorPlaced, cursorRestored };
    virtual void landmark(Landmark) {}
};

class ModelInput {
public:
    // At most what the library holds of each.
    static constexpr int maxParameters = 16;
    static constexpr unsigned maxParameterValue = 65535;
    static constexpr int maxLeaders = 3, maxIntermediates = 3;

    // The command's bytes in order, in pieces of any size.
    void write(const char* bytes, std::size_t length, ModelInputSink&);

private:
    enum class State : std::uint8_t {
        ground,
        escape,
        csiLeader,
        csiParameters,
        csiIntermediates,
        string,
        stringEscape
    };
    struct Parameter {
        std::uint32_t value = 0;
        bool missing = true, more = false;
    };
    void startSequence(std::size_t at);
    // Each ends the sequence read and hands it on; true when it stays in this write's
    // span as it came.
    bool endEscape(char final, ModelInputSink&);
    bool endCsi(char final, ModelInputSink&);
    // The bytes of the input from the span's start up to end are handed on as they are.
    void flushSpan(std::size_t end, ModelInputSink&);
    // The length of a plain SGR at k (ESC [, digits and separators, m) that the library
    // holds as it came, whole in this write; 0 when there is none.
    [[nodiscard]] std::size_t plainSgrLength(std::size_t k, std::size_t length) const;
    // Ground: from position k, up to the next escape; gives where it stands.
    std::size_t readText(std::size_t k, std::size_t length, ModelInputSink&);
    // The start of a character the last write ended inside, finished from this one's
    // first bytes; gives how many of them it took.
    std::size_t finishCharacter(std::size_t length, ModelInputSink&);

    State state = State::ground;
    // The sequence being read: its bytes held while it runs past the end of a write (or
    // whole, while they fit), and what it means.
    char held[64] = {};
    std::size_t heldLength = 0;
    bool heldAll = true;     // every byte of the sequence is in held
    bool rewritten = false;  // it is handed on in its bounded form, not as it came
    bool startedHere = false;
    std::size_t sequenceStart = 0;  // in the current write, when startedHere
    char leaders[maxLeaders] = {};
    char intermediates[maxIntermediates] = {};
    int leaderCount = 0, intermediateCount = 0;
    Parameter parameters[maxParameters];
    int parameterCount = 0;
    char unfinished[4] = {};
    std::size_t unfinishedLength = 0;
    // The current write and the start of the span of it not yet handed on.
    const char* input = nullptr;
    std::size_t spanStart = 0;
};

}  // namespace host
