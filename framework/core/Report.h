#pragma once

// Report: how the core helpers hand an error line to whoever prints it.
//
// The core layer sits below the loggers, so the few helpers here that must say something (a
// callback whose target is gone, an enumeration look-up that failed) write through this hook
// instead of naming a logger. The loggers (framework/diagnostics) install their sink as soon as
// the logging library is part of the program; every line then goes to the logger it names, at
// the level it names, as if that logger had been called directly.
//
//   Report::Write("System", Report::Level::Error, "Target for callback Foo is null.");
//
// Until a sink is installed (a program that links the core alone) a line goes to the engine
// console: errors and exceptions on its error channel, the rest on its log channel.
//
// Threads: Write may be called from any thread; installing the sink is an atomic swap.

#include <exception>
#include <string>
#include <string_view>

namespace Basalt::Report {

enum class Level { Debug, Info, Warning, Error, Exception };

// `logger` names one of the framework's loggers ("System", "Config", ...). `error` is set only
// for Level::Exception, so that the logger can print the error's type and where it was raised.
using Sink = void (*)(std::string_view logger, Level level, const std::string& text, const std::exception* error);

void SetSink(Sink sink);
void Write(std::string_view logger, Level level, const std::string& text);
void WriteException(std::string_view logger, const std::exception& error);

} // namespace Basalt::Report
