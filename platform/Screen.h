#pragma once
// The screen: its size, density, full-screen flag, offered resolutions and rotation.
//
//     Platform::Screen::Width();                // Device::Get().screenWidth
//     Platform::Screen::Rotate();               // width and height swap at the next frame
//
// A view over the device facts (Application.h) that the renderer, cameras and input share.
// Rotate asks for the width and height to be swapped when the next frame begins (Engine.h, step
// 0), as a phone turned on its side reports its new size. Resolutions are the device's list, or
// only the current size when it lists none. Main thread only.
#include <utility>
#include <vector>

namespace Platform {

struct Resolution {
    int width = 0;
    int height = 0;
    int refreshRate = 60;
    constexpr bool operator==(const Resolution&) const = default;
};

class Screen {
public:
    static int Width();
    static int Height();
    static float Dpi();        // 0: unknown
    static bool FullScreen();  // Application::FullScreen
    static std::vector<Resolution> Resolutions();
    static Resolution CurrentResolution();
    static void Rotate();
    static bool RotationPending();
    // The frame's screen step (Engine::Step only).
    static void BeginFrame();
};

} // namespace Platform
