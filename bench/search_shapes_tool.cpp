// The helper of bench/search_shapes.sh, three commands in one program:
//
//   search_shapes_tool make SHAPE BYTES PATH
//       writes a file of one of the five shapes, exactly BYTES long, whose last line
//       alone holds the bench's present text and no line its absent one:
//         log     ordinary log lines of about 88 bytes, LF ends
//         crlf    the same lines with CR LF ends
//         tabbed  lines of 30 to 60 bytes of words, one word in ten a tab
//         long    lines of 1,800 to 2,200 bytes of words (cut at 253 when shown)
//         lf      LF alone, a billion empty lines to the GiB
//         mixed   lines of 0 to 3,000 bytes, each with its own density of tabs, from
//                 none to every other byte
//         binary  random bytes with no CR or LF among them, tabs included
//         sparse  a hole (the file's blocks never written: zero bytes, no line end)
//         huge    one line of words and tabs the whole file long
//       each of the last three with the last line after one LF at the end
//   search_shapes_tool reads find|scan TEXT PATH
//       runs the viewer's own search command over the file, F or S with TEXT typed,
//       through a file reader that counts what it delivers; prints the bytes and read
//       calls of the search, its time, and whether it ended on the last line (present)
//       or on no match (absent)
//   search_shapes_tool run -- COMMAND...
//       runs COMMAND and prints its wall time in seconds and its peak resident size in
//       KiB, as its exit status allows
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "frontends/common/descriptor_writes.h"
#include "testing/viewer_rig.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* lastLine = "2024-03-31 23:59:59.999 ERROR [main-00] checksum mismatch in journal, giving up";

// ---- Files ------------------------------------------------------------------------------

class Random {
public:
    unsigned below(unsigned n) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<unsigned>((state >> 32) % n);
    }

private:
    std::uint64_t state = 0x9E3779B97F4A7C15u;
};

class Writer {
public:
    explicit Writer(const char* path) : descriptor(::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644)) {
        if (descriptor < 0) fail("cannot create the file");
    }
    ~Writer() { ::close(descriptor); }
    // Room for a line of up to 4 KiB.
    char* room() {
        if (used + 4096 > sizeof buffer) flush();
        return buffer + used;
    }
    void put(std::size_t n) {
        used += n;
        written += n;
    }
    // Goes on writing at offset, leaving what lies before it a hole.
    void seekTo(std::uint64_t offset) {
        flush();
        if (::lseek(descriptor, static_cast<off_t>(offset), SEEK_SET) < 0) fail("cannot seek in the file");
        written = offset;
    }
    void flush() {
        if (descriptor_writes::writeAll(descriptor, buffer, used) != 0) fail("cannot write the file");
        used = 0;
    }
    static void fail(const char* what) {
        std::fprintf(stderr, "search_shapes_tool: %s\n", what);
        std::exit(2);
    }
    std::uint64_t written = 0;

private:
    int descriptor;
    char buffer[1 << 22];
    std::size_t used = 0;
};

constexpr const char* words[] = {"the",    "of",   "and",    "to",     "in",     "is",     "it",     "that",
                                 "for",    "on",   "was",    "with",   "as",     "by",     "at",     "from",
                                 "this",   "an",   "be",     "are",    "or",     "line",   "file",   "page",
                                 "screen", "text", "viewer", "store",  "chunk",  "window", "memory", "terminal",
                                 "key",    "row",  "column", "record", "buffer", "read",   "write",  "search"};
constexpr unsigned wordCount = sizeof words / sizeof words[0];

// A line of words of between low and high bytes (the line end not counted), words
// apart by blanks; with tabs, one word in ten is a tab.
std::size_t wordLine(char* out, Random& random, unsigned low, unsigned high, bool tabs) {
    const unsigned length = low + random.below(high - low + 1);
    std::size_t n = 0;
    while (n < length) {
        if (n > 0) out[n++] = ' ';
        if (tabs && random.below(10) == 0) {
            out[n++] = '\t';
            continue;
        }
        const char* w = words[random.below(wordCount)];
        const std::size_t k = std::strlen(w);
        std::memcpy(out + n, w, k);
        n += k;
    }
    return length;  // the word that ran over is cut
}

// An ordinary log line of 70 to 106 bytes, about 88 on average.
std::size_t logLine(char* out, Random& random, std::uint64_t step) {
    static constexpr const char* levels[] = {"INFO ", "INFO ", "INFO ", "DEBUG", "WARN ", "ERROR"};
    static constexpr const char* threads[] = {"worker", "http", "db-pool", "sched", "cache"};
    const std::uint64_t s = step / 40;
    int n = std::snprintf(out, 128, "2024-03-%02u %02u:%02u:%02u.%03u %s [%s-%02u] ", unsigned(1 + s / 86400 % 28),
                          unsigned(s / 3600 % 24), unsigned(s / 60 % 60), unsigned(s % 60), random.below(1000),
                          levels[random.below(6)], threads[random.below(5)], random.below(32));
    char* const at = out + n;
    switch (random.below(5)) {
    case 0:
        n += std::snprintf(at, 96, "GET /api/v1/items/%u status=200 t=%ums", random.below(100000), random.below(900));
        break;
    case 1: n += std::snprintf(at, 96, "cache miss for key user:%u, loading", random.below(1000000)); break;
    case 2:
        n += std::snprintf(at, 96, "connection from 10.%u.%u.%u closed", random.below(256), random.below(256),
                           random.below(256));
        break;
    case 3:
        n += std::snprintf(at, 96, "retrying upload of chunk %u of %u (attempt %u)", random.below(5000),
                           5000 + random.below(5000), 1 + random.below(5));
        break;
    default: n += std::snprintf(at, 96, "session %08x expired", random.below(0xFFFFFFFFu)); break;
    }
    return static_cast<std::size_t>(n);
}

// A line of 0 to 3,000 bytes whose bytes are tabs at a density of its own, from none
// to every other byte, and letters and blanks else.
std::size_t mixedLine(char* out, Random& random) {
    const unsigned length = random.below(8) == 0 ? random.below(8) : random.below(3001);
    const unsigned tabsIn64 = random.below(4) == 0 ? 0 : random.below(33);
    for (unsigned k = 0; k < length; ++k) {
        const unsigned r = random.below(64);
        out[k] = r < tabsIn64 ? '\t' : r % 6 == 0 ? ' ' : static_cast<char>('a' + r % 26);
    }
    return length;
}

// Bytes of any value but CR and LF, a tab in about 64 of them as any byte is.
std::size_t binaryBytes(char* out, Random& random) {
    for (unsigned k = 0; k < 4000; ++k) {
        unsigned b = random.below(256);
        if (b == '\n' || b == '\r') b = 0x80 | b;
        out[k] = static_cast<char>(b);
    }
    return 4000;
}

int make(std::string_view shape, std::uint64_t size, const char* path) {
    const bool crlf = shape == "crlf";
    // The shapes with no line end but one before the last line: those bytes, then LF.
    const bool noEnds = shape == "binary" || shape == "sparse" || shape == "huge";
    if (shape != "log" && shape != "crlf" && shape != "tabbed" && shape != "long" && shape != "lf" &&
        shape != "mixed" && !noEnds) {
        std::fprintf(stderr, "search_shapes_tool: no shape %.*s\n", int(shape.size()), shape.data());
        return 2;
    }
    const std::string ending = crlf ? "\r\n" : "\n";
    const std::string last = std::string(lastLine) + ending;
    if (size < last.size()) Writer::fail("the size is below one line");
    const std::uint64_t body = size - last.size();
    auto* out = new Writer(path);
    Random random;
    std::uint64_t step = 0;
    if (shape == "sparse") {
        // The hole, then the LF and the last line at the file's end.
        out->seekTo(body - 1);
        std::memcpy(out->room(), "\n", 1);
        out->put(1);
    }
    while (out->written < body) {
        char* const at = out->room();
        std::size_t n = 0;
        if (shape == "log" || shape == "crlf") n = logLine(at, random, step++);
        else if (shape == "tabbed") n = wordLine(at, random, 30, 60, true);
        else if (shape == "long") n = wordLine(at, random, 1800, 2200, false);
        else if (shape == "mixed") n = mixedLine(at, random);
        else if (shape == "binary") n = binaryBytes(at, random);
        else if (shape == "huge") n = wordLine(at, random, 4000, 4000, true);
        const std::uint64_t left = body - out->written;
        if (noEnds) {
            // No line end until the one before the last line.
            if (n + 1 >= left) {
                n = left - 1;
                at[n++] = '\n';
            }
            out->put(n);
            continue;
        }
        // A line too long for what is left is cut to fit, its end kept.
        if (n + ending.size() > left) n = left > ending.size() ? left - ending.size() : 0;
        std::memcpy(at + n, ending.data(), std::min<std::uint64_t>(ending.size(), left));
        out->put(static_cast<std::size_t>(std::min<std::uint64_t>(n + ending.size(), left)));
    }
    std::memcpy(out->room(), last.data(), last.size());
    out->put(last.size());
    out->flush();
    delete out;
    return 0;
}

// ---- The search, counted ----------------------------------------------------------------

int reads(bool find, const char* text, const char* path) {
    if (std::strlen(text) > 40) Writer::fail("the text is longer than the prompt takes");
    // The program's own parts, with the store reading through the counter.
    auto* rig =
        new testing_support::ViewerRig<testing_support::QuietDevices>(nullptr, testing_support::StoreReads::counted);
    struct stat info {};
    if (::stat(path, &info) != 0) Writer::fail("cannot stat the file");
    try {
        rig->open(path, static_cast<std::uint64_t>(info.st_size));
    } catch (const std::runtime_error&) {
        Writer::fail("cannot open the file");
    }
    const testing_support::CountingReader& reader = rig->counter;
    const store::LineStore& lines = rig->lineStore();
    const std::uint64_t before = reader.bytes, callsBefore = reader.reads;
    const auto start = Clock::now();
    rig->search(find ? search::SearchMode::find : search::SearchMode::scan, text);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const bool matchedLast = rig->matchedLastLine();
    std::printf("bytes_read %llu read_calls %llu file_bytes %llu seconds %.4f ended %s\n",
                static_cast<unsigned long long>(reader.bytes - before),
                static_cast<unsigned long long>(reader.reads - callsBefore),
                static_cast<unsigned long long>(lines.fileSize), seconds,
                matchedLast                       ? "last-line"
                : rig->program.anchors.hasMatch() ? "other-line"
                                                  : "no-match");
    rig->close();
    return 0;
}

// ---- A command's time and peak resident size ----------------------------------------------

int run(char** command) {
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child < 0) Writer::fail("cannot fork");
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execvp(command[0], command);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child) Writer::fail("cannot wait for the command");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const auto secondsOf = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    std::printf("seconds %.4f max_rss_kib %ld status %d cpu_seconds %.4f\n", seconds, usage.ru_maxrss,
                WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
                secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view verb = argc > 1 ? argv[1] : "";
    if (verb == "make" && argc == 5) return make(argv[2], std::strtoull(argv[3], nullptr, 10), argv[4]);
    if (verb == "reads" && argc == 5) return reads(std::string_view(argv[2]) == "find", argv[3], argv[4]);
    if (verb == "run" && argc > 3 && std::string_view(argv[2]) == "--") return run(argv + 3);
    std::fprintf(stderr,
                 "usage: search_shapes_tool make SHAPE BYTES PATH\n"
                 "       search_shapes_tool reads find|scan TEXT PATH\n"
                 "       search_shapes_tool run -- COMMAND...\n");
    return 2;
}
