#pragma once
// LoopbackServer — a TCP server on 127.0.0.1 for tests and benchmarks, on a port the system picks.
//
// Every accepted connection runs the script on a thread of its own; the script talks to the client
// through a LoopbackPeer (blocking calls with time limits) and the connection is closed when the
// script returns:
//
//     Games::LoopbackServer server([](Games::LoopbackPeer& peer) {
//         std::vector<uint8_t> got;
//         if (peer.ReadExact(7, got)) peer.Send(got);        // echo one 7-byte message
//     });
//     client.Connect("127.0.0.1", server.Port());
//
// The destructor stops the server: blocking peer calls return false at once, the threads are
// joined and every socket is closed. Also here: a listener whose accept queue is full (a connect
// to it waits and never completes) and a port on which nothing listens.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

namespace Games {

class LoopbackPeer {
public:
    // Whole, or false when the connection or the server went away.
    bool Send(std::span<const uint8_t> bytes);
    bool Send(std::string_view bytes);
    // Exactly `count` bytes; false when the client closed first, the time ran out or the server stops.
    bool ReadExact(size_t count, std::vector<uint8_t>& out, double timeoutSeconds = 5.0);
    // Whatever arrives first (up to 64 KiB) within the time; empty at the end of the stream.
    std::vector<uint8_t> ReadSome(double timeoutSeconds = 5.0);
    // Reads and drops until the client closes; true when it did within the time.
    bool WaitForClose(double timeoutSeconds = 5.0);
    // Closes now (an orderly end of stream), or resets (the client's receive fails).
    void Close();
    void Reset();
    // Waits; false when the server is stopping.
    bool Pause(double seconds);
    bool Stopping() const;

private:
    friend class LoopbackServer;
    LoopbackPeer(int socket, int stopEvent, const std::atomic<bool>& stopping)
        : m_socket(socket)
        , m_stopEvent(stopEvent)
        , m_stopping(stopping)
    { }
    // Waits until the socket is readable; false on time-out or stop.
    bool WaitReadable(double timeoutSeconds);

    int m_socket;
    int m_stopEvent;
    const std::atomic<bool>& m_stopping;
    std::vector<uint8_t> m_pending; // read ahead by ReadExact
};

class LoopbackServer {
public:
    using Script = std::function<void(LoopbackPeer&)>;

    explicit LoopbackServer(Script script);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int Port() const { return m_port; }
    // Connections accepted so far.
    int Connections() const { return m_connections.load(); }

private:
    void AcceptLoop();

    Script m_script;
    int m_listener = -1;
    int m_stopEvent = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping { false };
    std::atomic<int> m_connections { 0 };
    std::thread m_acceptThread;
    std::mutex m_mutex;
    std::vector<std::thread> m_sessions;
};

// A listening socket whose accept queue is full and never drained: the system drops further
// handshakes, so a connect to it neither succeeds nor fails, it waits.
class FullBacklogListener {
public:
    FullBacklogListener();
    ~FullBacklogListener();
    FullBacklogListener(const FullBacklogListener&) = delete;
    FullBacklogListener& operator=(const FullBacklogListener&) = delete;
    int Port() const { return m_port; }

private:
    int m_listener = -1;
    int m_filler = -1;
    int m_port = 0;
};

// A port on 127.0.0.1 on which nothing listens (it was bound and released again).
int UnusedPort();

// A connected pair of stream sockets over 127.0.0.1: first the client's end, then the server's.
struct SocketPair {
    int client = -1;
    int server = -1;
};
SocketPair ConnectedPair();

} // namespace Games
