// A file that shrinks, is rewritten or grows while it is viewed. The view keeps the
// size the find gave; it must never crash, hang or show bytes that were not read.
// These run the program in this process, so the file can be changed between keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "platform/pc_keys.h"
#include "startup/startup.h"
#include "support/sim_runner.h"
#include "testing/viewer_rig.h"

namespace {

using testing_support::TempDir;

struct KeysRanOut {};

// Keys, each with something done to the world just before it is delivered, and a
// check of the screen before every key.
class ActingKeys final : public platform::KeySource {
public:
    struct Step {
        std::uint16_t key;
        std::function<void()> before;
    };
    std::vector<Step> steps;
    std::function<void()> check;
    std::size_t next = 0;

    std::uint16_t waitForKey() override {
        if (check) check();
        if (next == steps.size()) throw KeysRanOut{};
        Step& step = steps[next++];
        if (step.before) step.before();
        return step.key;
    }
};

std::uint16_t named(const char* name) {
    const auto key = std::string_view(name).size() == 1 ? platform::keyForCharacter(static_cast<std::uint8_t>(name[0]))
                                                        : platform::namedKey(name);
    if (!key) throw std::invalid_argument(name);
    return *key;
}

std::string numbered(const std::string& stem, int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += stem + std::to_string(i) + "\r\n";
    return text;
}

void writeFile(const std::filesystem::path& path, const std::string& contents, bool truncate = true) {
    std::ofstream out(path, std::ios::binary | (truncate ? std::ios::trunc : std::ios::in));
    out << contents;
}

struct ViewRun {
    platform::Pc* pc = nullptr;
    std::vector<std::string> problems;
    int exitCode = -1;

    std::string row(int r) const {
        std::string text;
        for (std::uint8_t c = 0; c < 80; ++c)
            text.push_back(static_cast<char>(pc->cellAt(0, {c, static_cast<std::uint8_t>(r)}).character));
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }

    // Every row of the text area is blank or one whole line of the file as it was or
    // is, the rows that are not blank following each other in the file. A file cut in
    // the middle of a line ends with the start of that line, which may close the page.
    void checkPage(const std::regex& line) {
        int previous = -1;
        for (int r = 1; r <= 23; ++r) {
            const std::string text = row(r);
            if (text.empty()) continue;
            std::smatch found;
            if (!std::regex_match(text, found, line)) {
                const std::string next = "line " + std::to_string(previous + 1);
                const bool cutLast = next.compare(0, text.size(), text) == 0 && (r == 23 || row(r + 1).empty());
                if (!cutLast) problems.push_back("row " + std::to_string(r) + " shows \"" + text + "\"");
                continue;
            }
            const int number = std::stoi(found[1].str());
            if (previous >= 0 && number != previous + 1)
                problems.push_back("row " + std::to_string(r) + " follows " + std::to_string(previous) + " with " +
                                   text);
            previous = number;
        }
    }
};

ViewRun viewWithKeys(const std::filesystem::path& file, ActingKeys& keys, const std::regex& line) {
    ViewRun run;
    testing_support::Machine<> machine(&keys, file.string(), {file.string()});
    run.pc = &machine.pc;
    keys.check = [&run, &line, &keys] {
        const std::size_t before = run.problems.size();
        run.checkPage(line);
        for (std::size_t i = before; i < run.problems.size(); ++i)
            run.problems[i] += " before key " + std::to_string(keys.next + 1);
    };
    try {
        startup::runProgram(machine.pc, machine.dos);
    } catch (const platform::ProcessEnded& ended) {
        run.exitCode = ended.exitCode;
    } catch (const KeysRanOut&) {
        run.problems.push_back("the view asked for more keys than the test gave");
    }
    run.pc = nullptr;
    if (keys.next != keys.steps.size()) run.problems.push_back("the view ended before its last key");
    return run;
}

void addKeys(ActingKeys& keys, const char* name, int times) {
    for (int i = 0; i < times; ++i) keys.steps.push_back({named(name), {}});
}

// A walk over every command after the change: down and up across loads, the ends,
// a search that walks to the end.
void addWalk(ActingKeys& keys) {
    addKeys(keys, "PgDn", 40);
    addKeys(keys, "End", 1);
    addKeys(keys, "PgUp", 12);
    addKeys(keys, "Up", 40);
    addKeys(keys, "Down", 60);
    addKeys(keys, "Home", 1);
    addKeys(keys, "End", 1);
    addKeys(keys, "Home", 1);
    for (const char* name : {"f", "z", "z", "Enter", "a", "s", "l", "Enter", "a", "Home"}) addKeys(keys, name, 1);
    addKeys(keys, "Esc", 1);
}

TEST(ChangingFile, ShrinksWhileViewed) {
    for (const std::uintmax_t keep : {0u, 3000u, 20000u, 60001u}) {
        SCOPED_TRACE("cut to " + std::to_string(keep));
        TempDir dir;
        const auto file = dir.write("log", numbered("line ", 8000));
        ActingKeys keys;
        addKeys(keys, "PgDn", 3);
        keys.steps.push_back({named("PgDn"), [&] { std::filesystem::resize_file(file, keep); }});
        addWalk(keys);
        const ViewRun run = viewWithKeys(file, keys, std::regex("line ([0-9]+)"));
        EXPECT_EQ(run.exitCode, 0);
        for (const std::string& problem : run.problems) ADD_FAILURE() << problem;
    }
}

TEST(ChangingFile, RewrittenWhileViewed) {
    TempDir dir;
    const auto file = dir.write("log", numbered("line ", 8000));
    const std::string rewritten = numbered("LINE ", 8000);
    ActingKeys keys;
    addKeys(keys, "PgDn", 3);
    keys.steps.push_back({named("PgDn"), [&] { writeFile(file, rewritten, false); }});
    addWalk(keys);
    // Lines read before and after the rewrite are both lines of the file; a page may
    // mix them only where a chunk was read, so the numbering check is per kind.
    const ViewRun run = viewWithKeys(file, keys, std::regex("(?:line|LINE) ([0-9]+)"));
    EXPECT_EQ(run.exitCode, 0);
    for (const std::string& problem : run.problems) ADD_FAILURE() << problem;
}

TEST(ChangingFile, GrowsWhileViewed) {
    TempDir dir;
    const auto file = dir.write("log", numbered("line ", 3000));
    ActingKeys keys;
    keys.steps.push_back({named("PgDn"), [&] {
                              std::ofstream out(file, std::ios::binary | std::ios::app);
                              out << numbered("more ", 500);
                          }});
    // End shows the file's end as the find saw it, and Down finds nothing below it:
    // a line of the grown part on the page would fail the check.
    addKeys(keys, "End", 1);
    addKeys(keys, "Down", 1);
    addKeys(keys, "Esc", 1);
    const ViewRun run = viewWithKeys(file, keys, std::regex("line ([0-9]+)"));
    EXPECT_EQ(run.exitCode, 0);
    for (const std::string& problem : run.problems) ADD_FAILURE() << problem;
}

}  // namespace
