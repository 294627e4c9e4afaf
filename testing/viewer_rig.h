// The viewer's wiring for the tests, the harness and the benchmarks, made once as a
// run makes it: the PC and DOS on devices of the caller's choosing (Machine), and over
// them the Program that owns the store, its anchors, the search's scratch and the
// viewer's state, with the View the viewer's routines take (ViewerRig). A file is
// opened as file-set iteration opens it, its path and listed size and then startFile,
// and every key is run by runKey, so what is tested or measured is the viewer's own
// code and not a copy of its wiring.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos.h"
#include "platform/pc.h"
#include "platform/pc_keys.h"
#include "search/pattern.h"
#include "search/search.h"
#include "startup/program.h"
#include "testing/counting_reader.h"
#include "testing/fake_devices.h"
#include "viewer/view_file.h"

namespace testing_support {

// Devices that keep nothing, for benchmarks, where recording would be part of the
// figure.
struct QuietDevices {
    ListedKeys keys;
    SilentDisplay display;
    MuteSpeaker speaker;
    DiscardingPrinter printer;
    DiscardingConsole console;
};

// The PC and DOS on a set of devices. Keys come from the devices' list unless the
// caller gives a source of its own; DOS is given the command tail and the file
// specifications a front end would pass it.
template <typename DeviceSet = Devices>
struct Machine {
    explicit Machine(platform::KeySource* keySource = nullptr, std::string_view tail = "",
                     std::vector<std::string> fileSpecifications = {})
        : pc(keySource != nullptr ? *keySource : devices.keys, devices.display, devices.speaker),
          dos(devices.printer, devices.console, tail, std::move(fileSpecifications)) {}
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    DeviceSet devices;
    platform::Pc pc;
    platform::Dos dos;
};

// What the store reads through: DOS itself, or a counter of what DOS delivers, for the
// figures of how much of a file a search reads.
enum class StoreReads { direct, counted };

template <typename DeviceSet = Devices>
class ViewerRig {
public:
    explicit ViewerRig(platform::KeySource* keySource = nullptr, StoreReads reads = StoreReads::direct)
        : machine(keySource) {
        if (reads == StoreReads::counted) {
            countedStore.emplace(counter, program.anchors);
            countedView.emplace(viewer::View{machine.pc, machine.dos, program.settings, program.startupVideo,
                                             program.findRecord, program.pathBuffer, *countedStore, program.anchors,
                                             program.passOverScratch, program.viewerState});
        }
    }
    ViewerRig(const ViewerRig&) = delete;
    ViewerRig& operator=(const ViewerRig&) = delete;
    ~ViewerRig() { close(); }

    // The file at path, which its find listed at listedSize, opened and its first page
    // drawn; the find record's other fields are left as the caller set them.
    void open(const std::string& path, std::uint64_t listedSize) {
        std::snprintf(program.pathBuffer, sizeof program.pathBuffer, "%s", path.c_str());
        program.findRecord.size = listedSize;
        reopen();
    }
    // The file ended and opened afresh, as the viewer starts every file.
    void reopen() {
        close();
        viewer::startFile(view());
        opened = true;
        if (!lineStore().fileHandle.valid()) throw std::runtime_error("the view cannot open " + path());
    }
    void close() {
        if (opened) viewer::endFile(view());
        opened = false;
    }

    // One key of the viewer's dispatch.
    bool press(std::uint16_t key, search::Walk walk = search::Walk::passingOver) {
        return viewer::runKey(view(), platform::Key{platform::characterOf(key), platform::scanCodeOf(key)}, walk);
    }
    // F or S with the text typed into the prompt and Enter. The text holds bytes 20h
    // and above, as the prompt takes them; the keys go into the devices' list.
    void search(search::SearchMode mode, std::string_view typed, search::Walk walk = search::Walk::passingOver) {
        for (const char c : typed) {
            const auto byte = static_cast<std::uint8_t>(c);
            if (byte < 0x20) throw std::invalid_argument("a pattern byte below 20h cannot be typed");
            const std::optional<std::uint16_t> key = platform::keyForCharacter(byte);
            machine.devices.keys.add(key ? *key : platform::keyCode(0, byte));
        }
        machine.devices.keys.add(*platform::namedKey("Enter"));
        (void)press(*platform::keyForCharacter(mode == search::SearchMode::find ? 'f' : 's'), walk);
    }

    // The match the last search found is the file's last line.
    [[nodiscard]] bool matchedLastLine() {
        const store::LineStore& lines = lineStore();
        return program.anchors.hasMatch() && lines.endOffset == lines.fileSize &&
               lines.nextRecord(program.anchors.matchLine) == lines.endPos;
    }

    [[nodiscard]] viewer::View& view() { return countedView ? *countedView : program.view; }
    [[nodiscard]] store::LineStore& lineStore() { return countedStore ? *countedStore : program.lineStore; }
    [[nodiscard]] std::string path() const { return program.pathBuffer; }

    Machine<DeviceSet> machine;
    startup::Program program{machine.pc, machine.dos};
    // What the store read, when it reads through the counter.
    CountingReader counter{machine.dos};

private:
    std::optional<store::LineStore> countedStore;
    std::optional<viewer::View> countedView;
    bool opened = false;
};

}  // namespace testing_support
