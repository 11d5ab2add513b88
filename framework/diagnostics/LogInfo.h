#pragma once

// LogInfo: the settings of one logger name, as "log.config" gives them (see Log.h).
//
// A section of "log.config" names a logger; its keys set these fields:
//   ConsolePrinting, ScreenPrinting, ShowDate, FilePrinting   booleans ("on", "1", "true")
//   MinLevel, DefaultLevel                                     LogLevel names, any case
// A section without keys still creates the entry, with the defaults below (time on, every
// output off, minimum Debug): a known but silent logger.

#include "framework/diagnostics/LogLevel.h"

#include <string>

namespace Basalt {

struct LogInfo {
    LogLevel m_minLevel = LogLevel::Debug; // messages below it are dropped
    LogLevel m_defaultLevel = LogLevel::Debug; // read and kept; nothing consults it
    std::string m_name;
    bool m_showDate = true; // file lines carry the time of day
    bool m_filePrinting = false;
    bool m_consolePrinting = false;
    bool m_screenPrinting = false;
};

} // namespace Basalt
