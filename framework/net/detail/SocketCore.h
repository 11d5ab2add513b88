#pragma once
// SocketCore — the socket under TcpClient and ClientConnection. Internal to the framework.
//
// Every client of the process is served by one I/O thread and one event loop, shared: the loop
// starts with the first client and stops (its thread joined) when the last one goes. The thread
// sleeps in the system's readiness wait whenever there is nothing to do, so an idle process uses
// no CPU, and the number of threads does not grow with the number of clients. Completions
// (connect, receive, send) run there, one at a time, and are handed to their owner through
// SocketSink. The owner's main thread opens, sends and closes; those calls hand work to the I/O
// thread and never wait for it, except Shutdown, which waits until the I/O thread has let go of
// the owner.
//
// Receiving: while the owner ticks, its Tick reads the socket itself (TryReceive), and the I/O
// thread is not woken for the bytes that arrive: a wake-up, and the hand-over to the main thread
// that follows it, would cost a game more than the read, and its Tick takes the events then
// anyway. Which sockets have something to read is asked of one readiness set that all owners
// share, without waiting, at most once per round of Ticks, so a game that ticks many quiet
// clients pays one look a frame, not one read per client. The I/O thread reads instead while the
// owner is away (no Tick for a tenth of a second: a long frame, a loading screen) and while a
// peer keeps filling the owner's queue (from the resume after a pause until a wait finds the
// socket empty with no pause between), reading ahead while the game is busy with what it took.
// A lock keeps the two readers apart and the stream in order.
//
// Sending: when nothing of the session waits to be written, Send (and ReleaseSends) write on the
// caller's thread at once, without blocking: a game's small messages then leave without waking the
// I/O thread. Whatever the system does not take at once is handed to the I/O thread, and nothing
// is written on the caller's thread again until the I/O thread has written all of it, so the
// stream's order is kept. Sends written whole at once complete at once, on the caller's thread
// (OnSendCompleted with `synchronous` set).
//
// Sessions: every connect (or adopted socket) is a session the owner numbers. Completions carry the
// session they belong to, and once the owner has closed or replaced a socket, completions of the
// old session are dropped here (the I/O thread no longer knows them). The owner still compares the
// session under its own lock, because a completion may be on its way while the main thread moves on.
//
// Flow control, both ways:
// - Receiving: OnReceived answers whether to go on. When the owner answers Pause (its events wait
//   for Tick beyond its bounds), no further receive is begun, so the system's buffers fill and TCP
//   slows the peer; ResumeReceiving (from the owner's Tick) begins the next receive. Nothing is
//   dropped and the stream's order is kept.
// - Sending: BytesWaiting counts what was handed to Send and is not yet written (or dropped with a
//   closed socket); the owner refuses new sends past its bound. With a write time limit set, a write
//   that makes no progress for that long (the peer reads nothing) ends the session: its sends
//   complete with an error, and the socket is closed.
//
// Asio stays in SocketCore.cpp: this header is included by public headers.
#include "framework/net/NetAddress.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace Basalt::Detail {

// What the owner attaches to a send, handed back with its completion.
struct SendTag {
    int32_t msgId = 0;
    bool counted = false; // counts towards the owner's packets in flight
    bool trace = false;   // the owner traces its completion
};

// The owner's answer to a receive.
enum class ReceiveVerdict {
    Continue, // begin the next receive
    Pause,    // begin none until ResumeReceiving
    Stop,     // the stream is broken: receive nothing more on this session
};

// Completions, on the I/O thread, for the session they name (OnReceived and OnReceiveEnded also on
// the owner's thread, from TryReceive; OnSendCompleted also from Send and ReleaseSends, see there).
// Never two receive calls at once, for one core.
class SocketSink {
public:
    // A new socket was installed: reset what belongs to one connection. Comes before every other
    // call for the session.
    virtual void OnSessionStarted(uint64_t session) = 0;
    // The connect finished; `error` is null on success (receiving has begun then).
    virtual void OnConnectCompleted(uint64_t session, std::exception_ptr error) = 0;
    // Bytes arrived (at most RECEIVE_BUFFER_SIZE).
    virtual ReceiveVerdict OnReceived(uint64_t session, const uint8_t* data, size_t count) = 0;
    // The stream ended: `error` is null when the peer closed it, else why the receive failed.
    virtual void OnReceiveEnded(uint64_t session, std::exception_ptr error) = 0;
    // The sends of one gathered write finished, whole (no error) or not at all (error), in the
    // order they were made. `synchronous`: written at once by Send or ReleaseSends, and called on
    // their caller's thread, before they return.
    virtual void OnSendCompleted(
        uint64_t session, std::span<const SendTag> sends, std::exception_ptr error, bool synchronous)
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

    // Closes the socket and waits until the I/O thread has let go of this core; afterwards the sink
    // is never called again. The owner calls it from its own destructor, before its members go.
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
    // Main thread, once the owner's queue has room again: reading goes on after the owner answered
    // Pause (waits for a read the I/O thread has in hand).
    void ResumeReceiving(uint64_t session);
    // Main thread, first thing in every Tick of the owner: marks the owner as ticking, and when the
    // shared readiness set says the socket has bytes, reads what arrived, without blocking, and
    // hands it to OnReceived on this thread (the end of the stream and failures go to
    // OnReceiveEnded, also here). Does nothing while the I/O thread is reading, or while the
    // session is not being read (paused, ended, not begun).
    void TryReceive(uint64_t session);
    // Main thread. Closes the current socket; its pending completions are dropped.
    void Close();
    // Main thread. Sends `bytes` whole on the session's socket; sends of an older session are dropped.
    void Send(uint64_t session, std::vector<uint8_t> bytes, SendTag tag);
    // Main thread. Between the two, sends gather and leave together whenever about a kilobyte has
    // gathered, and ReleaseSends hands over the rest. The owner brackets the delivery of a Tick
    // with them: the replies its subscribers send leave in a write per kilobyte rather than one per
    // message, and the first of a long pass are not kept waiting for the last.
    void HoldSends() { m_holdSends = true; }
    void ReleaseSends();

    // Bytes handed to Send and neither written nor dropped yet (any thread).
    size_t BytesWaiting() const;
    // A write that makes no progress for this long ends the session (0: never). Any thread; a write
    // under way is measured against the new limit from its last progress on.
    void SetWriteTimeLimit(double seconds);

    // A socket was opened or adopted and not closed since (main thread's view).
    bool HasSocket() const { return m_hasSocket; }
    // The session's socket is connected: its connect finished and its stream has not ended.
    bool IsConnected(uint64_t session) const;

    // I/O threads the process runs now: 1 while any client exists, else 0.
    static int IoThreadCount();

private:
    struct Channel;
    struct ReadyPoll;
    struct IoLoop;
    void WriteOrHandOver(std::unique_lock<std::mutex>& lock, uint64_t session, size_t uncounted);
    std::shared_ptr<IoLoop> m_loop;
    std::shared_ptr<Channel> m_channel;
    bool m_hasSocket = false;
    bool m_holdSends = false;
    bool m_shutDown = false;
    size_t m_heldBytes = 0; // held since the last write
    std::vector<SendTag> m_done; // main thread: the sends one write at once completed
};

} // namespace Basalt::Detail
