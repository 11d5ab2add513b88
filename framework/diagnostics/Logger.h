#pragma once

// Logger: one named channel of the framework's logging (the settings table is Log.h).
//
//   Basalt::Logger log("Launcher");
//   log.Info("Loaded {0} in {1:F2} s", bundleName, seconds);
//   log.Warning("100% {done}");                // no arguments: printed as it stands, braces too
//   log.Exception(error);                      // at Warning: "{type}: {message}\n{stack trace}"
//
// What a message does is decided by the settings entry of the logger's name (Log.h): no entry,
// or a level below the entry's minimum, and the call returns before anything is formatted, so
// a dropped message costs a couple of loads and a compare. A passing message is formatted once
// (composite "{0}" placeholders, SafeFormat.h) and goes, in this order, to
//   the file     "{persistent data}/Logs/{name}.log", opened on the first file write of this
//                logger and replacing the previous run's file; UTF-8 without byte-order mark.
//                One line: level prefix ("D ", "I ", "W ", "E "), then when ShowDate is on the
//                local time of day "HH:MM:SS" with ".fffffff" (100 ns units) unless the
//                fraction is zero, and one blank; then the message and a line feed.
//   the console  "[{name}] {message}" on the engine console: Debug and Info on the normal
//                channel, Warning on the warning channel, Error on the error channel.
//   the screen   "[{name}] {message}" handed to the live on-screen console (SceneConsole), if any.
// A folder or file that cannot be created is reported once on the engine console's exception
// channel; the logger then writes no file for the rest of the run and keeps its other outputs.
//
// Threads: any thread may log. Each line reaches each output whole: the file is written by one
// writer at a time (a lock per logger), one write per line, so each line is on disk (in the
// operating system's hands) when the call returns.
//
// A Logger owns its file and closes it when destroyed. Loggers are neither copied nor moved.

#include "framework/core/SafeFormat.h"
#include "framework/diagnostics/LogInfo.h"
#include "framework/diagnostics/LogLevel.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace Basalt {

// An exception that remembers where it was raised derives from this as well; Logger::Exception
// prints that trace instead of the trace of the place that logs it.
class IStackTraceCarrier {
public:
    virtual ~IStackTraceCarrier() = default;
    virtual const std::string& StackTrace() const noexcept = 0;
};

namespace Detail {
struct LogTable;
// What a logger caches of the settings table that was current when it last looked: a message
// passes when its level is at least effectiveMin (Off when the name has no entry or every output
// of the entry is off). Tables are never freed, so a cached slot stays readable for the run.
struct LogSlot {
    const LogTable* table = nullptr;
    LogLevel effectiveMin = LogLevel::Off;
    const LogInfo* info = nullptr;
};
// The settings table in force; replaced as a whole by Log::Load.
inline constinit std::atomic<const LogTable*> s_currentLogTable { nullptr };
} // namespace Detail

class Logger {
public:
    static constexpr const char* OUTPUT_DIRECTORY_NAME = "Logs";
    static constexpr const char* OUTPUT_FILE_EXTENSION = "log";

    explicit Logger(std::string name);
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    const std::string& Name() const { return m_name; }

    // Whether a message of this level would be printed anywhere now.
    bool IsEnabled(LogLevel level) const { return level < LogLevel::Off && level >= Slot().effectiveMin; }

    template <Formattable... A> void Debug(std::string_view format, const A&... args)
    {
        Print(LogLevel::Debug, format, args...);
    }
    template <Formattable... A> void Info(std::string_view format, const A&... args)
    {
        Print(LogLevel::Info, format, args...);
    }
    template <Formattable... A> void Warning(std::string_view format, const A&... args)
    {
        Print(LogLevel::Warning, format, args...);
    }
    template <Formattable... A> void Error(std::string_view format, const A&... args)
    {
        Print(LogLevel::Error, format, args...);
    }

    // Prints "{0}: {1}{2}{3}" (type name without namespace, message, line feed, stack trace) at
    // Warning. An error raised through a reflective invocation (Platform::TargetInvocationException)
    // is unwrapped: its inner error is printed instead.
    void Exception(const std::exception& ex);
    void Exception(std::exception_ptr ex);

private:
    friend class Log;

    template <Formattable... A> void Print(LogLevel level, std::string_view format, const A&... args)
    {
        const Detail::LogSlot& slot = Slot();
        if (level < slot.effectiveMin)
            return;
        if constexpr (sizeof...(A) == 0)
            Emit(*slot.info, level, format);
        else
            Emit(*slot.info, level, SafeFormat(format, args...));
    }

    const Detail::LogSlot& Slot() const
    {
        const Detail::LogSlot* slot = m_slot.load(std::memory_order_acquire);
        if (slot == nullptr || slot->table != Detail::s_currentLogTable.load(std::memory_order_acquire))
            [[unlikely]]
            slot = &Resolve();
        return *slot;
    }
    const Detail::LogSlot& Resolve() const;

    void Emit(const LogInfo& info, LogLevel level, std::string_view message);
    void FilePrint(const LogInfo& info, LogLevel level, std::string_view message);
    void ConsolePrint(LogLevel level, std::string_view message) const;
    void ScreenPrint(std::string_view message) const;
    std::optional<std::system_error> InitFileWriter(); // under m_fileMutex; the failure to report
    void ResetFileWriter();

    std::string m_name;
    mutable std::atomic<const Detail::LogSlot*> m_slot { nullptr };
    std::mutex m_fileMutex; // one writer at a time; guards the two fields below
    bool m_fileWriterInitialized = false;
    int m_fileWriter = -1; // the open log file, or -1
};

} // namespace Basalt
