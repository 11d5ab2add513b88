#pragma once
// The vocabulary both network clients (TcpClient, ClientConnection) share: connection states, the
// kinds of events their socket threads hand to the main thread, and the error object those events
// carry.
#include "framework/diagnostics/Logger.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Basalt {

enum class ConnectionState : int32_t {
    Disconnected = 0,
    Connecting = 1,
    ConnectionFailed = 2,
    Connected = 3,
};

enum class ConnectionEventTypes : int32_t {
    OnConnected = 0,
    OnDisconnected = 1,
    OnPacketCompleted = 2,
};

// "OnConnected", "OnDisconnected", "OnPacketCompleted".
std::string_view ConnectionEventTypesName(ConnectionEventTypes type);

// A network failure raised on a socket thread. It keeps the stack trace of the thread that made it,
// because the main thread prints it a frame later, far from where it happened.
class NetException : public std::runtime_error, public IStackTraceCarrier {
public:
    explicit NetException(const std::string& message);
    const std::string& StackTrace() const noexcept override { return m_stackTrace; }

private:
    std::string m_stackTrace;
};

} // namespace Basalt
