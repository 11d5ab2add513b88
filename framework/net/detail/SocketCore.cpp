#include "framework/net/detail/SocketCore.h"

#include "framework/diagnostics/Log.h"
#include "framework/net/ConnectionTypes.h"

#include <asio.hpp>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace Basalt::Detail {

namespace {

using asio::ip::tcp;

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

// One gathered write: the buffers stay alive until its completion, even when the socket under it
// was closed and the completion only reports the abort.
struct WriteBatch {
    std::vector<PendingSend> items;
    std::vector<asio::const_buffer> buffers;
    std::vector<SendTag> tags;
};

// How long the socket thread polls after its last piece of work before it sleeps.
constexpr std::chrono::microseconds STAY_AWAKE { 50 };

// Bounds one gathered write well below the system's limit on buffers per call.
constexpr size_t MAX_SENDS_PER_WRITE = 256;

} // namespace

struct SocketCore::Impl {
    Impl(SocketSink& s, int bufferSize)
        : sink(s)
        , socketBufferSize(bufferSize)
        , receiveBuffer(std::make_unique_for_overwrite<uint8_t[]>(RECEIVE_BUFFER_SIZE))
    { }

    SocketSink& sink;
    const int socketBufferSize;
    asio::io_context io { 1 };
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::thread thread;

    // Socket thread only.
    std::unique_ptr<tcp::socket> socket;
    uint64_t session = 0;
    bool receiving = false;
    bool writing = false;
    std::deque<PendingSend> writeQueue;
    std::unique_ptr<uint8_t[]> receiveBuffer;

    // Sends handed over by the main thread; one wake-up carries every send made before it runs,
    // and they leave in one gathered write.
    std::mutex sendMutex;
    std::vector<PendingSend> inbox;
    uint64_t inboxSession = 0;
    bool flushPosted = false;

    std::atomic<uint64_t> connectedSession { 0 };

    void EnsureThread()
    {
        if (thread.joinable())
            return;
        work.emplace(asio::make_work_guard(io));
        thread = std::thread([this] { Run(); });
    }

    // The socket thread. After any work it stays awake a little while, polling, before it sleeps:
    // replies and further sends usually follow within microseconds, and waking a sleeping thread
    // costs more than that.
    void Run()
    {
        using Clock = std::chrono::steady_clock;
        auto lastWork = Clock::now();
        while (!io.stopped()) {
            try {
                if (io.poll() > 0) {
                    lastWork = Clock::now();
                } else if (Clock::now() - lastWork >= STAY_AWAKE) {
                    if (io.run_one() == 0)
                        return;
                    lastWork = Clock::now();
                }
            } catch (const std::exception& e) {
                // The sinks catch what they call; this only keeps a stray error from ending the process.
                Log::Net().Error(
                    "SocketCore - unexpected error on the socket thread: {0}", std::string(e.what()));
            }
        }
    }

    // Socket thread (or the main thread in Adopt, before the socket thread exists).
    void Install(uint64_t newSession, std::unique_ptr<tcp::socket> newSocket)
    {
        DropSocket();
        socket = std::move(newSocket);
        session = newSession;
        sink.OnSessionStarted(newSession);
    }

    void DropSocket()
    {
        if (socket) {
            asio::error_code ignored;
            socket->close(ignored);
            socket.reset();
        }
        session = 0;
        receiving = false;
        writing = false;
        writeQueue.clear();
    }

    void EndStream(uint64_t s, std::exception_ptr error)
    {
        uint64_t expected = s;
        connectedSession.compare_exchange_strong(expected, 0);
        receiving = false;
        sink.OnReceiveEnded(s, std::move(error));
    }

    void BeginReceive()
    {
        receiving = true;
        const uint64_t s = session;
        socket->async_read_some(asio::buffer(receiveBuffer.get(), RECEIVE_BUFFER_SIZE),
            [this, s](const asio::error_code& ec, size_t n) {
                if (s != session)
                    return;
                if (ec == asio::error::eof)
                    return EndStream(s, nullptr);
                if (ec)
                    return EndStream(s, ErrorOf(ec));
                if (!sink.OnReceived(s, receiveBuffer.get(), n)) {
                    receiving = false;
                    return;
                }
                if (s == session && socket)
                    BeginReceive();
            });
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
        }
        if (forSession != session || !socket)
            return;
        for (auto& item : items)
            writeQueue.push_back(std::move(item));
        if (!writing)
            BeginWrite();
    }

    void BeginWrite()
    {
        if (writeQueue.empty() || !socket)
            return;
        writing = true;
        auto batch = std::make_shared<WriteBatch>();
        while (!writeQueue.empty() && batch->items.size() < MAX_SENDS_PER_WRITE) {
            batch->items.push_back(std::move(writeQueue.front()));
            writeQueue.pop_front();
        }
        batch->buffers.reserve(batch->items.size());
        batch->tags.reserve(batch->items.size());
        for (const auto& item : batch->items) {
            batch->buffers.push_back(asio::buffer(item.bytes));
            batch->tags.push_back(item.tag);
        }
        const uint64_t s = session;
        asio::async_write(*socket, batch->buffers, [this, s, batch](const asio::error_code& ec, size_t) {
            if (s != session)
                return;
            writing = false;
            std::exception_ptr error = ec ? ErrorOf(ec) : nullptr;
            if (ec) {
                uint64_t expected = s;
                connectedSession.compare_exchange_strong(expected, 0);
            }
            sink.OnSendCompleted(s, batch->tags, error);
            if (s == session)
                BeginWrite();
        });
    }
};

SocketCore::SocketCore(SocketSink& sink, int socketBufferSize)
    : m_impl(std::make_unique<Impl>(sink, socketBufferSize))
{ }

SocketCore::~SocketCore()
{
    Shutdown();
}

void SocketCore::Shutdown()
{
    Impl& d = *m_impl;
    m_hasSocket = false;
    d.connectedSession.store(0);
    if (!d.thread.joinable())
        return;
    // Closing makes every pending operation complete (aborted); with the work guard gone, run()
    // returns once they have, so the join is prompt.
    asio::post(d.io, [&d] { d.DropSocket(); });
    d.work.reset();
    d.thread.join();
}

std::string SocketCore::Connect(uint64_t session, const NetAddress& address, uint16_t port)
{
    Impl& d = *m_impl;
    Close();
    d.EnsureThread();
    const tcp::endpoint endpoint = EndpointOf(address, port);
    auto socket = std::make_unique<tcp::socket>(d.io);
    asio::error_code ec;
    socket->open(endpoint.protocol(), ec);
    if (!ec && d.socketBufferSize > 0) {
        socket->set_option(asio::socket_base::send_buffer_size(d.socketBufferSize), ec);
        if (!ec)
            socket->set_option(asio::socket_base::receive_buffer_size(d.socketBufferSize), ec);
    }
    // Small messages are the whole traffic of a game connection: send each at once.
    if (!ec)
        socket->set_option(tcp::no_delay(true), ec);
    if (ec)
        return ec.message();
    m_hasSocket = true;
    asio::post(d.io, [&d, session, endpoint, socket = std::move(socket)]() mutable {
        d.Install(session, std::move(socket));
        d.socket->async_connect(endpoint, [&d, session](const asio::error_code& error) {
            if (session != d.session)
                return;
            if (error) {
                d.sink.OnConnectCompleted(session, ErrorOf(error));
                return;
            }
            d.connectedSession.store(session);
            d.BeginReceive();
            d.sink.OnConnectCompleted(session, nullptr);
        });
    });
    return {};
}

std::string SocketCore::Adopt(uint64_t session, NativeSocket native)
{
    Impl& d = *m_impl;
    sockaddr_storage local {};
    socklen_t length = sizeof(local);
    asio::error_code ec;
    if (getsockname(native, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        ec = asio::error_code(errno, asio::system_category());
        ::close(native);
        return ec.message();
    }
    auto socket = std::make_unique<tcp::socket>(d.io);
    socket->assign(local.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), native, ec);
    if (ec) {
        ::close(native);
        return ec.message();
    }
    m_hasSocket = true;
    d.connectedSession.store(session);
    // No socket thread yet: the socket is installed here, and the thread that starts later sees it.
    d.Install(session, std::move(socket));
    return {};
}

void SocketCore::StartReceiving(uint64_t session)
{
    Impl& d = *m_impl;
    d.EnsureThread();
    asio::post(d.io, [&d, session] {
        if (session == d.session && d.socket && !d.receiving)
            d.BeginReceive();
    });
}

void SocketCore::Close()
{
    Impl& d = *m_impl;
    m_hasSocket = false;
    d.connectedSession.store(0);
    {
        std::lock_guard lock(d.sendMutex);
        d.inbox.clear();
        d.inboxSession = 0;
        d.flushPosted = false;
    }
    if (d.thread.joinable())
        asio::post(d.io, [&d] { d.DropSocket(); });
    else
        d.DropSocket(); // an adopted socket nothing was ever done with: no thread to hand it to
}

void SocketCore::Send(uint64_t session, std::vector<uint8_t> bytes, SendTag tag)
{
    Impl& d = *m_impl;
    d.EnsureThread();
    std::unique_lock lock(d.sendMutex);
    if (d.inboxSession != session) {
        d.inbox.clear();
        d.inboxSession = session;
        d.flushPosted = false;
    }
    d.inbox.push_back({ std::move(bytes), tag });
    if (m_holdSends)
        return;
    const bool post = !d.flushPosted;
    d.flushPosted = true;
    lock.unlock();
    if (post)
        asio::post(d.io, [&d, session] { d.Flush(session); });
}

void SocketCore::ReleaseSends()
{
    m_holdSends = false;
    Impl& d = *m_impl;
    if (!d.thread.joinable())
        return;
    uint64_t session;
    {
        std::lock_guard lock(d.sendMutex);
        if (d.inbox.empty() || d.flushPosted)
            return;
        d.flushPosted = true;
        session = d.inboxSession;
    }
    asio::post(d.io, [&d, session] { d.Flush(session); });
}

bool SocketCore::IsConnected(uint64_t session) const
{
    return session != 0 && m_impl->connectedSession.load() == session;
}

} // namespace Basalt::Detail
