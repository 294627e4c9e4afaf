// Fuzzes the line store: arbitrary file bytes (repeated to reach past several
// chunks, now and then to a file of many gigabytes), then a random walk of the
// viewer's moves over them: single steps and long walks carrying an index, line-down
// and line-up page moves, page draws, the end load with its last page, a reload from
// the start, a match set on the walk's line, and reads that start failing or coming
// short. After every move the store must hold together, every anchor must be a
// position of the store with its right index, the walk's carried index must be its
// ordinal, and a page move must keep the page's lines. Any fault aborts.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "store/decode_backward.h"
#include "store/decode_forward.h"
#include "store/line_store.h"
#include "testing/memory_file.h"
#include "testing/store_check.h"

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

// A file of one unit of bytes repeated to any size, read without ever being made
// whole: a run costs the same whether the file is 4 KB or 40 GB. Reads can be made to
// come short (as if the file shrank after it was listed) or to fail.
class RepeatedFile final : public platform::FileReader {
public:
    RepeatedFile(const std::vector<std::uint8_t>& unit, std::uint64_t repeats)
        : unitSize(unit.size()), size(unit.size() * repeats) {
        // The unit repeated past one chunk from any place in it, so that a read is a
        // few copies from here.
        if (unitSize == 0) return;
        const std::size_t wanted = std::min<std::uint64_t>(size, unitSize + store::chunkBufferSize);
        block.resize(std::max(wanted, unitSize));
        std::memcpy(block.data(), unit.data(), unitSize);
        for (std::size_t filled = unitSize; filled < block.size();) {
            const std::size_t n = std::min(filled, block.size() - filled);
            std::memcpy(block.data() + filled, block.data(), n);
            filled += n;
        }
    }

    const std::size_t unitSize;
    const std::uint64_t size;
    std::uint64_t readableSize = std::numeric_limits<std::uint64_t>::max();
    bool failReads = false;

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
        const std::uint64_t end = std::min(size, readableSize);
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

class Session {
public:
    Session(const std::vector<std::uint8_t>& unit, std::uint64_t repeats) : file(unit, repeats) {
        s.fileHandle = storetest::openHandle;
        s.fileSize = file.size;
        s.resetStore();
        if (s.fileSize > 0 && s.readForward()) drawPage(s.firstPos);
        p = s.firstPos;
        index = 1;
    }

    void run(std::uint8_t op, std::uint8_t argument) {
        const std::uint64_t startBefore = s.startOffset, endBefore = s.endOffset;
        switch (op % 12) {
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
        case 9: file.failReads = !file.failReads; break;
        case 10: file.readableSize = argument < 128 ? file.size / 128 * argument : UINT64_MAX; break;
        case 11: searchLoad(); break;
        }
        const bool loaded = startBefore != s.startOffset || endBefore != s.endOffset;
        const bool walkCarried = op % 12 <= 3 || op % 12 == 11;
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

    RepeatedFile file;
    store::ViewAnchors a;
    store::LineStore s{file, a};
    StorePosition p;
    std::uint16_t index = 1;
    int sinceCheck = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // Small inputs repeated many times still make files of many chunks; now and then
    // the file reaches past 4 GiB, where a file offset no longer fits 32 bits.
    const bool huge = input.ConsumeIntegralInRange(0, 7) == 0;
    const std::uint64_t repeats = huge ? input.ConsumeIntegralInRange<std::uint64_t>(1, std::uint64_t{1} << 34)
                                       : input.ConsumeIntegralInRange<std::uint64_t>(1, 4096);
    const std::size_t opCount = input.ConsumeIntegralInRange<std::size_t>(0, 48);
    const std::vector<std::uint8_t> ops = input.ConsumeBytes<std::uint8_t>(opCount * 2);
    const std::vector<std::uint8_t> unit = input.ConsumeRemainingBytes<std::uint8_t>();

    checkDecoders(unit);

    Session session(unit, repeats);
    session.checkAll();
    for (std::size_t n = 0; n + 1 < ops.size(); n += 2) session.run(ops[n], ops[n + 1]);
    session.checkAll();
    return 0;
}
