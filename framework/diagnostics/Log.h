#pragma once

// Log: the framework's fifteen named loggers and the settings table behind every logger.
//
//   Basalt::Log::Asset().Warning("Bundle {0} is missing", name);
//   Basalt::Log::Net().Error("Send failed: {0}", error);          // from a socket thread too
//
// Settings. Every Logger (these fifteen and any other, Logger.h) looks up its behaviour by its
// name, case-sensitively, in one table. "System" and "Config" have built-in entries: every
// output on, time on, minimum Debug. Every other logger is silent until a section of
// "log.config" names it:
//
//   [Net]
//   FilePrinting = on        ; ConsolePrinting, ScreenPrinting, ShowDate, FilePrinting: booleans
//   MinLevel = warning       ; MinLevel, DefaultLevel: a LogLevel name, any case
//
// A section creates the entry even without keys (known but silent). Keys compare ignoring case;
// unknown keys are ignored. A level name LogLevel lacks leaves the field as it was and prints on
// Config at Warning "Log.LoadConfig - Failed to read \"{value}\" at \"{section}\". Exception={error}".
//
// Loading. The facility sets itself up on first use of any logger: built-in entries, then
// "log.config" applied. The file is "{persistent data}/log.config" when that exists, else the bare
// name, which the config reader resolves as a plain file or the application's own copy
// (ConfigFile.h). A file that cannot be read is reported on Config by the reader and leaves only
// the built-in entries. On the web player the text arrives in a later frame and is applied then.
// Load() rebuilds the table from scratch at any time; files already open stay open.
//
// The reader. The loggers sit below the config files (which report on them), so the config-file
// layer installs the reader (SetConfigReader) when it is part of the program; a program without
// it runs on the built-in entries. Installing a reader after a logger was used loads again.
//
// Core helpers below the loggers (Report.h) reach them through the report hook, which this
// library fills.
//
// Threads: any thread may log at any time, also while Load runs on another thread; a table, once
// in force, is never changed, only replaced.
//
// The on-screen console stands above the loggers: it installs itself as the screen sink when
// one is created (SceneConsole.h, which hands each line to the live console, if any). Until
// then, and in a public build where no console exists, screen output does nothing. The sink
// receives "[{name}] {message}" of every logger whose ScreenPrinting is on.

#include "framework/diagnostics/LogInfo.h"
#include "framework/diagnostics/Logger.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Basalt {


class Log {
public:
    Log() = delete;

    static constexpr const char* CONFIG_FILE_NAME = "log.config";

    // Created in this order, each named as its function.
    static Logger& System();
    static Logger& Net();
    static Logger& Input();
    static Logger& Asset();
    static Logger& Reset();
    static Logger& Scene();
    static Logger& Config();
    static Logger& DataTable();
    static Logger& GameString();
    static Logger& AnimatorEvent();
    static Logger& UpdateManager();
    static Logger& MissingAssets();
    static Logger& VersionChecker();
    static Logger& Act();
    static Logger& FullScreenFX();

    // Rebuilds the settings table: built-in entries, then "log.config".
    static void Load();

    // One line of "log.config": its section and, for an entry, its key and value (an empty key:
    // the section alone).
    struct ConfigLine {
        std::string section;
        std::string key;
        std::string value;
    };
    using ConfigLines = std::vector<ConfigLine>;
    // Reads the file at `path`: the lines, or none when it cannot be read now. A text that
    // arrives later (the web player) is handed to `arrived`, on the main thread.
    using ConfigReader
        = std::function<std::optional<ConfigLines>(const std::string& path, std::function<void(ConfigLines)> arrived)>;
    static void SetConfigReader(ConfigReader reader);
    // A config file has been applied to the table in force (false while the web player's load
    // is pending, and after a Load whose file could not be read).
    static bool IsInited();
    // A copy of the settings entry of this name, or none.
    static std::optional<LogInfo> GetLogInfo(std::string_view name);

    // Where screen output goes (the on-screen console installs it); empty drops it. Any thread
    // may call the sink.
    using ScreenSink = std::function<void(const std::string& line)>;
    static void SetScreenSink(ScreenSink sink);

    // Tests: the clock file lines take their time of day from (null: the system clock).
    using Clock = std::chrono::system_clock::time_point (*)();
    static void SetClockForTests(Clock clock);
    // Tests: closes every logger's file; the next file write of each opens it again (under the
    // persistent data path current then).
    static void ResetFilesForTests();

private:
    friend class Logger;
    static void EnsureLoaded();
    static void PrintScreen(const std::string& line);
    static std::chrono::system_clock::time_point Now();
};

} // namespace Basalt
