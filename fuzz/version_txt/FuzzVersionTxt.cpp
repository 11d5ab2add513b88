// The "version.txt" reader fed arbitrary bytes: it answers a file or a reason, never both, and a
// file it accepts holds a valid version number whose text form reads back to itself.
#include "framework/files/VersionChecker.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto file = Basalt::VersionChecker::ReadVersionFile(text, "1.2.3", "com.morrow.game", "device-1", &error);
    Require(file.has_value() == error.empty());
    if (file) {
        const auto back = Basalt::VersionNumber::Parse(file->version.ToString());
        Require(back.has_value() && *back == file->version);
        Require(file->version.Major() >= 0 && file->version.Minor() >= 0);
        if (file->testVersion)
            Require(Basalt::VersionNumber::Parse(file->testVersion->ToString()) == file->testVersion);
        Require(file->onWhiteList == (file->whiteList.contains("device-1") || file->onWhiteList));
    }
    // The version number parser alone on the same bytes.
    if (const auto v = Basalt::VersionNumber::Parse(text))
        Require(Basalt::VersionNumber::Parse(v->ToString()) == v);
    return 0;
}
