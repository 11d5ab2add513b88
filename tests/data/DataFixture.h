/*
 * Gives a test its own folders and a way to read back what was logged. SetUp points the platform
 * at the temporary directory before it loads the log settings, and TearDown restores the
 * process-wide state, which would otherwise reach the next test. The two static helpers copy
 * messages from the recent console in its order.
 */
#pragma once
// A test whose logging goes to a temporary folder: persistent data and streaming assets there,
// the log settings reloaded, the console emptied.
#include "framework/diagnostics/Log.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "support/TempDir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace BasaltTests {

class DataFixture : public ::testing::Test {
protected:
    TestSupport::TempDir m_dir;

    void SetUp() override
    {
        Platform::Application::SetPersistentDataPath(m_dir / "persistent");
        Platform::Application::SetStreamingAssetsPath(m_dir / "streaming");
        Basalt::Log::ResetFilesForTests();
        Basalt::Log::Load();
        // Comes last so that anything printed while loading does not count in the test's own
        // checks.
        Platform::Console::ClearRecent();
    }

    void TearDown() override
    {
        Platform::Application::SetRuntimePlatform(Platform::RuntimePlatform::LinuxPlayer);
        Basalt::Log::ResetFilesForTests();
        Platform::Application::SetPersistentDataPath("");
        Platform::Application::SetStreamingAssetsPath("");
    }

    // Matches the start of the message and returns it whole, prefix included.
    static std::vector<Platform::LogMessage> ConsoleStartingWith(const std::string& prefix)
    {
        std::vector<Platform::LogMessage> found;
        for (const auto& m : Platform::Console::Recent())
            if (m.message.starts_with(prefix))
                found.push_back(m);
        return found;
    }
    static std::vector<std::string> ConsoleTexts()
    {
        std::vector<std::string> texts;
        for (const auto& m : Platform::Console::Recent())
            texts.push_back(m.message);
        return texts;
    }
};

} // namespace BasaltTests
