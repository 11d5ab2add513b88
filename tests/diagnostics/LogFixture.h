/*
 * Gives every logging test its own persistent and streaming folders and captures what the loggers
 * print on screen. SetUp redirects the paths and installs the sink before it loads the settings,
 * and TearDown undoes these process-wide changes. A test applies settings with LoadConfig, logs
 * something and reads the result back through the file, console and screen helpers. Each Reload
 * leaves the captured console and screen empty, so what they hold afterwards was logged by the
 * test itself.
 */
#pragma once
// A logging test: persistent data and streaming assets in a temporary folder, screen output
// collected, the settings reloaded and every log file reopened for the test.
#include "framework/diagnostics/Log.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "support/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace BasaltTests {

class LogFixture : public ::testing::Test {
protected:
    TestSupport::TempDir m_dir;

    void SetUp() override
    {
        Platform::Application::SetPersistentDataPath(m_dir / "persistent");
        Platform::Application::SetStreamingAssetsPath(m_dir / "streaming");
        // The sink captures this, so TearDown must remove it before the fixture is destroyed. It
        // locks because loggers may be used from several threads.
        Basalt::Log::SetScreenSink([this](const std::string& line) {
            std::lock_guard lock(m_screenMutex);
            m_screen.push_back(line);
        });
        Reload();
    }

    void TearDown() override
    {
        Basalt::Log::SetScreenSink(nullptr);
        Basalt::Log::SetClockForTests(nullptr);
        Platform::Application::SetRuntimePlatform(Platform::RuntimePlatform::LinuxPlayer);
        Basalt::Log::ResetFilesForTests();
        Platform::Application::SetPersistentDataPath("");
        Platform::Application::SetStreamingAssetsPath("");
    }

    // Writes "log.config" in the persistent data folder and applies it.
    void LoadConfig(const std::string& text)
    {
        m_dir.Write("persistent/log.config", text);
        Reload();
    }

    void Reload()
    {
        // Loading can itself log on Config, so the files are reset first and those messages stay
        // readable through LogText.
        Basalt::Log::ResetFilesForTests();
        Basalt::Log::Load();
        // Drops what loading printed. A test that checks console messages from loading has to call
        // Load itself.
        Platform::Console::ClearRecent();
        std::lock_guard lock(m_screenMutex);
        m_screen.clear();
    }

    std::string LogPath(const std::string& logger) const
    {
        return m_dir / ("persistent/Logs/" + logger + ".log");
    }
    bool HasLog(const std::string& logger) const { return std::filesystem::exists(LogPath(logger)); }
    // A missing file reads as an empty string, so use HasLog to tell it from an empty one.
    std::string LogText(const std::string& logger) const
    {
        std::ifstream in(LogPath(logger), std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::vector<std::string> LogLines(const std::string& logger) const
    {
        std::vector<std::string> lines;
        std::istringstream in(LogText(logger));
        // The newline after the last line adds no empty entry: "a\nb\n" gives two lines.
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // Console messages that start with prefix.
    static std::vector<Platform::LogMessage> ConsoleStartingWith(const std::string& prefix)
    {
        std::vector<Platform::LogMessage> found;
        for (const auto& m : Platform::Console::Recent())
            if (m.message.starts_with(prefix))
                found.push_back(m);
        return found;
    }
    static bool ConsoleContains(const std::string& text)
    {
        const auto recent = Platform::Console::Recent();
        return std::any_of(recent.begin(), recent.end(),
            [&](const Platform::LogMessage& m) { return m.message.find(text) != std::string::npos; });
    }

    std::vector<std::string> Screen()
    {
        std::lock_guard lock(m_screenMutex);
        return m_screen;
    }

private:
    std::mutex m_screenMutex;
    std::vector<std::string> m_screen;
};

} // namespace BasaltTests
