#pragma once
// Shared by the network tests: the Net logger routed to the engine console (so that tests can read
// what was printed), bounded polling, and a manual-clock engine for the time limits.
#include "platform/Console.h"
#include "platform/Engine.h"
#include "platform/Time.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace NetTests {

// Every test of this folder derives from it: Net prints everything on the console, the console
// starts empty, and the engine's clock only moves when told.
class NetTest : public ::testing::Test {
protected:
    NetTest();

    // Lines of the Net logger printed so far that contain `fragment`, and of what kind.
    int CountLogged(std::string_view fragment) const;
    bool Logged(std::string_view fragment) const { return CountLogged(fragment) > 0; }
    bool LoggedAs(std::string_view fragment, Platform::LogType type) const;
    // Everything the console holds, for failure messages.
    std::string ConsoleText() const;

    void Frame(double seconds = 1.0 / 60)
    {
        clock.Advance(seconds);
        engine.Step();
    }

    Platform::ManualClock clock;
    Platform::Engine engine { Platform::EngineDesc { .clock = &clock } };
};

// Calls `step` and then tests `done` until it holds or `seconds` of real time have passed.
template <class Step, class Done> bool PollUntil(Step&& step, Done&& done, double seconds = 2.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        step();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

template <class Done> bool WaitUntil(Done&& done, double seconds = 2.0)
{
    return PollUntil([] {}, done, seconds);
}

// A loopback echo server that serves every connection from one thread (readiness waits, no thread
// per connection), so that a test can count the threads the clients take. It reads only while what
// it has to echo is written, so a client that does not read slows it down as TCP would.
class EchoServer {
public:
    EchoServer();
    ~EchoServer();
    EchoServer(const EchoServer&) = delete;
    EchoServer& operator=(const EchoServer&) = delete;
    int Port() const { return m_port; }
    int Connections() const { return m_connections.load(); }

private:
    void Run();

    int m_listener = -1;
    int m_epoll = -1;
    int m_stop = -1;
    int m_port = 0;
    std::atomic<int> m_connections { 0 };
    std::thread m_thread;
};

// Threads of this process now, and their ids.
int ThreadCount();
std::vector<int> ThreadIds();
// How often thread `tid` of this process has gone to sleep so far (its voluntary context
// switches: each wait for readiness that found nothing due), or -1 when it is gone.
int64_t SleepsOf(int tid);
// The process's peak resident size in bytes, and a way to start a new peak from the current size
// (false where the system does not allow it).
int64_t PeakResidentBytes();
bool ResetPeakResident();

std::vector<uint8_t> Bytes(std::string_view text);
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts);
std::string Hex(std::span<const uint8_t> bytes);

} // namespace NetTests
