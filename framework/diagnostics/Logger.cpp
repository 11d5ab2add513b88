/*
 * Carries a message that has passed its level check to the outputs its settings entry switches on:
 * file, then console, then screen. For the file, the whole line is composed in a per-thread buffer
 * first; the logger's mutex is then held while the file is opened, if that has not been tried yet,
 * and the line is written. Exceptions take the same road: they are unwrapped, turned into text
 * with a stack trace and printed at Warning. The descriptor and the flag that opening was tried
 * belong together and change under the mutex.
 */
#include "framework/diagnostics/Logger.h"

#include "framework/diagnostics/Log.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "platform/Delegate.h"
#include "platform/TypeRegistry.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace Basalt {

namespace {

using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>; // 100 ns units
// Must agree with Ticks above; it is also why a fraction has exactly seven digits.
constexpr int64_t TICKS_PER_SECOND = 10000000;

// The time of day changes once a second; only the fraction has to be written per line.
struct TimeOfDayCache {
    // No clock reading falls on this second, so a thread's first dated line fills the text.
    int64_t second = INT64_MIN;
    // Exactly "HH:MM:SS" with no terminating zero, so it has to be appended with its size.
    char text[8] = {};
};
thread_local TimeOfDayCache t_timeOfDay;
// The line being composed; kept per thread so that a line costs no allocation once warm.
thread_local std::string t_line;

// Expects 0 to 99 and pads with a zero: 7 becomes "07".
void AppendTwoDigits(char* out, int value)
{
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
}

void AppendTimeOfDay(std::string& out, std::chrono::system_clock::time_point now)
{
    const int64_t ticks = std::chrono::floor<Ticks>(now.time_since_epoch()).count();
    int64_t second = ticks / TICKS_PER_SECOND;
    int64_t fraction = ticks % TICKS_PER_SECOND;
    // Division truncates toward zero, so a time before 1970 leaves a negative remainder. For -5
    // ticks the second is 0 and the fraction -5; the correction makes them -1 and 9999995.
    if (fraction < 0) {
        fraction += TICKS_PER_SECOND;
        --second;
    }
    TimeOfDayCache& cache = t_timeOfDay;
    if (cache.second != second) {
        const std::time_t t = static_cast<std::time_t>(second);
        std::tm local {};
        localtime_r(&t, &local);
        AppendTwoDigits(cache.text, local.tm_hour);
        cache.text[2] = ':';
        AppendTwoDigits(cache.text + 3, local.tm_min);
        cache.text[5] = ':';
        AppendTwoDigits(cache.text + 6, local.tm_sec);
        cache.second = second;
    }
    out.append(cache.text, sizeof cache.text);
    // The digits are filled from the right so that leading zeros survive: a fraction of 1234 is
    // written as ".0001234".
    if (fraction != 0) {
        char digits[8];
        digits[0] = '.';
        for (int i = 7; i >= 1; --i) {
            digits[i] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        out.append(digits, sizeof digits);
    }
    out += ' ';
}

std::string_view LevelPrefix(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug:
        return "D ";
    case LogLevel::Info:
        return "I ";
    case LogLevel::Warning:
        return "W ";
    case LogLevel::Error:
        return "E ";
    case LogLevel::Off:
        break;
    }
    return {};
}

// "Platform::TargetInvocationException" -> "TargetInvocationException"; template arguments keep
// their qualified names.
std::string TypeNameWithoutNamespace(const std::type_info& type)
{
    std::string name = Platform::Detail::DemangledName(type);
    const size_t templateStart = name.find('<');
    // Searching backwards from the first '<' skips scopes inside template arguments: "A::B<C::D>"
    // becomes "B<C::D>". Without a '<' the start is npos and the whole name is searched.
    const size_t lastScope = name.rfind("::", templateStart);
    if (lastScope != std::string::npos)
        name.erase(0, lastScope + 2);
    return name;
}

// One write may take fewer bytes than offered, so the loop goes on with the remainder; a call
// interrupted by a signal is repeated. On false, errno still holds the cause.
bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

void Logger::Emit(const LogInfo& info, LogLevel level, std::string_view message)
{
    if (info.m_filePrinting)
        FilePrint(info, level, message);
    if (info.m_consolePrinting)
        ConsolePrint(level, message);
    if (info.m_screenPrinting)
        ScreenPrint(message);
}

void Logger::FilePrint(const LogInfo& info, LogLevel level, std::string_view message)
{
    std::string& line = t_line;
    line.clear();
    line += LevelPrefix(level);
    if (info.m_showDate)
        AppendTimeOfDay(line, Log::Now());
    line += message;
    line += '\n';

    std::optional<std::system_error> failure;
    {
        std::lock_guard lock(m_fileMutex);
        // Tested under the lock so that two threads cannot both open the file. After a failed
        // attempt the descriptor stays -1 and later lines skip the write.
        if (!m_fileWriterInitialized)
            failure = InitFileWriter();
        if (m_fileWriter >= 0)
            WriteAll(m_fileWriter, line.data(), line.size());
    }
    // Reported after the lock is released: a subscriber of the console may log on this logger.
    if (failure)
        Platform::Console::LogException(*failure);
}

std::optional<std::system_error> Logger::InitFileWriter()
{
    // Set before the first early return, so a failure is not tried again and is reported only once
    // until ResetFileWriter clears the flag.
    m_fileWriterInitialized = true; // tried once, whatever comes of it
    const std::string folder = Platform::Application::PersistentDataPath() + "/" + OUTPUT_DIRECTORY_NAME;
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        if (ec)
            return std::system_error(ec, "Logger - cannot create the folder " + folder);
    }
    const std::string path = folder + "/" + m_name + "." + OUTPUT_FILE_EXTENSION;
    // O_TRUNC drops what an earlier run left under this name; O_CLOEXEC keeps the descriptor out
    // of programs this process starts.
    m_fileWriter = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fileWriter < 0)
        return std::system_error(
            std::error_code(errno, std::generic_category()), "Logger - cannot open " + path);
    return std::nullopt;
}

void Logger::ConsolePrint(LogLevel level, std::string_view message) const
{
    std::string text;
    // The 3 is for the brackets and the blank around the name.
    text.reserve(m_name.size() + message.size() + 3);
    text += '[';
    text += m_name;
    text += "] ";
    text += message;
    switch (level) {
    case LogLevel::Debug:
    case LogLevel::Info:
        Platform::Console::Log(text);
        break;
    case LogLevel::Warning:
        Platform::Console::LogWarning(text);
        break;
    case LogLevel::Error:
        Platform::Console::LogError(text);
        break;
    case LogLevel::Off:
        break;
    }
}

void Logger::ScreenPrint(std::string_view message) const
{
    std::string text;
    text.reserve(m_name.size() + message.size() + 3);
    text += '[';
    text += m_name;
    text += "] ";
    text += message;
    Log::PrintScreen(text);
}

void Logger::ResetFileWriter()
{
    // Waits for a line being written, so the descriptor is not closed under another thread's
    // write.
    std::lock_guard lock(m_fileMutex);
    if (m_fileWriter >= 0)
        ::close(m_fileWriter);
    m_fileWriter = -1;
    m_fileWriterInitialized = false;
}

void Logger::Exception(const std::exception& ex)
{
    // Tested here as well as in Print, because the type name and stack trace would otherwise be
    // built for a message that is dropped.
    if (!IsEnabled(LogLevel::Warning))
        return;
    if (const auto* wrapper = dynamic_cast<const Platform::TargetInvocationException*>(&ex);
        wrapper && wrapper->inner()) {
        // Goes through the exception_ptr overload, which rethrows and returns here with the inner
        // type, so nested wrappers are peeled off one by one.
        Exception(wrapper->inner());
        return;
    }
    // A cross-cast: the carrier is a separate base class beside std::exception, so only the
    // object's dynamic type can tell whether it is there.
    const auto* carrier = dynamic_cast<const IStackTraceCarrier*>(&ex);
    const std::string trace = carrier ? carrier->StackTrace() : Platform::Console::CurrentStackTrace();
    Print(LogLevel::Warning,
        SafeFormat("{0}: {1}{2}{3}", TypeNameWithoutNamespace(typeid(ex)), ex.what(), "\n", trace));
}

// A stored exception can be inspected only by rethrowing it. Null is ignored, and a thrown value
// not derived from std::exception, such as an int, gets a fixed text.
void Logger::Exception(std::exception_ptr ex)
{
    if (!ex || !IsEnabled(LogLevel::Warning))
        return;
    try {
        std::rethrow_exception(ex);
    } catch (const std::exception& e) {
        Exception(e);
    } catch (...) {
        Print(LogLevel::Warning,
            SafeFormat("{0}: {1}{2}{3}", "Exception",
                "An error of a type that is not an exception was raised.", "\n",
                Platform::Console::CurrentStackTrace()));
    }
}

} // namespace Basalt
