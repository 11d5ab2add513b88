/*
 * Runs one framed stream connection between a socket core, which reports back through the sink
 * callbacks, and subscribers that are called only from Tick. Received bytes go from OnReceived
 * through ProcessReceived and Parse, which cut them into events. QueueEvents appends these under
 * the mutex, and Tick swaps the list out and passes it to Deliver and HandleEvent. In the other
 * direction, Send frames a payload and gives it to the core, and OnSendCompleted counts it off.
 * Each connection has its own session number, stamped on its events and compared again on queueing
 * and delivery, so nothing from a closed connection reaches the next one.
 */
#include "framework/net/TcpClient.h"

#include "framework/diagnostics/Log.h"
#include "framework/net/detail/NetDiagnostics.h"

#include <cstring>

namespace Basalt {

namespace {

using ConnectionEvent = TcpClient::ConnectionEvent;

// Builds the exception without throwing it, so that a framing failure found on the receive path
// can travel inside an event and be printed by Deliver.
std::exception_ptr Broken(const std::string& message)
{
    return std::make_exception_ptr(NetException(message));
}

ConnectionEvent MakeEvent(ConnectionEventTypes type, NetErrors error, uint64_t session,
    std::exception_ptr exception, std::vector<uint8_t> data = {})
{
    ConnectionEvent event;
    event.Type = type;
    event.Error = error;
    event.Data = std::move(data);
    event.Exception = std::move(exception);
    event.Session = session;
    return event;
}

} // namespace

// The backing buffer starts with indeterminate contents, so only its first m_backingBufferBytes
// bytes may ever be read.
TcpClient::TcpClient()
    : m_backingBuffer(std::make_unique_for_overwrite<uint8_t[]>(BACKING_BUFFER_SIZE))
    , m_socket(std::make_unique<Detail::SocketCore>(static_cast<Detail::SocketSink&>(*this), 0))
{ }

TcpClient::TcpClient(NativeSocket socket)
    : TcpClient()
{
    // This flag is what lets StartReceiving through; a later Connect clears it.
    m_stolenSocket = true;
    m_hostAddress = "local";
    m_hostPort = 0;
    m_connectionState = ConnectionState::Connected;
    {
        std::lock_guard lock(m_mutex);
        // The session must be current before Adopt gets it, since QueueEvents discards events that
        // carry any other number.
        m_session = ++m_lastSession;
        m_disconnectQueued = false;
    }
    // A failed adoption raises no event here. Its text is kept until StartReceiving, which logs it
    // and stops.
    m_adoptError = m_socket->Adopt(m_session, socket);
}

TcpClient::~TcpClient()
{
    // Runs before any member is destroyed, because the sink callbacks use the mutex, the event
    // lists and the parser.
    m_socket->Shutdown();
}

void TcpClient::Connect(const std::string& host, int32_t port)
{
    // A literal skips the blocking look-up. If a name does not resolve, the function returns
    // before the other overload closes anything, so an existing connection and its state stay as
    // they were and no event is raised.
    if (auto literal = NetAddress::Parse(host)) {
        Connect(*literal, port);
        return;
    }
    const auto addresses = NetAddress::Resolve(host);
    if (addresses.empty()) {
        Log::Net().Error("Resolve host({0}) Failed!", host);
        return;
    }
    Connect(addresses.front(), port);
}

void TcpClient::Connect(const NetAddress& address, int32_t port)
{
    m_hostAddress = address.ToString();
    m_hostPort = port;
    m_stolenSocket = false;
    m_adoptError.clear();
    // Closing comes before the new number is taken, because CloseSocket sets m_session to 0. The
    // number therefore comes from m_lastSession: after session 1 is closed, the next connect gets
    // 2, not 1 again.
    CloseSocket();
    {
        std::lock_guard lock(m_mutex);
        m_session = ++m_lastSession;
        m_disconnectQueued = false;
    }
    m_connectionState = ConnectionState::Connecting;
    // The range is checked before the cast, which would otherwise wrap: 70000 would silently
    // become port 4464.
    const std::string error = port < 0 || port > 65535
        ? std::string("port out of range")
        : m_socket->Connect(m_session, address, static_cast<uint16_t>(port));
    if (error.empty())
        return;
    Log::Net().Warning("Could not connect to " + HostAddress() + " -- " + error);
    m_connectionState = ConnectionState::ConnectionFailed;
    // The event carries the session just assigned, so it passes the check in Deliver. It has no
    // exception because the reason was logged above, and a second line would be printed from Tick.
    QueueOwnEvent(
        MakeEvent(ConnectionEventTypes::OnConnected, NetErrors::ERROR_RPC_PEER_UNKNOWN, m_session, nullptr));
}

void TcpClient::Disconnect()
{
    CloseSocket();
    m_connectionState = ConnectionState::Disconnected;
}

void TcpClient::CloseSocket()
{
    m_socket->Close();
    std::lock_guard lock(m_mutex);
    // Connections are numbered from 1, so 0 matches no event of a real connection. Events of the
    // closed one may still sit in the list; Deliver skips them. The in-flight count can restart at
    // zero because OnSendCompleted ignores completions of an old session.
    m_session = 0;
    m_outPacketsInFlight = 0;
}

void TcpClient::StartReceiving()
{
    if (!m_stolenSocket) {
        Log::Net().Error(
            "StartReceiving should only be called on sockets created with ClientConnection(Socket)");
        return;
    }
    if (!m_adoptError.empty()) {
        Log::Net().Error("error receiving from local connection: " + m_adoptError);
        return;
    }
    m_socket->StartReceiving(m_session);
}

bool TcpClient::SendBytes(std::span<const uint8_t> payload)
{
    return Send(payload) == SendOutcome::Sent;
}

TcpClient::SendOutcome TcpClient::Send(std::span<const uint8_t> payload)
{
    if (payload.empty() || !m_socket->HasSocket() || !m_socket->IsConnected(m_session))
        return SendOutcome::Refused;
    // Counted before the core gets the bytes, since the completion may run on another thread
    // before Send returns. Each refusal below must take its count back, or HasOutPacketsInFlight
    // would stay true.
    m_outPacketsInFlight.fetch_add(1, std::memory_order_relaxed);
    std::vector<uint8_t> framed;
    try {
        framed = m_msgParser.Write(payload);
    } catch (...) {
        Log::Net().Info(Detail::FullTextOf(std::current_exception()));
        m_outPacketsInFlight.fetch_sub(1, std::memory_order_relaxed);
        return SendOutcome::Refused;
    }
    const auto waiting = static_cast<int64_t>(m_socket->BytesWaiting());
    // The size compared is the framed one, prefix included. With the default bound of 1048576,
    // 1000000 bytes waiting and a frame of 50000 give 1050000, which is refused.
    if (m_limits.SendRefused(waiting, static_cast<int64_t>(framed.size()))) {
        m_outPacketsInFlight.fetch_sub(1, std::memory_order_relaxed);
        if (!m_sendRefused)
            Log::Net().Error("TcpClient.SendBytes() - {0} bytes wait to be written, past the bound of {1}; "
                             "send refused",
                waiting, m_limits.sendBytes);
        m_sendRefused = true;
        return SendOutcome::Full;
    }
    m_sendRefused = false;
    m_socket->Send(m_session, std::move(framed), { .msgId = 0, .counted = true });
    return SendOutcome::Sent;
}

bool TcpClient::SendString(std::string_view text)
{
    return SendBytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void TcpClient::QueueBytes(std::vector<uint8_t> payload)
{
    // Nothing is checked here; length limits are applied when SendQueuedPackets frames the
    // payload.
    m_outQueue.push_back(std::move(payload));
}

void TcpClient::QueueString(std::string_view text)
{
    m_outQueue.emplace_back(text.begin(), text.end());
}

void TcpClient::SendQueuedPackets()
{
    while (!m_outQueue.empty()) {
        // Only Full keeps the message at the front. Sent and Refused both remove it, so a payload
        // that the framer rejects cannot block those behind it.
        if (Send(m_outQueue.front()) == SendOutcome::Full)
            return; // kept, in order, for a later Tick
        m_outQueue.pop_front();
    }
}

bool TcpClient::HasOutPacketsInFlight() const
{
    // Relaxed order is enough because the count stands alone; no other data is read on the
    // strength of it.
    return m_outPacketsInFlight.load(std::memory_order_relaxed) > 0;
}

int32_t TcpClient::EventCount() const
{
    // Counts the shared list only: events in the pass being delivered, and those set aside in
    // m_ownEvents, are not included.
    std::lock_guard lock(m_mutex);
    return static_cast<int32_t>(m_connectionEvents.size());
}

int64_t TcpClient::BytesWaitingToBeWritten() const
{
    return static_cast<int64_t>(m_socket->BytesWaiting());
}

void TcpClient::SetLimits(const NetLimits& limits)
{
    // The limits are stored twice: m_limits is read by Send on the main thread without a lock,
    // while m_receiveLimits is read by QueueEvents under the mutex.
    m_limits = limits;
    m_socket->SetWriteTimeLimit(limits.sendTimeLimit);
    bool resume;
    uint64_t session;
    {
        std::lock_guard lock(m_mutex);
        m_receiveLimits = limits;
        // Wider bounds may leave room now.
        resume = m_receivePaused.load() && !limits.ReceiveFull(m_eventCount.load(), m_eventBytes);
        // Cleared under the lock so that the next Tick does not resume the same pause again. With
        // 9000 events waiting, raising receiveEvents from 8192 to 10000 resumes reading at once,
        // if the byte bound allows it.
        if (resume)
            m_receivePaused.store(false);
        session = m_session;
    }
    if (resume)
        m_socket->ResumeReceiving(session);
}

// The order is read, deliver, then send. A message read now is delivered in the same call, and a
// connect event delivered now lets the queued messages leave in the same call.
void TcpClient::Tick()
{
    // What arrived since the last Tick is read here, on this thread (see SocketCore.h).
    if (m_socket->HasSocket())
        m_socket->TryReceive(m_session);
    if (m_eventCount.load(std::memory_order_acquire) > 0) {
        // Two lists take turns, so that neither the queue nor the pass grows anew every Tick.
        std::vector<ConnectionEvent> pass = std::move(m_spareEvents);
        bool resume;
        uint64_t session;
        {
            // The list, its count, its byte total and the pause flag change together under one
            // lock, so QueueEvents never measures new events against the old totals. The swap
            // leaves an empty list that still has its earlier capacity.
            std::lock_guard lock(m_mutex);
            pass.swap(m_connectionEvents);
            m_eventCount.store(0, std::memory_order_release);
            m_eventBytes = 0;
            resume = m_receivePaused.exchange(false);
            session = m_session;
        }
        // The queue is empty again: the socket thread may read on while these are delivered.
        if (resume)
            m_socket->ResumeReceiving(session);
        // Delivered outside the lock, so that the socket thread never waits for game code; what
        // completes meanwhile is delivered by the next Tick.
        Deliver(pass);
        // clear keeps the allocation, which the next pass swaps in.
        pass.clear();
        m_spareEvents = std::move(pass);
    }
    // The state is looked at after delivery, because a subscriber may have disconnected or begun
    // another connect meanwhile.
    if (m_socket->HasSocket() && m_connectionState == ConnectionState::Connected)
        SendQueuedPackets();
}

void TcpClient::Deliver(std::vector<ConnectionEvent>& pass)
{
    // What subscribers send while the pass runs leaves in a write per kilobyte gathered, and what
    // is left when it ends.
    struct Holding {
        Detail::SocketCore& socket;
        bool& delivering;
        // As a destructor this runs on every way out, an exception included; otherwise held sends
        // would stay held and m_delivering would stay true.
        ~Holding()
        {
            socket.ReleaseSends();
            delivering = false;
        }
    } holding { *m_socket, m_delivering };
    m_delivering = true;
    m_socket->HoldSends();
    // An index is used, and the size read again each turn, because the list can grow inside the
    // loop. The session is also compared per event: if the second event's subscriber calls
    // Disconnect, the third is skipped.
    for (size_t i = 0; i < pass.size(); ++i) {
        ConnectionEvent event = std::move(pass[i]);
        // An event of a connection closed or replaced since is not this connection's news.
        if (event.Session == m_session) {
            if (event.Exception)
                Log::Net().Error("TcpClient Exception - {0} - {1}:{2}\n{3}",
                    Detail::MessageOf(event.Exception), m_hostAddress, m_hostPort,
                    Detail::StackTraceOf(event.Exception));
            HandleEvent(event);
        }
        // Events a subscriber caused on this thread (a failed Connect) are served in this pass.
        if (i + 1 == pass.size() && !m_ownEvents.empty()) {
            // Appended on reaching the last element, so the loop simply goes on: a pass of 3 with
            // one own event becomes 4. If serving that one causes another, it is picked up the
            // same way.
            for (auto& own : m_ownEvents)
                pass.push_back(std::move(own));
            m_ownEvents.clear();
        }
    }
}

// Socket and state are settled before subscribers run. They see the new State, and a Connect made
// from a handler is not overwritten afterwards.
void TcpClient::HandleEvent(const ConnectionEvent& event)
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
        if (event.Error != NetErrors::ERROR_OK) {
            // This also sets the session to 0, so whatever is left of this connection in the
            // current pass is dropped.
            CloseSocket();
            m_connectionState = ConnectionState::Disconnected;
        }
        Detail::InvokeEach(OnDisconnect, event.Type, event.Error);
        break;
    case ConnectionEventTypes::OnPacketCompleted:
        Detail::InvokeEach(OnPacketReceived, event.Type, event.Data);
        break;
    }
}

bool TcpClient::Active() const
{
    return (m_socket->HasSocket() && m_socket->IsConnected(m_session))
        || m_connectionState == ConnectionState::Connecting;
}

std::string TcpClient::HostAddress() const
{
    return m_hostAddress + ":" + std::to_string(m_hostPort);
}

bool TcpClient::FeedReceivedBytes(std::span<const uint8_t> bytes)
{
    uint64_t session;
    {
        std::lock_guard lock(m_mutex);
        // With no socket open this is normally 0, which equals m_session, so the events still pass
        // the session checks and reach Tick.
        session = m_session;
    }
    while (!bytes.empty()) {
        // 150000 bytes are fed as 65536, 65536 and 18928.
        const size_t n = std::min<size_t>(bytes.size(), RECEIVE_BUFFER_SIZE);
        if (!ProcessReceived(session, bytes.data(), n))
            return false;
        bytes = bytes.subspan(n);
    }
    // Also answers for empty input, where it reports whether an earlier call broke the stream.
    return !m_receiveBroken;
}

// ---- socket thread ----

void TcpClient::OnSessionStarted(uint64_t)
{
    // Bytes held back from the previous connection would otherwise be parsed as the head of the
    // new stream. The reset belongs to the receive path because m_mutex does not guard these
    // fields.
    ResetReceivePath();
}

void TcpClient::ResetReceivePath()
{
    m_backingBufferBytes = 0;
    m_receiveBroken = false;
}

void TcpClient::OnConnectCompleted(uint64_t session, std::exception_ptr error)
{
    // Success and failure share one event type; HandleEvent tells them apart by the error code.
    QueueEvent(MakeEvent(ConnectionEventTypes::OnConnected,
        error ? NetErrors::ERROR_RPC_PEER_UNAVAILABLE : NetErrors::ERROR_OK, session, error));
}

Detail::ReceiveVerdict TcpClient::OnReceived(uint64_t session, const uint8_t* data, size_t count)
{
    if (!ProcessReceived(session, data, count))
        return Detail::ReceiveVerdict::Stop;
    // m_receiveFull was set by the ProcessReceived call just above, so the verdict reflects the
    // queue including this receive.
    return m_receiveFull ? Detail::ReceiveVerdict::Pause : Detail::ReceiveVerdict::Continue;
}

void TcpClient::OnReceiveEnded(uint64_t session, std::exception_ptr error)
{
    // An end without an exception gets the same code; Deliver then prints nothing before raising
    // the event.
    QueueEvent(MakeEvent(
        ConnectionEventTypes::OnDisconnected, NetErrors::ERROR_RPC_PEER_DISCONNECTED, session, error));
}

void TcpClient::OnSendCompleted(
    uint64_t session, std::span<const Detail::SendTag> sends, std::exception_ptr error, bool)
{
    // Held over both the session check and the subtraction, so that CloseSocket cannot zero the
    // counter in between and leave it negative. QueueEvent locks the mutex again below, which is
    // why it must be recursive.
    std::lock_guard lock(m_mutex);
    if (session != m_session)
        return;
    // One completion can cover several sends, and Send counted each separately, so the number of
    // tags is subtracted.
    m_outPacketsInFlight.fetch_sub(static_cast<int32_t>(sends.size()), std::memory_order_relaxed);
    if (error)
        QueueEvent(MakeEvent(
            ConnectionEventTypes::OnDisconnected, NetErrors::ERROR_RPC_CONNECTION_TIMED_OUT, session, error));
}

// Bytes held back from the last receive are joined with the new ones before parsing; with none
// held back, the data is parsed where it lies and no copy is made.
bool TcpClient::ProcessReceived(uint64_t session, const uint8_t* data, size_t count)
{
    // Cleared first, so that the early returns below do not leave the previous receive's answer
    // behind.
    m_receiveFull = false;
    if (m_receiveBroken)
        return false;
    // Kept from receive to receive: cutting allocates nothing but the payloads.
    std::vector<ConnectionEvent>& events = m_cutEvents;
    events.clear();
    bool intact;
    const size_t pending = static_cast<size_t>(m_backingBufferBytes);
    if (pending > 0) {
        // For example, 200000 bytes held back plus 65536 new ones make 265536, more than the
        // 262144 available.
        if (pending + count > static_cast<size_t>(BACKING_BUFFER_SIZE)) {
            // Dropping these bytes would lose the stream's framing for good: end the connection.
            m_receiveBroken = true;
            events.push_back(MakeEvent(ConnectionEventTypes::OnDisconnected,
                NetErrors::ERROR_RPC_PEER_DISCONNECTED, session, Broken("backing buffer out of room")));
            QueueEvents(events);
            return false;
        }
        std::memcpy(m_backingBuffer.get() + pending, data, count);
        m_backingBufferBytes = 0;
        intact = Parse(session, m_backingBuffer.get(), pending + count, events);
    } else {
        intact = Parse(session, data, count, events);
    }
    // Queued even when Parse failed: messages cut before the bad prefix are delivered first,
    // followed by the disconnect event that Parse appended.
    m_receiveFull = QueueEvents(events);
    return intact;
}

// Cuts whole messages until the bytes run out or the rest is incomplete. Given 12 bytes holding
// two 5-byte frames and 2 bytes of a third, Read consumes 5, 5 and then 0, and the last 2 are held
// back. Each exit sets m_backingBufferBytes.
bool TcpClient::Parse(uint64_t session, const uint8_t* bytes, size_t count, std::vector<ConnectionEvent>& out)
{
    size_t offset = 0;
    std::optional<std::vector<uint8_t>> data;
    while (count >= 1) {
        size_t consumed;
        try {
            consumed = m_msgParser.Read(std::span(bytes + offset, count), data);
        } catch (const MsgFramingError& e) {
            m_backingBufferBytes = 0;
            m_receiveBroken = true;
            out.push_back(MakeEvent(ConnectionEventTypes::OnDisconnected,
                NetErrors::ERROR_RPC_PEER_DISCONNECTED, session, Broken(e.what())));
            return false;
        }
        if (consumed == 0) {
            // memmove, not memcpy: when the bytes already lie in the backing buffer, the remainder
            // moves to the front of that same buffer and may overlap itself.
            std::memmove(m_backingBuffer.get(), bytes + offset, count);
            m_backingBufferBytes = static_cast<int32_t>(count);
            return true;
        }
        out.push_back(MakeEvent(ConnectionEventTypes::OnPacketCompleted, NetErrors::ERROR_OK, session,
            nullptr, std::move(*data)));
        offset += consumed;
        count -= consumed;
    }
    m_backingBufferBytes = 0;
    return true;
}

void TcpClient::QueueOwnEvent(ConnectionEvent event)
{
    // During a pass the event goes to a separate list that Deliver serves before it ends; outside
    // one it takes the shared queue and waits for the next Tick.
    if (m_delivering)
        m_ownEvents.push_back(std::move(event));
    else
        QueueEvent(std::move(event));
}

void TcpClient::QueueEvent(ConnectionEvent event)
{
    std::vector<ConnectionEvent> one;
    one.push_back(std::move(event));
    QueueEvents(one);
}

bool TcpClient::QueueEvents(std::vector<ConnectionEvent>& events)
{
    if (events.empty())
        return false;
    std::lock_guard lock(m_mutex);
    for (auto& event : events) {
        // Callers pass events of a single session, so the first mismatch settles it for the rest.
        // The lock keeps the session from changing during the loop.
        if (event.Session != m_session)
            break;
        // A failed send and the end of receiving can both report the same loss; only the first is
        // queued.
        if (event.Type == ConnectionEventTypes::OnDisconnected) {
            if (m_disconnectQueued)
                continue;
            m_disconnectQueued = true;
        }
        // Only payload bytes count, so connect and disconnect events add to the event count alone.
        // The bounds are strict: at the default, 8192 waiting events are not full and 8193 are.
        m_eventBytes += static_cast<int64_t>(event.Data.size());
        m_connectionEvents.push_back(std::move(event));
    }
    const auto count = static_cast<int32_t>(m_connectionEvents.size());
    // The release store pairs with the acquire load that Tick makes before it decides to take the
    // lock.
    m_eventCount.store(count, std::memory_order_release);
    // Set under the lock that Tick empties the queue under, so that a Tick that took the events
    // also sees that reading stopped for them.
    const bool full = m_receiveLimits.ReceiveFull(count, m_eventBytes);
    if (full)
        m_receivePaused.store(true);
    return full;
}

} // namespace Basalt
