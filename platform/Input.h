#pragma once
// Input: touches, the mouse, keys and named axes, sampled once at the start of each frame.
//
// Game code reads the state of the current frame; it changes only at the next frame's input
// step (Engine.h, step 1b), so every reader of one frame sees the same touches:
//
//     for (int i = 0; i < Platform::Input::TouchCount(); ++i) {
//         Platform::Touch t = Platform::Input::GetTouch(i);
//         if (t.phase == Platform::TouchPhase::Began) ...
//     }
//     if (Platform::Input::GetMouseButtonDown(0)) ...
//     float x = Platform::Input::GetAxisRaw("Horizontal");       // -1, 0 or 1
//
// Where input comes from: whatever the host or a test queued since the previous frame, through
// Input::Inject (below), or a scripted input file (InputScript.h) the host plays. Queued events
// take effect at the next input step, in the order they were queued.
//
// Rules the sampling keeps:
//   - Touches are listed in the order they began. A touch that ended or was canceled is still
//     listed in the frame it ended; it is gone the frame after, and the touches after it move
//     down one index then.
//   - A new touch takes the smallest touch id that no listed touch holds.
//   - Every touch shows Began in its first frame and Ended or Canceled in its last, even one
//     begun and lifted between two frames (it ends one frame after it began).
//   - In the frames between, Moved when its position changed since the previous frame, else
//     Stationary.
//   - deltaPosition is the change since the touch's previous frame (zero when it began);
//     deltaTime the real seconds since its previous frame (zero when it began): real time, so
//     a time scale of 0 does not stop it.
//   - tapCount: a touch that begins within Settings().multiTapTime seconds and
//     Settings().multiTapDistance pixels of where and when the previous tap ended counts one
//     more than that tap; otherwise 1. A canceled touch is no tap. Injection may force it.
//   - The mouse: only the primary button (0). Pressed and released in one frame, it is held
//     (and pressed) in that frame and released in the next, like a touch.
//   - Keys alike: a key down and up before one frame is down in that frame and up in the next.
// Touch support is a device fact (Device::Get().touchSupported, off on the desktop), so the
// mouse fallback of gesture code runs there; SetTouchSupported changes it.
//
// Named axes come from a table that starts with "Horizontal" (left/right arrows and A/D) and
// "Vertical" (down/up arrows and S/W); SetAxis adds or replaces an entry. A raw axis is -1
// while only a negative key is held, 1 while only a positive one is, else 0.
//
// Main thread only, like every engine object; queued injection too.
#include "platform/Math.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

enum class TouchPhase : int32_t { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

struct Touch {
    int32_t fingerId = 0;
    Vector2 position;      // pixels, y up
    Vector2 deltaPosition;
    float deltaTime = 0;   // real seconds
    int32_t tapCount = 1;
    TouchPhase phase = TouchPhase::Began;
};

enum class KeyCode : int32_t {
    None = 0,
    Backspace = 8,
    Tab = 9,
    Return = 13,
    Escape = 27,
    Space = 32,
    Alpha0 = 48, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    A = 97, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    UpArrow = 273,
    DownArrow = 274,
    RightArrow = 275,
    LeftArrow = 276,
};

// The key of a name: "a".."z", "0".."9", "space", "return", "escape", "tab", "backspace",
// "up", "down", "left", "right" (any case); None for anything else.
KeyCode KeyCodeFromName(std::string_view name);

struct InputSettings {
    float multiTapTime = 0.5f;      // seconds from a tap's end to the next touch's start
    float multiTapDistance = 40.0f; // pixels between a tap's end and the next touch's start
};

struct AxisKeys {
    std::vector<KeyCode> negative;
    std::vector<KeyCode> positive;
};

class Input {
public:
    static bool TouchSupported();
    static void SetTouchSupported(bool supported);
    // The mobile-platform test of the engine (Application::IsMobilePlatform).
    static bool IsMobilePlatform();

    static int TouchCount();
    // The touch at an index of this frame's list; a default Touch outside it.
    static Touch GetTouch(int index);

    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static Vector2 MousePosition();

    static bool GetKey(KeyCode key);
    static bool GetKeyDown(KeyCode key);
    static bool GetKeyUp(KeyCode key);

    // -1, 0 or 1; 0 for a name the table lacks.
    static float GetAxisRaw(std::string_view name);
    static void SetAxis(std::string name, AxisKeys keys);

    static const InputSettings& Settings();
    static void SetSettings(InputSettings settings);

    // Queues input for the next input step (the test and host API).
    class Inject {
    public:
        // Starts a touch at a point; returns a handle for the calls below (not the touch id,
        // which the input step assigns). tapCount > 0 forces the tap count.
        static int32_t TouchBegin(Vector2 position, int32_t tapCount = 0);
        static void TouchMove(int32_t handle, Vector2 position);
        static void TouchEnd(int32_t handle);
        static void TouchEnd(int32_t handle, Vector2 position);
        static void TouchCancel(int32_t handle);
        static void MouseDown(Vector2 position);
        static void MouseUp(Vector2 position);
        static void MouseUp();
        static void MouseMove(Vector2 position);
        static void KeyDown(KeyCode key);
        static void KeyUp(KeyCode key);
    };

    // Called at the start of every input step with the frame's real time, before the queue
    // is applied: a scripted input player queues what is due there. Empty: none.
    using Feed = std::function<void(double realNow)>;
    static void SetFeed(Feed feed);

    // Drops every touch, held key, button, queued event and the feed; the default settings
    // and axis table come back (tests).
    static void ResetForTests();

    // The engine's input step: applies the queued events and samples this frame's state.
    // realNow is the frame's real time since start. Called by Engine::Step only.
    static void BeginFrame(double realNow);
};

} // namespace Platform
