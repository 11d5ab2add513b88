#pragma once
// The tweening service: values tweened from a to b over a duration, on a scene object.
//
//     Platform::TweenDesc desc;
//     desc.ease = Platform::Ease::EaseOutElastic;                 // a curve by number, 0..33
//     desc.onUpdate = [this](float v) { SetHeight(v); };           // every frame, the current value
//     desc.onComplete = [this] { Hide(); };
//     int32_t id = Platform::Tween::Value(gameObject, 0, 1, 0.4f, std::move(desc));
//     Platform::Tween::Pause(id);  Platform::Tween::Resume(id);  Platform::Tween::Cancel(id);
//
// When it runs: at the tween step of the frame (Engine.h, step 4b), by the frame's scaled
// delta, so a time scale of 0 holds every tween. A tween made during a frame takes its first
// step in the next frame's tween step. Each step calls onUpdate with from + (to - from) x
// ease(t), t = elapsed / duration clamped to [0, 1] (a duration of 0 or less finishes at the
// first step). At t = 1 without a loop the tween calls onComplete and is gone; with Loop it
// starts over, with PingPong it turns round, both for ever, without completion calls.
//
// Ids are unique for the run (never reused). Pause, Resume and Cancel of an unknown or finished
// id do nothing; Cancel never calls onComplete. A tween whose scene object was destroyed ends
// silently at its next step. Callbacks may start, pause or cancel tweens. Main thread only.
#include "platform/Object.h"

#include <cstdint>
#include <functional>

namespace Platform {

class GameObject;

// Ease curves by number. The standard equations; Spring as the overshooting spring; Linear,
// Punch, Custom and any other number interpolate linearly.
enum class Ease : int32_t {
    EaseInQuad = 0, EaseOutQuad = 1, EaseInOutQuad = 2,
    EaseInCubic = 3, EaseOutCubic = 4, EaseInOutCubic = 5,
    EaseInQuart = 6, EaseOutQuart = 7, EaseInOutQuart = 8,
    EaseInQuint = 9, EaseOutQuint = 10, EaseInOutQuint = 11,
    EaseInSine = 12, EaseOutSine = 13, EaseInOutSine = 14,
    EaseInExpo = 15, EaseOutExpo = 16, EaseInOutExpo = 17,
    EaseInCirc = 18, EaseOutCirc = 19, EaseInOutCirc = 20,
    Linear = 21, Spring = 22,
    EaseInBounce = 23, EaseOutBounce = 24, EaseInOutBounce = 25,
    EaseInBack = 26, EaseOutBack = 27, EaseInOutBack = 28,
    EaseInElastic = 29, EaseOutElastic = 30, EaseInOutElastic = 31,
    Punch = 32, Custom = 33,
};

// The curve at t (0 at t = 0, 1 at t = 1; t is clamped to [0, 1]).
float EaseValue(Ease ease, float t);

enum class TweenLoop : int32_t { None = 0, Loop = 1, PingPong = 2 };

struct TweenDesc {
    Ease ease = Ease::Linear;
    TweenLoop loop = TweenLoop::None;
    std::function<void(float)> onUpdate;
    std::function<void()> onComplete;
};

class Tween {
public:
    // Starts a value tween on owner (null: tied to no object) and returns its id (> 0).
    static int32_t Value(GameObject* owner, float from, float to, float duration, TweenDesc desc);
    static void Pause(int32_t id);
    static void Resume(int32_t id);
    static void Cancel(int32_t id);
    // Not finished, cancelled or ended with its object.
    static bool IsRunning(int32_t id);
    static bool IsPaused(int32_t id);
    static int Count();
    // Drops every tween without calls (tests).
    static void ResetForTests();

    // The engine's tween step. Called by Engine::Step only.
    static void Advance(float scaledDelta, int64_t frame);
};

} // namespace Platform
