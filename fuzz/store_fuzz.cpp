// Fuzzes the line store: arbitrary file bytes (repeated to reach past several
// chunks, now and then to a file of many gigabytes), then a random walk of the
// viewer's moves over them: single steps and long walks carrying an index, line-down
// and line-up page moves, page draws, the end load with its last page, a reload from
// the start, a match set on the walk's line, and reads that start failing or coming
// short. After every move the store must hold together, every anchor must be a
// position of the store with its right index, the walk's carried index must be its
// ordinal, and a page move must keep the page's lines.
//
// The walk also reads ahead as the search's scan does: blocks begun at an offset and
// taken later, the next ones begun while the last is worked on, with a search run on
// each block as it is read. Half the files are real files on disk read through the DOS
// layer, whose begun reads are made on its reader threads while the walk goes on; there
// the file is cut short (and put back) and closed (and opened again) under reads still
// running. Every block taken must hold the file's bytes at its offset with the marks
// of their line ends and tabs, and the search's first place in it. Any fault aborts.
#include <fuzzer/FuzzedDataProvider.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "store/decode_backward.h"
#include "store/decode_forward.h"
#include "store/line_store.h"
#include "store/pass_over.h"
#include "testing/fake_devices.h"
#include "testing/memory_file.h"
#include "testing/store_check.h"

// The checks over the read-ahead's bytes and marks run over tens of KB each time: traced
// comparison by comparison, they would take most of each run and tell the fuzzer
// nothing about the program.
#define STORE_FUZZ_UNTRACED __attribute__((no_sanitize("coverage")))

namespace {

using store::StorePosition;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "store fault: %s\n", what.c_str());
    std::abort();
}

void require(bool ok, const char* what) {
    if (!ok) fail(what);
}

// Both decoders alone consume a whole chunk at the file's edge, line by line, with
// every line inside its limits.
void checkDecoders(const std::vector<std::uint8_t>& bytes) {
    const auto length = static_cast<std::uint16_t>(std::min<std::size_t>(bytes.size(), store::chunkBufferSize));
    store::LineBuffer line;
    std::uint16_t r = 0;
    for (std::uint16_t before = r; store::decodeForward(bytes.data(), length, true, r, line); before = r)
        require(r - before == line.sourceCount && line.lineLength <= 253 && line.sourceCount >= 1, "forward line");
    require(r == length, "forward decoding left bytes of the last chunk");
    r = length;
    for (std::uint16_t before = r; store::decodeBackward(bytes.data(), length, true, r, line); before = r)
        require(before - r == line.sourceCount && line.lineLength <= 254, "backward line");
    require(r == 0, "backward decoding left bytes of the first chunk");
}

constexpr int pageRows = 23;

// The file a session walks over, and what can be done to it under the store: its reads
// made to fail, or to come short as if it shrank after it was listed.
class FileUnderTest {
public:
    virtual ~FileUnderTest() = default;
    [[nodiscard]] virtual platform::FileReader& reader() = 0;
    // The handle the store reads by; it changes when the file is opened again.
    [[nodiscard]] virtual platform::FileHandle handle() const = 0;
    [[nodiscard]] virtual std::uint64_t size() const = 0;
    // Whether the file's bytes from offset on are these.
    [[nodiscard]] virtual bool holds(std::uint64_t offset, const std::uint8_t* bytes, std::uint32_t length) const = 0;
    virtual void toggleFailing() = 0;
    // argument below 128: the file reads as cut to argument 128ths of its size; else whole.
    virtual void shorten(std::uint8_t argument) = 0;
};

// A file of one unit of bytes repeated to any size, read without ever being made
// whole: a run costs the same whether the file is 4 KB or 40 GB. Reads can be made to
// come short (as if the file shrank after it was listed) or to fail.
class RepeatedFile final : public platform::FileReader, public FileUnderTest {
public:
    RepeatedFile(const std::vector<std::uint8_t>& unit, std::uint64_t repeats)
        : unitSize(unit.size()), fileSize(unit.size() * repeats) {
        // The unit repeated past one chunk from any place in it, so that a read is a
        // few copies from here.
        if (unitSize == 0) return;
        const std::size_t wanted = std::min<std::uint64_t>(fileSize, unitSize + store::chunkBufferSize);
        block.resize(std::max(wanted, unitSize));
        std::memcpy(block.data(), unit.data(), unitSize);
        for (std::size_t filled = unitSize; filled < block.size();) {
            const std::size_t n = std::min(filled, block.size() - filled);
            std::memcpy(block.data() + filled, block.data(), n);
            filled += n;
        }
    }

    const std::size_t unitSize;
    const std::uint64_t fileSize;
    std::uint64_t readableSize = std::numeric_limits<std::uint64_t>::max();
    bool failReads = false;

    platform::FileReader& reader() override { return *this; }
    platform::FileHandle handle() const override { return storetest::openHandle; }
    std::uint64_t size() const override { return fileSize; }
    bool holds(std::uint64_t offset, const std::uint8_t* bytes, std::uint32_t length) const override {
        for (std::uint32_t done = 0; done < length;) {
            const auto from = static_cast<std::size_t>((offset + done) % unitSize);
            const std::size_t n = std::min<std::size_t>(length - done, block.size() - from);
            if (std::memcmp(bytes + done, block.data() + from, n) != 0) return false;
            done += static_cast<std::uint32_t>(n);
        }
        return true;
    }
    void toggleFailing() override { failReads = !failReads; }
    void shorten(std::uint8_t argument) override {
        readableSize = argument < 128 ? fileSize / 128 * argument : UINT64_MAX;
    }

    bool moveFilePointer(platform::FileHandle handle, std::uint64_t offset) override {
        if (!handle.valid()) return false;
        pointer = offset;
        return true;
    }
    bool read(platform::FileHandle handle, std::uint8_t* buffer, std::uint16_t count,
              std::uint16_t& delivered) override {
        std::uint32_t got = 0;
        const bool ok = readAt(handle, pointer, buffer, count, got);
        delivered = static_cast<std::uint16_t>(got);
        pointer += got;
        return ok;
    }
    bool readAt(platform::FileHandle handle, std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count,
                std::uint32_t& delivered) override {
        delivered = 0;
        if (!handle.valid() || failReads) return false;
        const std::uint64_t end = std::min(fileSize, readableSize);
        while (delivered < count && offset + delivered < end) {
            const std::uint64_t at = offset + delivered;
            const std::size_t from = static_cast<std::size_t>(at % unitSize);
            const std::uint64_t n = std::min<std::uint64_t>({count - delivered, end - at, block.size() - from});
            std::memcpy(buffer + delivered, block.data() + from, static_cast<std::size_t>(n));
            delivered += static_cast<std::uint32_t>(n);
        }
        return true;
    }

private:
    std::vector<std::uint8_t> block;
    std::uint64_t pointer = 0;
};

// A real file, read through the DOS layer: its begun reads are made on the layer's
// reader threads. Its bytes are a file of the temporary folder's that no name leads to,
// opened by the path of its descriptor as any file is opened. It is cut short and put
// back, and closed (its reads then fail) and opened again, under the store.
class DiskFile final : public FileUnderTest {
public:
    DiskFile(platform::Dos& dos, const std::vector<std::uint8_t>& content) : dos(dos), content(content) {
        static const int descriptor = makeBacking();
        backing = descriptor;
        // Written over what an earlier input left, and that cut off after it: emptied
        // first, the file would give back its pages and take fresh ones.
        makeLength(this->content.size());
        if (::ftruncate(backing, static_cast<off_t>(length)) != 0) fail("the file on disk cannot be cut");
        path = "/proc/self/fd/" + std::to_string(backing);
        open();
    }
    ~DiskFile() override {
        if (opened) dos.close(current);
    }
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    platform::FileReader& reader() override { return dos; }
    platform::FileHandle handle() const override { return current; }
    std::uint64_t size() const override { return content.size(); }
    bool holds(std::uint64_t offset, const std::uint8_t* bytes, std::uint32_t count) const override {
        return offset + count <= content.size() && std::memcmp(bytes, content.data() + offset, count) == 0;
    }
    void toggleFailing() override {
        if (opened) {
            // Reads begun on it are waited for; later ones fail, as of any handle not open.
            dos.close(current);
            opened = false;
        } else {
            open();
        }
    }
    void shorten(std::uint8_t argument) override {
        makeLength(argument < 128 ? content.size() / 128 * argument : content.size());
    }

private:
    static int makeBacking() {
        const char* folder = std::getenv("TMPDIR");
        if (folder == nullptr || *folder == '\0') folder = "/tmp";
        int descriptor = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            // A file system without unnamed files: a named one, its name removed at once.
            std::string name = std::string(folder) + "/qel-store-fuzz-XXXXXX";
            descriptor = ::mkstemp(name.data());
            if (descriptor >= 0) ::unlink(name.c_str());
        }
        if (descriptor < 0) fail("no file can be made in the temporary folder");
        return descriptor;
    }
    void open() {
        current = dos.open(path.c_str());
        opened = current.valid();
        require(opened, "the file on disk does not open");
    }
    // Cuts the file to size, or writes its content back up to size: the file always
    // holds the front of its content.
    void makeLength(std::uint64_t size) {
        if (size < length && ::ftruncate(backing, static_cast<off_t>(size)) != 0) fail("the file cannot be cut");
        while (length < size) {
            const ssize_t wrote = ::pwrite(backing, content.data() + length, size - length, static_cast<off_t>(length));
            if (wrote <= 0) fail("the file on disk cannot be written");
            length += static_cast<std::uint64_t>(wrote);
        }
        length = size;
    }

    platform::Dos& dos;
    const std::vector<std::uint8_t>& content;
    int backing = -1;
    std::string path;
    std::uint64_t length = 0;
    platform::FileHandle current;
    bool opened = false;
};

// The search run on each block of the read-ahead as it is read: here the first place
// of one byte value. Changed only while no read is running.
class FirstByte final : public store::BlockSearch {
public:
    std::uint32_t firstIn(const std::uint8_t* bytes, std::uint32_t length) const override {
        const void* found = std::memchr(bytes, value, length);
        return found == nullptr ? length : static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(found) - bytes);
    }
    std::uint8_t value = 0;
};

// The read-ahead's buffers are a few hundred KB, kept for the process as the program
// keeps them for its run; each session leaves nothing begun in them.
store::PassOverScratch& scratch() {
    static store::PassOverScratch shared;
    return shared;
}

class Session {
public:
    explicit Session(FileUnderTest& file) : file(file), ahead(scratch().readAhead) {
        s.fileHandle = file.handle();
        s.fileSize = file.size();
        ahead.length = 0;
        ahead.search = nullptr;
        s.resetStore();
        if (s.fileSize > 0 && s.readForward()) drawPage(s.firstPos);
        p = s.firstPos;
        index = 1;
    }
    ~Session() {
        store::dropReadAhead(file.reader(), ahead);
        file.reader().settleReads();
        ahead.search = nullptr;
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void run(std::uint8_t op, std::uint8_t argument) {
        static const bool verbose = std::getenv("QEL_FUZZ_VERBOSE") != nullptr;
        if (verbose)
            std::fprintf(stderr, "op %d (%d): store %llu-%llu of %llu, read-ahead %llu+%u\n", op % 16, argument,
                         static_cast<unsigned long long>(s.startOffset), static_cast<unsigned long long>(s.endOffset),
                         static_cast<unsigned long long>(s.fileSize), static_cast<unsigned long long>(ahead.fileOffset),
                         ahead.length);
        const std::uint64_t startBefore = s.startOffset, endBefore = s.endOffset;
        switch (op % 16) {
        case 0: step(true, 1); break;
        case 1: step(false, 1); break;
        // A long walk: up to 509 lines, ending after its first or second load.
        case 2: step(true, 1 + (argument & 0x7F) * 4, 1 + (argument >> 7)); break;
        case 3: step(false, 1 + (argument & 0x7F) * 4, 1 + (argument >> 7)); break;
        case 4: pageMove(true); break;
        case 5: pageMove(false); break;
        case 6: endLoad(); break;
        case 7: reload(); break;
        case 8:
            if (p < s.endPos) {
                a.matchLine = p;
                a.matchIndex = index;
            }
            break;
        case 9:
            file.toggleFailing();
            s.fileHandle = file.handle();
            break;
        case 10: file.shorten(argument); break;
        case 11: searchLoad(); break;
        case 12: aheadAt(argument); break;
        case 13: aheadNext(); break;
        case 14: searchAhead(argument); break;
        case 15: scan(argument); break;
        }
        const bool loaded = startBefore != s.startOffset || endBefore != s.endOffset;
        const bool walkCarried = op % 16 <= 3 || op % 16 == 11;
        if (loaded && !walkCarried) {
            // Only the anchors survive a load that the walk did not make itself.
            p = a.topLine;
            index = a.topIndex;
        }
        if (loaded || ++sinceCheck == 8) {
            sinceCheck = 0;
            checkAll();
        }
    }

    void checkAll() const {
        const std::string store = storetest::checkStore(s);
        if (!store.empty()) fail(store);
        const std::string anchors = storetest::checkAnchors(s, a);
        if (!anchors.empty()) fail(anchors);
        require(storetest::ordinalOf(s, p) == index, "the walk's carried index is not its ordinal");
    }

private:
    // Steps carrying the walk's index, as the search's walk and its placement do,
    // until count lines are passed or the walk has made the given number of loads: a
    // walk over long lines loads at almost every step, and one load after another in
    // the same direction shows no more than the first few do.
    void step(bool forward, int count, int loads = 1) {
        for (int n = 0; n < count && loads > 0; ++n) {
            const std::uint64_t start = s.startOffset, end = s.endOffset;
            if (forward) {
                if (!s.stepForward(p)) return;
                index = store::wrap16(index - s.frontShift + 1);
            } else {
                if (!s.stepBackward(p)) return;
                index = store::wrap16(index + s.frontShift - 1);
            }
            if (s.startOffset != start || s.endOffset != end) --loads;
        }
    }

    // The search's own forward load from the end of the store.
    void searchLoad() {
        if (p != s.endPos || s.endOffset >= s.fileSize) return;
        if (s.loadForward()) {
            p.offset = store::wrap16(p.offset - s.byteShift);
            index = store::wrap16(index - s.frontShift);
            require(p < s.endPos, "a forward load that succeeded added no line");
        } else {
            require(s.byteShift == 0 && s.frontShift == 0, "a failed forward load reports a move");
        }
    }

    void drawPage(StorePosition from) {
        const std::uint64_t offset = storetest::fileOffsetOf(s, from);
        a.topLine = from;
        for (int row = 0; row < pageRows; ++row)
            if (!s.stepForward(from)) break;
        a.belowLine = from;
        require(storetest::fileOffsetOf(s, a.topLine) == offset, "a page draw lost its top line");
    }

    // The page holds 23 lines from topLine, or fewer when the store ends the file.
    bool pageIsWhole() const {
        int rows = 0;
        StorePosition q = a.topLine;
        for (; q < a.belowLine && rows <= pageRows; q = s.nextRecord(q)) ++rows;
        return q == a.belowLine && (rows == pageRows || (q == s.endPos && s.endOffset == s.fileSize));
    }

    // lineDown and lineUp: the probe's load must keep every line of the page.
    void pageMove(bool down) {
        if (s.lineCount == 0) return;
        if (!pageIsWhole()) drawPage(a.topLine);
        const std::uint64_t top = storetest::fileOffsetOf(s, a.topLine);
        const std::uint64_t below = storetest::fileOffsetOf(s, a.belowLine);
        if (down) {
            const std::uint64_t topSource = a.topLine < s.endPos ? s.sourceCount(a.topLine) : 0;
            StorePosition probe = a.belowLine;
            if (!s.stepForward(probe)) return;
            require(storetest::fileOffsetOf(s, a.topLine) == top && storetest::fileOffsetOf(s, a.belowLine) == below,
                    "a load under line-down moved the page");
            require(s.stepForward(a.belowLine) && s.stepForward(a.topLine), "a page line left the store");
            a.topIndex = store::wrap16(a.topIndex + 1);
            require(storetest::fileOffsetOf(s, a.topLine) == top + topSource, "line-down lost its place");
        } else {
            StorePosition probe = a.topLine;
            if (!s.stepBackward(probe)) return;
            require(storetest::fileOffsetOf(s, a.topLine) == top && storetest::fileOffsetOf(s, a.belowLine) == below,
                    "a load under line-up moved the page");
            StorePosition q = a.topLine;
            require(s.stepBackward(q) && s.frontShift == 0, "the line above the page left the store");
            a.topLine = q;
            require(s.stepBackward(a.belowLine), "a page line left the store");
            a.topIndex = store::wrap16(a.topIndex - 1);
        }
    }

    // End: the end load, then the last page with the bounded walk back.
    void endLoad() {
        if (!s.loadEnd()) return;
        StorePosition q = s.endPos;
        const std::uint16_t moved = s.walkBack(q, pageRows);
        require(moved <= s.lineCount && q >= s.firstPos, "the walk back passed firstPos");
        a.topLine = q;
        a.topIndex = store::wrap16(s.lineCount + 1 - moved);
        a.belowLine = s.endPos;
        p = s.endPos;
        index = store::wrap16(s.lineCount + 1);
    }

    // Home: a reload from the start of the file.
    void reload() {
        a.matchLine = store::noPosition;
        s.resetStore();
        p = s.firstPos;
        index = 1;
        if (s.readForward()) drawPage(s.firstPos);
    }

    // ---- Reading ahead, as the search's scan does ----

    // The read-ahead from an offset: where the store ends (as a scan starts), anywhere
    // in the file, at a multiple of half a block, or near the file's end.
    void aheadAt(std::uint8_t argument) {
        const std::uint64_t size = s.fileSize, k = argument >> 2;
        std::uint64_t offset = 0;
        switch (argument & 3) {
        case 0: offset = s.endOffset; break;
        case 1: offset = size / 64 * k; break;
        case 2: offset = k % 16 * (store::readAheadBlock / 2); break;
        default: offset = size > k ? size - k : 0; break;
        }
        offset = std::min(offset, size);
        aheadReady = store::readAheadAt(file.reader(), s.fileHandle, size, offset, ahead);
        if (!aheadReady) {
            require(ahead.length == 0, "a read-ahead that failed holds bytes");
            return;
        }
        require(
            ahead.fileOffset == offset && ahead.length == std::min<std::uint64_t>(store::readAheadBlock, size - offset),
            "the read-ahead does not hold the block at its offset");
        checkAhead();
    }

    // The block after the read-ahead's, keeping the last of its bytes before it.
    void aheadNext() {
        if (!aheadReady || ahead.length == 0 || ahead.endOffset() >= s.fileSize) return;
        const std::uint64_t end = ahead.endOffset();
        const std::uint32_t kept = std::min(ahead.length, store::readAheadKeep);
        aheadReady = store::readAheadNext(file.reader(), s.fileHandle, s.fileSize, ahead);
        if (!aheadReady) {
            require(ahead.length == 0, "a read-ahead that failed holds bytes");
            return;
        }
        require(ahead.fileOffset == end - kept &&
                    ahead.endOffset() == end + std::min<std::uint64_t>(store::readAheadBlock, s.fileSize - end),
                "the next block does not follow the bytes kept");
        checkAhead();
    }

    // Every block begun is taken back; then the search on each block read is set (to a
    // byte value) or cleared, as a search's walk does before it reads ahead.
    void searchAhead(std::uint8_t argument) {
        store::dropReadAhead(file.reader(), ahead);
        require(ahead.begun == 0 && ahead.length == 0, "dropping the read-ahead left blocks in it");
        aheadReady = false;
        search.value = static_cast<std::uint8_t>(argument >> 1);
        ahead.search = (argument & 1) != 0 ? &search : nullptr;
    }

    // A scan: the read-ahead from the store's end and up to seven blocks after it, the
    // reads then settled, as a scan leaves them for the walk's own loads.
    void scan(std::uint8_t argument) {
        aheadAt(0);
        for (int n = 0; n < (argument & 7) && aheadReady; ++n) aheadNext();
        file.reader().settleReads();
    }

    // The view's marks in the words that hold [from, from + count): CR, LF and tab, tab
    // and CR, word by word.
    STORE_FUZZ_UNTRACED void checkMarks(std::uint32_t from, std::uint32_t count) const {
        const std::uint32_t to = std::min(ahead.length, from + count);
        for (std::uint32_t w = from / 64; w * 64 < to; ++w) {
            const std::uint32_t first = w * 64, last = std::min(first + 64, ahead.length);
            std::uint64_t ends = 0, tabs = 0, returns = 0;
            for (std::uint32_t k = first; k < last; ++k) {
                const std::uint8_t byte = ahead.data()[k];
                const std::uint64_t bit = std::uint64_t{1} << (k - first);
                ends |= byte == '\r' || byte == '\n' || byte == '\t' ? bit : 0;
                tabs |= byte == '\t' ? bit : 0;
                returns |= byte == '\r' ? bit : 0;
            }
            const std::uint64_t held =
                last - first == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (last - first)) - 1;
            require((ahead.marks()[w] & held) == ends && (ahead.tabs()[w] & held) == tabs &&
                        (ahead.returns()[w] & held) == returns,
                    "a byte of the read-ahead is marked otherwise than it is");
        }
    }

    // The read-ahead after a read that succeeded: the file's bytes from its offset, each
    // line end and tab marked (a few KB at its start, its end and where its last block
    // begins) and nothing marked past its end, and, with a search set, the first place
    // the search finds in its last block.
    void checkAhead() const {
        require(ahead.endOffset() <= s.fileSize, "the read-ahead reaches past the file");
        // An empty read-ahead (one at the file's end) took no block.
        if (ahead.length == 0) return;
        require(ahead.blockStart < ahead.length, "the read-ahead's last block starts past its end");
        require(file.holds(ahead.fileOffset, ahead.data(), ahead.length),
                "the read-ahead holds other bytes than the file's");
        constexpr std::uint32_t window = 2048;
        checkMarks(0, window);
        checkMarks(ahead.blockStart > window ? ahead.blockStart - window : 0, 2 * window);
        checkMarks(ahead.length > window ? ahead.length - window : 0, window);
        if (ahead.length % 64 != 0) {
            const std::uint64_t past = ~std::uint64_t{0} << (ahead.length % 64);
            const std::uint32_t w = ahead.length / 64;
            require(((ahead.marks()[w] | ahead.tabs()[w] | ahead.returns()[w]) & past) == 0,
                    "bytes past the read-ahead's end are marked");
        }
        if (ahead.search == nullptr) {
            require(!ahead.searched, "a block was searched with no search set");
            return;
        }
        require(ahead.searched, "a block read with a search set was not searched");
        const std::uint32_t first = search.firstIn(ahead.data() + ahead.blockStart, ahead.length - ahead.blockStart);
        require(ahead.searchedHit == ahead.blockStart + first, "the search on the block read found another place");
    }

    FileUnderTest& file;
    store::ReadAhead& ahead;
    FirstByte search;
    bool aheadReady = false;
    store::ViewAnchors a;
    store::LineStore s{file.reader(), a};
    StorePosition p;
    std::uint16_t index = 1;
    int sinceCheck = 0;
};

// A file on disk is written whole for each input: up to eleven blocks of the read-ahead,
// past the ring of its slots and round again.
constexpr std::uint64_t diskFileLimit = 11 * store::readAheadBlock;

platform::Dos& dos() {
    static testing_support::DiscardingPrinter printer;
    static testing_support::DiscardingConsole console;
    static platform::Dos shared(printer, console, "");
    return shared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // Small inputs repeated many times still make files of many chunks; now and then
    // the file reaches past 4 GiB, where a file offset no longer fits 32 bits. Half the
    // files are on disk.
    const int kind = input.ConsumeIntegralInRange(0, 15);
    const bool huge = kind == 0, onDisk = kind >= 8;
    const std::uint64_t repeats = huge ? input.ConsumeIntegralInRange<std::uint64_t>(1, std::uint64_t{1} << 34)
                                       : input.ConsumeIntegralInRange<std::uint64_t>(1, 4096);
    const std::size_t opCount = input.ConsumeIntegralInRange<std::size_t>(0, 48);
    const std::vector<std::uint8_t> ops = input.ConsumeBytes<std::uint8_t>(opCount * 2);
    const std::vector<std::uint8_t> unit = input.ConsumeRemainingBytes<std::uint8_t>();

    checkDecoders(unit);

    std::optional<RepeatedFile> repeated;
    std::optional<DiskFile> disk;
    if (onDisk) {
        // Kept from run to run, so that its pages are made once.
        static std::vector<std::uint8_t> content;
        const std::uint64_t most = unit.empty() ? 1 : std::max<std::uint64_t>(1, diskFileLimit / unit.size());
        content.resize(static_cast<std::size_t>(std::min(repeats, most) * unit.size()));
        if (!content.empty()) std::memcpy(content.data(), unit.data(), unit.size());
        for (std::size_t filled = unit.size(); filled < content.size();) {
            const std::size_t n = std::min(filled, content.size() - filled);
            std::memcpy(content.data() + filled, content.data(), n);
            filled += n;
        }
        disk.emplace(dos(), content);
    } else {
        repeated.emplace(unit, repeats);
    }
    FileUnderTest& file = onDisk ? static_cast<FileUnderTest&>(*disk) : *repeated;
    Session session(file);
    session.checkAll();
    for (std::size_t n = 0; n + 1 < ops.size(); n += 2) session.run(ops[n], ops[n + 1]);
    session.checkAll();
    return 0;
}
