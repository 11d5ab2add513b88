/*
 * Computes eased values between start and end, borrowing the tweening service's equations where it
 * has a curve of the same name. GetValue tries that mapping first, then its own Spring formula,
 * then an authored curve, and ends with a clamped straight line for whatever is left. No state is
 * kept between calls.
 */
#include "framework/animation/EasingCurve.h"

#include "platform/Tween.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Basalt {

namespace {

// The service's curve of the same name (the equations are shared; the numbers differ).
bool ServiceCurve(EaseType type, Platform::Ease& out)
{
    using E = Platform::Ease;
    // Matches by name because the two enumerations number their curves differently, so a cast
    // would pick another curve. On false, out is left unset and must not be read; that is the
    // answer for Linear, Spring, Punch, Custom and numbers outside the enumeration.
    switch (type) {
    case EaseType::EaseInQuad: out = E::EaseInQuad; return true;
    case EaseType::EaseOutQuad: out = E::EaseOutQuad; return true;
    case EaseType::EaseInOutQuad: out = E::EaseInOutQuad; return true;
    case EaseType::EaseInCubic: out = E::EaseInCubic; return true;
    case EaseType::EaseOutCubic: out = E::EaseOutCubic; return true;
    case EaseType::EaseInOutCubic: out = E::EaseInOutCubic; return true;
    case EaseType::EaseInQuart: out = E::EaseInQuart; return true;
    case EaseType::EaseOutQuart: out = E::EaseOutQuart; return true;
    case EaseType::EaseInOutQuart: out = E::EaseInOutQuart; return true;
    case EaseType::EaseInQuint: out = E::EaseInQuint; return true;
    case EaseType::EaseOutQuint: out = E::EaseOutQuint; return true;
    case EaseType::EaseInOutQuint: out = E::EaseInOutQuint; return true;
    case EaseType::EaseInSine: out = E::EaseInSine; return true;
    case EaseType::EaseOutSine: out = E::EaseOutSine; return true;
    case EaseType::EaseInOutSine: out = E::EaseInOutSine; return true;
    case EaseType::EaseInExpo: out = E::EaseInExpo; return true;
    case EaseType::EaseOutExpo: out = E::EaseOutExpo; return true;
    case EaseType::EaseInOutExpo: out = E::EaseInOutExpo; return true;
    case EaseType::EaseInCirc: out = E::EaseInCirc; return true;
    case EaseType::EaseOutCirc: out = E::EaseOutCirc; return true;
    case EaseType::EaseInOutCirc: out = E::EaseInOutCirc; return true;
    case EaseType::EaseInBounce: out = E::EaseInBounce; return true;
    case EaseType::EaseOutBounce: out = E::EaseOutBounce; return true;
    case EaseType::EaseInOutBounce: out = E::EaseInOutBounce; return true;
    case EaseType::EaseInBack: out = E::EaseInBack; return true;
    case EaseType::EaseOutBack: out = E::EaseOutBack; return true;
    case EaseType::EaseInOutBack: out = E::EaseInOutBack; return true;
    case EaseType::EaseInElastic: out = E::EaseInElastic; return true;
    case EaseType::EaseOutElastic: out = E::EaseOutElastic; return true;
    case EaseType::EaseInOutElastic: out = E::EaseInOutElastic; return true;
    default: return false;
    }
}

} // namespace

float EasingCurve::GetValue(EaseType easeType, float start, float end, float value, const Platform::AnimationCurve* curve)
{
    Platform::Ease service;
    if (ServiceCurve(easeType, service))
        return start + (end - start) * Platform::EaseCurve(service, value);
    if (easeType == EaseType::Spring) {
        constexpr float PI = std::numbers::pi_v<float>;
        // The clamp is needed by the power below: past 1 its base 1 - v would be negative, and a
        // negative base with exponent 2.2 gives NaN.
        const float v = std::clamp(value, 0.0f, 1.0f);
        // The factor is 0 at v = 0 and 1 at v = 1, so the ends are met exactly, but it overshoots
        // between them: at v = 0.5 it is about 1.05, which takes a 0 to 10 range to about 10.5.
        const float s = (std::sin(v * PI * (0.2f + 2.5f * v * v * v)) * std::pow(1 - v, 2.2f) + v) * (1 + 1.2f * (1 - v));
        return start + (end - start) * s;
    }
    // The curve gets value unclamped, so what happens outside 0 to 1 is up to the curve. A null
    // curve falls through to the line below.
    if (easeType == EaseType::Custom && curve)
        return start + (end - start) * curve->Evaluate(value);
    // From 2 to 4, value 0.5 gives 3 and value 1.5 stays at 4.
    return start + (end - start) * std::clamp(value, 0.0f, 1.0f);
}

} // namespace Basalt
