// The judgement of which layer shows the terminal, shared by qel and qel-host.
#include "frontends/common/screen_layers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>

#include "frontends/common/host_protocol.h"

namespace screen_layers {

namespace {

// An unset variable and an empty one both come back as "", so the judgement below only has to test
// for empty.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The number is st_rdev, the device the node stands for, not the filesystem it lies on, so two
// paths to one terminal compare equal. A missing path or anything but a character device gives
// none.
std::optional<std::uint64_t> deviceOf(const char* path) {
    struct stat information {};
    if (::stat(path, &information) != 0 || !S_ISCHR(information.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(information.st_rdev);
}

}  // namespace

Facts Facts::fromProcess() {
    Facts facts;
    facts.tmux = environment("TMUX");
    facts.screenSession = environment("STY");
    facts.kittyWindow = environment("KITTY_WINDOW_ID");
    facts.weztermPane = environment("WEZTERM_PANE");
    facts.term = environment("TERM");
    facts.hostSocket = environment(host_protocol::socketVariable);
    facts.hostTerminal = environment(host_protocol::terminalVariable);
    facts.terminalDevice = controllingTerminalDevice();
    return facts;
}

std::vector<Layer> layersToAsk(const Facts& facts) {
    // The host stands between the program and every other layer.
    if (hostServes(facts.hostSocket, facts.hostTerminal, facts.terminalDevice)) return {Layer::host};
    // This stands before the tests of the variables, so a $TMUX or $KITTY_WINDOW_ID inherited on a
    // console is ignored.
    if (facts.terminalDevice && isVirtualConsole(*facts.terminalDevice)) return {Layer::console};
    // From the inside out: tmux, when it is not passed over, then GNU screen, then the
    // terminal emulators, which are outermost. When both kitty and WezTerm have left their
    // variables, the one that set TERM is the one showing the program.
    std::vector<Layer> layers;
    // tmux is listed on its variable alone; whether its pane is this terminal is not checked here,
    // so another layer may follow it as the one to fall back on.
    if (!facts.tmux.empty()) layers.push_back(Layer::tmux);
    // With both variables set, TERM "xterm-kitty" picks kitty and any other TERM picks WezTerm;
    // without $WEZTERM_PANE, TERM does not matter.
    const bool kittyFirst = facts.term == "xterm-kitty" || facts.weztermPane.empty();
    // At most one layer is taken from this chain, so the list never holds more than two.
    if (!facts.screenSession.empty()) layers.push_back(Layer::screen);
    else if (!facts.kittyWindow.empty() && kittyFirst) layers.push_back(Layer::kitty);
    else if (!facts.weztermPane.empty()) layers.push_back(Layer::wezterm);
    else if (!facts.kittyWindow.empty()) layers.push_back(Layer::kitty);
    return layers;
}

bool hostServes(const std::string& socket, const std::string& terminalPath,
                std::optional<std::uint64_t> terminalDevice) {
    // With no known device there is nothing to compare the host's terminal with, so the answer is
    // no, whatever the variables say.
    if (socket.empty() || terminalPath.empty() || !terminalDevice) return false;
    const std::optional<std::uint64_t> hosted = deviceOf(terminalPath.c_str());
    return hosted && *hosted == *terminalDevice;
}

bool isVirtualConsole(std::uint64_t device) {
    // Major 4 is shared: minor 0 stands for whichever console is in front and 64 upwards are
    // serial ports, so /dev/tty1 (4:1) passes and /dev/ttyS0 (4:64) does not.
    return major(static_cast<dev_t>(device)) == 4 && minor(static_cast<dev_t>(device)) >= 1 &&
           minor(static_cast<dev_t>(device)) <= 63;
}

std::vector<std::string> tmuxPaneQuery(const std::string& pane, std::string_view fields) {
    std::vector<std::string> ask = {"tmux", "display-message", "-p"};
    if (!pane.empty()) ask.insert(ask.end(), {"-t", pane});
    // The terminal must stay first, with a space after it, because tmuxPaneIsAnotherTerminal cuts
    // the reply at the first space or newline. Fields of "#{cursor_x}" give the single argument
    // "#{pane_tty} #{cursor_x}".
    std::string format = "#{pane_tty}";
    if (!fields.empty()) format.append(" ").append(fields);
    ask.push_back(format);
    return ask;
}

bool tmuxPaneIsAnotherTerminal(std::string_view reply, std::uint64_t device) {
    const std::size_t end = reply.find_first_of(" \n");
    const std::string path(reply.substr(0, end));
    if (path.empty() || path.size() > 255) return false;
    const std::optional<std::uint64_t> pane = deviceOf(path.c_str());
    // A pane whose device cannot be found counts as this terminal, so only a proven difference
    // returns true.
    return pane && *pane != device;
}

std::optional<std::uint64_t> terminalOfStat(std::string_view stat) {
    // The command name in parentheses may hold anything; the fields after its last ')'
    // are plain: state, parent, group, session, tty_nr.
    const std::size_t close = stat.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    // Each round of the loop takes one space and then one field, so a record that is cut short or
    // spaced otherwise is refused.
    std::size_t position = close + 1;
    long long fields[5] = {};
    for (int k = 0; k < 5; ++k) {
        if (position >= stat.size() || stat[position] != ' ') return std::nullopt;
        ++position;
        if (k == 0) {
            if (position >= stat.size()) return std::nullopt;
            ++position;  // the state, one letter
            continue;
        }
        const bool negative = position < stat.size() && stat[position] == '-';
        if (negative) ++position;
        const std::size_t start = position;
        long long value = 0;
        // Stopping at 18 digits keeps the value below 10^18, which a long long holds without
        // overflow.
        while (position < stat.size() && stat[position] >= '0' && stat[position] <= '9' && position - start < 18)
            value = value * 10 + (stat[position++] - '0');
        if (position == start) return std::nullopt;
        fields[k] = negative ? -value : value;
    }
    // The kernel writes 0 for a process that has no controlling terminal.
    if (fields[4] <= 0) return std::nullopt;
    const auto encoded = static_cast<unsigned long long>(fields[4]);
    // The major is in bits 8 to 19; the minor is split, its low 8 bits at the bottom and the rest
    // from bit 20. 34817 (0x8801) gives 136 and 1, which is /dev/pts/1; 1083392 (0x108800) gives
    // 136 and 256.
    const unsigned major = static_cast<unsigned>((encoded >> 8) & 0xFFF);
    const unsigned minor = static_cast<unsigned>((encoded & 0xFF) | ((encoded >> 12) & 0xFFF00));
    // Packed again with makedev, the number has the form of st_rdev and can be compared directly
    // with what deviceOf returns.
    return static_cast<std::uint64_t>(makedev(major, minor));
}

std::optional<std::uint64_t> controllingTerminalDevice() {
    const int descriptor = ::open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    char text[1024];
    // One read is enough: tty_nr is the seventh field, near the front, so a record cut off at 1024
    // bytes still holds it.
    const ssize_t got = ::read(descriptor, text, sizeof text);
    ::close(descriptor);
    if (got <= 0) return std::nullopt;
    return terminalOfStat(std::string_view(text, static_cast<std::size_t>(got)));
}

}  // namespace screen_layers
