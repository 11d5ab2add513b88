// Enumeration values by name and display text.
#include "DataFixture.h"
#include "framework/core/EnumUtils.h"
#include "framework/diagnostics/LogLevel.h"

#include <gmock/gmock.h>

using Basalt::LogLevel;
using ::testing::Contains;
using ::testing::StartsWith;

namespace EnumTests {
enum class Quality : int32_t { Low = 0, High = 1, Ultra = 2 };
// ReadWrite is Read | Write (1 | 2 = 3), which gives the HasFlag test a flag made of two bits.
enum class Flags : uint32_t { None = 0, Read = 1, Write = 2, ReadWrite = 3 };
} // namespace EnumTests

// An explicit specialization has to be declared before the first use that would instantiate
// EnumInfo for the type, so both stand above the tests.
template <> struct Basalt::EnumInfo<EnumTests::Quality> {
    static constexpr std::string_view FULL_NAME = "EnumTests.Quality";
    static constexpr std::pair<std::string_view, EnumTests::Quality> VALUES[] = {
        { "Low", EnumTests::Quality::Low },
        { "High", EnumTests::Quality::High },
        { "Ultra", EnumTests::Quality::Ultra },
    };
    // Low is described twice: GetString returns the first text, while look-ups accept either.
    // Ultra is left out so that its name has to stand in.
    static constexpr std::pair<EnumTests::Quality, std::string_view> DISPLAY[] = {
        { EnumTests::Quality::Low, "Low quality" },
        { EnumTests::Quality::Low, "Potato" },
        { EnumTests::Quality::High, "High quality" },
    };
};

template <> struct Basalt::EnumInfo<EnumTests::Flags> {
    static constexpr std::string_view FULL_NAME = "EnumTests.Flags";
    static constexpr std::pair<std::string_view, EnumTests::Flags> VALUES[] = {
        { "None", EnumTests::Flags::None },
        { "Read", EnumTests::Flags::Read },
        { "Write", EnumTests::Flags::Write },
        { "ReadWrite", EnumTests::Flags::ReadWrite },
    };
};

// Inside the tests a bare EnumUtils means this fixture, so the class under test is written
// Basalt::EnumUtils throughout.
class EnumUtils : public BasaltTests::DataFixture { };

TEST_F(EnumUtils, GetEnumByNameExactlyOrIgnoringCase)
{
    struct Case {
        const char* text;
        bool ignoreCase;
        // An empty expected value means that GetEnum has to throw.
        std::optional<LogLevel> expected;
    };
    // Besides wrong case, these rows rule out prefixes ("Warn"), trimming (" Warning"), the empty
    // text and digits as ways to name a value.
    const Case cases[] = {
        { "Warning", false, LogLevel::Warning },
        { "warning", true, LogLevel::Warning },
        { "WARNING", true, LogLevel::Warning },
        { "Off", false, LogLevel::Off },
        { "warning", false, std::nullopt },
        { "Warn", true, std::nullopt },
        { " Warning", true, std::nullopt },
        { "", true, std::nullopt },
        { "2", false, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.expected) {
            EXPECT_EQ(*c.expected, Basalt::EnumUtils::GetEnum<LogLevel>(c.text, c.ignoreCase));
        } else {
            // Caught by hand because the wording is checked along with the type; the message
            // quotes the text exactly as it was passed in.
            try {
                Basalt::EnumUtils::GetEnum<LogLevel>(c.text, c.ignoreCase);
                ADD_FAILURE() << "no error raised";
            } catch (const std::invalid_argument& e) {
                EXPECT_EQ(std::string("GetEnum() - \"") + c.text
                        + "\" has no matching value in enum Basalt.LogLevel",
                    e.what());
            }
        }
    }
}

TEST_F(EnumUtils, TryGetEnumGivesZeroAndFalseWhenNothingMatches)
{
    // Starting from Error shows that both calls write to level: the hit stores Info, and the miss
    // overwrites that with the zero value, Debug.
    LogLevel level = LogLevel::Error;
    EXPECT_TRUE(Basalt::EnumUtils::TryGetEnum<LogLevel>("Info", level));
    EXPECT_EQ(LogLevel::Info, level);
    EXPECT_FALSE(Basalt::EnumUtils::TryGetEnum<LogLevel>("Loud", true, level));
    EXPECT_EQ(LogLevel::Debug, level);
}

TEST_F(EnumUtils, AnIgnoreCaseHitIsNeverTheAnswerToAnExactLookUp)
{
    LogLevel level {};
    ASSERT_TRUE(Basalt::EnumUtils::TryGetEnum<LogLevel>("error", true, level)); // cached now
    // Same text, different case mode: a cache keyed on the text alone would answer true here. A
    // miss also sets level to zero, so the last call has to write Error again.
    EXPECT_FALSE(Basalt::EnumUtils::TryGetEnum<LogLevel>("error", false, level));
    EXPECT_TRUE(Basalt::EnumUtils::TryGetEnum<LogLevel>("error", true, level));
    EXPECT_EQ(LogLevel::Error, level);
}

TEST_F(EnumUtils, DisplayTextsNameTheDescribedValues)
{
    using EnumTests::Quality;
    EXPECT_EQ("Low quality", Basalt::EnumUtils::GetString(Quality::Low));
    EXPECT_EQ("Ultra", Basalt::EnumUtils::GetString(Quality::Ultra)); // no description: its name
    EXPECT_EQ("Low", Basalt::EnumUtils::GetName(Quality::Low));
    // IsEqual ignores case but compares with the display text, so the bare name "Low" does not
    // match a value that has a description.
    EXPECT_TRUE(Basalt::EnumUtils::IsEqual("low QUALITY", Quality::Low));
    EXPECT_FALSE(Basalt::EnumUtils::IsEqual("Low", Quality::Low));

    struct Case {
        const char* text;
        bool ignoreCase;
        std::optional<Quality> expected;
    };
    const Case cases[] = {
        { "Low quality", false, Quality::Low },
        { "potato", true, Quality::Low }, // a further description
        { "Potato", false, Quality::Low },
        { "High quality", false, Quality::High },
        { "Ultra", false, Quality::Ultra },
        { "Low", false, std::nullopt }, // a described value goes by its descriptions
        { "potato", false, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Quality value {};
        EXPECT_EQ(
            c.expected.has_value(), Basalt::EnumUtils::TryGetEnum<Quality>(c.text, c.ignoreCase, value));
        if (c.expected) {
            EXPECT_EQ(*c.expected, value);
        }
    }
    EXPECT_EQ(Quality::Low, Basalt::EnumUtils::Parse<Quality>("Low")); // Parse goes by name only
}

TEST_F(EnumUtils, NamesOfValuesWithoutOneAreTheirNumbers)
{
    EXPECT_EQ("Warning", Basalt::EnumUtils::GetName(LogLevel::Warning));
    EXPECT_EQ("9", Basalt::EnumUtils::GetName(static_cast<LogLevel>(9)));
    EXPECT_EQ(5, Basalt::EnumUtils::Length<LogLevel>());
    // None and the combined ReadWrite count too, so Flags has four values although it uses two
    // bits.
    EXPECT_EQ(4, Basalt::EnumUtils::Length<EnumTests::Flags>());
}

TEST_F(EnumUtils, ParseRaisesAndSafeParseReportsOnSystem)
{
    EXPECT_EQ(LogLevel::Info, Basalt::EnumUtils::Parse<LogLevel>("Info"));
    EXPECT_THROW(Basalt::EnumUtils::Parse<LogLevel>("info"), std::invalid_argument);

    EXPECT_EQ(LogLevel::Error, Basalt::EnumUtils::SafeParse<LogLevel>("Error"));
    // SafeParse turns the exception that Parse would raise into an empty optional and one console
    // warning.
    EXPECT_FALSE(Basalt::EnumUtils::SafeParse<LogLevel>("Nope").has_value());
    const auto reported = ConsoleStartingWith(
        "[System] invalid_argument: Requested value \"Nope\" was not found in enum Basalt.LogLevel.\n");
    ASSERT_EQ(1u, reported.size());
    EXPECT_EQ(Platform::LogType::Warning, reported[0].type);
}

TEST_F(EnumUtils, TryCastTakesTheEnumerationOrItsUnderlyingType)
{
    LogLevel level {};
    EXPECT_TRUE(Basalt::EnumUtils::TryCast(std::any(LogLevel::Error), level));
    EXPECT_EQ(LogLevel::Error, level);
    // A plain int32_t is taken as the number of the value: 1 becomes Info.
    EXPECT_TRUE(Basalt::EnumUtils::TryCast(std::any(int32_t(1)), level));
    EXPECT_EQ(LogLevel::Info, level);
    EXPECT_TRUE(ConsoleStartingWith("[System]").empty());
    // A string is not parsed, even when it holds a valid name, and an empty any fails likewise;
    // each of these two calls leaves one bad_any_cast line.
    EXPECT_FALSE(Basalt::EnumUtils::TryCast(std::any(std::string("Info")), level));
    EXPECT_FALSE(Basalt::EnumUtils::TryCast(std::any(), level));
    EXPECT_EQ(2u, ConsoleStartingWith("[System] bad_any_cast: ").size());
}

TEST_F(EnumUtils, HasFlagNeedsEveryBitAndTheSameType)
{
    using EnumTests::Flags;
    EXPECT_TRUE(Basalt::EnumUtils::HasFlag(Flags::ReadWrite, Flags::Read));
    EXPECT_TRUE(Basalt::EnumUtils::HasFlag(Flags::ReadWrite, Flags::ReadWrite));
    // None has no bits that could be missing (1 & 0 == 0), so the answer is true.
    EXPECT_TRUE(Basalt::EnumUtils::HasFlag(Flags::Read, Flags::None));
    // Read (1) holds one of the two bits of ReadWrite (3); a test for any shared bit would say
    // true here.
    EXPECT_FALSE(Basalt::EnumUtils::HasFlag(Flags::Read, Flags::ReadWrite));
    EXPECT_TRUE(ConsoleStartingWith("[System]").empty());

    // Info is 1, a bit that ReadWrite contains, so it is the type check and not the bits that
    // makes this false.
    EXPECT_FALSE(Basalt::EnumUtils::HasFlag(Flags::ReadWrite, LogLevel::Info));
    const auto errors
        = ConsoleStartingWith("[System] The checked flag is not from the same type as the checked variable.");
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(Platform::LogType::Error, errors[0].type);
}
