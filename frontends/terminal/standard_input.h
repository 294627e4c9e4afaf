// Standard input as a file the PC's DOS can open: its bytes are copied, as they arrive,
// into an unlinked temporary file, which is then put on descriptor 0, so that the name
// /dev/stdin finds it, reads it at any offset and tells its size. Files that list a size
// of 0 but give bytes when read (those of /proc) are viewed from such a copy too, under
// /dev/fd/N. Memory stays fixed whatever the size: one buffer, the bytes go to the disk.
#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace terminal {

class Clock;

// The name the view is given for standard input.
[[nodiscard]] const char* standardInputName();

// Whether the run views standard input: an argument "-", or no argument at all while
// standard input is open and not a terminal.
[[nodiscard]] bool viewsStandardInput(const std::vector<std::string>& arguments, bool standardInputOpen);

// An unlinked temporary file in folder (TMPDIR when it is set and not empty; there is
// no fallback then), else in /tmp: its descriptor, or -1 and why not.
struct TemporaryFile {
    int descriptor = -1;
    std::string problem;
};
[[nodiscard]] TemporaryFile openTemporaryFile(const char* tmpdir);

// Whether descriptor 0 can be viewed as it is: a regular file read from its start
// whose size is what it holds.
[[nodiscard]] bool standardInputIsViewable();

// How a copy ended.
struct CopyOutcome {
    enum class End { inputEnded, escPressed, failed };
    End end = End::failed;
    std::uint64_t bytes = 0;
    std::string problem;  // when failed: one line that says what could not be done
    std::string typed;    // keys typed meanwhile other than the Esc, for the view
};

// Copies source into copy until source ends or Esc is typed on the terminal, showing a
// running count on the terminal's current line. The terminal is in raw mode;
// escapeDelay tells a lone Esc from a key's sequence; the waits ask the clock. A write
// that fails (a full disk, a file size limit) or a read error ends it as failed:
// nothing of it is then viewed.
[[nodiscard]] CopyOutcome copyInput(int source, int copy, int terminal, int escapeDelay, Clock&);

// The copy going on behind the view (QEL_EXTRAS=follow): what standard input gives
// after the view opened on the copy is added to it, so that the view can follow it as
// a growing file. A thread of its own, with every signal blocked, waits on the input
// and moves what comes; the input's end, a read that fails or a copy that cannot take
// more ends it quietly (the view shows what the copy holds). Stopped when it goes.
class ContinuedCopy {
public:
    ContinuedCopy() = default;
    ~ContinuedCopy();
    ContinuedCopy(const ContinuedCopy&) = delete;
    ContinuedCopy& operator=(const ContinuedCopy&) = delete;
    // Takes both descriptors, closed when it goes; false when no thread can be started.
    bool start(int source, int copy);

private:
    void run();
    int source = -1, copy = -1;
    int wake[2] = {-1, -1};
    std::thread copier;
};

// Copies a whole file that needs no terminal (a file of /proc) into copy.
[[nodiscard]] CopyOutcome copyFile(int source, int copy);

// Whether the file at path lists a size of 0 but gives bytes when read.
[[nodiscard]] bool listsNoSizeButHoldsBytes(const std::string& path);

}  // namespace terminal
