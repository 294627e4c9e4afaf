// A bare terminal for the host's end-to-end tests: a pseudo-terminal of the test's own
// with libvterm's screen reading what arrives, and no multiplexer anywhere. The command
// runs through /bin/sh in a new session on it, without the variables of tmux, GNU
// screen, kitty or WezTerm, so qel finds no read-back but the host's. What arrives is
// given to libvterm through the host's own filter, so that a test of hostile output
// reaches the terminal's screen without breaking the library that models it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "frontends/host/model_input.h"
#include "frontends/terminal/colours.h"

struct VTerm;
struct VTermScreen;

namespace host_tests {

class BareTerminal {
public:
    BareTerminal(int columns, int rows, const std::string& command, const std::filesystem::path& folder,
                 const std::vector<std::pair<std::string, std::string>>& environment = {});
    ~BareTerminal();
    BareTerminal(const BareTerminal&) = delete;
    BareTerminal& operator=(const BareTerminal&) = delete;

    void type(const std::string& bytes);
    void resize(int columns, int rows);
    // Closes the terminal, as a window closing does; nothing is read from it after.
    void hangUp();
    // Reads what has arrived, for up to the time given.
    void pump(std::chrono::milliseconds);
    // Pumps until done holds or the time is up; whether it held.
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));
    // Waits for the command to end; its status as the shell reports it (128 + n for a
    // signal), or -1 when it has not ended in time.
    int waitForExit(std::chrono::milliseconds limit = std::chrono::seconds(10));

    [[nodiscard]] std::string rowText(int row) const;
    [[nodiscard]] std::uint8_t attributeAt(int column, int row) const;
    [[nodiscard]] bool cursorVisible() const { return cursorShown; }
    // Every byte the terminal was sent, in order.
    [[nodiscard]] const std::string& received() const { return bytes; }
    [[nodiscard]] pid_t pid() const { return child; }
    [[nodiscard]] int masterDescriptor() const { return master; }
    bool cursorShown = true;
    // What the terminal answers kitty's remote-control request with, as kitty would (its
    // DCS reply, sent before the answer to any query after it); empty: the request is
    // ignored, as terminals other than kitty do.
    std::string kittyAnswer;
    // False: the terminal answers no query at all, not even for its device attributes.
    bool answersQueries = true;

private:
    int master = -1;
    pid_t child = -1;
    int exitStatus = -1;
    VTerm* vterm = nullptr;
    VTermScreen* screen = nullptr;
    struct Feed : host::ModelInputSink {
        VTerm* vterm = nullptr;
        void pass(const char* chunk, std::size_t length) override;
        void repeat(unsigned) override {}
    } feed;
    host::ModelInput filter;
    std::string bytes;
};

}  // namespace host_tests
