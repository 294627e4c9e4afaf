// Helpers for the viewer's scenario tests: fixture files of numbered lines, a run of
// qel-sim on files in a folder of their own, and readers of the text area.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/sim_runner.h"

namespace testing_support {

inline constexpr std::uint8_t frameColour = 0x41, textColour = 0x34, fieldColour = 0x70;

// "line 1" to "line n" (or with another stem), each ended by the given line end.
inline std::string numberedLines(int count, const std::string& stem = "line ", const std::string& end = "\r\n") {
    std::string text;
    for (int i = 1; i <= count; ++i) text += stem + std::to_string(i) + end;
    return text;
}

// A row of the dump without its trailing blanks.
inline std::string rowText(const Dump& dump, int row) {
    std::string text = dump.screen[static_cast<std::size_t>(row)];
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The 23 rows of the text area, trailing blanks removed.
inline std::vector<std::string> textArea(const Dump& dump) {
    std::vector<std::string> rows;
    for (int row = 1; row <= 23; ++row) rows.push_back(rowText(dump, row));
    return rows;
}

// What the text area shows for the numbered lines first to first + 22 (blank rows
// past last).
inline std::vector<std::string> numberedPage(int first, int last, const std::string& stem = "line ") {
    std::vector<std::string> rows;
    for (int i = first; i < first + 23; ++i) rows.push_back(i <= last ? stem + std::to_string(i) : "");
    return rows;
}

// Whether every cell of the row has the attribute.
inline bool rowHasColour(const Dump& dump, int row, std::uint8_t attribute) {
    for (const std::uint8_t a : dump.attributes[static_cast<std::size_t>(row)])
        if (a != attribute) return false;
    return true;
}

// The rows of the text area that are highlighted, in order.
inline std::vector<int> highlightedRows(const Dump& dump) {
    std::vector<int> rows;
    for (int row = 1; row <= 23; ++row)
        if (rowHasColour(dump, row, fieldColour)) rows.push_back(row);
    return rows;
}

// Runs qel-sim in the folder, on the given file arguments, with the key script and any
// further options.
inline SimResult viewFiles(const TempDir& folder, const std::vector<std::string>& files, const std::string& keys,
                           std::vector<std::string> options = {}) {
    std::vector<std::string> arguments = files;
    arguments.insert(arguments.end(), {"--keys", keys});
    arguments.insert(arguments.end(), options.begin(), options.end());
    return runSim(arguments, folder.path());
}

}  // namespace testing_support
