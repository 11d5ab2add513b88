#pragma once

// IcuCulture: a number culture filled from the platform's locale database (ICU).
//
//   auto german = Basalt::IcuCulture::Create("de-DE");
//   Basalt::SafeFormat(*german, "{0:N2}", 1234.5)   -> "1.234,50"
//   Basalt::Culture::SetCurrent(german);            // what Localization::SetLocale does
//
// Create reads the culture's conventions once into a NumberFormat (Culture.h) and hands them out
// unchanged from then on, so an IcuCulture is immutable and may be shared between threads like
// any other ICulture. What it takes from the database:
//   decimal and group separators (fr-FR groups with U+202F, ru-RU and pl-PL with U+00A0), the
//   primary and secondary group sizes, the minus and plus signs, the percent and currency
//   symbols, the symbols for not-a-number and infinity ("∞", and the minus sign before it), the
//   decimals of the currency (0 for ko-KR), and the percent and currency patterns: "n %" with a
//   no-break space in de-DE, "n%" in en-US; "-" before the positive pattern for negative values,
//   unless the database gives a negative pattern of its own.
// What it keeps from the invariant culture: two decimals for "N" and "P" without a precision
// (the database's own patterns show up to three and none), and "-n" for negative "N".
//
// Failures: a culture name the database cannot open at all gives the invariant conventions
// under that name, with "IcuCulture.Create() - No number conventions for \"{0}\": {1}" on the
// System logger at Warning. A well-formed name of a language the database does not know
// ("xx-YY") is no failure: it gets the invariant conventions under that name.
//
// What it won't do: dates (the composite formatter has no date hook yet), minimum grouping
// digits (the formatter groups every number above the group size), digits other than 0-9.

#include "framework/core/Culture.h"

#include <memory>
#include <string>
#include <string_view>

namespace Basalt {

class IcuCulture final : public ICulture {
public:
    // The culture of a name such as "de-DE" (also "de_DE"); never null.
    static std::shared_ptr<const IcuCulture> Create(std::string_view cultureName);

    const std::string& Name() const override { return m_name; }
    const NumberFormat& Numbers() const override { return m_numbers; }

    IcuCulture(std::string name, NumberFormat numbers);

private:
    std::string m_name;
    NumberFormat m_numbers;
};

} // namespace Basalt
