#pragma once
// The table readers report on the DataTable logger; for a fuzz run it prints nothing.
#include "framework/diagnostics/Log.h"

#include <functional>
#include <optional>

namespace FuzzSupport {

inline void QuietDataTableLogger()
{
    static const bool s_quiet = [] {
        Basalt::Log::SetConfigReader([](const std::string&, std::function<void(Basalt::Log::ConfigLines)>) {
            return std::optional<Basalt::Log::ConfigLines>(Basalt::Log::ConfigLines {
                { "DataTable", "MinLevel", "Off" }, { "Config", "MinLevel", "Off" }, { "System", "MinLevel", "Off" } });
        });
        return true;
    }();
    (void)s_quiet;
}

} // namespace FuzzSupport
