#pragma once
// EasingCurve: the easing library offered to game code, by EaseType.
//
//     float y = Basalt::EasingCurve::GetValue(Basalt::EaseType::EaseOutBounce, 0, 10, 0.5f);
//     float c = Basalt::EasingCurve::GetValue(Basalt::EaseType::Custom, 2, 4, 0.5f, &curve);
//
// GetValue(easeType, start, end, value, curve) = start + (end - start) x f(value):
//   - the standard equations (quadratic, cubic, quartic, quintic, sine, exponential, circular,
//     bounce, back with overshoot 1.70158, elastic; each in, out and in-out), value as given
//     (the equations continue past 0 and 1);
//   - Spring: with v = value clamped to [0, 1],
//     f = (sin(v·π·(0.2 + 2.5·v³))·(1 − v)^2.2 + v)·(1 + 1.2·(1 − v));
//   - Custom: the authored curve evaluated at value (AnimationCurve.h);
//   - Linear, Punch, Custom without a curve and any other number: value clamped to [0, 1].
//
// EaseType numbers are NOT the tweening service's (platform/Tween.h numbers its curves in
// another order: there 21 is circular out). Event kinds that tween hand their stored ease number
// to the service unchanged, as authored data has always been played. Pure functions.
#include "platform/AnimationCurve.h"

#include <cstdint>

namespace Basalt {

enum class EaseType : int32_t {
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

class EasingCurve final {
public:
    EasingCurve() = delete;
    static float GetValue(EaseType easeType, float start, float end, float value, const Platform::AnimationCurve* curve = nullptr);
};

} // namespace Basalt
