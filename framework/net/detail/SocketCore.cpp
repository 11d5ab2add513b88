#include "framework/net/detail/SocketCore.h"

#include "framework/core/SafeFormat.h"
#include "framework/diagnostics/Log.h"
#include "framework/net/ConnectionTypes.h"

#include <asio.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <sys/socket.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>

namespace Basalt::Detail {

namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

std::exception_ptr ErrorOf(const asio::error_code& ec)
{
    return std::make_exception_ptr(NetException(ec.message()));
}

tcp::endpoint EndpointOf(const NetAddress& address, uint16_t port)
{
    if (address.GetFamily() == NetAddress::Family::V4) {
        asio::ip::address_v4::bytes_type b;
        std::memcpy(b.data(), address.Bytes().data(), 4);
        return { asio::ip::address_v4(b), port };
    }
    asio::ip::address_v6::bytes_type b;
    std::memcpy(b.data(), address.Bytes().data(), 16);
    return { asio::ip::address_v6(b), port };
}

struct PendingSend {
    std::vector<uint8_t> bytes;
    SendTag tag;
};

size_t SizeOf(const std::vector<PendingSend>& sends)
{
    size_t total = 0;
    for (const auto& s : sends)
        total += s.bytes.size();
    return total;
}

// Bounds one gathered write well below the system's limit on buffers per call.
constexpr size_t MAX_SENDS_PER_WRITE = 256;
constexpr size_t MAX_BUFFERS_PER_CALL = 64;

// One gathered write, written in as many calls as the socket takes. It stays alive until its last
// completion, even when the socket under it was closed and the completion only reports the abort.
struct WriteBatch {
    std::vector<PendingSend> items;
    std::vector<SendTag> tags;
    std::vector<asio::const_buffer> buffers; // what the next call writes
    size_t item = 0;   // first item not yet written whole
    size_t offset = 0; // bytes of that item already written
    size_t remaining = 0;

    std::span<const asio::const_buffer> Next()
    {
        buffers.clear();
        for (size_t i = item; i < items.size() && buffers.size() < MAX_BUFFERS_PER_CALL; ++i) {
            const size_t skip = i == item ? offset : 0;
            buffers.emplace_back(items[i].bytes.data() + skip, items[i].bytes.size() - skip);
        }
        return buffers;
    }

    void Advance(size_t n)
    {
        remaining -= n;
        while (n > 0) {
            const size_t left = items[item].bytes.size() - offset;
            if (n < left) {
                offset += n;
                return;
            }
            n -= left;
            ++item;
            offset = 0;
        }
    }
};

} // namespace

// The event loop every client of the process shares, and its one thread.
struct SocketCore::IoLoop {
    asio::io_context io { 1 };
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
    std::thread thread;

    static inline std::atomic<int> s_threads { 0 };

    IoLoop()
    {
        thread = std::thread([this] { Run(); });
        s_threads.fetch_add(1);
    }
    ~IoLoop()
    {
        // Every channel closed its socket before letting go, so what is left completes at once.
        work.reset();
        thread.join();
        s_threads.fetch_sub(1);
    }

    void Run()
    {
        for (;;) {
            try {
                io.run(); // sleeps in the readiness wait while nothing is due
                return;
            } catch (const std::exception& e) {
                // The sinks catch what they call; this only keeps a stray error from ending the process.
                Log::Net().Error("SocketCore - unexpected error on the I/O thread: {0}", std::string(e.what()));
            }
        }
    }

    // The loop of the process: the running one, or a new one when no client holds one.
    static std::shared_ptr<IoLoop> Acquire()
    {
        struct Registry {
            std::mutex mutex;
            std::weak_ptr<IoLoop> loop;
        };
        // Never destroyed: clients that live in static storage may go after any other static.
        static Registry* registry = new Registry();
        std::lock_guard lock(registry->mutex);
        auto loop = registry->loop.lock();
        if (!loop) {
            loop = std::make_shared<IoLoop>();
            registry->loop = loop;
        }
        return loop;
    }
};

// One client's socket. The fields under "I/O thread" are touched only there (or by Adopt before
// anything was handed to the loop); pending operations hold the channel, so it outlives them.
struct SocketCore::Channel : std::enable_shared_from_this<Channel> {
    Channel(asio::io_context& context, SocketSink& s, int bufferSize)
        : io(context)
        , socketBufferSize(bufferSize)
        , receiveBuffer(std::make_unique_for_overwrite<uint8_t[]>(RECEIVE_BUFFER_SIZE))
        , stallTimer(context)
        , sink(&s)
    { }

    asio::io_context& io;
    const int socketBufferSize;
    std::unique_ptr<uint8_t[]> receiveBuffer;
    asio::steady_timer stallTimer;

    // I/O thread.
    SocketSink* sink; // none once the owner let go
    std::unique_ptr<tcp::socket> socket;
    uint64_t session = 0;
    bool waitQueued = false; // a wait for readability is under way
    bool writing = false;
    std::deque<PendingSend> writeQueue;
    std::shared_ptr<WriteBatch> batch; // the write under way
    Clock::time_point lastProgress;
    bool stallArmed = false;
    uint64_t stallGeneration = 0;

    // Sends handed over by the main thread; one wake-up carries every send made before it runs,
    // and they leave in one gathered write.
    std::mutex sendMutex;
    std::vector<PendingSend> inbox;
    uint64_t inboxSession = 0;
    bool flushPosted = false;
    // Also under sendMutex: the connected socket the caller's thread may write on at once, and
    // whether the I/O thread holds anything of it still to write (then the caller may not).
    int directSocket = -1;
    uint64_t directSession = 0;
    bool ioWriting = false;

    // The receive path. The I/O thread drains the socket whenever it becomes readable, and the
    // owner's Tick may read once on its own thread (TryReceive), so that what already arrived comes
    // with that Tick; the lock keeps the bytes in order through the owner's cutting, and guards the
    // owner's receive state as well as the receive buffer.
    enum class Reading { Off, On, Paused, Ended };
    std::mutex receiveMutex;
    Reading reading = Reading::Off;
    uint64_t readSession = 0;
    int readSocket = -1;
    std::exception_ptr readError; // a failure a read on the owner's thread met; reported from here

    std::atomic<uint64_t> connectedSession { 0 };
    std::atomic<size_t> bytesWaiting { 0 };
    std::atomic<int64_t> writeLimitNs { 0 };

    void Forget(size_t bytes) { bytesWaiting.fetch_sub(bytes, std::memory_order_relaxed); }

    void Install(uint64_t newSession, std::unique_ptr<tcp::socket> newSocket)
    {
        DropSocket();
        socket = std::move(newSocket);
        session = newSession;
        std::lock_guard lock(receiveMutex);
        if (sink)
            sink->OnSessionStarted(newSession);
    }

    void DropSocket()
    {
        {
            // Before the descriptor is closed (and its number perhaps reused).
            std::lock_guard lock(sendMutex);
            directSocket = -1;
            directSession = 0;
            ioWriting = false;
        }
        {
            std::lock_guard lock(receiveMutex);
            reading = Reading::Off;
            readSession = 0;
            readSocket = -1;
            readError = nullptr;
        }
        waitQueued = false;
        if (socket) {
            asio::error_code ignored;
            socket->close(ignored);
            socket.reset();
        }
        session = 0;
        writing = false;
        size_t dropped = 0;
        for (const auto& s : writeQueue)
            dropped += s.bytes.size();
        writeQueue.clear();
        if (batch) {
            dropped += batch->remaining;
            batch.reset();
        }
        Forget(dropped);
        if (stallArmed) {
            stallTimer.cancel();
            stallArmed = false;
        }
        ++stallGeneration;
    }

    void OnConnected(uint64_t s, const asio::error_code& error)
    {
        if (s != session || !sink)
            return;
        if (error) {
            sink->OnConnectCompleted(s, ErrorOf(error));
            return;
        }
        connectedSession.store(s);
        Publish(s);
        // The connect's news comes before anything the first reads cut.
        sink->OnConnectCompleted(s, nullptr);
        BeginReceive();
    }

    void Publish(uint64_t s)
    {
        std::lock_guard lock(sendMutex);
        directSocket = socket->native_handle();
        directSession = s;
    }

    // Nothing of the session waits with the I/O thread any more: the caller's thread may write.
    void SettleWrites()
    {
        if (writing || !writeQueue.empty())
            return;
        std::lock_guard lock(sendMutex);
        if (inbox.empty())
            ioWriting = false;
    }

    void EndStream(uint64_t s, std::exception_ptr error)
    {
        uint64_t expected = s;
        connectedSession.compare_exchange_strong(expected, 0);
        sink->OnReceiveEnded(s, std::move(error));
    }

    // The session's socket starts being read (once: after its connect, or for an adopted socket).
    void BeginReceive()
    {
        {
            std::lock_guard lock(receiveMutex);
            if (reading != Reading::Off)
                return;
            reading = Reading::On;
            readSession = session;
            readSocket = socket->native_handle();
        }
        Drain(session);
    }

    // Reads until the socket has nothing more, then waits until it is readable again. Every wait
    // begins right after a read that found nothing, on this thread, which alone collects
    // readiness from the system: what arrives in between wakes the wait, it cannot go unnoticed.
    void Drain(uint64_t s)
    {
        std::unique_lock lock(receiveMutex);
        for (;;) {
            if (s != session || reading != Reading::On || !sink)
                return;
            const ssize_t n = ::recv(readSocket, receiveBuffer.get(), RECEIVE_BUFFER_SIZE, MSG_DONTWAIT);
            if (n > 0) {
                if (!Hand(s, static_cast<size_t>(n)))
                    return;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            reading = Reading::Ended;
            EndStream(s, n == 0 ? std::exchange(readError, nullptr) : ErrnoError());
            return;
        }
        lock.unlock();
        if (waitQueued)
            return;
        waitQueued = true;
        socket->async_wait(tcp::socket::wait_read, [self = shared_from_this(), s](const asio::error_code& ec) {
            if (s != self->session)
                return;
            self->waitQueued = false;
            if (ec == asio::error::operation_aborted)
                return;
            if (ec) {
                std::lock_guard lock(self->receiveMutex);
                if (self->reading == Reading::On || self->reading == Reading::Paused) {
                    self->reading = Reading::Ended;
                    self->EndStream(s, ErrorOf(ec));
                }
                return;
            }
            self->Drain(s);
        });
    }

    // Under receiveMutex: hands `n` received bytes to the owner; false when reading stops here.
    bool Hand(uint64_t s, size_t n)
    {
        switch (sink->OnReceived(s, receiveBuffer.get(), n)) {
        case ReceiveVerdict::Continue:
            return true;
        case ReceiveVerdict::Pause:
            reading = Reading::Paused;
            return false;
        case ReceiveVerdict::Stop:
            reading = Reading::Ended;
            return false;
        }
        return false;
    }

    static std::exception_ptr ErrnoError()
    {
        return ErrorOf(asio::error_code(errno, asio::system_category()));
    }

    // `forSession`: the session the wake-up was posted for. A wake-up that outlived its session
    // leaves the inbox to the wake-up of the session now filling it, which comes after the new
    // socket's installation.
    void Flush(uint64_t forSession)
    {
        std::vector<PendingSend> items;
        {
            std::lock_guard lock(sendMutex);
            if (inboxSession != forSession)
                return;
            items.swap(inbox);
            flushPosted = false;
            if (!items.empty())
                ioWriting = true;
        }
        if (forSession != session || !socket) {
            Forget(SizeOf(items));
            return;
        }
        for (auto& item : items)
            writeQueue.push_back(std::move(item));
        BeginWrite();
        SettleWrites();
    }

    void BeginWrite()
    {
        if (writing || writeQueue.empty() || !socket)
            return;
        writing = true;
        batch = std::make_shared<WriteBatch>();
        batch->items.reserve(std::min(writeQueue.size(), MAX_SENDS_PER_WRITE));
        while (!writeQueue.empty() && batch->items.size() < MAX_SENDS_PER_WRITE) {
            batch->remaining += writeQueue.front().bytes.size();
            batch->tags.push_back(writeQueue.front().tag);
            batch->items.push_back(std::move(writeQueue.front()));
            writeQueue.pop_front();
        }
        lastProgress = Clock::now();
        WriteSome();
        ArmStallTimer();
    }

    void WriteSome()
    {
        socket->async_write_some(batch->Next(),
            [self = shared_from_this(), s = session, b = batch](
                const asio::error_code& ec, size_t n) { self->OnWritten(s, b, ec, n); });
    }

    void OnWritten(uint64_t s, const std::shared_ptr<WriteBatch>& b, const asio::error_code& ec, size_t n)
    {
        if (s != session || b != batch || !sink)
            return;
        if (ec) {
            writing = false;
            Forget(b->remaining);
            batch.reset();
            uint64_t expected = s;
            connectedSession.compare_exchange_strong(expected, 0);
            sink->OnSendCompleted(s, b->tags, ErrorOf(ec), false);
            if (s == session) {
                BeginWrite();
                SettleWrites();
            }
            return;
        }
        Forget(n);
        b->Advance(n);
        lastProgress = Clock::now();
        if (b->remaining > 0) {
            WriteSome();
            return;
        }
        writing = false;
        batch.reset();
        sink->OnSendCompleted(s, b->tags, nullptr, false);
        if (s == session) {
            BeginWrite();
            SettleWrites();
        }
    }

    // The write time limit: one timer per channel, armed only while a write is under way, and
    // moved on rather than re-armed on every bit of progress.
    void ArmStallTimer()
    {
        const int64_t limit = writeLimitNs.load(std::memory_order_relaxed);
        if (limit <= 0 || stallArmed || !writing)
            return;
        stallArmed = true;
        stallTimer.expires_at(lastProgress + std::chrono::nanoseconds(limit));
        stallTimer.async_wait([self = shared_from_this(), s = session, g = stallGeneration](
                                  const asio::error_code&) { self->OnStallTimer(s, g); });
    }

    void RestartStallTimer()
    {
        if (stallArmed) {
            stallTimer.cancel();
            stallArmed = false;
            ++stallGeneration;
        }
        if (socket)
            ArmStallTimer();
    }

    void OnStallTimer(uint64_t s, uint64_t generation)
    {
        if (generation != stallGeneration)
            return; // the socket it watched is gone
        stallArmed = false;
        if (s != session || !writing || !sink)
            return;
        const int64_t limit = writeLimitNs.load(std::memory_order_relaxed);
        if (limit <= 0)
            return;
        if (Clock::now() - lastProgress < std::chrono::nanoseconds(limit)) {
            ArmStallTimer();
            return;
        }
        // The peer takes none of our bytes: this session's sends will never complete.
        std::vector<SendTag> tags = batch->tags;
        for (const auto& item : writeQueue)
            tags.push_back(item.tag);
        uint64_t expected = s;
        connectedSession.compare_exchange_strong(expected, 0);
        const auto error = std::make_exception_ptr(NetException(SafeFormat(
            "SocketCore - the peer has read nothing for {0} s; the connection is ended", double(limit) / 1e9)));
        sink->OnSendCompleted(s, tags, error, false);
        if (s == session)
            DropSocket();
    }
};

SocketCore::SocketCore(SocketSink& sink, int socketBufferSize)
    : m_loop(IoLoop::Acquire())
    , m_channel(std::make_shared<Channel>(m_loop->io, sink, socketBufferSize))
{ }

SocketCore::~SocketCore()
{
    Shutdown();
    m_channel.reset();
    m_loop.reset(); // the last client stops the loop and joins its thread
}

void SocketCore::Shutdown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    m_hasSocket = false;
    Channel& ch = *m_channel;
    ch.connectedSession.store(0);
    {
        std::lock_guard lock(ch.sendMutex);
        ch.Forget(SizeOf(ch.inbox));
        ch.inbox.clear();
        ch.inboxSession = 0;
    }
    // The I/O thread may be inside a completion of this channel right now: wait until it has
    // closed the socket and forgotten the sink, after which nothing of it reaches the owner.
    std::promise<void> released;
    asio::post(m_loop->io, [&ch, &released] {
        ch.DropSocket();
        ch.sink = nullptr;
        released.set_value();
    });
    released.get_future().wait();
}

std::string SocketCore::Connect(uint64_t session, const NetAddress& address, uint16_t port)
{
    Channel& ch = *m_channel;
    Close();
    const tcp::endpoint endpoint = EndpointOf(address, port);
    auto socket = std::make_unique<tcp::socket>(ch.io);
    asio::error_code ec;
    socket->open(endpoint.protocol(), ec);
    if (!ec && ch.socketBufferSize > 0) {
        socket->set_option(asio::socket_base::send_buffer_size(ch.socketBufferSize), ec);
        if (!ec)
            socket->set_option(asio::socket_base::receive_buffer_size(ch.socketBufferSize), ec);
    }
    // Small messages are the whole traffic of a game connection: send each at once.
    if (!ec)
        socket->set_option(tcp::no_delay(true), ec);
    if (ec)
        return ec.message();
    m_hasSocket = true;
    asio::post(ch.io, [ch = m_channel, session, endpoint, socket = std::move(socket)]() mutable {
        ch->Install(session, std::move(socket));
        ch->socket->async_connect(
            endpoint, [ch, session](const asio::error_code& error) { ch->OnConnected(session, error); });
    });
    return {};
}

std::string SocketCore::Adopt(uint64_t session, NativeSocket native)
{
    Channel& ch = *m_channel;
    sockaddr_storage local {};
    socklen_t length = sizeof(local);
    asio::error_code ec;
    if (getsockname(native, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        ec = asio::error_code(errno, asio::system_category());
        ::close(native);
        return ec.message();
    }
    auto socket = std::make_unique<tcp::socket>(ch.io);
    socket->assign(local.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), native, ec);
    if (ec) {
        ::close(native);
        return ec.message();
    }
    m_hasSocket = true;
    ch.connectedSession.store(session);
    // Nothing of this channel was handed to the loop yet: the socket is installed here, and what
    // is posted later (receiving, sends, closing) comes after it.
    ch.Install(session, std::move(socket));
    ch.Publish(session);
    return {};
}

void SocketCore::StartReceiving(uint64_t session)
{
    asio::post(m_loop->io, [ch = m_channel, session] {
        if (session == ch->session && ch->socket)
            ch->BeginReceive();
    });
}

void SocketCore::ResumeReceiving(uint64_t session)
{
    Channel& ch = *m_channel;
    {
        // Waits for a read in hand on the I/O thread: its Pause, if it brings one, is what this
        // undoes. The switch happens here, when the owner's queue was emptied, so that no resume
        // can outlive its pause.
        std::lock_guard lock(ch.receiveMutex);
        if (ch.reading != Channel::Reading::Paused || ch.readSession != session)
            return;
        ch.reading = Channel::Reading::On;
    }
    asio::post(m_loop->io, [ch = m_channel, session] { ch->Drain(session); });
}

void SocketCore::TryReceive(uint64_t session, bool idle)
{
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    const bool polling = now - m_lastTick < 1'000'000;
    m_lastTick = now;
    if (!polling || !idle)
        return;
    Channel& ch = *m_channel;
    // The I/O thread reading now has it in hand; a Tick never waits for it.
    std::unique_lock lock(ch.receiveMutex, std::try_to_lock);
    if (!lock.owns_lock() || ch.reading != Channel::Reading::On || ch.readSession != session || !ch.sink)
        return;
    const ssize_t n = ::recv(ch.readSocket, ch.receiveBuffer.get(), RECEIVE_BUFFER_SIZE, MSG_DONTWAIT);
    if (n > 0)
        ch.Hand(session, static_cast<size_t>(n));
    else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
        ch.readError = Channel::ErrnoError(); // the I/O thread, woken by the same failure, reports it
    // The end of the stream (0) stays for the I/O thread to find and report.
}

void SocketCore::Close()
{
    Channel& ch = *m_channel;
    m_hasSocket = false;
    ch.connectedSession.store(0);
    {
        std::lock_guard lock(ch.sendMutex);
        ch.Forget(SizeOf(ch.inbox));
        ch.inbox.clear();
        ch.inboxSession = 0;
        ch.flushPosted = false;
    }
    asio::post(m_loop->io, [ch = m_channel] { ch->DropSocket(); });
}

namespace {

// Writes what it can of `items` (from the front) on `fd` at once, without blocking. Returns the
// number of items written whole; the first one not written whole loses what was written of it.
size_t WriteAtOnce(int fd, std::vector<PendingSend>& items)
{
    size_t whole = 0;
    while (whole < items.size()) {
        iovec parts[MAX_BUFFERS_PER_CALL];
        int count = 0;
        for (size_t i = whole; i < items.size() && count < int(MAX_BUFFERS_PER_CALL); ++i, ++count)
            parts[count] = { items[i].bytes.data(), items[i].bytes.size() };
        msghdr message {};
        message.msg_iov = parts;
        message.msg_iovlen = static_cast<size_t>(count);
        const ssize_t sent = ::sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent <= 0)
            break; // full, or broken: the I/O thread's write finds out which and reports it
        size_t n = static_cast<size_t>(sent);
        while (n > 0 && n >= items[whole].bytes.size())
            n -= items[whole++].bytes.size();
        if (n > 0) {
            auto& partial = items[whole].bytes;
            partial.erase(partial.begin(), partial.begin() + static_cast<std::ptrdiff_t>(n));
            break;
        }
    }
    return whole;
}

} // namespace

void SocketCore::Send(uint64_t session, std::vector<uint8_t> bytes, SendTag tag)
{
    Channel& ch = *m_channel;
    std::unique_lock lock(ch.sendMutex);
    if (ch.inboxSession != session) {
        ch.Forget(SizeOf(ch.inbox));
        ch.inbox.clear();
        ch.inboxSession = session;
        ch.flushPosted = false;
    }
    ch.inbox.push_back({ std::move(bytes), tag });
    if (m_holdSends) {
        ch.bytesWaiting.fetch_add(ch.inbox.back().bytes.size(), std::memory_order_relaxed);
        return;
    }
    WriteOrHandOver(lock, session, ch.inbox.size() - 1);
}

void SocketCore::ReleaseSends()
{
    m_holdSends = false;
    Channel& ch = *m_channel;
    std::unique_lock lock(ch.sendMutex);
    if (ch.inbox.empty() || ch.flushPosted)
        return;
    WriteOrHandOver(lock, ch.inboxSession, ch.inbox.size());
}

// Under the send lock. `uncounted`: the last items of the inbox, from this index on, are not yet
// counted in bytesWaiting.
void SocketCore::WriteOrHandOver(std::unique_lock<std::mutex>& lock, uint64_t session, size_t uncounted)
{
    Channel& ch = *m_channel;
    auto count = [&](size_t from) {
        size_t bytes = 0;
        for (size_t i = from; i < ch.inbox.size(); ++i)
            bytes += ch.inbox[i].bytes.size();
        return bytes;
    };
    if (!ch.ioWriting && !ch.flushPosted && ch.directSocket >= 0 && ch.directSession == session) {
        // Everything in the inbox is counted but the new items; count them all, then forget
        // what leaves now.
        const size_t before = count(0) - count(uncounted);
        const size_t newBytes = count(uncounted);
        const size_t whole = WriteAtOnce(ch.directSocket, ch.inbox);
        std::vector<SendTag> done;
        done.reserve(whole);
        for (size_t i = 0; i < whole; ++i)
            done.push_back(ch.inbox[i].tag);
        ch.inbox.erase(ch.inbox.begin(), ch.inbox.begin() + static_cast<std::ptrdiff_t>(whole));
        const size_t after = count(0);
        ch.bytesWaiting.fetch_add(newBytes, std::memory_order_relaxed);
        ch.Forget(before + newBytes - after);
        const bool rest = !ch.inbox.empty();
        if (rest)
            ch.flushPosted = true;
        lock.unlock();
        if (rest)
            asio::post(m_loop->io, [ch = m_channel, session] { ch->Flush(session); });
        if (!done.empty() && ch.sink)
            ch.sink->OnSendCompleted(session, done, nullptr, true);
        return;
    }
    ch.bytesWaiting.fetch_add(count(uncounted), std::memory_order_relaxed);
    const bool post = !ch.flushPosted;
    ch.flushPosted = true;
    lock.unlock();
    if (post)
        asio::post(m_loop->io, [ch = m_channel, session] { ch->Flush(session); });
}

size_t SocketCore::BytesWaiting() const
{
    return m_channel->bytesWaiting.load(std::memory_order_relaxed);
}

void SocketCore::SetWriteTimeLimit(double seconds)
{
    const int64_t ns = seconds > 0 ? static_cast<int64_t>(seconds * 1e9) : 0;
    if (m_channel->writeLimitNs.exchange(ns, std::memory_order_relaxed) == ns)
        return;
    // A write already stuck is measured against the new limit from its last progress on.
    asio::post(m_loop->io, [ch = m_channel] { ch->RestartStallTimer(); });
}

bool SocketCore::IsConnected(uint64_t session) const
{
    return session != 0 && m_channel->connectedSession.load() == session;
}

int SocketCore::IoThreadCount()
{
    return IoLoop::s_threads.load();
}

} // namespace Basalt::Detail
