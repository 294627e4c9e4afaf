// The header's size in the units that keep it readable: where each unit takes over,
// the rounding at its edges, and the largest size a file can list.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "viewer/status_row.h"

namespace {

TEST(ReadableSize, TakesTheUnitThatKeepsFourPlaces) {
    constexpr std::uint64_t k = 1024, m = k * k, g = m * k, t = g * k;
    const struct {
        std::uint64_t size;
        const char* field;
    } cases[] = {
        {10'239'488, " 9.8M"},  // the first size the PC shows as LOTS
        {16 * m, "  16M"},
        {m * 99 / 10, " 9.9M"},
        {m * 9951 / 1000, "  10M"},  // 9.95 rounds to ten: no
                                     // decimal then
        {1023 * m, "1023M"},
        {1023 * m + m / 2, " 1.0G"},  // 1023.5M rounds to 1024, a fifth place
        {g, " 1.0G"},
        {37 * g + 300 * m, "  37G"},
        {t + 1, " 1.0T"},
        {~std::uint64_t{0}, "  16E"},
    };
    for (const auto& c : cases) {
        viewer::StatusTemplate status = viewer::initialStatus;
        viewer::writeReadableSize(status, c.size);
        EXPECT_EQ(std::string(status.data(), 5), c.field) << c.size;
        // The date and the rest of the fields are left as they were.
        EXPECT_EQ(std::string(status.data() + 5, status.size() - 5),
                  std::string(viewer::initialStatus.data() + 5, status.size() - 5));
    }
}

}  // namespace
