#pragma once
// What the launcher user-interface tests share: a manual-clock engine, a temporary persistent data
// folder whose "log.config" turns the Launcher logger's console output on, and the Launcher lines
// the console received.
#include "framework/diagnostics/Log.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "support/TempDir.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace LauncherUiTests {

class LauncherTest : public ::testing::Test {
protected:
    TestSupport::TempDir dir;
    Platform::ManualClock clock;
    std::unique_ptr<Platform::Engine> engine;

    void SetUp() override
    {
        Platform::Application::ResetForTests();
        Platform::Application::SetPersistentDataPath(dir / "persistent");
        dir.Write("persistent/log.config", "[Launcher]\nConsolePrinting = on\nMinLevel = debug\n");
        Basalt::Log::ResetFilesForTests();
        Basalt::Log::Load();
        engine = std::make_unique<Platform::Engine>(Platform::EngineDesc { .clock = &clock });
        Platform::Console::ClearRecent();
    }

    void TearDown() override
    {
        engine.reset();
        Basalt::Log::ResetFilesForTests();
        Platform::Application::ResetForTests();
        Platform::Application::SetPersistentDataPath("");
        Basalt::Log::Load();
    }

    void Frame(double dt = 0.016)
    {
        clock.Advance(dt);
        engine->Step();
    }

    // Runs frames until done() holds, for at most limitSeconds of real time (web replies arrive
    // on the transfer thread). Answers done().
    bool FramesUntil(const std::function<bool()>& done, double limitSeconds = 15)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    // The Launcher logger's console messages of this type, without the "[Launcher] " prefix.
    static std::vector<std::string> LauncherLines(Platform::LogType type)
    {
        std::vector<std::string> lines;
        for (const auto& m : Platform::Console::Recent())
            if (m.type == type && m.message.starts_with("[Launcher] "))
                lines.push_back(m.message.substr(11));
        return lines;
    }
    static std::vector<std::string> LauncherErrors() { return LauncherLines(Platform::LogType::Error); }
    static std::vector<std::string> LauncherDebug() { return LauncherLines(Platform::LogType::Log); }
};

} // namespace LauncherUiTests
