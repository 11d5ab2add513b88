/*
 * Converts between instants, 64-bit stamps and readable durations. Instants count 100 ns ticks
 * from 1970 while stamps count them from year one, so conversions pass through one shared offset.
 * Player-facing texts first sort a number of seconds into a class, then ask the attached lookup
 * functions for the text of that class. Those functions are the only state that changes here. The
 * developer duration format has its own writer and a looser reader.
 */
#include "framework/data/TimeUtils.h"

#include "framework/core/GeneralUtils.h"
#include "framework/core/SafeFormat.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace Basalt {

namespace {

using TimeSpan = TimeUtils::TimeSpan;
using DateTime = TimeUtils::DateTime;

// Ticks from 0001-01-01 to 1970-01-01, and the last tick of 9999-12-31.
constexpr int64_t TICKS_AT_EPOCH = 621355968000000000;
constexpr int64_t MAX_TICKS = 3155378975999999999;
constexpr int64_t TICKS_PER_MS = 10000;
constexpr int64_t TICKS_PER_DAY = int64_t(864000000000);

constexpr uint64_t KIND_SHIFT = 62;
// Keeps the low 62 bits, the tick count, and drops the two kind bits.
constexpr uint64_t TICKS_MASK = (uint64_t(1) << KIND_SHIFT) - 1;
constexpr uint64_t KIND_UTC = 1;
constexpr uint64_t KIND_LOCAL = 2; // 2 and 3 (local, ambiguous in daylight saving)
// Local stamps wrap negative UTC ticks (a local date just after 0001-01-01 east of Greenwich)
// around this value.
constexpr int64_t TICKS_CEILING = int64_t(1) << KIND_SHIFT;

// Yesterday means 24 to 48 hours ago, not the previous calendar day.
constexpr int64_t SECONDS_PER_YESTERDAY_END = 2 * TimeUtils::SEC_PER_DAY;
constexpr int64_t SECONDS_PER_FOUR_WEEKS = 4 * TimeUtils::SEC_PER_WEEK;

struct GameStringLookup {
    TimeUtils::GetString get;
    TimeUtils::FormatString format;
};

GameStringLookup& Lookup()
{
    static GameStringLookup lookup;
    return lookup;
}

std::string GetGameString(const std::string& key)
{
    // This is a reference to the stored function, not a copy, so a lookup must not replace itself
    // through SetGameStringLookup while it is running.
    const auto& get = Lookup().get;
    return get ? get(key) : key;
}

std::string FormatGameString(const std::string& key, int64_t amount)
{
    const auto& format = Lookup().format;
    return format ? format(key, amount) : key;
}

// The 1970 epoch has a count of 0 here and 621355968000000000 in a stamp; this function and its
// inverse are where the two scales meet.
int64_t TicksSinceYearOne(DateTime t) { return t.time_since_epoch().count() + TICKS_AT_EPOCH; }
DateTime FromTicksSinceYearOne(int64_t ticks) { return DateTime(TimeSpan(ticks - TICKS_AT_EPOCH)); }

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsRegexSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Both views point into the searched text and must not outlive it.
struct NumberAndUnits {
    std::string_view number;
    std::string_view units;
};

// The number and unit word of a match at `start`: digits in comma groups ("1,000"), an optional
// decimal part, blanks, then letters. Backtracks over the comma groups as a regular expression
// would, longest first.
std::optional<NumberAndUnits> MatchAt(std::string_view text, size_t start)
{
    // Holds the end of each digit group. For "1,000 s" that is 1 and then 5.
    std::vector<size_t> runEnds;
    size_t pos = start;
    while (pos < text.size() && IsAsciiDigit(text[pos])) {
        while (pos < text.size() && IsAsciiDigit(text[pos]))
            ++pos;
        runEnds.push_back(pos);
        // A comma joins two groups only when a digit follows it. Group lengths are not checked, so
        // "1,5" is taken as one number text.
        if (pos + 1 < text.size() && text[pos] == ',' && IsAsciiDigit(text[pos + 1]))
            ++pos;
        else
            break;
    }
    for (auto it = runEnds.rbegin(); it != runEnds.rend(); ++it) {
        size_t numberEnd = *it;
        // A point belongs to the number only with a digit behind it; otherwise it stays outside
        // and, being neither blank nor letter, ends the attempt.
        if (numberEnd + 1 < text.size() && text[numberEnd] == '.' && IsAsciiDigit(text[numberEnd + 1])) {
            numberEnd += 1;
            while (numberEnd < text.size() && IsAsciiDigit(text[numberEnd]))
                ++numberEnd;
        }
        size_t unitsStart = numberEnd;
        while (unitsStart < text.size() && IsRegexSpace(text[unitsStart]))
            ++unitsStart;
        size_t unitsEnd = unitsStart;
        while (unitsEnd < text.size() && IsAsciiLetter(text[unitsEnd]))
            ++unitsEnd;
        // A number without a unit word is no match, so a bare "12" is refused.
        if (unitsEnd > unitsStart)
            return NumberAndUnits { text.substr(start, numberEnd - start), text.substr(unitsStart, unitsEnd - unitsStart) };
    }
    return std::nullopt;
}

// Tries each digit as a start until one matches. In "5 2 mins" the attempt at 5 meets another
// digit where a word is needed, and the one at 2 gives "2" and "mins".
std::optional<NumberAndUnits> FindNumberAndUnits(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (!IsAsciiDigit(text[i]))
            continue;
        if (auto match = MatchAt(text, i))
            return match;
    }
    return std::nullopt;
}

} // namespace

// Filled by position in the order of the struct's fields: the fourth key, ending in DAY, becomes
// m_yesterday, and the last becomes m_monthAgo.
const ElapsedStringSet TimeUtils::SPLASHSCREEN_DATETIME_STRINGSET {
    "DATETIME_SPLASHSCREEN_SECONDS",
    "DATETIME_SPLASHSCREEN_MINUTES",
    "DATETIME_SPLASHSCREEN_HOURS",
    "DATETIME_SPLASHSCREEN_DAY",
    "DATETIME_SPLASHSCREEN_DAYS",
    "DATETIME_SPLASHSCREEN_WEEKS",
    "DATETIME_SPLASHSCREEN_MONTH",
};

DateTime TimeUtils::UtcNow() { return std::chrono::time_point_cast<TimeSpan>(std::chrono::system_clock::now()); }

int64_t TimeUtils::BinaryStamp() { return ToBinary(UtcNow()); }

int64_t TimeUtils::ToBinary(DateTime utc)
{
    // Dates outside 0001..9999 have no binary form; the nearest one that has is stored.
    const int64_t ticks = std::clamp(TicksSinceYearOne(utc), int64_t(0), MAX_TICKS);
    // The largest tick count is below 2^62, so the kind bits never overlap it. 1970-01-01 becomes
    // 621355968000000000 + 2^62 = 5233041986427387904.
    return static_cast<int64_t>(static_cast<uint64_t>(ticks) | (KIND_UTC << KIND_SHIFT));
}

DateTime TimeUtils::FromBinary(int64_t stamp)
{
    const auto data = static_cast<uint64_t>(stamp);
    auto ticks = static_cast<int64_t>(data & TICKS_MASK);
    // Undoes the wrap of negative ticks: one hour before year one is stored as 2^62 - 36000000000
    // and comes back as -36000000000. Real dates end far below the last day of the 62-bit range,
    // so they are not mistaken for wrapped ones. UTC and unspecified stamps are left alone.
    if ((data >> KIND_SHIFT) >= KIND_LOCAL && ticks > TICKS_CEILING - TICKS_PER_DAY)
        ticks -= TICKS_CEILING;
    return FromTicksSinceYearOne(ticks);
}

DateTime TimeUtils::ConvertEpochMillisecToDateTime(int64_t ms)
{
    // Clamped to 0001..9999 so that the tick count cannot overflow.
    constexpr int64_t MIN_MS = -TICKS_AT_EPOCH / TICKS_PER_MS;
    // Integer division drops the part of a millisecond left over at the end of year 9999, which
    // gives 253402300799999.
    constexpr int64_t MAX_MS = (MAX_TICKS - TICKS_AT_EPOCH) / TICKS_PER_MS;
    return EPOCH_TIME + TimeSpan(std::clamp(ms, MIN_MS, MAX_MS) * TICKS_PER_MS);
}

// An end before 1970 gives a negative span.
TimeSpan TimeUtils::GetElapsedTimeSinceEpoch(std::optional<DateTime> end) { return end.value_or(UtcNow()) - EPOCH_TIME; }

// A stamp that lies in the future gives a negative span; nothing is clamped.
TimeSpan TimeUtils::GetElapsedTimeFromBinary(int64_t stamp) { return UtcNow() - FromBinary(stamp); }

TimeSpan TimeUtils::GetElapsedTimeFromEpochMillisec(int64_t ms) { return UtcNow() - ConvertEpochMillisecToDateTime(ms); }

void TimeUtils::GetElapsedTime(int64_t seconds, ElapsedTimeType& type, int64_t& amount)
{
    // Stays 0 for YESTERDAY and MONTH_AGO, whose texts carry no amount.
    amount = 0;
    // Negative seconds pass this test too and come back as SECONDS with a negative amount.
    if (seconds < SEC_PER_MINUTE) {
        type = ElapsedTimeType::SECONDS;
        amount = seconds;
    } else if (seconds < SEC_PER_HOUR) {
        type = ElapsedTimeType::MINUTES;
        amount = seconds / SEC_PER_MINUTE;
    } else if (seconds < SEC_PER_DAY) {
        type = ElapsedTimeType::HOURS;
        amount = seconds / SEC_PER_HOUR;
    } else if (seconds < SECONDS_PER_YESTERDAY_END) {
        type = ElapsedTimeType::YESTERDAY;
    } else if (seconds < SEC_PER_WEEK) {
        type = ElapsedTimeType::DAYS;
        // The limits on either side keep this between 2 and 6; 200000 seconds give 2.
        amount = seconds / SEC_PER_DAY;
    } else if (seconds < SECONDS_PER_FOUR_WEEKS) {
        type = ElapsedTimeType::WEEKS;
        amount = seconds / SEC_PER_WEEK;
    } else {
        type = ElapsedTimeType::MONTH_AGO;
    }
}

std::string TimeUtils::GetElapsedTimeString(int64_t seconds, const ElapsedStringSet& stringSet)
{
    ElapsedTimeType type = ElapsedTimeType::SECONDS;
    int64_t amount = 0;
    GetElapsedTime(seconds, type, amount);
    return GetElapsedTimeString(type, amount, stringSet);
}

std::string TimeUtils::GetElapsedTimeString(ElapsedTimeType type, int64_t amount, const ElapsedStringSet& stringSet)
{
    switch (type) {
    case ElapsedTimeType::SECONDS: return FormatGameString(stringSet.m_seconds, amount);
    case ElapsedTimeType::MINUTES: return FormatGameString(stringSet.m_minutes, amount);
    case ElapsedTimeType::HOURS: return FormatGameString(stringSet.m_hours, amount);
    case ElapsedTimeType::YESTERDAY: return GetGameString(stringSet.m_yesterday);
    case ElapsedTimeType::DAYS: return FormatGameString(stringSet.m_days, amount);
    case ElapsedTimeType::WEEKS: return FormatGameString(stringSet.m_weeks, amount);
    case ElapsedTimeType::MONTH_AGO: return GetGameString(stringSet.m_monthAgo);
    }
    // Reached only with a value that is none of the enumerators, such as one cast from a stored
    // integer.
    return {};
}

std::string TimeUtils::GetDevElapsedTimeString(int64_t ms)
{
    struct Unit {
        const char* format;
        int64_t ms;
    };
    std::string text;
    int written = 0;
    int64_t rest = ms;
    // Takes as many whole units as fit and leaves the remainder in `rest`, so units must be
    // written from largest to smallest. For 3723004 the remainders are 123004, 3004 and 4.
    const auto writeUnit = [&](const Unit& unit) {
        const int64_t count = rest / unit.ms;
        rest -= count * unit.ms;
        // Also keeps a negative duration from being written: it fails the size tests below,
        // reaches the millisecond step and leaves the text empty.
        if (count <= 0)
            return;
        if (!text.empty())
            text += ' ';
        text += SafeFormat(unit.format, count);
        ++written;
    };
    if (rest > MS_PER_HOUR - 1)
        writeUnit({ "{0}h", MS_PER_HOUR });
    if (rest > MS_PER_MINUTE - 1)
        writeUnit({ "{0}m", MS_PER_MINUTE });
    if (rest >= MS_PER_SEC)
        writeUnit({ "{0}s", MS_PER_SEC });
    // 3723004 has three units by now, so its last 4 ms are dropped; 3600500 has one and becomes
    // "1h 500ms".
    if (written <= 1)
        writeUnit({ "{0}ms", 1 });
    return text;
}

std::string TimeUtils::GetDevElapsedTimeString(TimeSpan span)
{
    // The cast cuts toward zero, so a span under one millisecond gives the empty text.
    return GetDevElapsedTimeString(std::chrono::duration_cast<std::chrono::milliseconds>(span).count());
}

bool TimeUtils::TryParseDevSecFromElapsedTimeString(std::string_view text, float& seconds)
{
    // Set before anything can fail, so the caller reads 0 after a false result.
    seconds = 0;
    // Only the first pair counts: "1h 2m" reads as 3600 seconds, so the reader does not undo the
    // writer for texts of several units.
    const std::optional<NumberAndUnits> match = FindNumberAndUnits(text);
    if (!match)
        return false;
    float number = 0;
    if (!GeneralUtils::TryParseFloat(match->number, number))
        return false;
    // Lower-casing lets "Mins" and "MINS" match the words below.
    const std::string units = GeneralUtils::ToLowerAscii(match->units);
    if (units == "h" || units == "hour" || units == "hours")
        seconds = number * static_cast<float>(SEC_PER_HOUR);
    else if (units == "m" || units == "min" || units == "mins" || units == "minute" || units == "minutes")
        seconds = number * static_cast<float>(SEC_PER_MINUTE);
    else
        seconds = number;
    return true;
}

float TimeUtils::ForceDevSecFromElapsedTimeString(std::string_view text)
{
    float seconds = 0;
    return TryParseDevSecFromElapsedTimeString(text, seconds) ? seconds : 0.0f;
}

// Both functions are replaced together without a lock, so no other thread may be asking for a text
// meanwhile.
void TimeUtils::SetGameStringLookup(GetString get, FormatString format)
{
    Lookup().get = std::move(get);
    Lookup().format = std::move(format);
}

} // namespace Basalt
