// The scenario tests' runner for qel-sim.
#include "support/sim_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

// Starts a program as a child process with controlled input, environment and working folder, and
// turns what it leaves behind into values a test can compare. runSim adds a dump path to the
// arguments, hands them to runProgram, which blocks until the child ends, and then reads the dump
// file and parses it into Dump records. Temporary folders hold the dump and the captured standard
// error, so both are read before the folder object goes out of scope. The screen file builders
// work the other way, writing cells as the hex rows that parseDumps reads.
extern char** environ;

namespace testing_support {

namespace {

// Two hex digits make one byte, so "0741" gives 0x07, 0x41 and 78 zeros. A short row keeps zeros
// in its tail, an odd last digit is dropped, and digits past 160 are ignored. A pair that does not
// start with a hex digit makes std::stoul throw.
std::array<std::uint8_t, 80> hexRow(const std::string& line) {
    std::array<std::uint8_t, 80> bytes{};
    for (std::size_t i = 0; i + 1 < line.size() && i / 2 < 80; i += 2)
        bytes[i / 2] = static_cast<std::uint8_t>(std::stoul(line.substr(i, 2), nullptr, 16));
    return bytes;
}

}  // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qel-test-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer itself, so root can be taken from pattern only after
    // the call.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(root, ignored);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& contents) const {
    const std::filesystem::path file = root / name;
    // The name may hold subfolders, as bin/lp does, and the stream would not create them.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << contents;
    return file;
}

// A file that cannot be opened gives an empty string, not an error.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int runProgram(const std::string& program, const std::vector<std::string>& arguments, std::string* errorOutput,
               const std::filesystem::path& workingFolder, const std::vector<std::string>& environment) {
    TempDir errors;
    const std::string errorPath = (errors.path() / "stderr").string();
    std::vector<char*> argv;
    std::vector<std::string> storage{program};
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    // Pointers are taken only once storage is complete, since a later insertion could move the
    // strings and leave argv dangling.
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        const auto replaced = [&](const std::string& given) {
            // The '=' is part of the comparison, so a given PATH= replaces PATH but not a variable
            // whose name merely starts with PATH.
            return given.substr(0, given.find('=') + 1) == variable.substr(0, variable.find('=') + 1);
        };
        // A key timeout of the developer's would end the scripts' waits.
        if (variable.rfind("QEL_TIMEOUT=", 0) == 0) continue;
        if (std::none_of(environment.begin(), environment.end(), replaced)) variables.emplace_back(variable);
    }
    // Added after the filter, so a QEL_TIMEOUT passed by the test itself still reaches the child.
    variables.insert(variables.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& s : variables) envp.push_back(s.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // With a file instead of a pipe, the child cannot block on a full pipe while waitpid waits for
    // it.
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + program);
    int status = 0;
    waitpid(pid, &status, 0);
    if (errorOutput != nullptr) *errorOutput = readFile(errorPath);
    // Death by a signal is reported as a shell does: signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

SimResult runSim(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder,
                 const std::vector<std::string>& environment) {
    TempDir folder;
    const std::string dumpPath = (folder.path() / "dump").string();
    std::vector<std::string> all = arguments;
    all.insert(all.end(), {"--dump", dumpPath});
    SimResult result;
    result.exitStatus = runProgram(QEL_SIM_PATH, all, &result.errorOutput, workingFolder, environment);
    result.dumpText = readFile(dumpPath);
    result.dumps = parseDumps(result.dumpText);
    return result;
}

// Lines are skipped until one starts with "status "; from there the fields are taken by position,
// so their order must match the dump's. A sscanf that does not match leaves the field's default.
std::vector<Dump> parseDumps(const std::string& text) {
    std::vector<Dump> dumps;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("status ", 0) != 0) continue;
        Dump dump;
        dump.status = line.substr(7);
        std::getline(in, line);
        std::sscanf(line.c_str(), "mode %u page %u", &dump.mode, &dump.page);
        std::getline(in, line);
        std::sscanf(line.c_str(), "cursor %u %u", &dump.cursorColumn, &dump.cursorRow);
        std::getline(in, line);
        std::sscanf(line.c_str(), "shape %x", &dump.shape);
        std::getline(in, line);
        // The label and its blank take 8 characters; a line with nothing after them means an empty
        // console.
        dump.console = line.size() > 8 ? line.substr(8) : "";
        std::getline(in, line);
        dump.printerBytes = std::stoull(line.substr(8));
        std::getline(in, line);  // screen
        for (auto& row : dump.screen) std::getline(in, row);
        std::getline(in, line);  // attributes
        for (auto& row : dump.attributes) {
            std::getline(in, line);
            row = hexRow(line);
        }
        std::getline(in, line);  // characters
        for (auto& row : dump.characters) {
            std::getline(in, line);
            row = hexRow(line);
        }
        dumps.push_back(dump);
    }
    return dumps;
}

std::string screenFile(const std::vector<std::string>& rows, std::uint8_t attribute) {
    std::array<std::array<std::uint8_t, 80>, 25> characters{}, attributes{};
    for (int r = 0; r < 25; ++r) {
        characters[r].fill(0x20);
        attributes[r].fill(attribute);
        // Rows past 25 and characters past 80 are dropped; cells not covered stay blanks.
        if (r < static_cast<int>(rows.size()))
            for (std::size_t c = 0; c < rows[r].size() && c < 80; ++c)
                characters[r][c] = static_cast<std::uint8_t>(rows[r][c]);
    }
    return screenFileOfCells(characters, attributes);
}

std::string screenFileOfCells(const std::array<std::array<std::uint8_t, 80>, 25>& characters,
                              const std::array<std::array<std::uint8_t, 80>, 25>& attributes) {
    std::string text;
    char hex[3];
    for (const auto* block : {&attributes, &characters}) {
        // The addresses tell the blocks apart, and attributes come first, as parseDumps expects.
        text += block == &attributes ? "attributes\n" : "characters\n";
        for (const auto& row : *block) {
            for (const std::uint8_t byte : row) {
                std::snprintf(hex, sizeof hex, "%02x", byte);
                text += hex;
            }
            text += '\n';
        }
    }
    return text;
}

SimResult writePrintingFixture(const TempDir& folder) {
    std::string text;
    for (int line = 1; line <= 60; ++line) text += "line " + std::to_string(line) + " of the printed page\n";
    folder.write("notes.txt", text);
    // The shell expands $PWD when lp runs, so the output lands in the folder lp was started in,
    // and repeated jobs append.
    const std::filesystem::path lp = folder.write("bin/lp", "#!/bin/sh\ncat >> \"$PWD/printed\"\n");
    std::filesystem::permissions(lp, std::filesystem::perms::owner_all);
    return runSim({"notes.txt", "--keys", "Alt-P Alt-L Alt-M", "--printer", (folder.path() / "expected").string()},
                  folder.path());
}

}  // namespace testing_support
