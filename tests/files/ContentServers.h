#pragma once
// Servers and frame rigs for the transfer and content-update tests: nginx on loopback (a real
// static server), the development server, and an engine on a manual clock whose frames run while
// real transfers go on in the background.
#include "platform/Engine.h"
#include "support/Nginx.h"
#include "platform/GameObject.h"
#include "platform/Time.h"
#include "tools/devserver/DevServer.h"

#include <functional>
#include <memory>
#include <string>

namespace FilesTests {

// nginx on loopback (support/Nginx.h).
using Nginx = TestSupport::Nginx;

// A started development server on `folder` (fails the test when it cannot start).
std::unique_ptr<Morrow::Tools::DevServer> StartDevServer(Morrow::Tools::DevServerConfig config);

// Polls `done` until it holds or `seconds` of real time passed; answers done().
bool WaitUntil(const std::function<bool()>& done, double seconds = 20);

// `size` bytes in which any misplaced byte shows (a position-dependent pattern).
std::string Pattern(size_t size, unsigned seed = 1);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
std::string Md5(const std::string& bytes);
// A free port on 127.0.0.1 that nothing listens on.
using TestSupport::ClosedPort;

// An engine on a manual clock with one object to put components on. Frame() advances the clock
// by `frameSeconds` and runs a frame; RunUntil runs frames until `done` holds (real-time limit).
class FrameRig {
public:
    explicit FrameRig(double frameSeconds = 1.0 / 60);
    ~FrameRig();
    Platform::ManualClock clock;
    Platform::GameObject* object = nullptr;
    void Frame();
    void SetFrameSeconds(double seconds) { m_frameSeconds = seconds; }
    bool RunUntil(const std::function<bool()>& done, double limitSeconds = 20);
    int64_t frames = 0;

private:
    double m_frameSeconds;
    std::unique_ptr<Platform::Engine> m_engine;
};

// The process state these tests share, for a persistent data folder: an Android device (content
// below the persistent folder), local-network reachability, a fresh preferences store.
// Also puts the UpdateManager and VersionChecker loggers on the engine console, at debug.
void PrepareDevice(const std::string& persistentFolder);
void ResetDevice();
// Console messages containing `text`, in order.
std::vector<std::string> ConsoleLines(const std::string& text);

} // namespace FilesTests
