#pragma once
// The tweening service: values tweened from a to b, and scene objects moved to a point or along
// a path, over a duration.
//
//     Platform::TweenDesc desc;
//     desc.ease = Platform::Ease::EaseOutElastic;                 // a curve by number, 0..33
//     desc.onUpdate = [this](float v) { SetHeight(v); };           // every frame, the current value
//     desc.onComplete = [this] { Hide(); };
//     int32_t id = Platform::Tween::Value(gameObject, 0, 1, 0.4f, std::move(desc));
//     Platform::Tween::Pause(id);  Platform::Tween::Resume(id);  Platform::Tween::Cancel(id);
//
//     Platform::MoveDesc move;                                     // moves
//     move.ease = Platform::Ease::EaseOutQuad;
//     move.speed = 4;                                              // units per second instead of the duration
//     move.orientToPath = true;
//     move.onCompleteParam = [](const Platform::UserData& d) { ... };
//     move.completeParam = Platform::UserData::Make(target);
//     Platform::Tween::MovePath(arrow, { start, start, top, end, end }, 1.0f, std::move(move));
//
// When it runs: at the tween step of the frame (Engine.h, step 4b), by the frame's scaled
// delta, so a time scale of 0 holds every tween. A tween made during a frame takes its first
// step in the next frame's tween step. Each step computes t = elapsed / duration clamped to
// [0, 1] (a duration of 0 or less finishes at the first step) and the eased fraction
// e = EaseValue(ease, t). A value tween calls onUpdate with from + (to - from) x e. At t = 1
// without a loop the tween calls onComplete and is gone; with Loop it starts over, with
// PingPong it turns round, both for ever, without completion calls.
//
// Moves: Move (world position) and MoveLocal (local position) go in a straight line from where
// the object is at their first step to `to`, at from + (to - from) x e (curves that overshoot,
// back and elastic, overshoot the line's ends). MovePath follows a Catmull-Rom spline through
// world points p0 .. pn-1 (at least four): the curve runs from p1 to pn-2 through every point
// between, and p0 and pn-1 only shape its ends, so { a, a, b, c, c } passes through a, b and c.
// Its n - 3 pieces share the parameter equally; e (clamped to [0, 1]) places the object on it,
// and with orientToPath the object faces along the curve (its forward turned to the tangent,
// world up kept as up). A speed above 0 replaces the duration: duration = length / speed, the
// line's length measured at the first step, the path's (by 16 chords a piece) when it is made.
// Calls, in order: onStart at the first step (before moving), onUpdate(e) after each step's
// move, then at the end onComplete and onCompleteParam(completeParam). A move whose object was
// destroyed ends silently at its next step. Moves neither loop nor allocate while they run.
//
// Ease numbers are the service's own (Ease below): 0 and 1 linear, 2 quadratic out, 3 quadratic
// in, 4 quadratic in-out, then in, out and in-out of cubic (5-7), quartic (8-10), quintic
// (11-13), sine (14-16), exponential (17-19), circular (20-22), bounce (23-25), back (26-28),
// elastic (29-31), 32 spring and 33 shake. Any other number is linear.
//
// Ids are unique for the run (never reused). Pause, Resume and Cancel of an unknown or finished
// id do nothing; Cancel never calls onComplete. A tween whose scene object was destroyed ends
// silently at its next step. Callbacks may start, pause or cancel tweens. Main thread only.
#include "platform/Delegate.h"
#include "platform/Math.h"
#include "platform/Object.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Platform {

class GameObject;

// Ease curves by the service's numbers. The standard equations (back with overshoot 1.70158);
// Spring overshoots and settles; Shake swings about the straight line with a decaying
// amplitude and lands on it.
enum class Ease : int32_t {
    Unset = 0, Linear = 1,
    EaseOutQuad = 2, EaseInQuad = 3, EaseInOutQuad = 4,
    EaseInCubic = 5, EaseOutCubic = 6, EaseInOutCubic = 7,
    EaseInQuart = 8, EaseOutQuart = 9, EaseInOutQuart = 10,
    EaseInQuint = 11, EaseOutQuint = 12, EaseInOutQuint = 13,
    EaseInSine = 14, EaseOutSine = 15, EaseInOutSine = 16,
    EaseInExpo = 17, EaseOutExpo = 18, EaseInOutExpo = 19,
    EaseInCirc = 20, EaseOutCirc = 21, EaseInOutCirc = 22,
    EaseInBounce = 23, EaseOutBounce = 24, EaseInOutBounce = 25,
    EaseInBack = 26, EaseOutBack = 27, EaseInOutBack = 28,
    EaseInElastic = 29, EaseOutElastic = 30, EaseInOutElastic = 31,
    Spring = 32, Shake = 33,
};

// The curve at t (0 at t = 0, 1 at t = 1; t is clamped to [0, 1]).
float EaseValue(Ease ease, float t);
// The same curve without clamping t (the equations continued past the ends).
float EaseCurve(Ease ease, float t);

enum class TweenLoop : int32_t { None = 0, Loop = 1, PingPong = 2 };

struct TweenDesc {
    Ease ease = Ease::Linear;
    TweenLoop loop = TweenLoop::None;
    std::function<void(float)> onUpdate;
    std::function<void()> onComplete;
};

struct MoveDesc {
    Ease ease = Ease::Linear;
    float speed = 0;            // above 0: units per second, replacing the duration
    bool orientToPath = false;  // MovePath only
    std::function<void()> onStart;
    std::function<void(float)> onUpdate;  // the eased fraction, after the step's move
    std::function<void()> onComplete;
    std::function<void(const UserData&)> onCompleteParam;
    UserData completeParam;
};

// The point of a Catmull-Rom spline through points (as MovePath above) at u in [0, 1], and
// the curve's direction there (not normalised). Fewer than four points: the first point (or
// the origin) and a zero direction.
Vector3 SplinePoint(const Vector3* points, size_t count, float u, Vector3* tangent = nullptr);
// The spline's length, by 16 chords a piece.
float SplineLength(const Vector3* points, size_t count);

class Tween {
public:
    // Starts a value tween on owner (null: tied to no object) and returns its id (> 0).
    static int32_t Value(GameObject* owner, float from, float to, float duration, TweenDesc desc);
    // Moves target's world (Move) or local (MoveLocal) position to `to`; 0 without a target.
    static int32_t Move(GameObject* target, Vector3 to, float duration, MoveDesc desc);
    static int32_t MoveLocal(GameObject* target, Vector3 to, float duration, MoveDesc desc);
    // Moves target along the spline through points (world); 0 without a target or with fewer
    // than four points.
    static int32_t MovePath(GameObject* target, std::vector<Vector3> points, float duration, MoveDesc desc);

    static void Pause(int32_t id);
    static void Resume(int32_t id);
    static void Cancel(int32_t id);
    // Not finished, cancelled or ended with its object.
    static bool IsRunning(int32_t id);
    static bool IsPaused(int32_t id);
    // The duration in force (a move with a speed: from its first step on); -1 for an unknown id.
    static float Duration(int32_t id);
    static int Count();
    // Drops every tween without calls (tests).
    static void ResetForTests();

    // The engine's tween step. Called by Engine::Step only.
    static void Advance(float scaledDelta, int64_t frame);
};

} // namespace Platform
