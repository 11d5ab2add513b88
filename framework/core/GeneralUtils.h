#pragma once

// GeneralUtils: the small text rules several parts of the framework share.
//
// Booleans, the rule every config, table and options reader applies:
//   ForceBool(" ON ")              -> true   ("on", "1", "true" after trimming and lower-casing)
//   ForceBool("yes")               -> false  (anything else)
//   TryParseBool("off", value)     -> true, value false ("off", "0", "false" are false; others fail)
//
// Numbers, read leniently in the current culture (Culture.h):
//   ForceInt(" (1,000) ")  -> -1000    ForceInt("12.0") -> 12     ForceInt("12.5") -> 0 (not an integer)
//   ForceFloat("$1.5e3")   -> 1500     ForceLong("5-")  -> -5     ForceULong("-1") -> 0
// Accepted, in this order: blanks, then in any order at most one sign ('+', '-', or the culture's
// signs), an opening parenthesis instead of a sign, and one currency symbol ("$", "¤", "€", "¥",
// "£" or the culture's); then the digits, with the culture's group separator between integer
// digits ("1,000", never ",1" or "1,,0"), an optional decimal separator with digits, and an
// optional exponent "e5", "E-3"; then the same things as a suffix ("5-", "5 €", "(5)"), and blanks.
// Blanks may stand between those parts. A culture whose group separator is a no-break space also
// accepts a plain space there.
// Integers take a decimal point only when nothing but zeros follows it once the exponent is applied
// ("1.5e1" is 15, "1.5" fails). A value outside the target type fails: TryParse returns false and
// Force gives 0. A float too small to represent reads as zero. Not-a-number and infinity texts are
// not accepted. On failure a TryParse sets `value` to 0 (false for TryParseBool).
//
// Callbacks: IsCallbackValid(cb) is true when the callback exists and either is a free function or
// its target is alive. A callback whose target is gone is invalid and writes
// "Target for callback {0} is null." (the callback's function) on the System logger at Error.
//
// Composite formatting is SafeFormat.h; GeneralUtils::SafeFormat forwards to it.

#include "framework/core/SafeFormat.h"
#include "platform/Delegate.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Basalt {

class GeneralUtils final {
public:
    GeneralUtils() = delete;

    static bool ForceBool(std::string_view text);
    static bool TryParseBool(std::string_view text, bool& value);

    static bool TryParseInt(std::string_view text, std::int32_t& value);
    static bool TryParseLong(std::string_view text, std::int64_t& value);
    static bool TryParseULong(std::string_view text, std::uint64_t& value);
    static bool TryParseFloat(std::string_view text, float& value);
    static bool TryParseDouble(std::string_view text, double& value);

    // The same rules in a given culture instead of the current one: files that must read alike
    // in every language (data tables, options) pass Culture::Invariant().
    static bool TryParseInt(std::string_view text, const ICulture& culture, std::int32_t& value);
    static bool TryParseLong(std::string_view text, const ICulture& culture, std::int64_t& value);
    static bool TryParseULong(std::string_view text, const ICulture& culture, std::uint64_t& value);
    static bool TryParseFloat(std::string_view text, const ICulture& culture, float& value);
    static bool TryParseDouble(std::string_view text, const ICulture& culture, double& value);

    static std::int32_t ForceInt(std::string_view text);
    static std::int64_t ForceLong(std::string_view text);
    static std::uint64_t ForceULong(std::string_view text);
    static float ForceFloat(std::string_view text);

    // Without blanks (space, tab, line feed, vertical tab, form feed, carriage return) at either end.
    static std::string Trim(std::string_view text);
    // 'A'..'Z' lowered; every other byte, UTF-8 included, as it is.
    static std::string ToLowerAscii(std::string_view text);

    template <class Sig> static bool IsCallbackValid(const Platform::Delegate<Sig>& cb)
    {
        if (!cb.IsSet())
            return false;
        if (cb.IsValid())
            return true;
        ReportNullCallbackTarget(cb.Name());
        return false;
    }
    static void ReportNullCallbackTarget(std::string_view callbackName);

    static std::string SafeFormat(std::string_view format, std::span<const FormatArg> args)
    {
        return Basalt::SafeFormat(format, args);
    }
    template <Formattable... A> static std::string SafeFormat(std::string_view format, const A&... args)
    {
        return Basalt::SafeFormat(format, args...);
    }
};

} // namespace Basalt
