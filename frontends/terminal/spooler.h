// The PC's printer as the system's print spooler: the bytes of one burst of printing
// (a page, or the lines echoed by Downs in quick succession) become one job of `lp`,
// run directly, never through a shell. A job is closed and so sent when no byte has
// come for two seconds, and at exit.
//
// The program itself is single-threaded and may sit in a key wait for any time, so the
// two seconds are kept by a small timer thread of the printer's own: the front end
// needs to call nothing but finish() at a normal exit.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "frontends/terminal/clock.h"
#include "platform/devices.h"

namespace terminal {

// Where the printer's bursts go, as QEL_PRINTER says: unset, empty or "lp", to the
// spooler; "osc52", to the terminal's clipboard; anything else is a shell command
// (`/bin/sh -c VALUE`) given each burst on its standard input.
struct PrinterDestination {
    enum class Kind { spooler, command, clipboard };
    Kind kind = Kind::spooler;
    std::vector<std::string> command;  // the program and its arguments, for the spooler and a command
};
[[nodiscard]] PrinterDestination printerDestinationOf(const char* value);

class SpoolerPrinter final : public platform::Printer {
public:
    // clock: keeps the pause and every wait for the spooler. command: the spooler and its
    // arguments, found on PATH when it has no slash; the job's bytes go to its standard
    // input. idle: the pause that ends a job. submitAllowance: how long finish gives the
    // spooler of the last job to take it. slowJobFails: a spooler that has not ended
    // within the allowance after its input closed has failed its job, as a command
    // the user named must (lp may queue for longer).
    explicit SpoolerPrinter(Clock&, std::vector<std::string> command = {"lp"},
                            std::chrono::milliseconds idle = std::chrono::seconds(2),
                            std::chrono::milliseconds submitAllowance = std::chrono::seconds(3),
                            bool slowJobFails = false);
    ~SpoolerPrinter() override;  // finish()
    SpoolerPrinter(const SpoolerPrinter&) = delete;
    SpoolerPrinter& operator=(const SpoolerPrinter&) = delete;

    // False, and the byte not printed, when the spooler cannot be started, has stopped
    // taking bytes, gives up on the job, or reported that the job before failed.
    [[nodiscard]] bool sendByte(std::uint8_t) override;
    // Closes the open job so that it is sent, and gives its spooler the allowance to take
    // it, once: a spooler still running is not waited for by a later finish. Bytes sent
    // afterwards start a new job.
    void finish();

    struct State;

private:
    std::unique_ptr<State> state;
};

}  // namespace terminal
