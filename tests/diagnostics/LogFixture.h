#pragma once
// A logging test: persistent data and streaming assets in a temporary folder, screen output
// collected, the settings reloaded and every log file reopened for the test.
//
// The loggers read "log.config" through a reader the config-file layer above them installs. The
// loggers' own tests run without that layer, so by default the fixture installs a small reader of
// its own ("[section]" and "key = value" lines, nothing more); the tests of "log.config" as the
// config layer reads it pass `UseTheInstalledReader`.
#include "framework/diagnostics/Log.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "support/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace BasaltTests {

class LogFixture : public ::testing::Test {
protected:
    TestSupport::TempDir m_dir;

    struct UseTheInstalledReader {};
    LogFixture() { Basalt::Log::SetConfigReader(&ReadPlainLines); }
    explicit LogFixture(UseTheInstalledReader) {}

    // "[section]" starts a section; "key = value" is an entry of the current one; blank lines and
    // lines starting with ';' or '#' are skipped.
    static std::optional<Basalt::Log::ConfigLines> ReadPlainLines(const std::string& path, std::function<void(Basalt::Log::ConfigLines)>)
    {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return std::nullopt;
        auto trim = [](std::string text) {
            const auto first = text.find_first_not_of(" \t\r");
            const auto last = text.find_last_not_of(" \t\r");
            return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
        };
        Basalt::Log::ConfigLines lines;
        std::string section;
        for (std::string line; std::getline(in, line);) {
            line = trim(line);
            if (line.empty() || line[0] == ';' || line[0] == '#')
                continue;
            if (line.front() == '[' && line.back() == ']') {
                section = line.substr(1, line.size() - 2);
                lines.push_back({ section, "", "" });
            } else if (const auto eq = line.find('='); eq != std::string::npos) {
                lines.push_back({ section, trim(line.substr(0, eq)), trim(line.substr(eq + 1)) });
            }
        }
        return lines;
    }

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
