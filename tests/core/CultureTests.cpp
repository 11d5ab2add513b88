/*
 * Checks the current culture that formatting falls back on when none is passed: its invariant
 * default, installing and resetting it, and swapping it while other threads format. The current
 * culture is shared between tests, so a test that installs one has to put the invariant one back.
 */
#include "TestCultures.h"
#include "framework/core/Culture.h"
#include "framework/core/SafeFormat.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using Basalt::Culture;

TEST(Culture, InvariantIsTheDefault)
{
    const auto current = Culture::Current();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current, Culture::Invariant());
    EXPECT_EQ(current->Name(), "");
    EXPECT_EQ(current->Numbers().groupSeparator, ",");
    EXPECT_EQ(current->Numbers().decimalSeparator, ".");
    EXPECT_EQ(Basalt::SafeFormat("{0:N2}", 1234.5), "1,234.50");
}

TEST(Culture, SetCurrentInstallsAndNullRestoresInvariant)
{
    const auto dot = CoreTests::DotGroupingCulture();
    Culture::SetCurrent(dot);
    EXPECT_EQ(Culture::Current(), dot);
    EXPECT_EQ(Culture::Current()->Name(), "xx-DOT");
    Culture::SetCurrent(nullptr);
    EXPECT_EQ(Culture::Current(), Culture::Invariant());
}

TEST(Culture, DataCultureCarriesItsDescription)
{
    Basalt::NumberFormat nf;
    nf.decimalSeparator = ",";
    // Passed to SafeFormat() directly and not installed, so there is nothing to restore.
    const Culture culture("zz-ZZ", nf);
    EXPECT_EQ(culture.Name(), "zz-ZZ");
    EXPECT_EQ(Basalt::SafeFormat(culture, "{0}", 2.5), "2,5");
}

// Readers on other threads see one whole culture or the other while the current one is swapped,
// and a culture stays alive while a reader still holds it.
TEST(Culture, SwapIsSafeWhileOtherThreadsFormat)
{
    const CoreTests::CultureScope restore(nullptr);
    const auto dot = CoreTests::DotGroupingCulture();
    std::atomic<bool> stop { false };
    std::atomic<int> bad { 0 };
    std::atomic<int> formatted { 0 };
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const std::string text = Basalt::SafeFormat("{0:N2}", 1234.5);
                // A mix of two cultures, such as "1,234,50", counts as bad.
                if (text != "1,234.50" && text != "1.234,50")
                    bad.fetch_add(1);
                formatted.fetch_add(1);
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        // Odd rounds keep no pointer of their own, so a reader may be the last holder after the
        // reset below.
        Culture::SetCurrent(i % 2 == 0 ? dot : CoreTests::DotGroupingCulture());
        Culture::SetCurrent(nullptr);
    }
    // The swaps may end before the readers have really started, so wait until enough texts were
    // made.
    while (formatted.load() < 1000)
        std::this_thread::yield();
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(bad.load(), 0);
}
