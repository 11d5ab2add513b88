/*
 * Computes a curve's value at one time. Evaluate settles empty and single-key curves first, then
 * has Wrap fold a time outside the keys back among them, or answers the end key's value where Wrap
 * declines. It then picks the pair of keys around the time and Hermite blends them.
 */
#include "platform/AnimationCurve.h"

#include <cmath>

namespace Platform {

namespace {

// time brought into [first, last] by the wrap mode; false when the mode holds the end key.
bool Wrap(int32_t mode, float first, float last, float& time)
{
    const float span = last - first;
    if (!(span > 0))
        return false;
    if (mode == WrapMode::LOOP) {
        // fmod keeps the sign of its first argument. With keys from 1 to 3, time 0 gives -1,
        // shifted to 1, so the curve is read at 2.
        float r = std::fmod(time - first, span);
        if (r < 0)
            r += span;
        time = first + r;
        return true;
    }
    if (mode == WrapMode::PINGPONG) {
        float r = std::fmod(time - first, 2 * span);
        if (r < 0)
            r += 2 * span;
        // The second half runs backwards: over keys 0 to 1, time 1.25 is read at 0.75.
        time = first + (r <= span ? r : 2 * span - r);
        return true;
    }
    return false;
}

float Hermite(const Keyframe& a, const Keyframe& b, float time)
{
    const float dt = b.time - a.time;
    if (!(dt > 0))
        return a.value;
    if (time >= b.time)
        return b.value;
    if (std::isinf(a.outTangent) || std::isinf(b.inTangent))
        return a.value;
    const float s = (time - a.time) / dt;
    const float s2 = s * s;
    const float s3 = s2 * s;
    const float h00 = 2 * s3 - 3 * s2 + 1;
    const float h10 = s3 - 2 * s2 + s;
    const float h01 = -2 * s3 + 3 * s2;
    const float h11 = s3 - s2;
    return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

} // namespace

float AnimationCurve::Evaluate(float time) const
{
    if (keys.empty())
        return 0;
    const Keyframe& first = keys.front();
    const Keyframe& last = keys.back();
    if (keys.size() == 1)
        return first.value;
    if (time < first.time && !Wrap(preWrapMode, first.time, last.time, time))
        return first.value;
    if (time > last.time && !Wrap(postWrapMode, first.time, last.time, time))
        return last.value;
    // The last key at or before time (keys in stored order).
    size_t i = 0;
    // Stops at the second to last key at the latest, so keys[i + 1] exists.
    while (i + 2 < keys.size() && keys[i + 1].time <= time)
        ++i;
    return Hermite(keys[i], keys[i + 1], time);
}

} // namespace Platform
