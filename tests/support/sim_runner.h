// Runs the real qel-sim binary and reads its dumps back, so scenario tests can say what
// a user would see: the rows, their colours, the cursor, the exit code.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct Dump {
    std::string status;  // "exit N", "waiting" or "snap"
    unsigned mode = 0, page = 0;
    unsigned cursorColumn = 0, cursorRow = 0;
    unsigned shape = 0;
    std::string console;  // as dumped, with \xhh escapes
    std::uint64_t printerBytes = 0;
    std::array<std::string, 25> screen;  // UTF-8 glyphs of each row
    std::array<std::array<std::uint8_t, 80>, 25> attributes{};
    std::array<std::array<std::uint8_t, 80>, 25> characters{};
};

struct SimResult {
    int exitStatus = -1;      // qel-sim's own exit status
    std::vector<Dump> dumps;  // every snap, then the final one
    std::string dumpText;     // the dump file as written
    std::string errorOutput;  // what qel-sim wrote on standard error
    [[nodiscard]] const Dump& last() const { return dumps.back(); }
};

// A folder that lives as long as the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return root; }
    // Writes a file below the folder and gives its full path.
    std::filesystem::path write(const std::string& name, const std::string& contents) const;

private:
    std::filesystem::path root;
};

// Runs qel-sim with the arguments (a --dump into a folder of its own is added), in the
// given working folder or the test's own, with the test's environment and the given
// NAME=value entries in place of those of the same names.
SimResult runSim(const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder = {},
                 const std::vector<std::string>& environment = {});
// Runs any program with the arguments; gives its exit status and standard error.
int runProgram(const std::string& program, const std::vector<std::string>& arguments,
               std::string* errorOutput = nullptr, const std::filesystem::path& workingFolder = {},
               const std::vector<std::string>& environment = {});

// Parses the blocks of a dump file.
std::vector<Dump> parseDumps(const std::string& text);

// A screen file whose rows hold these texts (ASCII), padded with blanks; attributes
// are all the given one unless rows of attributes are given.
std::string screenFile(const std::vector<std::string>& rows, std::uint8_t attribute = 0x07);
// A screen file of exact cells, in the dump's characters and attributes blocks.
std::string screenFileOfCells(const std::array<std::array<std::uint8_t, 80>, 25>& characters,
                              const std::array<std::array<std::uint8_t, 80>, 25>& attributes);

std::string readFile(const std::filesystem::path&);

// A shell script that writes three menu items, asks qel (named by $QEL) for a choice
// of them and writes its exit status to the file status: the real-terminal menu runs'
// fixture.
inline constexpr char menuScript[] =
    "#!/bin/sh\n"
    "clear\n"
    "printf '\\n\\n     Backup\\n     Restore\\n     Quit\\n'\n"
    "\"$QEL\" '*5 2 10 3'\n"
    "echo $? > status\n"
    "exec sleep 600\n";

// The fixture of the runs that print through a real terminal: a 60-line notes.txt in
// the folder, a bin/lp that appends what it is given to printed, and in expected the
// bytes qel-sim prints for Alt-P Alt-L Alt-M on that file.
SimResult writePrintingFixture(const TempDir& folder);

}  // namespace testing_support
