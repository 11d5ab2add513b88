#pragma once
// The engine console log: five channels and the log-message event.
//
//     Platform::Console::Log("loaded");
//     Platform::Console::LogError("failed");
//     Platform::Console::LogException(std::current_exception());
//     Platform::Console::MessageLogged() += Delegate<void(const LogMessage&)>(...);
//
// Every message carries a stack trace (captured where it was logged, or the thrown
// exception's text for the exception channel) and goes to every subscriber of
// MessageLogged. A process may also echo the console to a file (the morrow host echoes to
// stderr when asked); tests read Recent().
//
// Threads: any thread may log. While an engine exists, MessageLogged is raised on its thread
// (the main thread) only: a message logged on the main thread reaches the subscribers at once;
// one logged on any other thread waits and is raised at the start of the next frame
// (Engine.h, step 1a), messages of all threads in the order they were logged. Without an
// engine, subscribers are called on the logging thread. Echo and Recent() see every message at
// once, from whichever thread.
#include "platform/Delegate.h"

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

enum class LogType : int32_t { Log = 0, Warning = 1, Error = 2, Assert = 3, Exception = 4 };

struct LogMessage {
    std::string message;
    std::string stackTrace;
    LogType type = LogType::Log;
};

class Console {
public:
    static void Log(std::string_view message);
    static void LogWarning(std::string_view message);
    static void LogError(std::string_view message);
    static void LogAssert(std::string_view message);
    static void LogException(std::exception_ptr error);
    static void LogException(const std::exception& error);
    static void Write(LogType type, std::string_view message, std::string stackTrace = {});

    // Subscribers receive every message, on the main thread (see above).
    static Event<const LogMessage&>& MessageLogged();

    // The engine's side of the main-thread rule: the engine's constructor binds its thread,
    // each frame raises what other threads logged, and the destructor raises what is left
    // and unbinds. DeliverPending does nothing off the main thread.
    static void BindMainThread();
    static void UnbindMainThread();
    static void DeliverPending();

    // The last messages (up to 1,000), oldest first.
    static std::vector<LogMessage> Recent();
    static void ClearRecent();

    // Echo every message to a stream (null stops echoing).
    static void SetEcho(std::FILE* stream);

    // A readable stack trace of the calling thread.
    static std::string CurrentStackTrace();
};

} // namespace Platform
