#pragma once
// TimeUtils: time stamps, "how long ago" texts and a short developer duration format.
//
//   int64_t stamp = TimeUtils::BinaryStamp();              // store it (options, a save file)
//   TimeUtils::TimeSpan ago = TimeUtils::GetElapsedTimeFromBinary(stamp);
//   TimeUtils::GetElapsedTimeString(seconds, TimeUtils::SPLASHSCREEN_DATETIME_STRINGSET);
//   TimeUtils::GetDevElapsedTimeString(3723004)            -> "1h 2m 3s"
//   TimeUtils::ForceDevSecFromElapsedTimeString("2 mins")  -> 120
//
// Times are DateTime values: UTC, counted in ticks of 100 ns, the resolution of the binary
// stamps. A binary stamp is the 64-bit form dates have always been stored in: the low 62 bits
// are ticks since 0001-01-01 00:00:00, the top 2 bits the kind of the date (0 unspecified,
// 1 UTC, 2 and 3 local). BinaryStamp() writes UTC stamps. Local stamps hold UTC ticks already
// (wrapped into 62 bits when negative), so reading one back gives the same instant whatever the
// time zone; unspecified stamps are read as UTC.
//
// Elapsed-time texts are game strings: GetElapsedTimeString picks a key of the string set and
// formats it with the amount. Until the game-string tables are attached through
// SetGameStringLookup, the key itself is the text (as it is for any tag the tables lack).
//
// Classes of GetElapsedTime for s seconds (integer divisions): below 60 SECONDS s; below 3600
// MINUTES s/60; below 86400 HOURS s/3600; below 172800 YESTERDAY; below 604800 DAYS s/86400;
// below 2419200 WEEKS s/604800; else MONTH_AGO.
//
// The developer duration text writes hours, minutes and seconds that are above zero, and the
// milliseconds only while at most one unit has been written ("1s 500ms", "1m 1s", "500ms", ""
// for 0). Its reader takes the first number followed by a unit word ("2 mins", "3h", "1.5 h",
// "1,000 s"): h/hour/hours are hours, m/min/mins/minute/minutes minutes, any other word seconds.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ratio>
#include <string>
#include <string_view>

namespace Basalt {

enum class ElapsedTimeType : int32_t {
    SECONDS = 0,
    MINUTES = 1,
    HOURS = 2,
    YESTERDAY = 3,
    DAYS = 4,
    WEEKS = 5,
    MONTH_AGO = 6,
};

// The seven game-string keys of one elapsed-time text family.
struct ElapsedStringSet {
    std::string m_seconds;
    std::string m_minutes;
    std::string m_hours;
    std::string m_yesterday;
    std::string m_days;
    std::string m_weeks;
    std::string m_monthAgo;
};

class TimeUtils final {
public:
    TimeUtils() = delete;

    using TimeSpan = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
    using DateTime = std::chrono::time_point<std::chrono::system_clock, TimeSpan>;

    static constexpr DateTime EPOCH_TIME {}; // 1970-01-01 00:00:00 UTC
    static constexpr int32_t SEC_PER_MINUTE = 60;
    static constexpr int32_t SEC_PER_HOUR = 3600;
    static constexpr int32_t SEC_PER_DAY = 86400;
    static constexpr int32_t SEC_PER_WEEK = 604800;
    static constexpr int32_t MS_PER_SEC = 1000;
    static constexpr int32_t MS_PER_MINUTE = 60000;
    static constexpr int32_t MS_PER_HOUR = 3600000;
    static constexpr std::string_view DEFAULT_TIME_UNITS_STR = "sec";

    static const ElapsedStringSet SPLASHSCREEN_DATETIME_STRINGSET;

    static DateTime UtcNow();

    // Binary stamps.
    static int64_t BinaryStamp();                 // now, UTC
    static int64_t ToBinary(DateTime utc);        // a UTC stamp
    static DateTime FromBinary(int64_t stamp);    // the instant, whatever the stamp's kind

    static DateTime ConvertEpochMillisecToDateTime(int64_t ms);
    // From EPOCH_TIME to end (now when none is given).
    static TimeSpan GetElapsedTimeSinceEpoch(std::optional<DateTime> end = std::nullopt);
    static TimeSpan GetElapsedTimeFromBinary(int64_t stamp);
    static TimeSpan GetElapsedTimeFromEpochMillisec(int64_t ms);

    static void GetElapsedTime(int64_t seconds, ElapsedTimeType& type, int64_t& amount);
    static std::string GetElapsedTimeString(int64_t seconds, const ElapsedStringSet& stringSet);
    static std::string GetElapsedTimeString(ElapsedTimeType type, int64_t amount, const ElapsedStringSet& stringSet);

    static std::string GetDevElapsedTimeString(int64_t ms);
    static std::string GetDevElapsedTimeString(TimeSpan span);

    static bool TryParseDevSecFromElapsedTimeString(std::string_view text, float& seconds);
    static float ForceDevSecFromElapsedTimeString(std::string_view text);

    // Where elapsed-time texts come from: `get` a text by key, `format` a text by key filled
    // with one amount. An empty function puts back the default, which returns the key as given.
    // Set once at start-up, on the main thread.
    using GetString = std::function<std::string(const std::string& key)>;
    using FormatString = std::function<std::string(const std::string& key, int64_t amount)>;
    static void SetGameStringLookup(GetString get, FormatString format);
};

} // namespace Basalt
