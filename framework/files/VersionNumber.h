#pragma once
// VersionNumber — "major.minor[.build[.revision]]": two to four dot-separated non-negative
// integers. A missing component is absent (-1) and compares lower than any present value;
// comparison goes component by component.
//
//     auto v = Basalt::VersionNumber::Parse("1.2.3.40");   // none for "1", "1.x", "-1.2", "1.2.3.4.5"
//     v->Major(); v->Revision();                           // 1, 40
//     Basalt::VersionNumber::Parse("1.2") < Basalt::VersionNumber::Parse("1.2.0")   // true
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Basalt {

class VersionNumber {
public:
    VersionNumber() = default;
    VersionNumber(std::int32_t major, std::int32_t minor, std::int32_t build = -1, std::int32_t revision = -1);

    // Surrounding blanks are allowed; anything else that is not the form above gives none.
    static std::optional<VersionNumber> Parse(std::string_view text);

    std::int32_t Major() const { return m_parts[0]; }
    std::int32_t Minor() const { return m_parts[1]; }
    std::int32_t Build() const { return m_parts[2]; }    // -1 when absent
    std::int32_t Revision() const { return m_parts[3]; } // -1 when absent
    // major.minor.build of this version (the application part).
    VersionNumber WithoutRevision() const { return VersionNumber(Major(), Minor(), Build()); }

    // "1.2", "1.2.3", "1.2.3.4"
    std::string ToString() const;

    auto operator<=>(const VersionNumber& other) const = default;

private:
    std::int32_t m_parts[4] = { 0, 0, -1, -1 };
};

} // namespace Basalt
