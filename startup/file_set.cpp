// File-set iteration: each specification in turn, each file it matches in turn, one
// file view each, then the end of the run.
#include "startup/file_set.h"

#include <cstring>

#include "platform/ascii.h"
#include "startup/startup.h"
#include "viewer/view_file.h"

namespace startup {

namespace {

using platform::ascii::blank;
using platform::ascii::carriageReturn;
// Finds take normal, hidden and system files; never directories or labels.
constexpr std::uint8_t findAttributes = platform::hiddenAttribute | platform::systemAttribute;

// The directory prefix of a specification ends at its last path separator.
std::size_t prefixLengthOf(const char* specification) {
    const char* separator = std::strrchr(specification, '/');
    return separator == nullptr ? 0 : static_cast<std::size_t>(separator - specification) + 1;
}

// Views every file matching the file specification in specBuffer; false once the user
// asked to stop the whole run.
bool viewMatchingFiles(Program& program, bool& fileMatched) {
    const std::size_t prefixLength = prefixLengthOf(program.specBuffer);
    if (!program.dos.findFirst(program.specBuffer, findAttributes)) return true;
    do {
        // The path is the prefix exactly as typed, then the name found; both buffers
        // are sized for the longest the host allows, so this always fits.
        std::memcpy(program.pathBuffer, program.specBuffer, prefixLength);
        std::strcpy(program.pathBuffer + prefixLength, program.findRecord.name);
        viewer::viewFile(program.view);
        fileMatched = true;
        if (program.viewerState.quitAll) return false;
    } while (program.dos.findNext());
    return true;
}

// Copies one specification into specBuffer; false when it is longer than any path
// the host can open, so that it cannot match anything.
bool takeSpecification(Program& program, const char* text, std::size_t length) {
    if (length == 0 || length > platform::maxPathLength) return false;
    std::memcpy(program.specBuffer, text, length);
    program.specBuffer[length] = '\0';
    return true;
}

}  // namespace

void iterateFileSet(Program& program, const std::uint8_t* readPosition) {
    bool fileMatched = false;
    const auto& arguments = program.dos.arguments();
    if (!arguments.empty()) {
        // Started with separate arguments, each one is a whole specification, so a
        // name with blanks in it is viewed as the one file it names.
        for (const auto& argument : arguments) {
            if (!takeSpecification(program, argument.data(), argument.size())) continue;
            if (!viewMatchingFiles(program, fileMatched)) break;
        }
    } else {
        const std::uint8_t* read = readPosition;
        for (;;) {
            while (*read == blank) ++read;
            if (*read == carriageReturn) break;
            const std::uint8_t* start = read;
            while (*read != blank && *read != carriageReturn) ++read;
            if (!takeSpecification(program, reinterpret_cast<const char*>(start),
                                   static_cast<std::size_t>(read - start)))
                continue;
            if (!viewMatchingFiles(program, fileMatched)) break;
        }
    }
    if (!fileMatched) program.dos.printString("No files match!$");
    exitRestoringShape(program);
}

}  // namespace startup
