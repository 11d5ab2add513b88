#pragma once

// Cultures made up for the tests, so that no test depends on a locale database.

#include "framework/core/Culture.h"

#include <memory>
#include <string>

namespace CoreTests {

// A culture implemented directly on the interface, as a locale-backed culture would be.
class TestCulture final : public Basalt::ICulture {
public:
    TestCulture(std::string name, Basalt::NumberFormat numbers)
        : m_name(std::move(name))
        , m_numbers(std::move(numbers))
    { }
    const std::string& Name() const override { return m_name; }
    const Basalt::NumberFormat& Numbers() const override { return m_numbers; }

private:
    std::string m_name;
    Basalt::NumberFormat m_numbers;
};

// '.' groups, ',' decimals, "n%" percents, "n $" currency with the euro sign.
inline std::shared_ptr<const Basalt::ICulture> DotGroupingCulture()
{
    Basalt::NumberFormat nf;
    nf.groupSeparator = ".";
    nf.decimalSeparator = ",";
    nf.percentPositivePattern = "n%";
    nf.percentNegativePattern = "-n%";
    nf.currencySymbol = "\u20AC";
    nf.currencyPositivePattern = "n $";
    nf.currencyNegativePattern = "-n $";
    return std::make_shared<TestCulture>("xx-DOT", nf);
}

// Groups of three then two, a narrow no-break space between groups, U+2212 as minus sign, a
// negative pattern with the sign after the number.
inline std::shared_ptr<const Basalt::ICulture> OddCulture()
{
    Basalt::NumberFormat nf;
    nf.groupSeparator = "\u202F";
    nf.secondaryGroupSize = 2;
    nf.negativeSign = "\u2212";
    nf.numberNegativePattern = "n-";
    nf.numberDecimalDigits = 1;
    return std::make_shared<TestCulture>("xx-ODD", nf);
}

// Installs a culture for one test and puts the invariant one back afterwards.
class CultureScope {
public:
    explicit CultureScope(std::shared_ptr<const Basalt::ICulture> culture)
    {
        Basalt::Culture::SetCurrent(std::move(culture));
    }
    ~CultureScope() { Basalt::Culture::SetCurrent(nullptr); }
    CultureScope(const CultureScope&) = delete;
    CultureScope& operator=(const CultureScope&) = delete;
};

} // namespace CoreTests
