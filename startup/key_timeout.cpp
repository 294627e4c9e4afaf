// The reading of QEL_TIMEOUT.
#include "startup/key_timeout.h"

#include "batch/menu_spec.h"
#include "startup/startup.h"

namespace startup {

namespace {

// Turns the text of a timeout setting into a checked value, and compares its default with a menu.
// keyTimeoutOf separates an absent value from a present one and hands the latter to
// parseKeyTimeout, which splits at the first colon; the part before it goes to
// parseWaitMilliseconds, which splits again at the first point. A failure travels outward as
// nullopt until keyTimeoutOf turns it into valid = false. keyTimeoutMenuProblem works on a timeout
// already parsed and answers with text.
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits alone, at least one, up to limit; leading zeros are no harm.
std::optional<std::uint32_t> wholeNumber(std::string_view digits, std::uint32_t limit) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        // The value never passes limit, so no run of digits can overflow it.
        if (!isDigit(c) || (value = value * 10 + static_cast<unsigned>(c - '0')) > limit) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<std::uint32_t> parseWaitMilliseconds(std::string_view text) {
    const std::size_t point = text.find('.');
    const std::optional<std::uint32_t> seconds = wholeNumber(text.substr(0, point), longestWaitSeconds);
    if (!seconds) return std::nullopt;
    // The seconds are at most 1000000 here, so the product is at most 1000000000 and fits in 32
    // bits.
    std::uint32_t milliseconds = *seconds * 1000;
    if (point == std::string_view::npos) return milliseconds;
    const std::string_view fraction = text.substr(point + 1);
    if (fraction.empty()) return std::nullopt;
    std::uint32_t thousandths = 0;
    bool finer = false;
    for (std::size_t i = 0; i < fraction.size(); ++i) {
        if (!isDigit(fraction[i])) return std::nullopt;
        const auto digit = static_cast<std::uint32_t>(fraction[i] - '0');
        // Digits past the third only record whether something nonzero is left over, but each must
        // still be a digit.
        if (i < 3) thousandths = thousandths * 10 + digit;
        else finer = finer || digit != 0;
    }
    // A short fraction is padded to three places: 2.25 collects 25, becomes 250 and gives 2250.
    // For 0.0001 the thousandths stay 0 and finer adds 1.
    for (std::size_t i = fraction.size(); i < 3; ++i) thousandths *= 10;
    milliseconds += thousandths + (finer ? 1 : 0);
    // The limit on the seconds alone does not cover the fraction: 1000000.0 passes, 1000000.001 is
    // refused here.
    if (milliseconds > longestWaitSeconds * 1000) return std::nullopt;
    return milliseconds;
}

std::optional<platform::KeyTimeout> parseKeyTimeout(std::string_view text) {
    const std::size_t colon = text.find(':');
    const std::optional<std::uint32_t> milliseconds = parseWaitMilliseconds(text.substr(0, colon));
    if (!milliseconds) return std::nullopt;
    platform::KeyTimeout timeout{*milliseconds, std::nullopt};
    if (colon == std::string_view::npos) return timeout;
    const std::optional<std::uint32_t> code = wholeNumber(text.substr(colon + 1), 255);
    if (!code) return std::nullopt;
    timeout.defaultCode = static_cast<std::uint8_t>(*code);
    return timeout;
}

KeyTimeoutSetting keyTimeoutOf(const char* value) {
    if (value == nullptr || *value == '\0') return {};
    const std::optional<platform::KeyTimeout> timeout = parseKeyTimeout(value);
    return KeyTimeoutSetting{timeout.has_value(), timeout};
}

std::string keyTimeoutMenuProblem(const std::optional<platform::KeyTimeout>& timeout, std::string_view tail) {
    if (!timeout || !timeout->defaultCode) return {};
    // The tail as DOS hands it to the program, ended by its carriage return, read by
    // the program's own reading of it.
    std::string command(tail);
    command.push_back('\r');
    // read.rest points into command, which must stay unchanged until parseMenuSpec has read it.
    const TailCommand read = classifyTail(reinterpret_cast<const std::uint8_t*>(command.c_str()));
    batch::MenuSpec menu;
    if (read.kind != TailKind::menu || !batch::parseMenuSpec(read.rest, menu)) return {};
    // A default of 0 passes whatever the count.
    if (*timeout->defaultCode <= menu.count) return {};
    return "QEL_TIMEOUT's default is item " + std::to_string(*timeout->defaultCode) + ", and the menu has " +
           std::to_string(menu.count) + (menu.count == 1 ? " item" : " items");
}

}  // namespace startup
