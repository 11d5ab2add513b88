/*
 * Runs one client connection over a socket core: it encodes and optionally RC4-encrypts outgoing
 * packets, and cuts received bytes into packets. Received data passes from OnReceived through
 * ProcessReceived and CutPackets into an event queue, which Tick empties and hands to the
 * subscribers. Outgoing packets wait in a queue that Tick sends from once the connection is up
 * and, with RC4, the key has come. Each connection has a session number that its events and
 * completions carry, so whatever arrives late from a closed one is dropped. Tick must be called
 * regularly, since it also checks the connect time-out.
 */
#include "framework/net/ClientConnection.h"

#include "framework/core/SafeFormat.h"
#include "framework/diagnostics/Log.h"
#include "platform/Console.h"
#include "platform/Time.h"

#include <cstring>

namespace Basalt {

namespace {

// Needs four readable bytes; callers check the size. 00 00 01 02 gives 258 and FF FF FF FF gives
// -1. The shifts are done unsigned so that a high first byte does not overflow a signed int.
int32_t ReadInt32BigEndian(const uint8_t* p)
{
    return static_cast<int32_t>(
        (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]));
}

using ConnectionEvent = ClientConnectionBase::ConnectionEvent;

ConnectionEvent MakeEvent(ConnectionEventTypes type, NetErrors error, uint64_t session,
    std::exception_ptr exception, std::shared_ptr<PacketFormat> packet = nullptr)
{
    ConnectionEvent event;
    event.Type = type;
    event.Error = error;
    event.Packet = std::move(packet);
    event.Exception = std::move(exception);
    event.Session = session;
    return event;
}

} // namespace

// The backing buffer is left uninitialised: m_backingBufferBytes tells how much of it holds data.
// The socket core gets this object as its sink and reports back through the On... methods.
ClientConnectionBase::ClientConnectionBase(bool useRC4)
    : m_backingBuffer(std::make_unique_for_overwrite<uint8_t[]>(BACKING_BUFFER_SIZE))
    , m_useRC4(useRC4)
    , m_socket(
          std::make_unique<Detail::SocketCore>(static_cast<Detail::SocketSink&>(*this), BACKING_BUFFER_SIZE))
{ }

ClientConnectionBase::ClientConnectionBase(NativeSocket socket, bool useRC4)
    : ClientConnectionBase(useRC4)
{
    m_stolenSocket = true;
    m_hostAddress = "local";
    m_hostPort = 0;
    m_connectionState = ConnectionState::Connected;
    // The session must exist before Adopt, which is given its number. A failed Adopt is kept in
    // m_adoptError and reported when StartReceiving is called.
    BeginSession();
    m_adoptError = m_socket->Adopt(m_session, socket);
}

ClientConnectionBase::~ClientConnectionBase()
{
    Shutdown();
}

void ClientConnectionBase::Shutdown()
{
    m_socket->Shutdown();
}

// m_session is written under both mutexes, so code holding either one can read it: QueueEvents
// holds the events mutex, OnSendCompleted and ReadKeyRecord the other. CloseSocket takes the two
// in the same order, and a reversed order could deadlock.
void ClientConnectionBase::BeginSession()
{
    std::lock_guard events(m_mutexEvents);
    std::lock_guard lock(m_mutex);
    // m_lastSession is not reset by CloseSocket, so a new connection does not get the number of an
    // earlier one.
    m_session = ++m_lastSession;
    m_outPacketsInFlight = 0;
    m_disconnectQueued = false;
}

void ClientConnectionBase::CloseSocket()
{
    m_socket->Close();
    std::lock_guard events(m_mutexEvents);
    std::lock_guard lock(m_mutex);
    // Zero stands for no connection. Queued events of the old session no longer match and are
    // skipped, while an event made after this point carries 0 and still gets through.
    m_session = 0;
    m_outPacketsInFlight = 0;
}

// A literal address skips the lookup; otherwise the first resolved address is used. A failed
// lookup is only logged: no event is queued and an existing connection is left as it is.
void ClientConnectionBase::Connect(const std::string& host, int32_t port)
{
    if (auto literal = NetAddress::Parse(host)) {
        Connect(*literal, port, DEFAULT_CONNECT_TIME_OUT);
        return;
    }
    const auto addresses = NetAddress::Resolve(host);
    if (addresses.empty()) {
        Log::Net().Error("Resolve host({0}) Failed!", host);
        return;
    }
    Connect(addresses.front(), port, DEFAULT_CONNECT_TIME_OUT);
}

void ClientConnectionBase::Connect(const NetAddress& address, int32_t port, float timeoutSeconds)
{
    {
        std::lock_guard lock(m_mutex);
        // The old key belongs to the old stream. With RC4 on, packets are refused until
        // ReadKeyRecord has stored the new connection's key.
        m_rc4.reset();
    }
    m_connectTimes = Platform::Time::RealtimeSinceStartup();
    m_connectTimeOut = timeoutSeconds;
    m_hostAddress = address.ToString();
    m_hostPort = port;
    m_stolenSocket = false;
    m_adoptError.clear();
    // Closing before BeginSession makes whatever the previous connection still reports stale.
    CloseSocket();
    BeginSession();
    totalBytesReceived.store(0, std::memory_order_relaxed);
    m_connectionState = ConnectionState::Connecting;
    // The range is checked before the cast, which would otherwise turn 65536 into port 0.
    const std::string error = port < 0 || port > 65535
        ? std::string("port out of range")
        : m_socket->Connect(m_session, address, static_cast<uint16_t>(port));
    if (error.empty())
        return;
    Log::Net().Warning("Could not connect to " + HostAddress() + " -- " + error);
    m_connectionState = ConnectionState::ConnectionFailed;
    // An immediate failure is reported through the same OnConnected event as a later one, so
    // subscribers have one place to handle both.
    QueueOwnEvent(
        MakeEvent(ConnectionEventTypes::OnConnected, NetErrors::ERROR_RPC_PEER_UNKNOWN, m_session, nullptr));
}

// Queues no event, so subscribers are not told of a disconnect asked for by the caller. Events
// still waiting from the session are dropped with it.
void ClientConnectionBase::Disconnect()
{
    Log::Net().Debug("Connection Disconnect");
    CloseSocket();
    m_connectionState = ConnectionState::Disconnected;
}

void ClientConnectionBase::StartReceiving()
{
    // Tested before HasSocket, so that a failed adoption is reported instead of ending in a silent
    // return.
    if (m_stolenSocket && !m_adoptError.empty()) {
        Log::Net().Error("error receiving from local connection: " + m_adoptError);
        return;
    }
    if (!m_socket->HasSocket())
        return;
    if (!m_stolenSocket) {
        Log::Net().Error(
            "StartReceiving should only be called on sockets created with ClientConnection(Socket)");
        return;
    }
    m_socket->StartReceiving(m_session);
}

// Tells whether the bytes already waiting leave room for size more. SendQueuedPackets retries a
// refused packet on later Ticks, so the error is logged once per run of refusals; the next
// accepted send arms it again.
bool ClientConnectionBase::RoomToSend(size_t size, const char* operation)
{
    const auto waiting = static_cast<int64_t>(m_socket->BytesWaiting());
    if (!m_limits.SendRefused(waiting, static_cast<int64_t>(size))) {
        m_sendRefused = false;
        return true;
    }
    if (!m_sendRefused)
        Log::Net().Error("ClientConnection.{0}() - {1} bytes wait to be written, past the bound of {2}; "
                         "send refused",
            std::string(operation), waiting, m_limits.sendBytes);
    m_sendRefused = true;
    return false;
}

bool ClientConnectionBase::SendBytes(std::span<const uint8_t> bytes)
{
    if (!m_socket->HasSocket() || bytes.empty() || !m_socket->IsConnected(m_session))
        return false;
    if (!RoomToSend(bytes.size(), "SendBytes"))
        return false;
    // Raw bytes go out without RC4 and uncounted, so they do not hold back SendQueuedPackets,
    // which waits for counted packets to finish.
    m_socket->Send(
        m_session, std::vector<uint8_t>(bytes.begin(), bytes.end()), { .msgId = 0, .counted = false });
    return true;
}

bool ClientConnectionBase::SendString(std::string_view text)
{
    return SendBytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Keeps Full apart from Refused because the queue treats them differently: Full means try again
// later, Refused means this packet will not be sent.
ClientConnectionBase::SendOutcome ClientConnectionBase::SendPacketOutcome(const PacketFormat* packet)
{
    if (!packet) {
        Log::Net().Error("SendPacket - packet is null!");
        return SendOutcome::Refused;
    }
    if (!m_socket->HasSocket() || !m_socket->IsConnected(m_session)) {
        Log::Net().Error("m_socket not Connected!");
        return SendOutcome::Refused;
    }
    std::vector<uint8_t> bytes;
    try {
        bytes = packet->Encode();
    } catch (...) {
        Log::Net().Info(Detail::FullTextOf(std::current_exception()));
        return SendOutcome::Refused;
    }
    if (bytes.empty()) {
        Log::Net().Error("SendPacket - buffer is null or empty!");
        return SendOutcome::Refused;
    }
    // One reading of the flag for the whole packet, so that its trace is complete or absent.
    const bool trace = EnableSendLog.load(std::memory_order_relaxed);
    if (trace)
        m_SendingMsgId = bytes.size() >= 12 ? ReadInt32BigEndian(bytes.data() + 8) : 0;
    {
        // One lock spans the key check, the cipher and the count. ReadKeyRecord replaces the key
        // under the same mutex, so it cannot change halfway through a packet.
        std::lock_guard lock(m_mutex);
        if (m_useRC4 && !m_rc4) {
            Log::Net().Error("SendPacket - rc4 is not init!");
            return SendOutcome::Refused;
        }
        // Refused before the cipher runs over it: the stream stays in step with what goes out.
        if (!RoomToSend(bytes.size(), "SendPacket"))
            return SendOutcome::Full;
        if (m_useRC4)
            m_rc4->Output(bytes, SIZE_BYTES);
        // Counted before Send, so that a completion cannot subtract a packet that was not yet
        // added.
        ++m_outPacketsInFlight;
    }
    if (trace)
        Log::Net().Info("BeginSend MsgId:{0}", m_SendingMsgId);
    // Called after the lock is released, since OnSendCompleted takes the same mutex and may report
    // a send that completed synchronously.
    m_socket->Send(m_session, std::move(bytes), { .msgId = m_SendingMsgId, .counted = true, .trace = trace });
    return SendOutcome::Sent;
}

// Sends nothing itself. A packet queued before the connection or the key is ready waits for a Tick
// that finds both.
void ClientConnectionBase::QueuePacketFormat(std::shared_ptr<PacketFormat> packet)
{
    std::lock_guard lock(m_mutexQueue);
    m_outQueue.push_back(std::move(packet));
}

int32_t ClientConnectionBase::QueuedPacketsCount() const
{
    std::lock_guard lock(m_mutexQueue);
    return static_cast<int32_t>(m_outQueue.size());
}

int32_t ClientConnectionBase::OutPacketsCount() const
{
    std::lock_guard lock(m_mutex);
    return m_outPacketsInFlight;
}

int32_t ClientConnectionBase::EventCount() const
{
    std::lock_guard lock(m_mutexEvents);
    return static_cast<int32_t>(m_connectionEvents.size());
}

int64_t ClientConnectionBase::BytesWaitingToBeWritten() const
{
    return static_cast<int64_t>(m_socket->BytesWaiting());
}

void ClientConnectionBase::SetLimits(const NetLimits& limits)
{
    // The sending side reads m_limits; QueueEvents reads the copy in m_receiveLimits, which is why
    // that one is written under the events mutex.
    m_limits = limits;
    m_socket->SetWriteTimeLimit(limits.sendTimeLimit);
    bool resume;
    uint64_t session;
    {
        std::lock_guard lock(m_mutexEvents);
        m_receiveLimits = limits;
        // Wider bounds may leave room now.
        resume = m_receivePaused.load() && !limits.ReceiveFull(m_eventCount.load(), m_eventBytes);
        if (resume)
            m_receivePaused.store(false);
        session = m_session;
    }
    if (resume)
        m_socket->ResumeReceiving(session);
}

bool ClientConnectionBase::HasKey() const
{
    std::lock_guard lock(m_mutex);
    return m_rc4.has_value();
}

// Sends at most one packet per call, and none while an earlier counted packet is in flight, so
// queued packets go out one after another.
void ClientConnectionBase::SendQueuedPackets()
{
    if (!HasQueuedPackets() || (m_useRC4 && !HasKey()) || HasOutPacketsInFlight())
        return;
    std::shared_ptr<PacketFormat> packet;
    {
        std::lock_guard lock(m_mutexQueue);
        if (m_outQueue.empty())
            return;
        // The packet is copied but stays in the queue, so the mutex is free while it is encoded
        // and sent.
        packet = m_outQueue.front();
    }
    // A packet the send bound refuses stays first in the queue for a later frame.
    if (SendPacketOutcome(packet.get()) == SendOutcome::Full)
        return;
    std::lock_guard lock(m_mutexQueue);
    // The front is compared again because the mutex was released in between. A packet refused for
    // another reason, such as a failed encoding, is removed too and does not block those behind
    // it.
    if (!m_outQueue.empty() && m_outQueue.front() == packet)
        m_outQueue.pop_front();
}

// The order matters: time-out first, then reading, delivery and sending. An event queued by the
// first two steps is delivered in the same Tick.
void ClientConnectionBase::Tick()
{
    if (m_connectionState == ConnectionState::Connecting
        && Platform::Time::RealtimeSinceStartup() - m_connectTimes >= m_connectTimeOut) {
        // Closing first makes the time-out this connection's last word: a connect that completes
        // meanwhile belongs to a closed connection and is dropped.
        Disconnect();
        // Disconnect has set m_session to 0, so this event carries 0 and matches when it is
        // delivered. HandleEvent then turns the state into ConnectionFailed.
        QueueOwnEvent(MakeEvent(ConnectionEventTypes::OnConnected, NetErrors::ERROR_RPC_CONNECTION_TIMED_OUT,
            m_session, nullptr));
    }
    // What arrived since the last Tick is read here, on this thread (see SocketCore.h).
    if (m_socket->HasSocket())
        m_socket->TryReceive(m_session);
    // The atomic count spares an idle Tick the mutex. The acquire pairs with the release store in
    // QueueEvents.
    if (m_eventCount.load(std::memory_order_acquire) > 0) {
        // Two lists take turns, so that neither the queue nor the pass grows anew every Tick.
        std::vector<ConnectionEvent> pass = std::move(m_spareEvents);
        bool resume;
        uint64_t session;
        {
            std::lock_guard lock(m_mutexEvents);
            pass.swap(m_connectionEvents);
            // The count, the byte total and the pause flag are reset under the one lock that swaps
            // the list, so QueueEvents cannot see an empty queue with old totals.
            m_eventCount.store(0, std::memory_order_release);
            m_eventBytes = 0;
            resume = m_receivePaused.exchange(false);
            session = m_session;
        }
        // The queue is empty again: the I/O thread may read on while these are delivered.
        if (resume)
            m_socket->ResumeReceiving(session);
        // Delivered outside the lock, so that the socket thread never waits for game code; what
        // completes meanwhile is delivered by the next Tick.
        Deliver(pass);
        pass.clear();
        m_spareEvents = std::move(pass);
    }
    // Comes after delivery, so a packet that a subscriber queued while handling an event can leave
    // in the same Tick.
    if (m_socket->HasSocket() && m_connectionState == ConnectionState::Connected)
        SendQueuedPackets();
}

void ClientConnectionBase::Deliver(std::vector<ConnectionEvent>& pass)
{
    // What subscribers send while the pass runs leaves in a write per kilobyte gathered, and what
    // is left when it ends.
    struct Holding {
        // The clean-up sits in a destructor so that held sends are released and m_delivering is
        // cleared however the pass ends.
        Detail::SocketCore& socket;
        bool& delivering;
        ~Holding()
        {
            socket.ReleaseSends();
            delivering = false;
        }
    } holding { *m_socket, m_delivering };
    m_delivering = true;
    m_socket->HoldSends();
    // Loops by index and reads the size afresh each round, because the pass can grow at its end.
    for (size_t i = 0; i < pass.size(); ++i) {
        // Moved into a local, since appending to the pass may reallocate it and leave a reference
        // dangling.
        ConnectionEvent event = std::move(pass[i]);
        // Checked for each event, not once per pass: a handler may disconnect or reconnect, and
        // the remaining events of the old session must then be skipped.
        if (event.Session == m_session) {
            try {
                if (event.Exception)
                    Log::Net().Error("ClientConnection Exception - {0} - {1}:{2}\n{3}",
                        Detail::MessageOf(event.Exception), m_hostAddress, m_hostPort,
                        Detail::StackTraceOf(event.Exception));
                HandleEvent(event);
            } catch (...) {
                // An exception from one handler is reported here and the next event is still
                // delivered.
                Detail::PrintHandlerError(event.Type, std::current_exception());
            }
        }
        // Events a listener or subscriber caused on this thread are handled in the same loop.
        if (i + 1 == pass.size() && !m_ownEvents.empty()) {
            for (auto& own : m_ownEvents)
                pass.push_back(std::move(own));
            m_ownEvents.clear();
        }
    }
}

// The state is settled before subscribers are called, so they see the result of the event. A
// subscriber that calls Connect from its handler does not have the new state overwritten
// afterwards.
void ClientConnectionBase::HandleEvent(const ConnectionEvent& event)
{
    switch (event.Type) {
    case ConnectionEventTypes::OnConnected:
        if (event.Error != NetErrors::ERROR_OK) {
            CloseSocket();
            m_connectionState = ConnectionState::ConnectionFailed;
        } else {
            m_connectionState = ConnectionState::Connected;
        }
        Detail::InvokeEach(OnConnect, event.Type, event.Error);
        break;
    case ConnectionEventTypes::OnDisconnected:
        if (event.Error != NetErrors::ERROR_OK)
            Disconnect();
        Detail::InvokeEach(OnDisconnect, event.Type, event.Error);
        break;
    case ConnectionEventTypes::OnPacketCompleted:
        DeliverPacket(event.Packet);
        break;
    }
}

bool ClientConnectionBase::Active() const
{
    // Also true while a connect is pending, when the socket is not yet connected.
    return (m_socket->HasSocket() && m_socket->IsConnected(m_session))
        || m_connectionState == ConnectionState::Connecting;
}

std::string ClientConnectionBase::HostAddress() const
{
    return m_hostAddress + ":" + std::to_string(m_hostPort);
}

// Runs bytes through the same cutting as a socket receive, in pieces no larger than one receive.
// Packets are queued for Tick, and a full queue does not stop the loop. False means that the
// stream is broken.
bool ClientConnectionBase::FeedReceivedBytes(std::span<const uint8_t> bytes)
{
    uint64_t session;
    {
        std::lock_guard lock(m_mutexEvents);
        session = m_session;
    }
    while (!bytes.empty()) {
        const size_t n = std::min<size_t>(bytes.size(), RECEIVE_BUFFER_SIZE);
        if (!ProcessReceived(session, bytes.data(), n))
            return false;
        bytes = bytes.subspan(n);
    }
    return !m_receiveBroken;
}

// ---- socket thread ----

void ClientConnectionBase::OnSessionStarted(uint64_t)
{
    // A half-received packet or held-back bytes of the former connection must not run into the new
    // stream. The new connection must also send its own key record first.
    m_backingBufferBytes = 0;
    m_currentPacket.reset();
    m_currentPacketBytes = 0;
    m_keyReceived = false;
    m_receiveBroken = false;
    totalBytesReceived.store(0, std::memory_order_relaxed);
}

void ClientConnectionBase::OnConnectCompleted(uint64_t session, std::exception_ptr error)
{
    QueueEvent(MakeEvent(ConnectionEventTypes::OnConnected,
        error ? NetErrors::ERROR_RPC_PEER_UNAVAILABLE : NetErrors::ERROR_OK, session, error));
}

// Stop means the stream can no longer be cut. Pause means the queue has reached its bound, and
// reading goes on when Tick empties it or SetLimits widens it.
Detail::ReceiveVerdict ClientConnectionBase::OnReceived(uint64_t session, const uint8_t* data, size_t count)
{
    if (!ProcessReceived(session, data, count))
        return Detail::ReceiveVerdict::Stop;
    return m_receiveFull ? Detail::ReceiveVerdict::Pause : Detail::ReceiveVerdict::Continue;
}

void ClientConnectionBase::OnReceiveEnded(uint64_t session, std::exception_ptr error)
{
    if (error)
        Log::Net().Info(Detail::FullTextOf(error));
    // The exception was logged above and is not put in the event, so Deliver does not log it a
    // second time.
    QueueEvent(MakeEvent(
        ConnectionEventTypes::OnDisconnected, NetErrors::ERROR_RPC_PEER_DISCONNECTED, session, nullptr));
}

// One completion can cover several sends, so the counted tags are added up and taken off together.
// This also happens on an error, after the disconnect event is queued.
void ClientConnectionBase::OnSendCompleted(
    uint64_t session, std::span<const Detail::SendTag> sends, std::exception_ptr error, bool synchronous)
{
    int32_t counted = 0;
    for (const auto& tag : sends) {
        if (!error && tag.trace)
            Platform::Console::Log(
                SafeFormat("EndSend msgId:{0} ar.CompletedSynchronously:{1}", tag.msgId, synchronous));
        counted += tag.counted ? 1 : 0;
    }
    if (error) {
        Log::Net().Info(Detail::FullTextOf(error));
        QueueEvent(MakeEvent(ConnectionEventTypes::OnDisconnected, NetErrors::ERROR_RPC_CONNECTION_TIMED_OUT,
            session, nullptr));
    }
    if (counted > 0) {
        std::lock_guard lock(m_mutex);
        // BeginSession starts the count at zero; a late completion of an older session would push
        // it below that.
        if (session == m_session)
            m_outPacketsInFlight -= counted;
    }
}

// Joins bytes held back earlier with the new ones, cuts them and queues the result. With 30 bytes
// pending and 70 received, the new bytes are copied in at offset 30 and 100 are cut. False means
// the connection is broken, and it stays so until OnSessionStarted.
bool ClientConnectionBase::ProcessReceived(uint64_t session, const uint8_t* data, size_t count)
{
    m_receiveFull = false;
    if (m_receiveBroken)
        return false;
    // Counted once the batch has been cut (and counted once: held-back bytes are not counted again).
    struct CountWhenDone {
        std::atomic<int64_t>& total;
        size_t count;
        ~CountWhenDone() { total.fetch_add(static_cast<int64_t>(count), std::memory_order_relaxed); }
    } counted { totalBytesReceived, count };
    // Kept from receive to receive: cutting allocates nothing but the packets.
    std::vector<ConnectionEvent>& events = m_cutEvents;
    events.clear();
    size_t cut = 0;
    try {
        const size_t pending = static_cast<size_t>(m_backingBufferBytes);
        if (pending > 0) {
            if (pending + count > static_cast<size_t>(BACKING_BUFFER_SIZE)) {
                // Dropping these bytes would lose the packet boundaries for good: end the connection.
                Log::Net().Error("backing buffer out of room");
                m_receiveBroken = true;
                events.push_back(MakeEvent(ConnectionEventTypes::OnDisconnected,
                    NetErrors::ERROR_RPC_PEER_DISCONNECTED, session, nullptr));
                QueueEvents(events);
                return false;
            }
            std::memcpy(m_backingBuffer.get() + pending, data, count);
            // Cleared before cutting, because CutPackets sets it again to whatever is left over.
            m_backingBufferBytes = 0;
            cut = CutPackets(session, m_backingBuffer.get(), pending + count, events);
        } else {
            cut = CutPackets(session, data, count, events);
        }
    } catch (...) {
        Log::Net().Info(Detail::FullTextOf(std::current_exception()));
        m_receiveBroken = true;
        m_backingBufferBytes = 0;
        m_currentPacket.reset();
        m_currentPacketBytes = 0;
        // Packets cut before the exception are still in the list, so subscribers get those first
        // and the disconnect after them.
        events.push_back(MakeEvent(
            ConnectionEventTypes::OnDisconnected, NetErrors::ERROR_RPC_PEER_DISCONNECTED, session, nullptr));
        QueueEvents(events);
        return false;
    }
    m_receiveFull = QueueEvents(events, cut);
    return true;
}

// Cuts as many packets as the bytes hold and keeps the rest in the backing buffer. It returns the
// size of the completed packets, including parts consumed in earlier receives: 10 bytes taken last
// time and 30 now count as 40. QueueEvents uses that total for the receive bound.
size_t ClientConnectionBase::CutPackets(
    uint64_t session, const uint8_t* bytes, size_t count, std::vector<ConnectionEvent>& out)
{
    size_t offset = 0;
    size_t completed = 0;
    for (;;) {
        // The bytes are used up, but a partly decoded packet stays in m_currentPacket and goes on
        // with the next receive.
        if (count < 1) {
            m_backingBufferBytes = 0;
            return completed;
        }
        if (!m_currentPacket)
            m_currentPacket = NewPacket();
        const std::span<const uint8_t> available(bytes + offset, count);
        if (m_useRC4 && !m_keyReceived) {
            const size_t consumed = ReadKeyRecord(session, available);
            offset += consumed;
            count -= consumed;
            if (consumed > 0)
                continue; // what follows the key is cut now, not when more bytes happen to arrive
        } else {
            const int32_t consumed = m_currentPacket->Decode(available);
            // A negative or too large answer would wrap the unsigned count below and send the next
            // read outside the buffer.
            if (consumed < 0 || static_cast<size_t>(consumed) > count)
                throw NetException(
                    SafeFormat("PacketFormat.Decode() - consumed {0} of {1} bytes", consumed, count));
            // Without progress the loop would go on producing packets from the same bytes forever.
            if (consumed == 0 && m_currentPacket->IsLoaded())
                throw NetException("PacketFormat.Decode() - a packet completed without consuming a byte");
            offset += static_cast<size_t>(consumed);
            count -= static_cast<size_t>(consumed);
            m_currentPacketBytes += static_cast<size_t>(consumed);
        }
        if (!m_currentPacket->IsLoaded()) {
            // memmove, since the bytes may already lie in the backing buffer and overlap their new
            // place at its start.
            std::memmove(m_backingBuffer.get(), bytes + offset, count);
            m_backingBufferBytes = static_cast<int32_t>(count);
            return completed;
        }
        completed += m_currentPacketBytes;
        m_currentPacketBytes = 0;
        out.push_back(MakeEvent(ConnectionEventTypes::OnPacketCompleted, NetErrors::ERROR_OK, session,
            nullptr, std::move(m_currentPacket)));
        m_currentPacket.reset();
    }
}

// Reads the record that opens an RC4 stream: a four-byte big-endian length that includes itself,
// then the key. A length of 20 means 16 key bytes from offset 4, and 20 is returned. Zero means
// the record is not complete yet, and the caller holds the bytes back.
size_t ClientConnectionBase::ReadKeyRecord(uint64_t session, std::span<const uint8_t> bytes)
{
    if (bytes.size() < 4)
        return 0;
    const int32_t length = ReadInt32BigEndian(bytes.data());
    // RC4 needs at least one key byte; a record without one is as malformed as one that is too short.
    if (length <= 4)
        throw NetException(SafeFormat("ClientConnection - malformed key record (length {0})", length));
    // The length is known to be above 4 here, so the cast cannot turn a negative number into a
    // huge one.
    if (static_cast<size_t>(length) > bytes.size())
        return 0;
    {
        std::lock_guard lock(m_mutex);
        // A key from a connection that has since been closed must not replace the current one.
        if (session == m_session)
            m_rc4.emplace(bytes.subspan(4, static_cast<size_t>(length) - 4));
    }
    m_keyReceived = true;
    return static_cast<size_t>(length);
}

// While Deliver runs, the event joins the current pass through m_ownEvents; otherwise it takes the
// shared queue. Neither m_delivering nor m_ownEvents is locked, so call this on the thread that
// runs Tick.
void ClientConnectionBase::QueueOwnEvent(ConnectionEvent event)
{
    if (m_delivering)
        m_ownEvents.push_back(std::move(event));
    else
        QueueEvent(std::move(event));
}

void ClientConnectionBase::QueueEvent(ConnectionEvent event)
{
    std::vector<ConnectionEvent> one;
    one.push_back(std::move(event));
    QueueEvents(one);
}

// Appends the events of one session and answers whether the queue has reached its bound. The bytes
// argument is the size of the packets among them.
bool ClientConnectionBase::QueueEvents(std::vector<ConnectionEvent>& events, size_t bytes)
{
    if (events.empty())
        return false;
    std::lock_guard lock(m_mutexEvents);
    for (auto& event : events) {
        // The events of one call share a session, so the first stale one means the rest are stale
        // too.
        if (event.Session != m_session)
            break;
        if (event.Type == ConnectionEventTypes::OnDisconnected) {
            // A failed send and the end of receiving can both report the same loss. The first one
            // is kept, and BeginSession allows the next.
            if (m_disconnectQueued)
                continue;
            m_disconnectQueued = true;
        }
        m_connectionEvents.push_back(std::move(event));
    }
    // The events were moved from, but their session number is a plain integer that a move leaves
    // readable.
    if (events.front().Session == m_session)
        m_eventBytes += static_cast<int64_t>(bytes);
    const auto count = static_cast<int32_t>(m_connectionEvents.size());
    m_eventCount.store(count, std::memory_order_release);
    // Set under the lock that Tick empties the queue under, so that a Tick that took the events
    // also sees that reading stopped for them.
    const bool full = m_receiveLimits.ReceiveFull(count, m_eventBytes);
    if (full)
        m_receivePaused.store(true);
    return full;
}

} // namespace Basalt
