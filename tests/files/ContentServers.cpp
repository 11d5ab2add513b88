/*
 * Helpers for tests that move real bytes over loopback while engine time is simulated. Two clocks
 * are in play: waits are bounded by the real steady clock, while the rig's manual clock moves by a
 * fixed step per frame. PrepareDevice and ResetDevice bracket a test, since the application
 * settings, preferences, log configuration and recent console messages are shared by the whole
 * process.
 */
#include "ContentServers.h"

#include "framework/files/CryptoUtils.h"
#include "framework/files/FileUtils.h"
#include "framework/diagnostics/Log.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "platform/Preferences.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace FilesTests {

namespace fs = std::filesystem;


std::unique_ptr<Morrow::Tools::DevServer> StartDevServer(Morrow::Tools::DevServerConfig config)
{
    config.quiet = true;
    auto server = std::make_unique<Morrow::Tools::DevServer>(std::move(config));
    std::string error;
    // A failed start marks the test as failed but does not end it, so the caller still gets a
    // non-null server object.
    EXPECT_EQ(server->Start(&error), Morrow::Tools::StartResult::Ok) << error;
    return server;
}

bool WaitUntil(const std::function<bool()>& done, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        // Past the deadline the condition is asked once more, so one that came true during the
        // last sleep still counts.
        if (std::chrono::steady_clock::now() > deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string Pattern(size_t size, unsigned seed)
{
    std::string out(size, '\0');
    // The arithmetic wraps modulo 2^32, so a seed gives the same bytes on each run. Seed 0 starts
    // from x = 1.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat quickly: the
        // lowest byte has a period of at most 256.
        out[i] = char(x >> 24);
    }
    return out;
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::error_code ec;
    if (fs::path(path).has_parent_path())
        fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string Md5(const std::string& bytes) { return Basalt::CryptoUtils::MD5Encrypt(std::string_view(bytes)); }

FrameRig::FrameRig(double frameSeconds)
    : m_frameSeconds(frameSeconds)
    , m_engine(std::make_unique<Platform::Engine>(Platform::EngineDesc { .clock = &clock }))
{
    object = Platform::GameObject::Create("Rig");
}

// The engine was given a pointer to clock, so it is destroyed while clock is still alive.
FrameRig::~FrameRig() { m_engine.reset(); }

void FrameRig::Frame()
{
    // The clock moves first, so the step already runs at the new time.
    clock.Advance(m_frameSeconds);
    m_engine->Step();
    ++frames;
}

bool FrameRig::RunUntil(const std::function<bool()>& done, double limitSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return done();
        Frame();
        // Real transfers run on other threads; a frame loop that spins would only starve them.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void PrepareDevice(const std::string& persistentFolder)
{
    Platform::Application::ResetForTests();
    Basalt::FileUtils::ResetForTests();
    Platform::Application::SetPersistentDataPath(persistentFolder);
    Platform::Application::SetRuntimePlatform(Platform::RuntimePlatform::Android);
    Platform::Application::SetReachability(Platform::NetworkReachability::ReachableViaLocalAreaNetwork);
    Platform::Preferences::Reload();
    Platform::Preferences::DeleteAll();
    // The reader ignores its arguments and gives the same four lines, two for each logger. It must
    // be in place before Load() runs.
    Basalt::Log::SetConfigReader([](const std::string&, auto) {
        Basalt::Log::ConfigLines lines;
        for (const char* name : { "UpdateManager", "VersionChecker" }) {
            lines.push_back({ name, "ConsolePrinting", "on" });
            lines.push_back({ name, "MinLevel", "debug" });
        }
        return std::optional(lines);
    });
    Basalt::Log::Load();
    // Cleared last, so that a test's ConsoleLines() counts start from nothing.
    Platform::Console::ClearRecent();
}

std::vector<std::string> ConsoleLines(const std::string& text)
{
    std::vector<std::string> out;
    for (const Platform::LogMessage& m : Platform::Console::Recent()) {
        if (m.message.find(text) != std::string::npos)
            out.push_back(m.message);
    }
    return out;
}

void ResetDevice()
{
    Basalt::Log::SetConfigReader(nullptr);
    // Loading again without the reader drops the debug settings that PrepareDevice put in.
    Basalt::Log::Load();
    Platform::Preferences::Reload();
    Platform::Application::ResetForTests();
    Basalt::FileUtils::ResetForTests();
}

} // namespace FilesTests
