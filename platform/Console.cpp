/*
 * Records log messages, echoes them, and hands them to subscribers on the proper thread. Write
 * stores and echoes each message under one mutex, then either raises it at once or queues it.
 * While a main thread is bound, DeliverPending drains that queue there, one message at a time.
 * Subscribers are called with the mutex released, because one that logs would otherwise lock it
 * twice and deadlock.
 */
#include "platform/Console.h"

#include <execinfo.h>

#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace Platform {

namespace {
constexpr size_t RECENT_LIMIT = 1000;

struct ConsoleState {
    std::mutex mutex;
    std::deque<LogMessage> recent;
    std::FILE* echo = nullptr;
    Event<const LogMessage&> messageLogged;
    // While an engine runs, its thread is the main thread: messages logged elsewhere wait here
    // and are raised on the main thread at the start of its next frame, in the order logged.
    bool bound = false;
    std::thread::id mainThread;
    std::deque<LogMessage> pending;
    bool delivering = false; // main thread only
};

ConsoleState& State()
{
    static ConsoleState* s = new ConsoleState(); // never destroyed: loggers may run at exit
    return *s;
}

const char* TypeName(LogType t)
{
    switch (t) {
    case LogType::Log: return "Log";
    case LogType::Warning: return "Warning";
    case LogType::Error: return "Error";
    case LogType::Assert: return "Assert";
    case LogType::Exception: return "Exception";
    }
    return "Log";
}
} // namespace

std::string Console::CurrentStackTrace()
{
    void* frames[48];
    int n = backtrace(frames, 48);
    char** symbols = backtrace_symbols(frames, n);
    std::string out;
    // Frame 0 is this function itself, so it is skipped. A failed symbol lookup returns null and
    // yields an empty trace.
    for (int i = 1; i < n && symbols; ++i) {
        out += symbols[i];
        out += '\n';
    }
    // backtrace_symbols allocates the array and its strings as one block, so one free releases
    // both.
    std::free(symbols);
    return out;
}

void Console::Write(LogType type, std::string_view message, std::string stackTrace)
{
    LogMessage m { std::string(message), std::move(stackTrace), type };
    auto& s = State();
    bool queued = false;
    {
        std::lock_guard lock(s.mutex);
        // Stored as a copy, since m is still needed for the echo and the subscribers. Past the
        // limit the oldest message drops out.
        s.recent.push_back(m);
        if (s.recent.size() > RECENT_LIMIT)
            s.recent.pop_front();
        if (s.echo) {
            std::fprintf(s.echo, "[%s] %.*s\n", TypeName(type), static_cast<int>(m.message.size()), m.message.data());
            // Flushed per message so the text is out even if the process dies right after.
            std::fflush(s.echo);
        }
        // Off the main thread, or logged by a subscriber while waiting messages are raised:
        // behind the waiting ones, so every subscriber sees the order of logging.
        if (s.bound) {
            const bool mainThread = std::this_thread::get_id() == s.mainThread;
            if (!mainThread || s.delivering || !s.pending.empty()) {
                s.pending.push_back(std::move(m));
                // Another thread leaves its message for the main thread; a subscriber's message is
                // picked up by the DeliverPending loop already running further up the stack.
                if (!mainThread || s.delivering)
                    return;
                queued = true;
            }
        }
    }
    if (queued) {
        // The main thread found older messages waiting, so it drains them first and its own comes
        // last.
        DeliverPending();
        return;
    }
    s.messageLogged.Invoke(m);
}

void Console::BindMainThread()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.bound = true;
    s.mainThread = std::this_thread::get_id();
}

void Console::UnbindMainThread()
{
    // Must come before unbinding, since DeliverPending does nothing once bound is false.
    DeliverPending();
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.bound = false;
    s.mainThread = {};
}

void Console::DeliverPending()
{
    auto& s = State();
    {
        std::lock_guard lock(s.mutex);
        if (!s.bound || std::this_thread::get_id() != s.mainThread || s.delivering)
            return;
        // Blocks a nested call from a subscriber, which would raise later messages before the
        // current one is finished.
        s.delivering = true;
    }
    for (;;) {
        LogMessage m;
        {
            std::lock_guard lock(s.mutex);
            if (s.pending.empty()) {
                s.delivering = false;
                return;
            }
            m = std::move(s.pending.front());
            s.pending.pop_front();
        }
        try {
            s.messageLogged.Invoke(m);
        } catch (...) {
            // A failing subscriber loses this message only; the rest still go out in order.
        }
    }
}

// The trace is taken here, on the logging thread, so it stays right even if the message is raised
// later elsewhere.
void Console::Log(std::string_view message) { Write(LogType::Log, message, CurrentStackTrace()); }
void Console::LogWarning(std::string_view message) { Write(LogType::Warning, message, CurrentStackTrace()); }
void Console::LogError(std::string_view message) { Write(LogType::Error, message, CurrentStackTrace()); }
void Console::LogAssert(std::string_view message) { Write(LogType::Assert, message, CurrentStackTrace()); }

void Console::LogException(const std::exception& error)
{
    // typeid on the reference gives the thrown type, not std::exception, because the class is
    // polymorphic.
    Write(LogType::Exception, Detail::DemangledName(typeid(error)) + ": " + error.what(), CurrentStackTrace());
}

void Console::LogException(std::exception_ptr error)
{
    if (!error)
        return;
    // An exception_ptr cannot be inspected directly; rethrowing it recovers the type and text.
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        LogException(e);
    } catch (...) {
        Write(LogType::Exception, "unknown exception", CurrentStackTrace());
    }
}

// Needs no lock here: the event guards its own subscriber list.
Event<const LogMessage&>& Console::MessageLogged() { return State().messageLogged; }

std::vector<LogMessage> Console::Recent()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return { s.recent.begin(), s.recent.end() };
}

void Console::ClearRecent()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.recent.clear();
}

void Console::SetEcho(std::FILE* stream)
{
    // The stream is not owned and must stay open while set. Since Write echoes under the same
    // mutex, no thread is still using the old stream once this returns.
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.echo = stream;
}

} // namespace Platform
