// Binary time stamps, elapsed-time classes and texts, and the developer duration format.
#include "framework/core/Culture.h"
#include "framework/data/TimeUtils.h"

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

using Basalt::ElapsedStringSet;
using Basalt::ElapsedTimeType;
using Basalt::TimeUtils;
using namespace std::chrono_literals;

namespace {

using DateTime = TimeUtils::DateTime;
using TimeSpan = TimeUtils::TimeSpan;

// A stamp keeps its kind in the top two bits and its ticks in the 62 bits below. The UTC kind is
// 1, which still fits a positive int64_t.
constexpr int64_t UTC_KIND = int64_t(1) << 62;
// Kind 2 sets the highest bit, which would be the sign of an int64_t, so this constant is
// unsigned.
constexpr uint64_t LOCAL_KIND = uint64_t(2) << 62;
// The ticks between the start of year one and the start of 1970. A tick is 100 nanoseconds: stamps
// count from year one, DateTime counts from 1970, and this is the difference.
constexpr int64_t TICKS_AT_EPOCH = 621355968000000000;

// The sum has a precision of seconds and is cast to ticks here. A test that needs a fraction adds
// it as ticks: TimeSpan(7890000) is 0.789 seconds.
DateTime Utc(int year, unsigned month, unsigned day, int hours = 0, int minutes = 0, int seconds = 0)
{
    const std::chrono::sys_days date = std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day);
    return std::chrono::time_point_cast<TimeSpan>(date + std::chrono::hours(hours) + std::chrono::minutes(minutes)
                                                  + std::chrono::seconds(seconds));
}

// Ticks before 1970 become a negative time since the epoch; 0 gives the first instant of year one.
DateTime FromYearOneTicks(int64_t ticks) { return DateTime(TimeSpan(ticks - TICKS_AT_EPOCH)); }

// The OR is done on unsigned values because LOCAL_KIND occupies the sign bit. The resulting stamp
// is negative as an int64_t.
int64_t AsLocalStamp(int64_t utcTicks) { return static_cast<int64_t>(static_cast<uint64_t>(utcTicks) | LOCAL_KIND); }

// Keys as "get:KEY" or "format:KEY:amount", so a test sees which lookup was used.
class GameStringsSeam {
public:
    GameStringsSeam()
    {
        // The lookup is shared by all of TimeUtils and not tied to this object, so an instance has
        // to stay alive for as long as a test expects the marked texts.
        TimeUtils::SetGameStringLookup([](const std::string& key) { return "get:" + key; },
                                       [](const std::string& key, int64_t amount) {
                                           return "format:" + key + ":" + std::to_string(amount);
                                       });
    }
    // Empty functions take the lookup away, after which the key itself is the text again. Without
    // this, later tests would still see "get:" and "format:".
    ~GameStringsSeam() { TimeUtils::SetGameStringLookup({}, {}); }
};

} // namespace

TEST(TimeUtils, BinaryStampsOfKnownDates)
{
    struct Case {
        DateTime date;
        int64_t stamp;
    };
    // A stamp is the year-one ticks plus UTC_KIND. For 1970 that is 621355968000000000 +
    // 4611686018427387904 = 5233041986427387904; with 0 ticks the kind bit stands alone.
    const Case cases[] = {
        { TimeUtils::EPOCH_TIME, 5233041986427387904 },
        { Utc(2000, 1, 1), 5242508834427387904 },
        { Utc(2024, 2, 29, 12, 34, 56) + TimeSpan(7890000), 5250134087395277904 }, // .789 s
        { FromYearOneTicks(0), UTC_KIND },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TimeUtils::ToBinary(c.date), c.stamp);
        EXPECT_EQ(TimeUtils::FromBinary(c.stamp), c.date);
    }
}

TEST(TimeUtils, EveryKindOfStampReadsAsTheSameInstant)
{
    const int64_t ticks = 630822816000000000; // 2000-01-01 00:00 UTC
    const DateTime expected = Utc(2000, 1, 1);
    EXPECT_EQ(TimeUtils::FromBinary(ticks), expected);                  // unspecified
    EXPECT_EQ(TimeUtils::FromBinary(ticks | UTC_KIND), expected);       // UTC
    EXPECT_EQ(TimeUtils::FromBinary(AsLocalStamp(ticks)), expected);    // local: UTC ticks stored
    // Both kind bits set, the last of the four patterns, is read like the others: the low 62 bits
    // are taken as UTC ticks.
    EXPECT_EQ(TimeUtils::FromBinary(static_cast<int64_t>(static_cast<uint64_t>(ticks) | (uint64_t(3) << 62))), expected);

    // A local date just after year one east of Greenwich stores its negative UTC ticks wrapped.
    const int64_t oneHour = 36000000000;
    // The 62 tick bits cannot hold a sign, so minus one hour is stored modulo 2^62. Reading it
    // back must give an instant one hour before year one, not a date far in the future.
    const int64_t wrapped = (int64_t(1) << 62) - oneHour;
    EXPECT_EQ(TimeUtils::FromBinary(AsLocalStamp(wrapped)), FromYearOneTicks(-oneHour));
}

TEST(TimeUtils, BinaryRoundTrips)
{
    // The first and last years that have a stamp, both sides of 1970, a date past the 32-bit
    // second count, and the current time with whatever fraction it has.
    const DateTime dates[] = { Utc(1, 1, 1), Utc(1969, 12, 31, 23, 59, 59), Utc(2038, 1, 19, 3, 14, 8),
                               Utc(9999, 12, 31, 23, 59, 59) + TimeSpan(9999999), TimeUtils::UtcNow() };
    for (const DateTime& d : dates) {
        const int64_t stamp = TimeUtils::ToBinary(d);
        EXPECT_EQ(TimeUtils::FromBinary(stamp), d);
        // Also checks the way back from the stamp, so that reading and writing it again changes no
        // bit, the kind included.
        EXPECT_EQ(TimeUtils::ToBinary(TimeUtils::FromBinary(stamp)), stamp);
    }
    // Outside the years 1 to 9999 the nearest date that has a binary form is stored.
    EXPECT_EQ(TimeUtils::ToBinary(Utc(10000, 6, 1)), TimeUtils::ToBinary(Utc(9999, 12, 31, 23, 59, 59) + TimeSpan(9999999)));
    // One tick before year one is raised to tick 0, so the stamp is the bare UTC kind.
    EXPECT_EQ(TimeUtils::ToBinary(FromYearOneTicks(-1)), UTC_KIND);
}

TEST(TimeUtils, BinaryStampIsNowInUtc)
{
    // The stamp is taken between two clock readings and compared inclusively, since neighbouring
    // readings may fall on the same tick.
    const DateTime before = TimeUtils::UtcNow();
    const int64_t stamp = TimeUtils::BinaryStamp();
    const DateTime after = TimeUtils::UtcNow();
    // Shifting out the 62 tick bits leaves the kind, and 1 is UTC.
    EXPECT_EQ(static_cast<uint64_t>(stamp) >> 62, 1u);
    EXPECT_GE(TimeUtils::FromBinary(stamp), before);
    EXPECT_LE(TimeUtils::FromBinary(stamp), after);
}

TEST(TimeUtils, ElapsedTimeFromStampsAndMilliseconds)
{
    const DateTime ninetySecondsAgo = TimeUtils::UtcNow() - 90s;
    const int64_t utcTicks = ninetySecondsAgo.time_since_epoch().count() + TICKS_AT_EPOCH;
    // One instant, stamped once as UTC and once as local, must give the same elapsed time. The
    // upper limit of 100 seconds leaves a slow run ten seconds of slack.
    for (int64_t stamp : { TimeUtils::ToBinary(ninetySecondsAgo), AsLocalStamp(utcTicks) }) {
        const TimeSpan elapsed = TimeUtils::GetElapsedTimeFromBinary(stamp);
        EXPECT_GE(elapsed, 90s);
        EXPECT_LT(elapsed, 100s);
    }

    EXPECT_EQ(TimeUtils::ConvertEpochMillisecToDateTime(1500), TimeUtils::EPOCH_TIME + 1500ms);
    EXPECT_EQ(TimeUtils::ConvertEpochMillisecToDateTime(-86400000), Utc(1969, 12, 31));
    // Casting to milliseconds cuts the fraction off, so nowMs is never later than the real time
    // and the elapsed time below cannot fall short of two seconds.
    const int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(TimeUtils::GetElapsedTimeSinceEpoch()).count();
    const TimeSpan sinceTwoSeconds = TimeUtils::GetElapsedTimeFromEpochMillisec(nowMs - 2000);
    EXPECT_GE(sinceTwoSeconds, 2s);
    EXPECT_LT(sinceTwoSeconds, 10s);

    EXPECT_EQ(TimeUtils::GetElapsedTimeSinceEpoch(Utc(1970, 1, 2)), TimeSpan(24h));
    // Far-off milliseconds stop at the last representable date instead of overflowing.
    EXPECT_EQ(TimeUtils::ConvertEpochMillisecToDateTime(std::numeric_limits<int64_t>::max()),
              Utc(9999, 12, 31, 23, 59, 59) + 999ms);
    // The lower limit is the first instant of year one. The upper one above ends in 999 ms and not
    // on the last tick, because the input counts whole milliseconds.
    EXPECT_EQ(TimeUtils::ConvertEpochMillisecToDateTime(std::numeric_limits<int64_t>::min()), Utc(1, 1, 1));
}

TEST(TimeUtils, GetElapsedTimeClassesBySeconds)
{
    struct Case {
        int64_t seconds;
        ElapsedTimeType type;
        int64_t amount;
    };
    // The rows pair the last second of a class with the first of the next: 172799 is still
    // YESTERDAY, 172800 is 2 DAYS. Amounts are whole units, so 3599 seconds are 59 minutes. Weeks
    // end at 2419200 seconds, which is 28 days. YESTERDAY and MONTH_AGO carry no amount and answer
    // 0.
    const Case cases[] = {
        { 0, ElapsedTimeType::SECONDS, 0 },       { 59, ElapsedTimeType::SECONDS, 59 },
        { 60, ElapsedTimeType::MINUTES, 1 },      { 3599, ElapsedTimeType::MINUTES, 59 },
        { 3600, ElapsedTimeType::HOURS, 1 },      { 86399, ElapsedTimeType::HOURS, 23 },
        { 86400, ElapsedTimeType::YESTERDAY, 0 }, { 172799, ElapsedTimeType::YESTERDAY, 0 },
        { 172800, ElapsedTimeType::DAYS, 2 },     { 604799, ElapsedTimeType::DAYS, 6 },
        { 604800, ElapsedTimeType::WEEKS, 1 },    { 2419199, ElapsedTimeType::WEEKS, 3 },
        { 2419200, ElapsedTimeType::MONTH_AGO, 0 }, { 99999999, ElapsedTimeType::MONTH_AGO, 0 },
    };
    for (const Case& c : cases) {
        ElapsedTimeType type = ElapsedTimeType::MONTH_AGO;
        // No row expects -1, so an amount that was left unwritten shows up.
        int64_t amount = -1;
        TimeUtils::GetElapsedTime(c.seconds, type, amount);
        EXPECT_EQ(type, c.type) << c.seconds;
        EXPECT_EQ(amount, c.amount) << c.seconds;
    }
}

TEST(TimeUtils, ElapsedTimeStringsFormatOrGetTheSetsKeys)
{
    GameStringsSeam seam;
    const ElapsedStringSet& set = TimeUtils::SPLASHSCREEN_DATETIME_STRINGSET;
    // The amount is rounded down, 125 seconds being 2 minutes. 90000 seconds lie between one and
    // two days and 5000000 are past 28 days; both texts have no number, so they use the plain
    // lookup.
    const std::pair<int64_t, std::string> cases[] = {
        { 42, "format:DATETIME_SPLASHSCREEN_SECONDS:42" },
        { 125, "format:DATETIME_SPLASHSCREEN_MINUTES:2" },
        { 7200, "format:DATETIME_SPLASHSCREEN_HOURS:2" },
        { 90000, "get:DATETIME_SPLASHSCREEN_DAY" },
        { 259200, "format:DATETIME_SPLASHSCREEN_DAYS:3" },
        { 1209600, "format:DATETIME_SPLASHSCREEN_WEEKS:2" },
        { 5000000, "get:DATETIME_SPLASHSCREEN_MONTH" },
    };
    for (const auto& [seconds, expected] : cases)
        EXPECT_EQ(TimeUtils::GetElapsedTimeString(seconds, set), expected) << seconds;

    const ElapsedStringSet custom { "S", "M", "H", "Y", "D", "W", "MO" };
    EXPECT_EQ(TimeUtils::GetElapsedTimeString(ElapsedTimeType::WEEKS, 9, custom), "format:W:9");
    // The 9 is dropped, because the text for YESTERDAY is looked up by its key alone.
    EXPECT_EQ(TimeUtils::GetElapsedTimeString(ElapsedTimeType::YESTERDAY, 9, custom), "get:Y");
}

TEST(TimeUtils, WithoutGameStringsTheKeyIsTheText)
{
    const ElapsedStringSet& set = TimeUtils::SPLASHSCREEN_DATETIME_STRINGSET;
    EXPECT_EQ(TimeUtils::GetElapsedTimeString(42, set), "DATETIME_SPLASHSCREEN_SECONDS");
    EXPECT_EQ(TimeUtils::GetElapsedTimeString(90000, set), "DATETIME_SPLASHSCREEN_DAY");
    {
        // The lookup exists just inside these braces. The check after them shows that the
        // destructor restored the plain keys.
        GameStringsSeam seam;
        EXPECT_EQ(TimeUtils::GetElapsedTimeString(90000, set), "get:DATETIME_SPLASHSCREEN_DAY");
    }
    EXPECT_EQ(TimeUtils::GetElapsedTimeString(90000, set), "DATETIME_SPLASHSCREEN_DAY");
}

TEST(TimeUtils, DevElapsedTimeStringWritesAtMostTheUnitsThatMatter)
{
    // Units that are zero are skipped: 3600001 ms is one hour and 1 ms. In 61500 the 500 ms are
    // dropped behind minutes and seconds. Hours do not turn into days, so 90061001 gives 25h, and
    // zero or negative input gives an empty text.
    const std::pair<int64_t, const char*> cases[] = {
        { 3723004, "1h 2m 3s" },
        { 1500, "1s 500ms" },
        { 61500, "1m 1s" },
        { 500, "500ms" },
        { 0, "" },
        { 3600000, "1h" },
        { 3600001, "1h 1ms" },
        { 3660000, "1h 1m" },
        { 60000, "1m" },
        { 999, "999ms" },
        { 90061001, "25h 1m 1s" },
        { -5, "" },
    };
    for (const auto& [ms, expected] : cases)
        EXPECT_EQ(TimeUtils::GetDevElapsedTimeString(ms), expected) << ms;
    // The TimeSpan overload counts ticks: 15000000 of 100 nanoseconds are 1500 ms.
    EXPECT_EQ(TimeUtils::GetDevElapsedTimeString(TimeSpan(15000000)), "1s 500ms");
}

TEST(TimeUtils, DevSecondsParseFromTheFirstNumberWithUnits)
{
    struct Case {
        const char* text;
        bool parses;
        float seconds;
    };
    // The number is multiplied by its unit, so "1.5h" is 1.5 * 3600 = 5400. Parsing stops at the
    // first match: "after 7 hours or 2 mins" gives 7 * 3600 = 25200 and ignores the minutes.
    const Case cases[] = {
        { "2 mins", true, 120 },
        { "3h", true, 10800 },
        { "1 hour", true, 3600 },
        { "2 Hours", true, 7200 },
        { "5 Minutes", true, 300 },
        { "4m", true, 240 },
        { "10sec", true, 10 },
        { "7 seconds", true, 7 },
        { "5 ms", true, 5 },           // any other word means seconds
        { "1,000 s", true, 1000 },
        { "after 7 hours or 2 mins", true, 25200 },
        { "12, 5h", true, 18000 },     // "12," has no unit: the match starts at 5
        { "1.5h", true, 5400 },
        { "45", false, 0 },
        { "", false, 0 },
        { "hours", false, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at -1 so that the rows which do not parse prove that 0 is written on failure too.
        float seconds = -1;
        EXPECT_EQ(TimeUtils::TryParseDevSecFromElapsedTimeString(c.text, seconds), c.parses);
        EXPECT_FLOAT_EQ(seconds, c.seconds);
        EXPECT_FLOAT_EQ(TimeUtils::ForceDevSecFromElapsedTimeString(c.text), c.seconds);
    }
}

TEST(TimeUtils, DevSecondsReadTheNumberInTheCurrentCulture)
{
    Basalt::NumberFormat german;
    german.decimalSeparator = ",";
    german.groupSeparator = ".";
    Basalt::Culture::SetCurrent(std::make_shared<Basalt::Culture>("de-DE", german));
    float seconds = 0;
    // Here the comma is the decimal separator: 1.5 * 3600 = 5400. In the table above the comma of
    // "1,000 s" separates groups.
    EXPECT_TRUE(TimeUtils::TryParseDevSecFromElapsedTimeString("1,5 h", seconds));
    EXPECT_FLOAT_EQ(seconds, 5400);
    Basalt::Culture::SetCurrent(nullptr);
}
