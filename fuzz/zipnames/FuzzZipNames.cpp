// The entry-name rule fed arbitrary names: whatever it accepts must stay inside a root once
// joined to it, and must already be in its own normal form.
#include "platform/zip/ZipEntryName.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

bool OnlyDotsAndSpaces(std::string_view segment)
{
    return segment.find_first_not_of(". ") == std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view name(reinterpret_cast<const char*>(data), size);
    std::optional<std::string> normalised = Platform::NormaliseEntryName(name);
    Require(Platform::IsSafeEntryName(name) == normalised.has_value());
    if (!normalised)
        return 0;

    const std::string& rel = *normalised;
    Require(!rel.empty());
    Require(rel.front() != '/' && rel.back() != '/');
    Require(rel.find('\\') == std::string::npos);
    Require(rel.find(':') == std::string::npos);
    Require(rel.find('\0') == std::string::npos);
    size_t start = 0;
    while (start <= rel.size()) {
        size_t end = rel.find('/', start);
        if (end == std::string::npos)
            end = rel.size();
        std::string_view segment = std::string_view(rel).substr(start, end - start);
        Require(!segment.empty() && !OnlyDotsAndSpaces(segment));
        start = end + 1;
    }

    // Joined to a root and resolved lexically, the path is still below the root.
    const std::filesystem::path root("/fuzz/root");
    std::string joined = (root / rel).lexically_normal().generic_string();
    Require(joined.rfind("/fuzz/root/", 0) == 0);

    Require(Platform::NormaliseEntryName(rel) == normalised);
    return 0;
}
