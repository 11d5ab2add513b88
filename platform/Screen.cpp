/*
 * Answers screen queries from the shared device facts and defers rotation: Rotate flips a flag,
 * which the next BeginFrame clears as it swaps width and height.
 */
#include "platform/Screen.h"

#include "platform/Application.h"

namespace Platform {

namespace {
bool& Pending()
{
    static bool s_pending = false;
    return s_pending;
}
} // namespace

int Screen::Width() { return Device::Get().screenWidth; }
int Screen::Height() { return Device::Get().screenHeight; }
float Screen::Dpi() { return Device::Get().dpi; }
bool Screen::FullScreen() { return Application::FullScreen(); }

std::vector<Resolution> Screen::Resolutions()
{
    std::vector<Resolution> out;
    for (const auto& [w, h] : Device::Get().resolutions)
        out.push_back({ w, h, 60 });
    if (out.empty())
        out.push_back(CurrentResolution());
    return out;
}

Resolution Screen::CurrentResolution() { return { Width(), Height(), 60 }; }
// Toggles rather than sets, so two calls before the same frame cancel out.
void Screen::Rotate() { Pending() = !Pending(); }
bool Screen::RotationPending() { return Pending(); }

void Screen::BeginFrame()
{
    if (!Pending())
        return;
    Pending() = false;
    // Edits a copy and stores it back whole: 1080 by 1920 becomes 1920 by 1080.
    DeviceInfo d = Device::Get();
    std::swap(d.screenWidth, d.screenHeight);
    Device::Set(std::move(d));
}

} // namespace Platform
