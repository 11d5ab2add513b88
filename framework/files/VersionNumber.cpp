#include "framework/files/VersionNumber.h"

#include <charconv>

namespace Basalt {

VersionNumber::VersionNumber(std::int32_t major, std::int32_t minor, std::int32_t build, std::int32_t revision)
    : m_parts { major, minor, build < 0 ? -1 : build, build < 0 || revision < 0 ? -1 : revision }
{ }

std::optional<VersionNumber> VersionNumber::Parse(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    std::int32_t parts[4] = { -1, -1, -1, -1 };
    int count = 0;
    size_t start = 0;
    for (;;) {
        if (count == 4)
            return std::nullopt;
        const size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (part.empty() || part.front() < '0' || part.front() > '9')
            return std::nullopt;
        std::int32_t value = 0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (ec != std::errc() || end != part.data() + part.size() || value < 0)
            return std::nullopt;
        parts[count++] = value;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    if (count < 2)
        return std::nullopt;
    return VersionNumber(parts[0], parts[1], parts[2], parts[3]);
}

std::string VersionNumber::ToString() const
{
    std::string out = std::to_string(m_parts[0]) + "." + std::to_string(m_parts[1]);
    for (int i = 2; i < 4 && m_parts[i] >= 0; ++i)
        out += "." + std::to_string(m_parts[i]);
    return out;
}

} // namespace Basalt
