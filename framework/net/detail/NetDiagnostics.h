#pragma once
// Helpers the two clients share for reporting errors and calling subscribers. Internal.
#include "framework/net/ConnectionTypes.h"
#include "platform/Delegate.h"

#include <exception>
#include <string>

namespace Basalt::Detail {

// The error's message ("unknown error" for something that is not a std::exception).
std::string MessageOf(const std::exception_ptr& error);
// The stack trace a NetException kept, else empty.
std::string StackTraceOf(const std::exception_ptr& error);
// Type name, message and (when kept) stack trace: what "the error's full text" means in the logs.
std::string FullTextOf(const std::exception_ptr& error);

// Prints a subscriber's or listener's failure on Net at Error: "ConnectionEvent Error:{0}" with the
// event's kind, then the error's message.
void PrintHandlerError(ConnectionEventTypes type, const std::exception_ptr& error);

// Calls every valid subscriber of the list current now, in order; a subscriber that throws is
// reported and the next one still runs.
template <class... A, class... P>
void InvokeEach(const Platform::Event<A...>& event, ConnectionEventTypes type, const P&... args)
{
    auto list = event.Snapshot();
    for (const auto& handler : *list) {
        if (!handler.IsValid())
            continue;
        try {
            handler(args...);
        } catch (...) {
            PrintHandlerError(type, std::current_exception());
        }
    }
}

} // namespace Basalt::Detail
