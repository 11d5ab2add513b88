#include "framework/core/EnumUtils.h"

#include "framework/core/Report.h"

namespace Basalt::Detail {

namespace {
constexpr char LowerAscii(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

void ReportEnumException(const std::exception& error)
{
    Report::WriteException("System", error);
}

void ReportFlagTypeMismatch()
{
    Report::Write("System", Report::Level::Error, "The checked flag is not from the same type as the checked variable.");
}

} // namespace Basalt::Detail
