#include "framework/net/detail/SocketCore.h"

#include "framework/core/SafeFormat.h"
#include "framework/diagnostics/Log.h"
#include "framework/net/ConnectionTypes.h"

#include <algorithm>
#include <arpa/inet.h>
#include <asio.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <deque>
#include <future>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace Basalt::Detail {

namespace {

using Clock = std::chrono::steady_clock;

// An owner that has not called Tick for this long is away (a long frame, a loading screen, a game
// that stopped ticking): the I/O thread reads its socket until it comes back.
constexpr std::chrono::milliseconds OWNER_AWAY { 100 };

// Nanoseconds of the coarse monotonic clock (a few milliseconds' resolution, plenty against
// OWNER_AWAY): read on every Tick, it must cost next to nothing.
int64_t CoarseNowNs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::exception_ptr ErrorOf(const asio::error_code& ec)
{
    return std::make_exception_ptr(NetException(ec.message()));
}

std::exception_ptr ErrnoError(int error)
{
    return ErrorOf(asio::error_code(error, asio::system_category()));
}

socklen_t SockaddrOf(const NetAddress& address, uint16_t port, sockaddr_storage& out)
{
    std::memset(&out, 0, sizeof(out));
    if (address.GetFamily() == NetAddress::Family::V4) {
        auto& a = reinterpret_cast<sockaddr_in&>(out);
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        std::memcpy(&a.sin_addr, address.Bytes().data(), 4);
        return sizeof(sockaddr_in);
    }
    auto& a = reinterpret_cast<sockaddr_in6&>(out);
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(port);
    std::memcpy(&a.sin6_addr, address.Bytes().data(), 16);
    return sizeof(sockaddr_in6);
}

// A descriptor that is closed unless someone took it.
struct OwnedFd {
    int fd = -1;
    explicit OwnedFd(int f)
        : fd(f)
    { }
    OwnedFd(OwnedFd&& o) noexcept
        : fd(std::exchange(o.fd, -1))
    { }
    OwnedFd& operator=(OwnedFd&&) = delete;
    ~OwnedFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int Take() { return std::exchange(fd, -1); }
};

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

// Held sends (HoldSends) leave once this much has gathered: a write per kilobyte rather than per
// message, and the peer starts on the first replies of a long pass while the rest are made.
constexpr size_t HELD_WRITE_BYTES = 1024;

// Bounds one gathered write well below the system's limit on buffers per call.
constexpr size_t MAX_SENDS_PER_WRITE = 256;
constexpr size_t MAX_BUFFERS_PER_CALL = 64;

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
        if (sent < 0 && errno == EINTR)
            continue;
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

// One gathered write of the I/O thread, written in as many calls as the socket takes.
struct WriteBatch {
    std::vector<PendingSend> items;
    std::vector<SendTag> tags;
    size_t item = 0;   // first item not yet written whole
    size_t offset = 0; // bytes of that item already written
    size_t remaining = 0;

    // Fills `parts` with what the next call writes; returns how many.
    int Next(iovec (&parts)[MAX_BUFFERS_PER_CALL]) const
    {
        int count = 0;
        for (size_t i = item; i < items.size() && count < int(MAX_BUFFERS_PER_CALL); ++i) {
            const size_t skip = i == item ? offset : 0;
            parts[count++] = { const_cast<uint8_t*>(items[i].bytes.data()) + skip, items[i].bytes.size() - skip };
        }
        return count;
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

// Which sockets have bytes to read, for the owners' Ticks: one readiness set of every receiving
// socket of the process, asked without waiting. Nobody sleeps on it, so it wakes no thread; a
// socket may sit in it for its whole life. One look serves every owner that ticked before it was
// taken: a game that ticks a hundred clients a frame looks once a frame, not a hundred times.
struct SocketCore::ReadyPoll {
    int epfd = ::epoll_create1(EPOLL_CLOEXEC);
    std::mutex mutex; // a leaf: nothing else is taken under it
    uint64_t look = 1;
    size_t registered = 0;
    std::vector<epoll_event> events;

    ~ReadyPoll()
    {
        if (epfd >= 0)
            ::close(epfd);
    }
};

// The event loop every client of the process shares, and its one thread.
struct SocketCore::IoLoop {
    asio::io_context io { 1 };
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
    ReadyPoll ready;
    // I/O thread: the channels whose owners read for themselves, checked for an owner gone away.
    std::vector<std::shared_ptr<Channel>> ownerRead;
    asio::steady_timer awayTimer { io };
    bool awayArmed = false;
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
        asio::post(io, [this] {
            ownerRead.clear();
            awayTimer.cancel();
        });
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

    void LeaveToOwner(const std::shared_ptr<Channel>& channel);
    void ArmAwayTimer();
    void OnAwayTimer();
    void Unlist(const Channel* channel);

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
    Channel(IoLoop& l, SocketSink& s, int bufferSize)
        : loop(l)
        , io(l.io)
        , socketBufferSize(bufferSize)
        , receiveBuffer(std::make_unique_for_overwrite<uint8_t[]>(RECEIVE_BUFFER_SIZE))
        , stallTimer(l.io)
        , sink(&s)
    { }

    IoLoop& loop;
    asio::io_context& io;
    const int socketBufferSize;
    std::unique_ptr<uint8_t[]> receiveBuffer;
    asio::steady_timer stallTimer;

    // I/O thread.
    SocketSink* sink; // none once the owner let go
    int fd = -1;
    uint64_t session = 0;
    // The socket is known to the loop's readiness wait only while this thread waits for it (a
    // connect, a write the system did not take, reading for an owner that is away): once known,
    // every byte that arrives wakes this thread, which is what an owner reading for itself must
    // not pay for. Waits that outlived the watcher they were made on are told by its generation.
    std::optional<asio::posix::stream_descriptor> watcher;
    uint64_t watchGeneration = 0;
    bool readWait = false;
    bool writeWait = false;
    bool connectWait = false;
    bool inOwnerRead = false; // listed in loop.ownerRead
    bool writing = false;
    std::deque<PendingSend> writeQueue;
    std::unique_ptr<WriteBatch> batch; // the write under way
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

    // The receive path. Whoever reads, the owner's Tick or the I/O thread, reads under this lock,
    // which keeps the bytes in order through the owner's cutting and guards the owner's receive
    // state as well as the receive buffer.
    enum class Reading { Off, On, Paused, Ended };
    std::mutex receiveMutex;
    Reading reading = Reading::Off;
    uint64_t readSession = 0;
    int readSocket = -1;
    bool ioReads = false; // the I/O thread reads (the owner is away, or it was handed a resume)
    // The owner's queue filled since the I/O thread last found the socket empty: the peer sends
    // faster than the game takes it, and the I/O thread keeps reading ahead of the Ticks.
    bool flooding = false;

    // Under loop.ready.mutex.
    bool polled = false;     // in the readiness set
    uint64_t seenLook = 0;   // the set's look at the owner's last Tick
    uint64_t readyLook = 0;  // the last look that found bytes to read

    std::atomic<int64_t> lastTickNs { 0 };
    std::atomic<uint64_t> connectedSession { 0 };
    std::atomic<size_t> bytesWaiting { 0 };
    std::atomic<int64_t> writeLimitNs { 0 };

    void Forget(size_t bytes) { bytesWaiting.fetch_sub(bytes, std::memory_order_relaxed); }

    bool OwnerTicking() const
    {
        return CoarseNowNs() - lastTickNs.load(std::memory_order_relaxed)
            < std::chrono::duration_cast<std::chrono::nanoseconds>(OWNER_AWAY).count();
    }

    void Install(uint64_t newSession, int newFd)
    {
        DropSocket();
        fd = newFd;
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
            ioReads = false;
            flooding = false;
        }
        Unpoll();
        if (inOwnerRead)
            loop.Unlist(this);
        ReleaseWatcher();
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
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

    // ---- the readiness set of the owners' Ticks ----

    void Poll()
    {
        ReadyPoll& r = loop.ready;
        std::lock_guard lock(r.mutex);
        if (polled || r.epfd < 0)
            return;
        epoll_event ev {};
        ev.events = EPOLLIN | EPOLLRDHUP;
        ev.data.ptr = this;
        if (::epoll_ctl(r.epfd, EPOLL_CTL_ADD, fd, &ev) != 0)
            return; // the I/O thread then reads for the owner (Drain watches when not polled)
        polled = true;
        ++r.registered;
        // As if the owner had ticked now: its next Tick looks afresh unless another look comes first.
        seenLook = r.look;
    }

    void Unpoll()
    {
        ReadyPoll& r = loop.ready;
        std::lock_guard lock(r.mutex);
        if (!polled)
            return;
        ::epoll_ctl(r.epfd, EPOLL_CTL_DEL, fd, nullptr);
        polled = false;
        --r.registered;
    }

    // Owner's thread: whether the socket has bytes to read. Looks at the set only when no look
    // was taken since this owner's last Tick; else the last look answers.
    bool ReadyForOwner()
    {
        ReadyPoll& r = loop.ready;
        std::lock_guard lock(r.mutex);
        if (!polled)
            return false;
        if (seenLook == r.look) {
            ++r.look;
            r.events.resize(std::max<size_t>(r.registered, 1));
            int n;
            do
                n = ::epoll_wait(r.epfd, r.events.data(), static_cast<int>(r.events.size()), 0);
            while (n < 0 && errno == EINTR);
            for (int i = 0; i < n; ++i)
                static_cast<Channel*>(r.events[static_cast<size_t>(i)].data.ptr)->readyLook = r.look;
        }
        seenLook = r.look;
        return readyLook == r.look;
    }

    // ---- the watcher ----

    bool EnsureWatcher(asio::error_code& ec)
    {
        if (watcher)
            return true;
        watcher.emplace(io);
        watcher->assign(fd, ec);
        if (ec) {
            watcher.reset();
            return false;
        }
        return true;
    }

    void ReleaseWatcher()
    {
        if (!watcher)
            return;
        watcher->release(); // the descriptor stays open; its waits end as aborted
        watcher.reset();
        ++watchGeneration;
        readWait = writeWait = connectWait = false;
    }

    void ReleaseWatcherIfIdle()
    {
        if (watcher && !readWait && !writeWait && !connectWait)
            ReleaseWatcher();
    }

    template <class Done> void WaitFor(asio::posix::stream_descriptor::wait_type type, Done&& done)
    {
        watcher->async_wait(type,
            [self = shared_from_this(), s = session, g = watchGeneration, done = std::forward<Done>(done)](
                const asio::error_code& ec) mutable {
                if (g != self->watchGeneration || s != self->session || ec == asio::error::operation_aborted)
                    return;
                done(*self, s, ec);
            });
    }

    // ---- connecting ----

    void StartConnect(const sockaddr_storage& address, socklen_t length)
    {
        // Interrupted, a non-blocking connect goes on underneath, as one in progress does.
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
            OnConnected(session, 0);
            return;
        }
        if (errno != EINPROGRESS && errno != EINTR) {
            OnConnected(session, errno);
            return;
        }
        asio::error_code ec;
        if (!EnsureWatcher(ec)) {
            sink->OnConnectCompleted(session, ErrorOf(ec));
            return;
        }
        connectWait = true;
        WaitFor(asio::posix::stream_descriptor::wait_write, [](Channel& ch, uint64_t s, const asio::error_code& ec) {
            ch.connectWait = false;
            int error = 0;
            socklen_t size = sizeof(error);
            if (ec)
                error = ec.value();
            else if (::getsockopt(ch.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                error = errno;
            ch.ReleaseWatcherIfIdle();
            ch.OnConnected(s, error);
        });
    }

    void OnConnected(uint64_t s, int error)
    {
        if (s != session || !sink)
            return;
        if (error != 0) {
            sink->OnConnectCompleted(s, ErrnoError(error));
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
        directSocket = fd;
        directSession = s;
    }

    // ---- receiving ----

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
            readSocket = fd;
        }
        Poll();
        Drain(session);
    }

    // Under receiveMutex, reading On: reads until the socket has nothing more, reading stops or
    // `maxReads` reads are done. False when reading stopped (paused, broken, ended).
    bool ReadAvailable(uint64_t s, int maxReads)
    {
        for (int reads = 0; reads < maxReads;) {
            const ssize_t n = ::recv(readSocket, receiveBuffer.get(), RECEIVE_BUFFER_SIZE, MSG_DONTWAIT);
            if (n > 0) {
                ++reads;
                if (!Hand(s, static_cast<size_t>(n)))
                    return false;
                // A short read emptied what the system held.
                if (static_cast<size_t>(n) < RECEIVE_BUFFER_SIZE)
                    return true;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return true;
            reading = Reading::Ended;
            EndStream(s, n == 0 ? nullptr : ErrnoError(errno));
            return false;
        }
        return true;
    }

    // I/O thread: reads until the socket has nothing more; then, while the owner ticks, leaves the
    // socket to the owner's Ticks; else waits until it is readable again. Every wait begins right
    // after a read that found nothing, on this thread, which alone collects readiness from the
    // system: what arrives in between wakes the wait, it cannot go unnoticed.
    void Drain(uint64_t s)
    {
        std::unique_lock lock(receiveMutex);
        if (s != session || !sink)
            return;
        const bool on = reading == Reading::On && ReadAvailable(s, INT32_MAX);
        if (!on) {
            ioReads = false;
            lock.unlock();
            ReleaseWatcherIfIdle();
            return;
        }
        // A flood keeps this thread reading until a wait found the socket empty with no pause
        // between: then the owner's Ticks keep up by themselves.
        if (Polled() && OwnerTicking() && !std::exchange(flooding, false)) {
            ioReads = false;
            lock.unlock();
            ReleaseWatcherIfIdle();
            loop.LeaveToOwner(shared_from_this());
            return;
        }
        ioReads = true;
        lock.unlock();
        if (readWait)
            return;
        asio::error_code ec;
        if (!EnsureWatcher(ec)) {
            std::lock_guard relock(receiveMutex);
            if (reading == Reading::On || reading == Reading::Paused) {
                reading = Reading::Ended;
                EndStream(s, ErrorOf(ec));
            }
            return;
        }
        readWait = true;
        WaitFor(asio::posix::stream_descriptor::wait_read, [](Channel& ch, uint64_t s, const asio::error_code& ec) {
            ch.readWait = false;
            if (ec) {
                {
                    std::lock_guard lock(ch.receiveMutex);
                    if (ch.reading == Reading::On || ch.reading == Reading::Paused) {
                        ch.reading = Reading::Ended;
                        ch.EndStream(s, ErrorOf(ec));
                    }
                }
                ch.ReleaseWatcherIfIdle();
                return;
            }
            ch.Drain(s);
        });
    }

    bool Polled()
    {
        std::lock_guard lock(loop.ready.mutex);
        return polled;
    }

    // I/O thread, for a channel whose owner read for itself: takes the reading back when the
    // owner has gone away. False when the owner still reads (keep watching it).
    bool CheckOwnerAway()
    {
        if (!sink || fd < 0)
            return true;
        {
            std::lock_guard lock(receiveMutex);
            if (reading != Reading::On || ioReads)
                return true; // paused (a resume hands it back here), ended, or read here already
            if (OwnerTicking())
                return false;
        }
        Drain(session);
        return true;
    }

    // Under receiveMutex: hands `n` received bytes to the owner; false when reading stops here.
    bool Hand(uint64_t s, size_t n)
    {
        switch (sink->OnReceived(s, receiveBuffer.get(), n)) {
        case ReceiveVerdict::Continue:
            return true;
        case ReceiveVerdict::Pause:
            reading = Reading::Paused;
            flooding = true;
            return false;
        case ReceiveVerdict::Stop:
            reading = Reading::Ended;
            return false;
        }
        return false;
    }

    // ---- sending, on the I/O thread ----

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
        if (forSession != session || fd < 0) {
            Forget(SizeOf(items));
            return;
        }
        for (auto& item : items)
            writeQueue.push_back(std::move(item));
        BeginWrite();
        SettleWrites();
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

    // Writes the queue, batch after batch, until it is empty or the socket takes no more.
    void BeginWrite()
    {
        while (!writing && !writeQueue.empty() && fd >= 0) {
            writing = true;
            batch = std::make_unique<WriteBatch>();
            batch->items.reserve(std::min(writeQueue.size(), MAX_SENDS_PER_WRITE));
            while (!writeQueue.empty() && batch->items.size() < MAX_SENDS_PER_WRITE) {
                batch->remaining += writeQueue.front().bytes.size();
                batch->tags.push_back(writeQueue.front().tag);
                batch->items.push_back(std::move(writeQueue.front()));
                writeQueue.pop_front();
            }
            lastProgress = Clock::now();
            if (!WriteSome()) {
                ArmStallTimer();
                return;
            }
        }
    }

    // Writes what the socket takes of the batch under way. True when the batch ended (written
    // whole, or failed) and WriteDone reported it; false while it waits for room.
    bool WriteSome()
    {
        const uint64_t s = session;
        for (;;) {
            iovec parts[MAX_BUFFERS_PER_CALL];
            msghdr message {};
            message.msg_iov = parts;
            message.msg_iovlen = static_cast<size_t>(batch->Next(parts));
            const ssize_t n = ::sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) {
                Forget(static_cast<size_t>(n));
                batch->Advance(static_cast<size_t>(n));
                lastProgress = Clock::now();
                if (batch->remaining == 0) {
                    WriteDone(s, nullptr);
                    return true;
                }
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            WriteDone(s, ErrnoError(n < 0 ? errno : EPIPE));
            return true;
        }
        asio::error_code ec;
        if (!EnsureWatcher(ec)) {
            WriteDone(s, ErrorOf(ec));
            return true;
        }
        writeWait = true;
        WaitFor(asio::posix::stream_descriptor::wait_write, [](Channel& ch, uint64_t s, const asio::error_code& ec) {
            ch.writeWait = false;
            if (!ch.writing || !ch.sink)
                return;
            if (ec)
                ch.WriteDone(s, ErrorOf(ec));
            else if (!ch.WriteSome())
                return; // waits for room again
            if (s != ch.session)
                return;
            ch.BeginWrite();
            ch.SettleWrites();
            ch.ReleaseWatcherIfIdle();
        });
        return false;
    }

    // The batch under way ended, written whole (no error) or not at all.
    void WriteDone(uint64_t s, std::exception_ptr error)
    {
        const std::unique_ptr<WriteBatch> done = std::move(batch);
        writing = false;
        if (error) {
            Forget(done->remaining);
            uint64_t expected = s;
            connectedSession.compare_exchange_strong(expected, 0);
        }
        ReleaseWatcherIfIdle();
        if (sink)
            sink->OnSendCompleted(s, done->tags, std::move(error), false);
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
        if (fd >= 0)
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

// ---- the loop's watch over owners that read for themselves ----

void SocketCore::IoLoop::LeaveToOwner(const std::shared_ptr<Channel>& channel)
{
    if (!channel->inOwnerRead) {
        channel->inOwnerRead = true;
        ownerRead.push_back(channel);
    }
    ArmAwayTimer();
}

void SocketCore::IoLoop::Unlist(const Channel* channel)
{
    for (size_t i = 0; i < ownerRead.size(); ++i)
        if (ownerRead[i].get() == channel) {
            ownerRead[i]->inOwnerRead = false;
            ownerRead.erase(ownerRead.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    if (ownerRead.empty() && awayArmed) {
        awayTimer.cancel();
        awayArmed = false;
    }
}

// One timer for every such channel, running only while there is one: a game that ticks costs this
// thread one wake-up per OWNER_AWAY, whatever the number of clients and messages.
void SocketCore::IoLoop::ArmAwayTimer()
{
    if (awayArmed || ownerRead.empty())
        return;
    awayArmed = true;
    awayTimer.expires_after(OWNER_AWAY);
    awayTimer.async_wait([this](const asio::error_code& ec) {
        if (ec == asio::error::operation_aborted)
            return;
        awayArmed = false;
        OnAwayTimer();
    });
}

void SocketCore::IoLoop::OnAwayTimer()
{
    std::vector<std::shared_ptr<Channel>> check;
    check.swap(ownerRead);
    for (auto& channel : check)
        channel->inOwnerRead = false;
    for (auto& channel : check)
        if (!channel->CheckOwnerAway() && !channel->inOwnerRead) {
            channel->inOwnerRead = true;
            ownerRead.push_back(channel);
        }
    ArmAwayTimer();
}

// ---- SocketCore ----

SocketCore::SocketCore(SocketSink& sink, int socketBufferSize)
    : m_loop(IoLoop::Acquire())
    , m_channel(std::make_shared<Channel>(*m_loop, sink, socketBufferSize))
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
    sockaddr_storage target {};
    const socklen_t length = SockaddrOf(address, port, target);
    OwnedFd socket(::socket(target.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    if (socket.fd < 0)
        return asio::error_code(errno, asio::system_category()).message();
    auto set = [&](int level, int name, int value) {
        return ::setsockopt(socket.fd, level, name, &value, sizeof(value)) == 0;
    };
    bool ok = true;
    if (ch.socketBufferSize > 0)
        ok = set(SOL_SOCKET, SO_SNDBUF, ch.socketBufferSize) && set(SOL_SOCKET, SO_RCVBUF, ch.socketBufferSize);
    // Small messages are the whole traffic of a game connection: send each at once.
    ok = ok && set(IPPROTO_TCP, TCP_NODELAY, 1);
    if (!ok)
        return asio::error_code(errno, asio::system_category()).message();
    m_hasSocket = true;
    asio::post(ch.io, [ch = m_channel, session, target, length, socket = std::move(socket)]() mutable {
        ch->Install(session, socket.Take());
        ch->StartConnect(target, length);
    });
    return {};
}

std::string SocketCore::Adopt(uint64_t session, NativeSocket native)
{
    Channel& ch = *m_channel;
    sockaddr_storage local {};
    socklen_t length = sizeof(local);
    if (getsockname(native, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        const asio::error_code ec(errno, asio::system_category());
        ::close(native);
        return ec.message();
    }
    m_hasSocket = true;
    ch.connectedSession.store(session);
    // Nothing of this channel was handed to the loop yet: the socket is installed here, and what
    // is posted later (receiving, sends, closing) comes after it.
    ch.Install(session, native);
    ch.Publish(session);
    return {};
}

void SocketCore::StartReceiving(uint64_t session)
{
    asio::post(m_loop->io, [ch = m_channel, session] {
        if (session == ch->session && ch->fd >= 0)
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
    // A peer that filled the queue has more: the I/O thread reads it while the game is busy with
    // what it took, and leaves the socket to the owner again once it is drained.
    asio::post(m_loop->io, [ch = m_channel, session] { ch->Drain(session); });
}

void SocketCore::TryReceive(uint64_t session)
{
    Channel& ch = *m_channel;
    ch.lastTickNs.store(CoarseNowNs(), std::memory_order_relaxed);
    if (!ch.ReadyForOwner())
        return;
    // The I/O thread reading now has it in hand; a Tick never waits for it.
    std::unique_lock lock(ch.receiveMutex, std::try_to_lock);
    if (!lock.owns_lock() || ch.reading != Channel::Reading::On || ch.readSession != session || !ch.sink)
        return;
    // The owner's receive bounds stop the reading first (NetLimits: 1 MiB by default); this only
    // bounds a Tick against a peer that sends without end while they are off. What is left is
    // found by the next Tick's look.
    constexpr int MAX_READS_PER_TICK = 64;
    ch.ReadAvailable(session, MAX_READS_PER_TICK);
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
        m_heldBytes += ch.inbox.back().bytes.size();
        if (m_heldBytes < HELD_WRITE_BYTES) {
            ch.bytesWaiting.fetch_add(ch.inbox.back().bytes.size(), std::memory_order_relaxed);
            return;
        }
        m_heldBytes = 0;
    }
    WriteOrHandOver(lock, session, ch.inbox.size() - 1);
}

void SocketCore::ReleaseSends()
{
    m_holdSends = false;
    m_heldBytes = 0;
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
        m_done.clear();
        for (size_t i = 0; i < whole; ++i)
            m_done.push_back(ch.inbox[i].tag);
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
        if (!m_done.empty() && ch.sink)
            ch.sink->OnSendCompleted(session, m_done, nullptr, true);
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
