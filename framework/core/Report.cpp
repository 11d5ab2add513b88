/*
 * Passes each line or exception to the installed sink, or to the engine console while there is
 * none.
 */
#include "framework/core/Report.h"

#include "platform/Console.h"

#include <atomic>

namespace Basalt::Report {

namespace {
// Constant initialization makes the null pointer valid before any static constructor runs, so even
// those may write.
constinit std::atomic<Sink> s_sink { nullptr };
}

void SetSink(Sink sink) { s_sink.store(sink, std::memory_order_release); }

void Write(std::string_view logger, Level level, const std::string& text)
{
    // Loaded once, so the null test and the call use the same pointer even if SetSink runs in
    // between.
    if (Sink sink = s_sink.load(std::memory_order_acquire)) {
        sink(logger, level, text, nullptr);
        return;
    }
    switch (level) {
    case Level::Error:
    case Level::Exception: Platform::Console::LogError(text); break;
    case Level::Warning: Platform::Console::LogWarning(text); break;
    default: Platform::Console::Log(text); break;
    }
}

void WriteException(std::string_view logger, const std::exception& error)
{
    if (Sink sink = s_sink.load(std::memory_order_acquire)) {
        sink(logger, Level::Exception, error.what(), &error);
        return;
    }
    Platform::Console::LogException(error);
}

} // namespace Basalt::Report
