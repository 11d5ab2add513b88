#pragma once
// SocketCore — the socket under TcpClient and ClientConnection. Internal to the framework.
//
// It owns one stream socket at a time and one thread that plays the platform's socket completion
// thread: every completion (connect, receive, send) runs there, one at a time, and is handed to the
// owner through SocketSink. The owner's main thread opens, sends and closes; those calls only hand
// work to that thread and never wait for it. Sends made before the thread gets to them leave in
// one gathered write. After any work the thread polls for a few tens of microseconds before it
// sleeps, because replies and further sends usually follow sooner than a sleeping thread wakes.
//
// Why a thread per client rather than a pool shared by all clients: the receive path and the send
// completions of one client then never run at the same time, so they need no strand; the
// destructor joins the thread, so no completion can reach an owner that is gone; and a game holds
// one or two connections, so the one mostly sleeping thread costs little next to the 320 KiB of
// buffers every client holds anyway. The thread starts with the first connect.
//
// Sessions: every connect (or adopted socket) is a session the owner numbers. Completions carry the
// session they belong to, and once the owner has closed or replaced a socket, completions of the
// old session are dropped here (the socket thread no longer knows them). The owner still compares
// the session under its own lock, because a completion may be on its way while the main thread
// moves on.
//
// Asio stays in SocketCore.cpp: this header is included by public headers.
#include "framework/net/NetAddress.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Basalt::Detail {

// What the owner attaches to a send, handed back with its completion.
struct SendTag {
    int32_t msgId = 0;
    bool counted = false; // counts towards the owner's packets in flight
};

// Completions, all on the socket thread, for the session they name.
class SocketSink {
public:
    // A new socket was installed: reset what belongs to one connection. Comes before every other
    // call for the session.
    virtual void OnSessionStarted(uint64_t session) = 0;
    // The connect finished; `error` is null on success (receiving has begun then).
    virtual void OnConnectCompleted(uint64_t session, std::exception_ptr error) = 0;
    // Bytes arrived (at most RECEIVE_BUFFER_SIZE). Return false to receive no more on this session.
    virtual bool OnReceived(uint64_t session, const uint8_t* data, size_t count) = 0;
    // The stream ended: `error` is null when the peer closed it, else why the receive failed.
    virtual void OnReceiveEnded(uint64_t session, std::exception_ptr error) = 0;
    // The sends of one gathered write finished, whole (no error) or not at all (error), in the
    // order they were made.
    virtual void OnSendCompleted(uint64_t session, std::span<const SendTag> sends, std::exception_ptr error)
        = 0;

protected:
    ~SocketSink() = default;
};

class SocketCore {
public:
    static constexpr size_t RECEIVE_BUFFER_SIZE = 65536;

    // socketBufferSize: send and receive buffer size set on every new socket; 0 keeps the system's.
    SocketCore(SocketSink& sink, int socketBufferSize);
    ~SocketCore();
    SocketCore(const SocketCore&) = delete;
    SocketCore& operator=(const SocketCore&) = delete;

    // Closes every socket and joins the thread; afterwards the sink is never called again. The
    // owner calls it from its own destructor, before its members go.
    void Shutdown();

    // Main thread. Closes the current socket, opens a new one for `session` and begins connecting.
    // Returns an empty text when the connect was begun, else why it could not start.
    std::string Connect(uint64_t session, const NetAddress& address, uint16_t port);
    // Main thread, on a new core only (the owner's constructor): takes over an already connected
    // socket for `session` (closed on failure). Calls OnSessionStarted at once, on the caller's
    // thread. Returns an empty text on success, else the error.
    std::string Adopt(uint64_t session, NativeSocket socket);
    // Main thread. Begins receiving on an adopted socket.
    void StartReceiving(uint64_t session);
    // Main thread. Closes the current socket; its pending completions are dropped.
    void Close();
    // Main thread. Sends `bytes` whole on the session's socket; sends of an older session are dropped.
    void Send(uint64_t session, std::vector<uint8_t> bytes, SendTag tag);
    // Main thread. Between the two, sends only gather; ReleaseSends hands them over in one go. The
    // owner brackets the delivery of a Tick with them, so that the replies its subscribers send
    // leave in one write rather than in as many as the socket thread happens to pick up.
    void HoldSends() { m_holdSends = true; }
    void ReleaseSends();

    // A socket was opened or adopted and not closed since (main thread's view).
    bool HasSocket() const { return m_hasSocket; }
    // The session's socket is connected: its connect finished and its stream has not ended.
    bool IsConnected(uint64_t session) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    bool m_hasSocket = false;
    bool m_holdSends = false;
};

} // namespace Basalt::Detail
