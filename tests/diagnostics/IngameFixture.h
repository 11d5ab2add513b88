#pragma once
// The in-game diagnostics tests: a manual-clock engine over the data tests' temporary folder,
// with "client.config" and "log.config" written there and read again, and the drawing, input
// and time state of the engine layer reset on either side.
#include "data/DataFixture.h"
#include "framework/app/ApplicationMgr.h"
#include "framework/config/Vars.h"
#include "framework/diagnostics/Log.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Gui.h"
#include "platform/Input.h"
#include "platform/Time.h"

#include <memory>
#include <string>

namespace IngameTests {

class IngameFixture : public BasaltTests::DataFixture {
protected:
    Platform::ManualClock m_clock;
    std::unique_ptr<Platform::Engine> m_engine;

    void SetUp() override
    {
        DataFixture::SetUp();
        Platform::Gui::ResetForTests();
        Platform::Input::ResetForTests();
        Settings("");
        m_engine = std::make_unique<Platform::Engine>(Platform::EngineDesc { .clock = &m_clock });
        Platform::Time::SetTimeScale(1);
    }
    void TearDown() override
    {
        m_engine.reset();
        Platform::Input::ResetForTests();
        Platform::Gui::ResetForTests();
        Basalt::Log::SetScreenSink(nullptr);
        Basalt::ApplicationMgr::SetReportSendingProbe(nullptr);
        m_dir.Write("streaming/client.config", "");
        Basalt::Vars::RefreshVars();
        Basalt::ApplicationMgr::ResetModeForTests();
        DataFixture::TearDown();
    }

    // "client.config" as shipped: an internal build with these extra lines of [Application].
    void Settings(const std::string& applicationLines, const std::string& mode = "Internal")
    {
        m_dir.Write("streaming/client.config", "[Application]\nMode = " + mode + "\n" + applicationLines);
        Basalt::Vars::RefreshVars();
        Basalt::ApplicationMgr::ResetModeForTests();
    }
    void LogConfig(const std::string& text)
    {
        m_dir.Write("persistent/log.config", text);
        Basalt::Log::Load();
    }

    void Frame(double dt = 0.1)
    {
        m_clock.Advance(dt);
        m_engine->Step();
    }

    static const Platform::GuiDrawn* Drawn(std::string_view name)
    {
        for (const Platform::GuiDrawn& d : Platform::Gui::LastPass())
            if (d.name == name)
                return &d;
        return nullptr;
    }
};

} // namespace IngameTests
