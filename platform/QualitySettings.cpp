/*
 * Keeps the quality presets, the level in force, the multisample count and the log of accepted
 * level changes in one state object, built on first use. Vertical sync and the target frame rate
 * go straight through to Application, so no copy of them is stored here. The code also chooses the
 * graphics driver: GpuDriver::Current returns the one given to Install, or else a desktop driver.
 */
#include "platform/QualitySettings.h"

#include "platform/Application.h"
#include "platform/Console.h"
#include "platform/GpuDriver.h"

namespace Platform {

namespace {

struct QualityState {
    std::vector<std::string> names { "Low", "Medium", "High" };
    int level = 0;
    int antiAliasing = 0;
    std::vector<QualitySettings::Change> changes;
};

QualityState& State()
{
    static QualityState s_state;
    return s_state;
}

std::shared_ptr<GpuDriver>& InstalledDriver()
{
    static std::shared_ptr<GpuDriver> s_driver;
    return s_driver;
}

} // namespace

const std::vector<std::string>& QualitySettings::Names() { return State().names; }

void QualitySettings::SetNames(std::vector<std::string> names)
{
    QualityState& s = State();
    s.names = std::move(names);
    // A shorter list pulls the level back to its last entry: level 2 with two names becomes 1. An
    // empty list gives level 0.
    if (s.level >= static_cast<int>(s.names.size()))
        s.level = s.names.empty() ? 0 : static_cast<int>(s.names.size()) - 1;
}

int QualitySettings::GetQualityLevel() { return State().level; }

void QualitySettings::SetQualityLevel(int index, bool applyExpensiveChanges)
{
    QualityState& s = State();
    if (index < 0 || index >= static_cast<int>(s.names.size())) {
        Console::LogWarning("QualitySettings.SetQualityLevel - " + std::to_string(index) + " is not a quality level (0 to "
            + std::to_string(static_cast<int>(s.names.size()) - 1) + ").");
        return;
    }
    s.level = index;
    s.changes.push_back({ index, applyExpensiveChanges });
}

const std::vector<QualitySettings::Change>& QualitySettings::Changes() { return State().changes; }
int QualitySettings::AntiAliasing() { return State().antiAliasing; }
void QualitySettings::SetAntiAliasing(int samples) { State().antiAliasing = samples < 0 ? 0 : samples; }
int QualitySettings::VSyncCount() { return Application::VSyncCount(); }
void QualitySettings::SetVSyncCount(int count) { Application::SetVSyncCount(count < 0 ? 0 : count); }
int QualitySettings::TargetFrameRate() { return Application::TargetFrameRate(); }
void QualitySettings::SetTargetFrameRate(int fps) { Application::SetTargetFrameRate(fps); }
// The installed driver and Application's pacing values live outside this state, so they stay as
// they are.
void QualitySettings::ResetForTests() { State() = {}; }

GpuDriver& GpuDriver::Current()
{
    static DesktopGpuDriver s_desktop;
    if (auto& d = InstalledDriver())
        return *d;
    return s_desktop;
}

// Installing null brings the desktop driver back.
void GpuDriver::Install(std::shared_ptr<GpuDriver> driver) { InstalledDriver() = std::move(driver); }

} // namespace Platform
