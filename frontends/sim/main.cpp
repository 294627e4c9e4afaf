// qel-sim: the program on the emulated PC with scripted devices. It runs without a
// terminal and without real time, and dumps exactly what the PC holds, so tests and
// scripts can see what a user would.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontends/common/outside_text.h"
#include "frontends/sim/dump.h"
#include "frontends/sim/key_script.h"
#include "frontends/sim/picture.h"
#include "frontends/sim/sim_devices.h"
#include "platform/dos.h"
#include "platform/extras.h"
#include "platform/pc.h"
#include "startup/key_timeout.h"
#include "startup/startup.h"

namespace {

// Runs the program on an emulated PC that takes its keys from a script, and reports the outcome as
// dumps and an exit status. The options, the script and the screen file are read first, so bad
// input stops the run before an output file is created or emptied. Then come the outputs, the
// devices that write to them and the machine that uses the devices. The run ends in an exception:
// ProcessEnded brings the program's exit code, and ScriptEnded means it asked for a key the script
// no longer had, which leaves the status at 0.
constexpr int usageStatus = 255;

// What --help prints; README's qel-sim section shows the same lines.
constexpr std::string_view usage =
    "usage: qel-sim [--tail TEXT | FILESPEC...] [--mode N] [--page N] [--cursor COL,ROW] [--shape HEX4]\n"
    "               [--screen FILE] [--keys SCRIPT | --keys-file FILE] [--printer FILE] [--printer-fails-after N]\n"
    "               [--speaker FILE] [--dump FILE] [--dump-page N] [--png FILE]\n"
    "       qel-sim --help\n";

struct Options {
    std::optional<std::string> tail;
    std::vector<std::string> fileSpecifications;
    unsigned mode = 3, page = 0;
    unsigned cursorColumn = 0, cursorRow = 0;
    unsigned shape = 0x0607;
    std::optional<std::string> screenFile, keys, printerFile, speakerFile, dumpFile, pngFile;
    std::optional<std::uint64_t> printerFailsAfter;
    std::optional<unsigned> dumpPage;
};

// A command line qel-sim does not understand, a file it cannot read or write, or one
// that holds what it cannot take: one line that says which, and the run ends. It is
// written with stdio, as is the usage: iostreams' set-up and locales would be most of
// the library code a run touches, and so of its resident size.
[[noreturn]] void fail(const std::string& message) {
    // The message names paths, options and values from the command line and the files:
    // it is shown escaped, as all outside text is.
    const std::string line = "qel-sim: " + outside_text::escaped(message) + '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::exit(usageStatus);
}

// The value of a hex digit of either case; 16 for any other byte.
unsigned digitValue(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return 16;
}

// A number as the plain digits of its base, nothing else: no blanks, signs or
// prefixes; refused above limit.
unsigned number(const std::string& text, unsigned base, unsigned limit, const char* what) {
    if (text.empty()) fail(std::string("bad ") + what + ": " + text);
    std::uint64_t value = 0;
    for (const char c : text) {
        const unsigned digit = digitValue(c);
        // The value never passes limit, so no run of digits can overflow it.
        if (digit >= base || (value = value * base + digit) > limit) fail(std::string("bad ") + what + ": " + text);
    }
    return static_cast<unsigned>(value);
}

// Key scripts and screen files are a few kilobytes; the cap keeps a device such as
// /dev/zero, or a wrong file, from being read until memory runs out.
constexpr std::size_t inputLimit = 1024 * 1024;

std::string readTextFile(const std::string& path, const std::string& what) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) fail("cannot read " + what + " " + path + ": " + std::strerror(errno));
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode)) fail(what + " " + path + " is a directory");
    std::string text;
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(descriptor, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) fail("cannot read " + what + " " + path + ": " + std::strerror(errno));
        if (count == 0) break;
        if (text.size() + static_cast<std::size_t>(count) > inputLimit)
            fail(what + " " + path + " is larger than 1 MiB");
        text.append(chunk, static_cast<std::size_t>(count));
    }
    ::close(descriptor);
    return text;
}

void openOutput(sim::OutputFile& file, const std::string& path, const std::string& what) {
    if (!file.open(path)) fail("cannot write " + what + " " + path + ": " + file.error());
}

Options parseOptions(int argc, char** argv) {
    Options options;
    bool optionsEnded = false;
    std::optional<std::string> keysFile;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            options.fileSpecifications.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help") {
            if (std::fwrite(usage.data(), 1, usage.size(), stdout) != usage.size() || std::fflush(stdout) != 0)
                fail("cannot write the usage to standard output");
            std::exit(0);
        }
        // Taken only once the option is known, so an unknown one is named as such
        // wherever it stands.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--tail") options.tail = value();
        else if (arg == "--mode") options.mode = number(value(), 10, 0x7F, "mode");
        else if (arg == "--page") options.page = number(value(), 10, platform::pageCount - 1, "page");
        else if (arg == "--cursor") {
            const std::string position = value();
            const std::size_t comma = position.find(',');
            if (comma == std::string::npos) fail("bad cursor: " + position);
            options.cursorColumn = number(position.substr(0, comma), 10, 255, "cursor column");
            options.cursorRow = number(position.substr(comma + 1), 10, 255, "cursor row");
        } else if (arg == "--shape") {
            const std::string shape = value();
            if (shape.size() != 4) fail("bad shape: " + shape);
            options.shape = number(shape, 16, 0xFFFF, "shape");
        } else if (arg == "--screen") options.screenFile = value();
        else if (arg == "--keys") options.keys = value();
        else if (arg == "--keys-file") keysFile = value();
        else if (arg == "--printer") options.printerFile = value();
        else if (arg == "--printer-fails-after")
            options.printerFailsAfter = number(value(), 10, 0xFFFFFFFFu, "printer count");
        else if (arg == "--speaker") options.speakerFile = value();
        else if (arg == "--dump") options.dumpFile = value();
        else if (arg == "--png") options.pngFile = value();
        else if (arg == "--dump-page") options.dumpPage = number(value(), 10, platform::pageCount - 1, "dump page");
        else fail("unknown option " + arg);
    }
    if (options.tail && !options.fileSpecifications.empty()) fail("--tail and file specifications exclude each other");
    if (keysFile) {
        if (options.keys) fail("--keys and --keys-file exclude each other");
        options.keys = readTextFile(*keysFile, "key file");
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    // The key waits' timeout, as qel takes it; the script's pauses are its clock.
    const char* timeoutAsked = std::getenv("QEL_TIMEOUT");
    const startup::KeyTimeoutSetting timeout = startup::keyTimeoutOf(timeoutAsked);
    if (!timeout.valid) fail(std::string(startup::keyTimeoutForm) + ", not \"" + timeoutAsked + "\"");
    // The extras beyond the PC program, read as qel reads them, so that a dump shows them.
    const platform::ExtrasAsked extras = platform::extrasOf(std::getenv("QEL_EXTRAS"));
    if (extras.refused())
        fail("QEL_EXTRAS has no word \"" + extras.refusedWord + "\"; its words are " + platform::extrasWords);

    const sim::ParsedScript script = sim::parseKeyScript(options.keys.value_or(""));
    if (!script.error.empty()) fail(script.error);
    std::optional<sim::ScreenFile> screen;
    if (options.screenFile) {
        screen = sim::parseScreenFile(readTextFile(*options.screenFile, "screen file"));
        if (!screen->error.empty()) fail("screen file " + *options.screenFile + ": " + screen->error);
    }

    // Every output is opened before the run, so that none is lost to a wrong path.
    const std::string dumpName = options.dumpFile ? "dump " + *options.dumpFile : "dump to standard output";
    sim::OutputFile dumpOut, speakerOut, printerOut, pngOut;
    if (options.dumpFile) openOutput(dumpOut, *options.dumpFile, "dump");
    else dumpOut.useStandardOutput();
    if (options.speakerFile) openOutput(speakerOut, *options.speakerFile, "speaker trace");
    if (options.printerFile) openOutput(printerOut, *options.printerFile, "printer output");
    if (options.pngFile) openOutput(pngOut, *options.pngFile, "picture");

    sim::RecordingSpeaker speaker(options.speakerFile ? &speakerOut : nullptr);
    sim::FilePrinter printer(options.printerFile ? &printerOut : nullptr, options.printerFailsAfter);
    sim::CapturingConsole console;
    platform::Display display;

    platform::Pc* machine = nullptr;
    const auto dumpedPage = [&] {
        return static_cast<std::uint8_t>(options.dumpPage ? *options.dumpPage : machine->getVideoMode().activePage);
    };
    auto dump = [&](std::string_view status) {
        const std::uint8_t page = dumpedPage();
        std::string text;
        sim::writeDump(text, *machine, {status, console.text(), printer.bytesWritten(), page});
        dumpOut.write(text);
        if (!dumpOut.flush()) fail("cannot write " + dumpName + ": " + dumpOut.error());
    };
    sim::ScriptedKeys keys(script.steps, [&] { dump("snap"); });
    platform::Pc pc(keys, display, speaker);
    machine = &pc;

    // The screen the program finds: mode, page, the page's cells, cursor and shape.
    pc.setVideoMode(static_cast<std::uint8_t>(options.mode));
    pc.setActivePage(static_cast<std::uint8_t>(options.page));
    if (screen) pc.writePage(static_cast<std::uint8_t>(options.page), screen->cells);
    pc.setCursorPosition(static_cast<std::uint8_t>(options.page), {static_cast<std::uint8_t>(options.cursorColumn),
                                                                   static_cast<std::uint8_t>(options.cursorRow)});
    pc.setCursorShape(static_cast<std::uint16_t>(options.shape));

    const std::string tail = options.tail ? *options.tail : startup::joinTail(options.fileSpecifications);
    if (const std::string problem = startup::keyTimeoutMenuProblem(timeout.timeout, tail); !problem.empty())
        fail(problem);
    platform::Dos dos(printer, console, tail, options.tail ? std::vector<std::string>{} : options.fileSpecifications);

    int status = 0;
    try {
        startup::runProgram(pc, dos, {extras.extras, timeout.timeout});
    } catch (const platform::ProcessEnded& ended) {
        status = ended.exitCode;
        dump("exit " + std::to_string(status));
    } catch (const sim::ScriptEnded&) {
        dump("waiting");
    }
    // The picture is of the final screen, the page the dump shows.
    if (options.pngFile) {
        std::string error;
        const std::string png = sim::encodePng(sim::drawPage(pc.readPage(dumpedPage())), error);
        if (png.empty()) fail("cannot make picture " + *options.pngFile + ": " + error);
        pngOut.write(png);
        if (!pngOut.close()) fail("cannot write picture " + *options.pngFile + ": " + pngOut.error());
    }
    // A trace or printer file that lost bytes makes the run's results untrue, whatever
    // the program's own exit code.
    if (!dumpOut.close()) fail("cannot write " + dumpName + ": " + dumpOut.error());
    if (!speakerOut.close()) fail("cannot write speaker trace " + *options.speakerFile + ": " + speakerOut.error());
    if (!printerOut.close()) fail("cannot write printer output " + *options.printerFile + ": " + printerOut.error());
    return status;
}
