/*
 * Turns connection event kinds and network errors into text for the log. Errors travel as
 * std::exception_ptr, whose content can be examined only by rethrowing it, so the text functions
 * rethrow locally and pick the text by the type caught. A null pointer gives empty text.
 */
#include "framework/net/ConnectionTypes.h"

#include "framework/diagnostics/Log.h"
#include "framework/net/detail/NetDiagnostics.h"
#include "platform/Console.h"

namespace Basalt {

std::string_view ConnectionEventTypesName(ConnectionEventTypes type)
{
    switch (type) {
    case ConnectionEventTypes::OnConnected:
        return "OnConnected";
    case ConnectionEventTypes::OnDisconnected:
        return "OnDisconnected";
    case ConnectionEventTypes::OnPacketCompleted:
        return "OnPacketCompleted";
    }
    // A value outside the enumerators, such as one cast from an integer, ends here with an empty
    // view.
    return {};
}

// The trace is taken at construction, so an error that is wrapped in an exception_ptr without a
// throw statement has one too.
NetException::NetException(const std::string& message)
    : std::runtime_error(message)
    , m_stackTrace(Platform::Console::CurrentStackTrace())
{ }

namespace Detail {

std::string MessageOf(const std::exception_ptr& error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

std::string StackTraceOf(const std::exception_ptr& error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const NetException& e) {
        return e.StackTrace();
    } catch (...) {
        return {};
    }
}

std::string FullTextOf(const std::exception_ptr& error)
{
    if (!error)
        return {};
    try {
        // NetException must be caught before its base std::exception, because the first matching
        // handler wins and the base one would leave out the stack trace.
        std::rethrow_exception(error);
    } catch (const NetException& e) {
        return Platform::Detail::DemangledName(typeid(e)) + ": " + e.what() + "\n" + e.StackTrace();
    } catch (const std::exception& e) {
        return Platform::Detail::DemangledName(typeid(e)) + ": " + e.what();
    } catch (...) {
        return "unknown error";
    }
}

void PrintHandlerError(ConnectionEventTypes type, const std::exception_ptr& error)
{
    Log::Net().Error("ConnectionEvent Error:{0}", std::string(ConnectionEventTypesName(type)));
    Log::Net().Error(MessageOf(error));
}

} // namespace Detail
} // namespace Basalt
