#pragma once

// Culture: the conventions numbers are written and read with.
//
// The composite formatter (SafeFormat.h) and the lenient number parsers (GeneralUtils.h) never consult
// the C library's locale; they read the process-wide current culture from here instead, so a log line
// or a data table means the same thing on every device and thread.
//
// Use:
//   1. Do nothing and get the invariant culture: "1,234.50" for {0:N2} of 1234.5, "12.50 %" for {0:P}.
//   2. Describe another culture with a NumberFormat and install it:
//        Basalt::NumberFormat german;            // zero values are the invariant defaults
//        german.groupSeparator = ".";
//        german.decimalSeparator = ",";
//        Basalt::Culture::SetCurrent(std::make_shared<Basalt::Culture>("de-DE", german));
//   3. Or implement ICulture yourself (a culture backed by a full locale database does exactly that:
//      it fills a NumberFormat once and hands it out from Numbers()).
//
// Threads: Current() may be called from any thread at any time; SetCurrent() swaps the pointer
// atomically, so a reader keeps the culture it fetched alive until it lets go of it. A format call
// fetches the culture once and uses that one throughout.
//
// What it won't do: dates and calendars (a date-formatting hook joins ICulture when dates are
// formatted), collation, case mapping. Patterns are the small fixed language documented below, not
// a general pattern syntax.

#include <memory>
#include <string>

namespace Basalt {

// How numbers are written in one culture. Texts are UTF-8 and may be longer than one byte
// (a narrow no-break space as group separator, U+2212 as minus sign).
struct NumberFormat {
    std::string decimalSeparator = ".";
    std::string groupSeparator = ",";
    // Digits per group counted from the decimal point: the first group has groupSize digits, every
    // further group secondaryGroupSize (0: also groupSize). groupSize 0 writes no separators.
    int groupSize = 3;
    int secondaryGroupSize = 0;

    std::string negativeSign = "-";
    std::string positiveSign = "+";

    // Decimals of "N", "F", "P" and "C" when the format gives no precision.
    int numberDecimalDigits = 2;
    int percentDecimalDigits = 2;
    int currencyDecimalDigits = 2;

    // Patterns place the number: 'n' is the number's digits, '-' the negative sign, '%' the percent
    // symbol, '$' the currency symbol; every other character is copied as it is.
    std::string numberNegativePattern = "-n"; // "N" of a negative number
    std::string percentPositivePattern = "n %";
    std::string percentNegativePattern = "-n %";
    std::string currencyPositivePattern = "$n";
    std::string currencyNegativePattern = "($n)";

    std::string percentSymbol = "%";
    std::string currencySymbol = "\u00A4"; // the generic currency sign
    std::string nanSymbol = "NaN";
    std::string positiveInfinitySymbol = "Infinity";
    std::string negativeInfinitySymbol = "-Infinity";
};

// What formatting and parsing ask of a culture. Implementations must be immutable once shared:
// several threads read the same instance without locks.
class ICulture {
public:
    virtual ~ICulture() = default;

    // The culture's name, "en-US", "de-DE"; empty for the invariant culture.
    virtual const std::string& Name() const = 0;
    virtual const NumberFormat& Numbers() const = 0;
};

// A culture described by data, and the home of the process-wide current culture.
class Culture final : public ICulture {
public:
    Culture(std::string name, NumberFormat numbers);

    const std::string& Name() const override { return m_name; }
    const NumberFormat& Numbers() const override { return m_numbers; }

    // The culture every format and parse uses unless told otherwise. Never null.
    static std::shared_ptr<const ICulture> Current();
    // Installs a new current culture; null puts the invariant culture back.
    static void SetCurrent(std::shared_ptr<const ICulture> culture);
    // Culture-independent conventions: "." decimals, "," groups of three, "-" sign.
    static const std::shared_ptr<const ICulture>& Invariant();

private:
    std::string m_name;
    NumberFormat m_numbers;
};

} // namespace Basalt
