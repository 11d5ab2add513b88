#pragma once
// ClientConnection<PacketType> — the connection to the game server for typed packets.
//
// It connects asynchronously with a time limit, optionally receives a per-connection RC4 key from
// the server as its first record and from then on encrypts what it sends, cuts the received stream
// into packets (PacketFormat.h), and hands connect, disconnect and packet events to the main thread,
// where Tick (called by the owner once per frame) passes packets to the listeners.
//
//     using Basalt::NetErrors;
//     Basalt::ClientConnection<MyPacket> connection(/*useRC4*/ true);
//     connection.OnConnect += Platform::Delegate<void(NetErrors)>::Lambda([](NetErrors e) { ... });
//     connection.AddListener(&myListener, Platform::UserData::Make(42));
//     connection.QueuePacket(std::make_shared<MyPacket>(...));  // leaves once connected and keyed
//     connection.Connect("127.0.0.1", 7000);                     // 10 s limit
//     every frame: connection.Tick();
//
// Wire, from the server, when the connection uses RC4 — the key record, before any packet:
//   offset 0  4 bytes    L, signed 32-bit, big-endian: length of the whole record, this field included
//   offset 4  L-4 bytes  the RC4 key
// A record with L of 4 or less (no key) is malformed and ends the connection
// (ERROR_RPC_PEER_DISCONNECTED).
// Packets from the server are not encrypted. Packets to the server keep their first SIZE_BYTES (4) in
// the clear and are encrypted after them with one RC4 stream that runs on for the whole connection.
// Packets that follow the key record in the same receive are cut at once.
//
// Outcomes (NetErrors.h), all delivered by Tick through OnConnect / OnDisconnect:
//   ERROR_OK                        connected
//   ERROR_RPC_PEER_UNKNOWN          the connect could not be started
//   ERROR_RPC_PEER_UNAVAILABLE      the connect failed
//   ERROR_RPC_CONNECTION_TIMED_OUT  the time limit passed while connecting (OnConnect; the socket is
//                                   closed, state ConnectionFailed, a later completion changes
//                                   nothing), or a send failed to complete (OnDisconnect)
//   ERROR_RPC_PEER_DISCONNECTED     the peer closed, a receive failed, Decode threw, the key record
//                                   was malformed, or held-back bytes outgrew the 256 KiB backing
//                                   buffer (the stream's framing is lost; logged "backing buffer out
//                                   of room")
// The time limit counts real time (Platform::Time::RealtimeSinceStartup) and is checked by Tick. One
// connection ends at most once. No automatic reconnect: reconnect from OnDisconnect / OnConnect.
//
// Sending: SendPacket sends at once (false, with a log line, when there is no connected socket, the
// packet encodes to nothing, or RC4 is on and the key has not arrived). QueuePacket keeps packets
// until the connection is Connected and keyed; Tick then sends at most one per frame, and only when
// no packet is in flight, so with prompt completions five packets leave on five successive frames.
// Sends must come from one thread (the main thread), so that the cipher stream and the wire agree.
// A send that would take the bytes waiting to be written past the send bound is refused (false, one
// line on Net at Error per run of refusals: "ClientConnection.SendPacket() - <n> bytes wait to be
// written, past the bound of <m>; send refused", or "ClientConnection.SendBytes() - ..."); a refused
// packet was not encrypted, so the cipher stream stays in step with the wire.
//
// Flow control (NetLimits.h): while the packets waiting for Tick pass their bounds the connection
// stops reading its socket, and TCP slows the server down; nothing is dropped. With a send time
// limit set, a server that reads nothing for that long ends the connection with
// OnDisconnect(ERROR_RPC_CONNECTION_TIMED_OUT).
//
// Every connection and client of the process is served by one shared I/O thread
// (detail/SocketCore.h), which sleeps while there is nothing to do. While the owner ticks, Tick
// reads what arrived itself and the I/O thread is not woken for it; when the owner stops ticking
// for a tenth of a second, the I/O thread reads in its place. A packet sent while nothing
// waits to be written is written at once on the caller's thread, and its trace says
// "ar.CompletedSynchronously:True".
//
// Connections do not leak into each other: each connect starts with no key, no held-back bytes and
// no half-decoded packet, and events of a closed or replaced connection that Tick has not delivered
// are dropped.
//
// Listeners and subscribers run inside Tick, on the main thread, and may call any operation; events
// they cause on this thread are handled in the same Tick. Tick takes the events out under the event
// lock and delivers them after releasing it, so the socket thread never waits for game code; what
// completes meanwhile comes with the next Tick. One that throws is printed ("ConnectionEvent
// Error:{0}" with the event's kind, then the message) and the others, and the next events, are
// still served. Do not destroy the connection inside its own Tick.
//
// Locks: m_mutexEvents (the event list and the connection number), m_mutex (packets in flight, the
// cipher) and m_mutexQueue (the out queue), all re-entrant. m_mutexEvents may be held while one of
// the other two is taken, never the other way round.
//
// Trace: with EnableSendLog, "BeginSend MsgId:{0}" is logged on Net at Info for each packet and
// "EndSend msgId:{0} ar.CompletedSynchronously:{1}" written to the engine console on completion.
// The flag may be switched from any thread; a packet's trace follows the flag as it was when the
// packet was sent.
#include "framework/files/RC4Crypto.h"
#include "framework/net/ConnectionTypes.h"
#include "framework/net/NetAddress.h"
#include "framework/net/NetErrors.h"
#include "framework/net/NetLimits.h"
#include "framework/net/PacketFormat.h"
#include "framework/net/detail/NetDiagnostics.h"
#include "framework/net/detail/SocketCore.h"
#include "platform/Delegate.h"

#include <atomic>
#include <concepts>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Basalt {

// Everything of ClientConnection that does not depend on the packet class.
class ClientConnectionBase : private Detail::SocketSink {
public:
    static constexpr int32_t RECEIVE_BUFFER_SIZE = 65536;
    static constexpr int32_t BACKING_BUFFER_SIZE = 262144;
    static constexpr int32_t SIZE_BYTES = 4;
    static constexpr float DEFAULT_CONNECT_TIME_OUT = 10.0f;

    using ConnectHandler = Platform::Delegate<void(NetErrors)>;
    using DisconnectHandler = Platform::Delegate<void(NetErrors)>;

    struct ConnectionEvent {
        ConnectionEventTypes Type = ConnectionEventTypes::OnConnected;
        NetErrors Error = NetErrors::ERROR_OK;
        std::shared_ptr<PacketFormat> Packet;
        std::exception_ptr Exception;
        uint64_t Session = 0; // the connection it belongs to
    };

    Platform::Event<NetErrors> OnConnect;
    Platform::Event<NetErrors> OnDisconnect;
    // Trace every sent packet. May be switched from any thread; each packet keeps the value it
    // was sent with for its completion.
    std::atomic<bool> EnableSendLog { false };

    ClientConnectionBase(const ClientConnectionBase&) = delete;
    ClientConnectionBase& operator=(const ClientConnectionBase&) = delete;

    // `host` is an IP literal or a name (resolved here, first address used); limit 10 s.
    void Connect(const std::string& host, int32_t port);
    // Drops the cipher, closes the old socket, state Connecting; `timeoutSeconds` of real time.
    void Connect(const NetAddress& address, int32_t port, float timeoutSeconds);
    // Logs "Connection Disconnect" (Debug), closes the socket, state Disconnected. Raises no event.
    void Disconnect();
    // For adopted sockets only.
    void StartReceiving();

    // Raw bytes as given: no encryption, not counted in flight.
    bool SendBytes(std::span<const uint8_t> bytes);
    bool SendString(std::string_view text);

    bool HasQueuedPackets() const { return QueuedPacketsCount() > 0; }
    int32_t QueuedPacketsCount() const;
    // Sends the oldest queued packet, if the connection is keyed (when RC4 is on) and nothing is in flight.
    void SendQueuedPackets();
    bool HasOutPacketsInFlight() const { return OutPacketsCount() > 0; }
    int32_t OutPacketsCount() const;
    // Events waiting for Tick.
    int32_t EventCount() const;
    // Bytes handed to the socket and not yet taken by the peer.
    int64_t BytesWaitingToBeWritten() const;
    // The socket is not being read because the packets waiting for Tick passed their bounds.
    bool ReceivePaused() const { return m_receivePaused.load(std::memory_order_relaxed); }

    // Main thread. The receive and send bounds and the send time limit (NetLimits.h).
    void SetLimits(const NetLimits& limits);
    const NetLimits& Limits() const { return m_limits; }

    // Main thread, once per frame: the time limit, the events, then at most one queued packet.
    void Tick();

    bool Active() const;
    ConnectionState State() const { return m_connectionState; }
    std::string HostAddress() const;
    bool UsesRC4() const { return m_useRC4; }
    // The key record of this connection has arrived.
    bool HasKey() const;
    // Bytes received on the current connection.
    int64_t TotalBytesReceived() const { return totalBytesReceived.load(std::memory_order_relaxed); }

    // For tests and fuzzing only: runs the receive path on the calling thread as if `bytes` had
    // arrived from the socket, in receives of at most RECEIVE_BUFFER_SIZE bytes. Use it only while
    // no socket is open. Returns false once the stream is broken (the rest is ignored).
    bool FeedReceivedBytes(std::span<const uint8_t> bytes);

protected:
    explicit ClientConnectionBase(bool useRC4);
    ClientConnectionBase(NativeSocket socket, bool useRC4);
    ~ClientConnectionBase();

    // The derived class's destructor calls it first, so that no completion reaches a half-destroyed object.
    void Shutdown();

    bool SendPacketFormat(const PacketFormat* packet) { return SendPacketOutcome(packet) == SendOutcome::Sent; }
    void QueuePacketFormat(std::shared_ptr<PacketFormat> packet);

    virtual std::shared_ptr<PacketFormat> NewPacket() const = 0;
    virtual void DeliverPacket(const std::shared_ptr<PacketFormat>& packet) = 0;

private:
    // SocketSink: the socket thread (and Tick, for what it reads itself).
    void OnSessionStarted(uint64_t session) override;
    void OnConnectCompleted(uint64_t session, std::exception_ptr error) override;
    Detail::ReceiveVerdict OnReceived(uint64_t session, const uint8_t* data, size_t count) override;
    void OnReceiveEnded(uint64_t session, std::exception_ptr error) override;
    void OnSendCompleted(uint64_t session, std::span<const Detail::SendTag> sends, std::exception_ptr error,
        bool synchronous) override;

    bool ProcessReceived(uint64_t session, const uint8_t* data, size_t count);
    // Returns the bytes of the packets it completed.
    size_t CutPackets(uint64_t session, const uint8_t* bytes, size_t count, std::vector<ConnectionEvent>& out);
    enum class SendOutcome { Sent, Refused, Full };
    SendOutcome SendPacketOutcome(const PacketFormat* packet);
    // False (and the refusal logged) when `size` more bytes would pass the send bound.
    bool RoomToSend(size_t size, const char* operation);
    size_t ReadKeyRecord(uint64_t session, std::span<const uint8_t> bytes);
    // Appends the current connection's events, `bytes` of stream in all; true when they fill the
    // queue past its bounds.
    bool QueueEvents(std::vector<ConnectionEvent>& events, size_t bytes = 0);
    void QueueEvent(ConnectionEvent event);
    // The main thread's own events (a connect that could not start, the time limit).
    void QueueOwnEvent(ConnectionEvent event);
    void Deliver(std::vector<ConnectionEvent>& pass);
    void BeginSession();
    void CloseSocket();
    void HandleEvent(const ConnectionEvent& event);

    std::atomic<int64_t> totalBytesReceived { 0 };
    std::vector<ConnectionEvent> m_connectionEvents;
    // The list the last Tick delivered, emptied (main thread), and the receive path's list of what
    // one receive cut (under the core's receive lock).
    std::vector<ConnectionEvent> m_spareEvents;
    std::vector<ConnectionEvent> m_cutEvents;
    // The list's size, readable without the lock: a Tick with nothing to deliver does not contend
    // with the socket thread for it.
    std::atomic<int32_t> m_eventCount { 0 };
    // Stream bytes of the packets waiting (under m_mutexEvents), the bounds (m_receiveLimits under
    // m_mutexEvents, m_limits on the main thread), and whether the I/O thread stopped reading.
    int64_t m_eventBytes = 0;
    NetLimits m_receiveLimits;
    NetLimits m_limits;
    std::atomic<bool> m_receivePaused { false };
    // Main thread: the last send was refused by the send bound (its line is printed).
    bool m_sendRefused = false;
    // The bytes of the packet being cut so far (receive path).
    size_t m_currentPacketBytes = 0;
    std::deque<std::shared_ptr<PacketFormat>> m_outQueue;
    // Main thread: Tick is delivering, and what listeners and subscribers queued meanwhile.
    bool m_delivering = false;
    std::vector<ConnectionEvent> m_ownEvents;
    mutable std::recursive_mutex m_mutex;
    mutable std::recursive_mutex m_mutexQueue;
    mutable std::recursive_mutex m_mutexEvents;
    bool m_stolenSocket = false;
    ConnectionState m_connectionState = ConnectionState::Disconnected;
    // Receive path (the I/O thread, or Tick, one at a time under the core's receive lock; or the
    // caller of FeedReceivedBytes). The backing buffer is not
    // zeroed: its pages are touched only as held-back bytes need them.
    std::unique_ptr<uint8_t[]> m_backingBuffer;
    int32_t m_backingBufferBytes = 0;
    std::shared_ptr<PacketFormat> m_currentPacket;
    bool m_keyReceived = false;
    bool m_receiveBroken = false;
    // The last receive filled the queue past its bounds: reading pauses.
    bool m_receiveFull = false;
    // Under m_mutex.
    int32_t m_outPacketsInFlight = 0;
    std::optional<RC4Crypto> m_rc4;
    std::string m_hostAddress;
    int32_t m_hostPort = 0;
    double m_connectTimes = 0;
    float m_connectTimeOut = DEFAULT_CONNECT_TIME_OUT;
    const bool m_useRC4;
    int32_t m_SendingMsgId = 0;
    // The current connection (written under m_mutexEvents and m_mutex); 0 when there is none.
    uint64_t m_session = 0;
    uint64_t m_lastSession = 0;
    bool m_disconnectQueued = false;
    std::string m_adoptError;
    std::unique_ptr<Detail::SocketCore> m_socket;
};

template <class PacketType>
requires std::derived_from<PacketType, PacketFormat> && std::default_initializable<PacketType>
class ClientConnection final : public ClientConnectionBase {
public:
    using Listener = IConnectionListener<PacketType>;

    explicit ClientConnection(bool useRC4)
        : ClientConnectionBase(useRC4)
    { }
    // Around an already connected socket (owned from now on): Connected, host "local", port 0.
    ClientConnection(NativeSocket socket, bool useRC4)
        : ClientConnectionBase(socket, useRC4)
    { }
    ~ClientConnection() { Shutdown(); }

    // Logs "SendPacket - packet is null!", "m_socket not Connected!", "SendPacket - buffer is null or
    // empty!" or "SendPacket - rc4 is not init!" (Net, Error) and returns false when it cannot send.
    bool SendPacket(const std::shared_ptr<PacketType>& packet) { return SendPacketFormat(packet.get()); }
    void QueuePacket(std::shared_ptr<PacketType> packet) { QueuePacketFormat(std::move(packet)); }

    // Main thread. Listeners are not owned; remove one before it goes. The same listener may be
    // added twice.
    void AddListener(Listener* listener, Platform::UserData state = {})
    {
        auto next = std::make_shared<Listeners>(*m_listeners);
        next->listeners.push_back(listener);
        next->states.push_back(std::move(state));
        m_listeners = std::move(next);
    }
    // Removes the first registration of `listener`; unknown listeners change nothing.
    void RemoveListener(Listener* listener)
    {
        const auto& current = *m_listeners;
        for (size_t i = 0; i < current.listeners.size(); ++i)
            if (current.listeners[i] == listener) {
                auto next = std::make_shared<Listeners>(current);
                next->listeners.erase(next->listeners.begin() + static_cast<std::ptrdiff_t>(i));
                next->states.erase(next->states.begin() + static_cast<std::ptrdiff_t>(i));
                m_listeners = std::move(next);
                return;
            }
    }
    size_t ListenerCount() const { return m_listeners->listeners.size(); }

private:
    std::shared_ptr<PacketFormat> NewPacket() const override { return std::make_shared<PacketType>(); }

    void DeliverPacket(const std::shared_ptr<PacketFormat>& packet) override
    {
        auto typed = std::static_pointer_cast<PacketType>(packet);
        // A listener may add or remove listeners; this packet goes to those registered when it came.
        const std::shared_ptr<const Listeners> current = m_listeners;
        for (size_t i = 0; i < current->listeners.size(); ++i) {
            try {
                current->listeners[i]->PacketReceived(typed, current->states[i]);
            } catch (...) {
                Detail::PrintHandlerError(ConnectionEventTypes::OnPacketCompleted, std::current_exception());
            }
        }
    }

    // m_listeners and m_listenerStates, element i of one belonging to element i of the other;
    // replaced as a whole on every change, so that a delivery walks a list nobody changes.
    struct Listeners {
        std::vector<Listener*> listeners;
        std::vector<Platform::UserData> states;
    };
    std::shared_ptr<const Listeners> m_listeners = std::make_shared<Listeners>();
};

} // namespace Basalt
