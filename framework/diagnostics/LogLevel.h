#pragma once

// Log levels and outputs.
//
// A message passes a logger when its level is at least the logger's minimum level. Off is
// never the level of a message; as a minimum it silences a logger.
//
//   level     file prefix   engine console channel
//   Debug     "D "          normal
//   Info      "I "          normal
//   Warning   "W "          warning
//   Error     "E "          error
//   Off       (none)        (none)
//
// Both enumerations are known to EnumUtils by name ("log.config" names levels in any case).

#include <cstdint>
#include <string_view>
#include <utility>

namespace Basalt {

enum class LogLevel : int32_t { Debug = 0, Info = 1, Warning = 2, Error = 3, Off = 4 };

// Names the three outputs. Routing is decided by the flags of LogInfo; nothing takes a LogTarget.
enum class LogTarget : int32_t { INVALID = 0, CONSOLE = 1, SCREEN = 2, FILE = 3 };

template <class E> struct EnumInfo;

template <> struct EnumInfo<LogLevel> {
    static constexpr std::string_view FULL_NAME = "Basalt.LogLevel";
    static constexpr std::pair<std::string_view, LogLevel> VALUES[] = {
        { "Debug", LogLevel::Debug },
        { "Info", LogLevel::Info },
        { "Warning", LogLevel::Warning },
        { "Error", LogLevel::Error },
        { "Off", LogLevel::Off },
    };
};

template <> struct EnumInfo<LogTarget> {
    static constexpr std::string_view FULL_NAME = "Basalt.LogTarget";
    static constexpr std::pair<std::string_view, LogTarget> VALUES[] = {
        { "INVALID", LogTarget::INVALID },
        { "CONSOLE", LogTarget::CONSOLE },
        { "SCREEN", LogTarget::SCREEN },
        { "FILE", LogTarget::FILE },
    };
};

} // namespace Basalt
