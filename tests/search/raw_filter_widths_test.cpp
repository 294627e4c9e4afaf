// The raw filter's block search by every width of step this processor has: each finds
// the first place the portable search finds, in Scan and in Find, with the needle at
// every offset from a block's start and end and probes that agree where the rest of the
// needle does not.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "search/raw_filter.h"
#include "store/byte_scan.h"

namespace {

using store::WideSteps;

TEST(RawFilterWidths, EveryWidthFindsThePortableSearchesPlace) {
#if !defined(QEL_X86_STEPS)
    GTEST_SKIP() << "this build has only the portable steps";
#endif
    std::mt19937 random(5);
    const std::string typed = "MISMATCH in #42";
    search::Pattern pattern{};
    std::copy(typed.begin(), typed.end(), pattern.begin());
    pattern[typed.size()] = search::patternEnd;
    int compared = 0;
    for (const bool fold : {false, true}) {
        search::RawNeedle needle;
        ASSERT_TRUE(search::makeNeedle(pattern.data(), fold, needle));
        for (std::size_t size = 0; size < 400; size += 1 + size / 20) {
            for (int round = 0; round < 40; ++round) {
                // Text of the needle's own letters in both cases, so that probes agree often.
                std::string block(size, ' ');
                for (char& c : block) c = "MISmatchTH #"[random() % 12];
                if (size >= typed.size() && round % 2 == 0) {
                    std::string at = typed;
                    if (fold)
                        for (char& c : at)
                            if (c >= 'A' && c <= 'Z' && random() % 2) c = static_cast<char>(c | 0x20);
                    block.replace(random() % (size - typed.size() + 1), typed.size(), at);
                }
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(block.data());
                const auto n = static_cast<std::uint32_t>(size);
                const std::uint32_t expected = search::findInBlockBy(WideSteps::portable, bytes, n, needle);
                for (const WideSteps steps : {WideSteps::sse2, WideSteps::avx2}) {
                    if (!store::canStep(steps)) continue;
                    ASSERT_EQ(search::findInBlockBy(steps, bytes, n, needle), expected)
                        << "width " << static_cast<int>(steps) << (fold ? ", Find" : ", Scan") << ", block " << block;
                    ++compared;
                }
                ASSERT_EQ(search::findInBlock(bytes, n, needle), expected);
            }
        }
    }
    EXPECT_GT(compared, 0) << "no wider step to compare on this processor";
}

}  // namespace
