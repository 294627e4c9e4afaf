// The DOS services on the host: finds, timestamps, files of any size, the devices.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "support/sim_runner.h"
#include "testing/fake_devices.h"

namespace {

using platform::Dos;
using platform::FindRecord;
using testing_support::Devices;
using testing_support::TempDir;

// These tests run the DOS file and device services against real files in temporary folders and
// against fake devices that record what they are sent. A find leaves its result in the record last
// given to setTransferArea, so that call comes before findFirst, and the record passed to the
// helpers must be that same one. The next find overwrites it, so the helpers copy each result
// before asking for another. Reads go through a handle from open, and a break handler, once it has
// said stop, makes them fail until a handler is set again.
std::vector<std::string> findAll(Dos& dos, FindRecord& record, const std::string& specification,
                                 std::uint8_t mask = 0x06) {
    std::vector<std::string> names;
    // A failed first find means nothing matched, and the record is then not looked at.
    if (!dos.findFirst(specification.c_str(), mask)) return names;
    // The first find has already delivered a file, so the body runs once before findNext is asked.
    do names.emplace_back(record.name);
    while (dos.findNext());
    return names;
}

TEST(DosFind, WildcardsInTheLastComponentInByteOrder) {
    TempDir dir;
    // "b.txt" and "B.TXT" have to be two files here, so the test needs a file system that tells
    // case apart. The star in "x*y.txt" is an ordinary character of the name.
    for (const char* name : {"b.txt", "a.txt", "B.TXT", "notes", ".hidden.txt", "ab.txt", "a.txt.bak", "x*y.txt"})
        dir.write(name, "x");
    std::filesystem::create_directory(dir.path() / "sub.txt");
    std::filesystem::create_directory(dir.path() / "odd*dir");
    dir.write("odd*dir/inner.txt", "x");
    // A link counts as what it points to: the one to a file is listed under its own name, while
    // those to a folder and to nothing are left out, as sub.txt is.
    std::filesystem::create_symlink(dir.path() / "a.txt", dir.path() / "link.txt");
    std::filesystem::create_symlink(dir.path() / "sub.txt", dir.path() / "dirlink.txt");
    std::filesystem::create_symlink(dir.path() / "missing", dir.path() / "dangling.txt");

    Devices devices;
    Dos dos(devices.printer, devices.console, "");
    FindRecord record;
    dos.setTransferArea(&record);
    const std::string base = dir.path().string() + "/";
    const struct {
        std::string specification;
        // With 0x06 the dot file is delivered; with 0x00 it is left out and the rest of the list
        // stays the same.
        std::uint8_t mask;
        // In the order expected from the find, not sorted by the test. In byte order '.' comes
        // before the letters, so ".hidden.txt" leads and "a.txt" precedes "ab.txt".
        std::vector<std::string> names;
    } cases[] = {
        {base + "*.txt", 0x06, {".hidden.txt", "a.txt", "ab.txt", "b.txt", "link.txt", "x*y.txt"}},
        {base + "*.txt", 0x00, {"a.txt", "ab.txt", "b.txt", "link.txt", "x*y.txt"}},
        {base + "?.txt", 0x06, {"a.txt", "b.txt"}},
        {base + "a*", 0x06, {"a.txt", "a.txt.bak", "ab.txt"}},
        {base + "*.TXT", 0x06, {"B.TXT"}},
        {base + "notes", 0x06, {"notes"}},
        {base + "sub.txt", 0x06, {}},
        {base + "odd*dir/*.txt", 0x06, {"inner.txt"}},  // the directory part is taken literally
        {base + "nowhere/*", 0x06, {}},
        {base, 0x06, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.specification);
        EXPECT_EQ(findAll(dos, record, c.specification, c.mask), c.names);
    }
}

// The record of every file a find delivers, name by name.
std::vector<FindRecord> findRecords(Dos& dos, FindRecord& record, const std::string& specification, std::uint8_t mask) {
    std::vector<FindRecord> records;
    if (!dos.findFirst(specification.c_str(), mask)) return records;
    // The whole record is copied, since size, date and attribute are compared later and the next
    // find writes over them.
    do records.push_back(record);
    while (dos.findNext());
    return records;
}

// Each name is looked up twice, once directly and once by listing its directory with "*" and
// picking it out. Both ways have to agree on whether it is found and on every field of the record.
TEST(DosFind, ANameWithoutWildcardsFindsWhatTheListingFinds) {
    TempDir dir;
    dir.write("plain.txt", "three");
    dir.write(".dot", std::string(700, 'd'));
    dir.write("Mixed.Case", "x");
    dir.write("sub/inner.txt", "inner");
    std::filesystem::create_symlink(dir.path() / "plain.txt", dir.path() / "link");
    std::filesystem::create_symlink(dir.path() / "sub", dir.path() / "dirlink");
    std::filesystem::create_symlink(dir.path() / "missing", dir.path() / "dangling");
    std::filesystem::create_symlink("link", dir.path() / ".dotlink");
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    // One byte more than the 255 that Linux file systems commonly allow in a name, so no such file
    // can exist and the find has to fail quietly.
    const std::string longName(256, 'n');
    // Dated apart from one another, so a record taken from the wrong file shows.
    const timeval old[2] = {{400'000'000, 0}, {400'000'000, 0}};
    // 400,000,000 seconds lies after the start of 1980, at about 315,500,000, so the date is
    // stored as it is and not clamped.
    ASSERT_EQ(utimes((dir.path() / ".dot").c_str(), old), 0);

    Devices devices;
    Dos dos(devices.printer, devices.console, "");
    FindRecord record;
    dos.setTransferArea(&record);
    const std::string base = dir.path().string() + "/";
    const struct {
        std::string directory;  // below the folder
        std::string name;
        std::uint8_t mask;
        bool found;
    } cases[] = {
        {"", "plain.txt", 0x06, true},
        {"", "plain.txt", 0x00, true},
        {"", ".dot", 0x06, true},
        {"", ".dot", 0x00, false},     // a dot file is hidden
        {"", ".dotlink", 0x06, true},  // a hidden link to a file
        {"", "link", 0x06, true},      // the link's own name, the target's size
        {"", "dirlink", 0x06, false},
        {"", "dangling", 0x06, false},
        {"", "sub", 0x06, false},
        {"", "fifo", 0x06, false},
        {"", ".", 0x06, false},
        {"", "..", 0x06, false},
        {"", "absent", 0x06, false},
        {"", "mixed.case", 0x06, false},  // names compare byte for byte
        {"", "MIXED.CASE", 0x06, false},
        {"", "Mixed.Case", 0x06, true},
        {"", longName, 0x06, false},
        {"sub/", "inner.txt", 0x06, true},
        {"dirlink/", "inner.txt", 0x06, true},
        {"nowhere/", "plain.txt", 0x06, false},
        {"plain.txt/", "plain.txt", 0x06, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.directory + c.name);
        // The listing's answer: the directory read whole, the one name picked out.
        std::vector<FindRecord> listed;
        // The listing gets the case's own mask, so a dot file asked for with 0x00 is missing from
        // both answers.
        for (const FindRecord& found : findRecords(dos, record, base + c.directory + "*", c.mask))
            if (found.name == c.name) listed.push_back(found);
        const std::vector<FindRecord> direct = findRecords(dos, record, base + c.directory + c.name, c.mask);
        // ASSERT, because the lines below read element 0 of both lists.
        ASSERT_EQ(direct.size(), c.found ? 1u : 0u);
        ASSERT_EQ(listed.size(), direct.size());
        if (!c.found) continue;
        EXPECT_STREQ(direct[0].name, c.name.c_str());
        EXPECT_STREQ(direct[0].name, listed[0].name);
        EXPECT_EQ(direct[0].attribute, listed[0].attribute);
        EXPECT_EQ(direct[0].attribute, c.name.front() == '.' ? platform::hiddenAttribute : 0);
        EXPECT_EQ(direct[0].size, listed[0].size);
        EXPECT_EQ(direct[0].date, listed[0].date);
        EXPECT_EQ(direct[0].time, listed[0].time);
    }
    // Size and date together tie the record to .dot, the one file here with 700 bytes and the old
    // date.
    ASSERT_TRUE(dos.findFirst((base + ".dot").c_str(), 0x06));
    EXPECT_EQ(record.size, 700u);
    EXPECT_EQ(record.date, platform::dosTimestamp(400'000'000).date);

    // A find by name leaves nothing of an earlier listing to deliver after it.
    ASSERT_TRUE(dos.findFirst((base + "*").c_str(), 0x06));
    // The listing begun just before still has files to deliver. This find takes its place, so the
    // findNext that follows has to report the end.
    ASSERT_TRUE(dos.findFirst((base + "plain.txt").c_str(), 0x06));
    EXPECT_FALSE(dos.findNext());

    // A directory that can be searched but not read lists nothing, so nothing in it is
    // found by name either. (Root reads any directory.)
    if (::geteuid() != 0) {
        // Mode 0300 allows writing and searching but not reading. The folder gets its full mode
        // back afterwards, so its contents can be listed again.
        ASSERT_EQ(::chmod((dir.path() / "sub").c_str(), 0300), 0);
        EXPECT_EQ(findAll(dos, record, base + "sub/*"), std::vector<std::string>{});
        EXPECT_EQ(findAll(dos, record, base + "sub/inner.txt"), std::vector<std::string>{});
        ::chmod((dir.path() / "sub").c_str(), 0700);
    }
}

TEST(DosFind, RecordHoldsSizeDateTimeAndHiddenFlag) {
    TempDir dir;
    const auto file = dir.write(".dot", std::string(1536, 'z'));
    // 2024-02-29 13:45:10 local time.
    std::tm when{};
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 1 mean February 2024.
    when.tm_year = 124, when.tm_mon = 1, when.tm_mday = 29, when.tm_hour = 13, when.tm_min = 45, when.tm_sec = 10;
    // -1 lets mktime work out whether summer time applies, so the clock time holds in any zone.
    when.tm_isdst = -1;
    const timeval times[2] = {{std::mktime(&when), 0}, {std::mktime(&when), 0}};
    ASSERT_EQ(utimes(file.c_str(), times), 0);

    Devices devices;
    Dos dos(devices.printer, devices.console, "");
    FindRecord record;
    dos.setTransferArea(&record);
    ASSERT_TRUE(dos.findFirst((dir.path().string() + "/*").c_str(), 0x06));
    EXPECT_STREQ(record.name, ".dot");
    EXPECT_EQ(record.size, 1536u);
    EXPECT_EQ(record.attribute, platform::hiddenAttribute);
    // Seven bits of years since 1980, four of month and five of day: 44, 2 and 29 make 22528 + 64
    // + 29 = 22621.
    EXPECT_EQ(record.date, ((2024 - 1980) << 9) | (2 << 5) | 29);
    // Seconds are kept in steps of two, so 10 seconds is stored as 5: 26624 + 1440 + 5 = 28069.
    EXPECT_EQ(record.time, (13 << 11) | (45 << 5) | 5);
    EXPECT_FALSE(dos.findNext());
}

TEST(DosTimestamp, ClampsToWhatTheWordsHold) {
    std::tm early{};
    // The 2nd and not the 1st of January 1970, so that local midnight is still a positive time in
    // zones ahead of UTC.
    early.tm_year = 70, early.tm_mday = 2, early.tm_isdst = -1;
    const auto before1980 = platform::dosTimestamp(std::mktime(&early));
    // Anything earlier becomes midnight on 1 January 1980, the smallest valid date: year field 0,
    // month 1, day 1.
    EXPECT_EQ(before1980.date, (0 << 9) | (1 << 5) | 1);
    EXPECT_EQ(before1980.time, 0);
    // 6,324,480,000 seconds, some 200 years after 1970 and so past 2107. The product needs 64
    // bits, hence the type of its first factor.
    const auto after2107 = platform::dosTimestamp(std::int64_t{200} * 366 * 24 * 3600);
    // 127 is the most the seven year bits hold, and 1980 + 127 is 2107. The time goes to its own
    // end, where 29 stands for 58 seconds.
    EXPECT_EQ(after2107.date, (127 << 9) | (12 << 5) | 31);
    EXPECT_EQ(after2107.time, (23 << 11) | (59 << 5) | 29);
}

TEST(DosFiles, ReadsPastFourGigabytesOfASparseFile) {
    TempDir dir;
    const auto path = dir.path() / "big";
    // 5,368,709,130 bytes. Kept in 32 bits this would shrink to 1,073,741,834, so a size or offset
    // cut short anywhere shows.
    const std::uint64_t size = (std::uint64_t{5} << 30) + 10;
    { std::ofstream out(path, std::ios::binary); }
    // Growing the empty file leaves a hole, so the five gigabytes take up almost no disk where
    // sparse files are supported.
    std::filesystem::resize_file(path, size);
    {
        // Opened for reading as well as writing, because writing alone would truncate the file to
        // nothing.
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(size - 10));
        out << "tail bytes";
    }
    Devices devices;
    Dos dos(devices.printer, devices.console, "");
    FindRecord record;
    dos.setTransferArea(&record);
    ASSERT_TRUE(dos.findFirst(path.c_str(), 0x06));
    EXPECT_EQ(record.size, size);

    const platform::FileHandle handle = dos.open(path.c_str());
    ASSERT_TRUE(handle.valid());
    ASSERT_TRUE(dos.moveFilePointer(handle, size - 10));
    std::uint8_t buffer[64];
    // Starts at a value no read here delivers, so the count has to come from the call.
    std::uint16_t delivered = 99;
    // 64 bytes are asked for and 10 remain. A short read at the end of the file succeeds and
    // reports what it got.
    ASSERT_TRUE(dos.read(handle, buffer, sizeof buffer, delivered));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), delivered), "tail bytes");
    dos.close(handle);
    // A closed handle reads nothing, and a missing file gives no handle.
    EXPECT_FALSE(dos.read(handle, buffer, 1, delivered));
    // The count is set to 0 on failure too, so the 10 of the earlier read does not linger.
    EXPECT_EQ(delivered, 0);
    EXPECT_FALSE(dos.moveFilePointer(handle, 0));
    EXPECT_FALSE(dos.open((dir.path() / "absent").c_str()).valid());
}

TEST(DosFiles, OpensOnlyRegularFilesAndNeverWaitsOnAFifo) {
    TempDir dir;
    const auto fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.path() / "folder");
    const auto plain = dir.write("plain", "x");
    Devices devices;
    Dos dos(devices.printer, devices.console, "");
    // A FIFO with no writer would block a plain open for ever; it is refused at once.
    EXPECT_FALSE(dos.open(fifo.c_str()).valid());
    EXPECT_FALSE(dos.open((dir.path() / "folder").c_str()).valid());
    EXPECT_FALSE(dos.open("/dev/null").valid());
    const platform::FileHandle handle = dos.open(plain.c_str());
    ASSERT_TRUE(handle.valid());
    // The open's no-wait mode is not left on the descriptor.
    std::uint8_t byte = 0;
    std::uint16_t delivered = 0;
    EXPECT_TRUE(dos.read(handle, &byte, 1, delivered));
    EXPECT_EQ(delivered, 1);
    dos.close(handle);
}

TEST(DosDevices, PrinterConsoleTailAndTerminate) {
    Devices devices;
    Dos dos(devices.printer, devices.console, "  *F");
    // Five bytes are compared: the four of the tail as given, its leading blanks kept, and the
    // carriage return that ends it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(dos.commandTail()), 5), "  *F\r");
    // The '$' ends the string and is not printed itself.
    dos.printString("No files match!$ and not this");
    EXPECT_EQ(devices.console.printed, "No files match!");
    EXPECT_TRUE(dos.writePrinterByte('a'));
    devices.printer.failing = true;
    EXPECT_FALSE(dos.writePrinterByte('b'));
    // The byte refused while the printer was failing is not among those it received.
    EXPECT_EQ(devices.printer.bytes, "a");
    try {
        // terminate does not return; it throws, carrying the exit code, so the line after it is
        // reached only if that breaks.
        dos.terminate(200);
        FAIL() << "terminate returned";
    } catch (const platform::ProcessEnded& ended) {
        EXPECT_EQ(ended.exitCode, 200);
    }
}

}  // namespace

namespace {

// Says stop at its second question, and keeps what it was told.
class StopAtSecond final : public platform::BreakHandler {
public:
    bool breakRequested(std::uint64_t offsetReached) override {
        // Noted before the answer is worked out, so the count includes the present question. A
        // third question would be answered with false, so reads that go on failing show that Dos
        // itself remembers the stop.
        offsets.push_back(offsetReached);
        return offsets.size() == 2;
    }
    std::vector<std::uint64_t> offsets;
};

TEST(DosBreak, OnceTheHandlerSaysStopEveryReadFailsUntilItIsSetAgain) {
    TempDir folder;
    folder.write("data.txt", std::string(200000, 'x'));
    Devices devices;
    Dos dos(devices.printer, devices.console, "");
    const platform::FileHandle file = dos.open((folder.path() / "data.txt").c_str());
    ASSERT_TRUE(file.valid());
    StopAtSecond handler;
    dos.setBreakHandler(&handler);
    std::uint8_t buffer[70000];
    std::uint16_t got = 0;
    std::uint32_t gotAt = 0;
    // The first read starts at 1000 and takes 100 bytes, which gives the 1100 the handler is told
    // first.
    ASSERT_TRUE(dos.moveFilePointer(file, 1000));
    EXPECT_TRUE(dos.read(file, buffer, 100, got));
    EXPECT_EQ(got, 100u);
    // A read begun is still taken when the handler says stop, and fails.
    dos.beginReadAt(0, file, 100000, buffer, 65536, nullptr);
    // The read begun at 100000 for 65536 bytes reaches 165536, the second offset told. The bytes
    // are withheld and the count is 0.
    EXPECT_FALSE(dos.takeReadAt(0, gotAt));
    EXPECT_EQ(gotAt, 0u);
    EXPECT_FALSE(dos.readAt(file, 0, buffer, 10, gotAt));
    EXPECT_FALSE(dos.read(file, buffer, 10, got));
    // Asked twice only, and told the furthest byte a read had reached.
    EXPECT_EQ(handler.offsets, (std::vector<std::uint64_t>{1100, 165536}));
    // Setting a handler, even none, clears the stop, and the same file can be read again without
    // being reopened.
    dos.setBreakHandler(nullptr);
    EXPECT_TRUE(dos.readAt(file, 0, buffer, 10, gotAt));
    EXPECT_EQ(gotAt, 10u);
    dos.close(file);
}

}  // namespace
