#pragma once
// TcpClient — a stream client for servers that speak length-prefixed messages (MsgParser.h).
//
// It connects asynchronously, receives (in Tick while the owner ticks, else on the shared I/O
// thread), cuts the byte stream into messages and hands connect, disconnect and message events to
// the main thread, where the owner drains them once per frame with Tick. It is not a component: whoever owns it calls Tick.
//
//     using Basalt::NetErrors;
//     Basalt::TcpClient client;
//     client.OnConnect += Platform::Delegate<void(NetErrors)>::Lambda([](NetErrors e) { ... });
//     client.OnPacketReceived += Platform::Delegate<void(const std::vector<uint8_t>&)>::Lambda(
//         [](const std::vector<uint8_t>& payload) { ... });
//     client.QueueString("hello");     // leaves on the first Tick that finds the client Connected
//     client.Connect("127.0.0.1", 7000);
//     every frame: client.Tick();      // subscribers run here, on the main thread
//
// Outcomes (NetErrors.h), all delivered by Tick:
//   OnConnect(ERROR_OK)                        connected; state Connected
//   OnConnect(ERROR_RPC_PEER_UNKNOWN)          the connect could not be started (also logged at once)
//   OnConnect(ERROR_RPC_PEER_UNAVAILABLE)      the connect failed (refused, unreachable, ...)
//   OnDisconnect(ERROR_RPC_PEER_DISCONNECTED)  the peer closed, a receive failed, or the stream broke
//                                              its framing (see below)
//   OnDisconnect(ERROR_RPC_CONNECTION_TIMED_OUT) a send failed to complete
// A failed connect closes the socket and leaves ConnectionFailed; a disconnect leaves Disconnected.
// One connection ends at most once: after its first disconnect event it raises no other.
// There is no connect time limit and no automatic reconnect here: the owner decides both from the
// events (ClientConnection has a time limit).
//
// Framing errors: a received length prefix outside the limits ("Message too long" / "Message too
// short"), or a message that would not fit the 256 KiB backing buffer ("backing buffer out of room"),
// leaves no way to find the next message boundary in the stream. The client stops receiving and ends
// the connection: Tick prints the error ("TcpClient Exception - {0} - {1}:{2}\n{3}") and then raises
// OnDisconnect(ERROR_RPC_PEER_DISCONNECTED). Nothing after the broken prefix is delivered.
//
// Connections do not leak into each other: Connect and Disconnect drop the bytes held back from the
// old connection, and events the old connection raised that Tick has not delivered yet are dropped.
//
// Subscribers: they run inside Tick, on the main thread, and may call any operation of the client
// (an event they cause, such as a failed Connect, is served in the same Tick). Tick takes the events
// out under the client's re-entrant lock and delivers them after releasing it, so the socket thread
// never waits for game code; what completes meanwhile comes with the next Tick. An exception from a
// subscriber is printed ("ConnectionEvent Error:{0}" with the event's kind, then its message) and the
// other subscribers and events are still served; no event is delivered twice. Subscribing and
// unsubscribing are safe from any thread. Do not destroy the client inside its own Tick.
//
// Flow control (NetLimits.h): while the events waiting for Tick pass their bounds the client stops
// reading its socket, so a server that sends faster than the game takes its messages is slowed down
// by TCP instead of filling memory; nothing is dropped. Sends past the send bound are refused, and a
// peer that reads nothing for the send time limit (off by default) ends the connection with
// OnDisconnect(ERROR_RPC_CONNECTION_TIMED_OUT).
//
// Threads: Connect, Disconnect, the send and queue operations, SetMsgLen/SetByteOrder, SetLimits and
// Tick belong to the main thread. Name resolution in Connect(host, port) blocks the caller. Every
// client of the process is served by one shared I/O thread (detail/SocketCore.h), which sleeps while
// there is nothing to do. While the owner ticks, Tick reads what arrived itself and the I/O thread
// is not woken for it; when the owner stops ticking for a tenth of a second the I/O thread reads
// in its place, into the bounded queue Tick takes under one lock. A send is written at once, on the
// caller's thread, when nothing waits to be written; else it joins what waits. What subscribers
// send during one Tick leaves in a gathered write per kilobyte.
//
// Logged on Net: "Resolve host({0}) Failed!" (Error), "Could not connect to <host:port> -- <why>"
// (Warning), a send's framing error (Info), a refused send (Error, once per run of refusals:
// "TcpClient.SendBytes() - <n> bytes wait to be written, past the bound of <m>; send refused"), the
// errors events carry (Error, from Tick).
#include "framework/net/ConnectionTypes.h"
#include "framework/net/MsgParser.h"
#include "framework/net/NetAddress.h"
#include "framework/net/NetErrors.h"
#include "framework/net/NetLimits.h"
#include "framework/net/detail/SocketCore.h"
#include "platform/Delegate.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Basalt {

class TcpClient final : private Detail::SocketSink {
public:
    static constexpr int32_t RECEIVE_BUFFER_SIZE = 65536;
    static constexpr int32_t BACKING_BUFFER_SIZE = 262144;

    using ConnectHandler = Platform::Delegate<void(NetErrors)>;
    using DisconnectHandler = Platform::Delegate<void(NetErrors)>;
    using PacketReceivedHandler = Platform::Delegate<void(const std::vector<uint8_t>&)>;

    // What the socket thread hands to Tick.
    struct ConnectionEvent {
        ConnectionEventTypes Type = ConnectionEventTypes::OnConnected;
        NetErrors Error = NetErrors::ERROR_OK;
        std::vector<uint8_t> Data;
        std::exception_ptr Exception;
        uint64_t Session = 0; // the connection it belongs to
    };

    Platform::Event<NetErrors> OnConnect;
    Platform::Event<NetErrors> OnDisconnect;
    Platform::Event<const std::vector<uint8_t>&> OnPacketReceived;

    // Disconnected, no socket.
    TcpClient();
    // Around an already connected socket (owned from now on): Connected, host "local", port 0.
    // Receiving begins with StartReceiving.
    explicit TcpClient(NativeSocket socket);
    // Closes the socket; waits until the I/O thread has let go of this client.
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    // `host` is an IP literal or a name; a name is resolved here and its first address used.
    void Connect(const std::string& host, int32_t port);
    // Closes the old socket (if any), state Connecting, begins the connect.
    void Connect(const NetAddress& address, int32_t port);
    // Closes the socket, state Disconnected. Raises no event.
    void Disconnect();
    // For adopted sockets only.
    void StartReceiving();

    // Frames and sends at once. False when the payload is empty, there is no connected socket, the
    // payload is outside the length limits (logged at Info), or the bytes waiting to be written would
    // pass the send bound (logged at Error once per run of refusals).
    bool SendBytes(std::span<const uint8_t> payload);
    // The text's bytes; ASCII is what the servers expect.
    bool SendString(std::string_view text);
    // Kept until a Tick finds the client Connected, then sent in order; what the send bound refuses
    // stays queued, in order, for a later Tick.
    void QueueBytes(std::vector<uint8_t> payload);
    void QueueString(std::string_view text);
    bool HasQueuedPackets() const { return !m_outQueue.empty(); }
    void SendQueuedPackets();
    bool HasOutPacketsInFlight() const;
    // Events waiting for Tick.
    int32_t EventCount() const;
    // Bytes handed to the socket and not yet taken by the peer.
    int64_t BytesWaitingToBeWritten() const;
    // The socket is not being read because the events waiting for Tick passed their bounds.
    bool ReceivePaused() const { return m_receivePaused.load(std::memory_order_relaxed); }

    // Main thread. The receive and send bounds and the send time limit (NetLimits.h).
    void SetLimits(const NetLimits& limits);
    const NetLimits& Limits() const { return m_limits; }

    void SetMsgLen(int32_t lenSize, uint32_t minLen, uint32_t maxLen)
    {
        m_msgParser.SetMsgLen(lenSize, minLen, maxLen);
    }
    void SetByteOrder(bool littleEndian) { m_msgParser.SetByteOrder(littleEndian); }

    // Main thread, once per frame: delivers the events, then sends the queue when Connected.
    void Tick();

    // A socket exists and is connected, or a connect is under way.
    bool Active() const;
    ConnectionState State() const { return m_connectionState; }
    // "address:port".
    std::string HostAddress() const;

    // For tests and fuzzing only: runs the receive path on the calling thread as if `bytes` had
    // arrived from the socket, in receives of at most RECEIVE_BUFFER_SIZE bytes. Use it only while
    // no socket is open. Returns false once the stream broke its framing (the rest is ignored).
    bool FeedReceivedBytes(std::span<const uint8_t> bytes);

private:
    // SocketSink: the socket thread (and Tick, for what it reads itself).
    void OnSessionStarted(uint64_t session) override;
    void OnConnectCompleted(uint64_t session, std::exception_ptr error) override;
    Detail::ReceiveVerdict OnReceived(uint64_t session, const uint8_t* data, size_t count) override;
    void OnReceiveEnded(uint64_t session, std::exception_ptr error) override;
    void OnSendCompleted(uint64_t session, std::span<const Detail::SendTag> sends, std::exception_ptr error,
        bool synchronous) override;

    enum class SendOutcome { Sent, Refused, Full };
    SendOutcome Send(std::span<const uint8_t> payload);
    // False once the stream broke its framing.
    bool ProcessReceived(uint64_t session, const uint8_t* data, size_t count);
    bool Parse(uint64_t session, const uint8_t* bytes, size_t count, std::vector<ConnectionEvent>& out);
    void QueueEvent(ConnectionEvent event);
    // The main thread's own events (a connect that could not start).
    void QueueOwnEvent(ConnectionEvent event);
    void Deliver(std::vector<ConnectionEvent>& pass);
    // Appends the current connection's events; true when they fill the queue past its bounds.
    bool QueueEvents(std::vector<ConnectionEvent>& events);
    void CloseSocket();
    void ResetReceivePath();
    void HandleEvent(const ConnectionEvent& event);

    // Guards the event list and the session number. The in-flight counter is counted up by the
    // main thread without it, and down by the socket thread under it, after checking that the
    // completion belongs to the current connection (a connect starts the count afresh).
    mutable std::recursive_mutex m_mutex;
    bool m_stolenSocket = false;
    ConnectionState m_connectionState = ConnectionState::Disconnected;
    // Receive path (the I/O thread, or Tick, one at a time under the core's receive lock; or the
    // caller of FeedReceivedBytes). The backing buffer is not
    // zeroed: its pages are touched only as held-back bytes need them.
    std::unique_ptr<uint8_t[]> m_backingBuffer;
    int32_t m_backingBufferBytes = 0;
    bool m_receiveBroken = false;
    // The last receive filled the queue past its bounds: reading pauses.
    bool m_receiveFull = false;
    std::atomic<int32_t> m_outPacketsInFlight { 0 };
    std::string m_hostAddress;
    int32_t m_hostPort = 0;
    std::vector<ConnectionEvent> m_connectionEvents;
    // The list the last Tick delivered, emptied (main thread), and the receive path's list of what
    // one receive cut (under the core's receive lock).
    std::vector<ConnectionEvent> m_spareEvents;
    std::vector<ConnectionEvent> m_cutEvents;
    // The list's size, readable without the lock: a Tick with nothing to deliver does not contend
    // with the socket thread for it.
    std::atomic<int32_t> m_eventCount { 0 };
    // Payload bytes of the events waiting (under m_mutex), the bounds (m_receiveLimits under
    // m_mutex, m_limits on the main thread), and whether the socket thread stopped reading for them.
    int64_t m_eventBytes = 0;
    NetLimits m_receiveLimits;
    NetLimits m_limits;
    std::atomic<bool> m_receivePaused { false };
    // Main thread: the last send was refused by the send bound (its line is printed).
    bool m_sendRefused = false;
    std::deque<std::vector<uint8_t>> m_outQueue;
    // Main thread: Tick is delivering, and what subscribers queued meanwhile.
    bool m_delivering = false;
    std::vector<ConnectionEvent> m_ownEvents;
    MsgParser m_msgParser;
    // The current connection; events and completions of any other are dropped.
    uint64_t m_session = 0;
    uint64_t m_lastSession = 0;
    // Whether the current connection already queued its disconnect event.
    bool m_disconnectQueued = false;
    std::string m_adoptError;
    // Last, so that it is built after and shut down before everything its thread touches.
    std::unique_ptr<Detail::SocketCore> m_socket;
};

} // namespace Basalt
