/*
 * Turns vectors into directions, angles, rotations and eased positions, and draws pseudo-random
 * numbers. Normalize answers a near-zero vector with the zero vector, which LookRotation tests for
 * to find directions it cannot use. The vector functions keep nothing between calls; SmoothDamp
 * works on the velocity its caller hands in. The Random methods share one state: InitState sets
 * it, Value advances it and Range scales what Value returns.
 */
#include "platform/Random.h"
#include "platform/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Platform {

namespace {
constexpr float RAD2DEG = 180.0f / std::numbers::pi_v<float>;
// Starts nonzero, so Value works before any InitState. All draws advance this one state, so the
// numbers one caller gets depend on who else draws.
uint64_t s_randomState = 0x9E3779B97F4A7C15ull;
} // namespace

Vector2 Normalize(Vector2 v)
{
    const float len = v.Length();
    return len > NEAR_ZERO_LENGTH ? v * (1.0f / len) : Vector2 {};
}

Vector3 Normalize(Vector3 v)
{
    const float len = v.Length();
    return len > NEAR_ZERO_LENGTH ? v * (1.0f / len) : Vector3 {};
}

float Angle(Vector2 from, Vector2 to)
{
    return Angle(Vector3 { from.x, from.y, 0 }, Vector3 { to.x, to.y, 0 });
}

float Angle(Vector3 from, Vector3 to)
{
    // Equals the product of the two lengths, with one root instead of two; the guard compares that
    // product with 1e-10.
    const float denominator = std::sqrt(from.SqrLength() * to.SqrLength());
    if (denominator < NEAR_ZERO_LENGTH * NEAR_ZERO_LENGTH)
        return 0;
    // Rounding can push the ratio for parallel vectors just past 1, where acos would give NaN.
    const float cosine = std::clamp(Dot(from, to) / denominator, -1.0f, 1.0f);
    return std::acos(cosine) * RAD2DEG;
}

float MoveTowards(float current, float target, float maxDelta)
{
    if (std::fabs(target - current) <= maxDelta)
        return target;
    // The sign comes from the gap: 5 towards 2 by 1 gives 4.
    return current + std::copysign(maxDelta, target - current);
}

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt)
{
    // Keeps omega finite when smoothTime is 0.
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * dt;
    const float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    // Needs the old velocity, so it comes before the next line overwrites it. From rest at 0
    // towards 10, smoothTime 1, dt 0.5: omega 2, exp about 0.368, temp -10, velocity about 7.37,
    // output about 2.63.
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * exp;
    float output = target + (change + temp) * exp;
    // Never overshoot the target.
    if ((target - current > 0) == (output > target)) {
        output = target;
        velocity = dt > 0 ? (output - target) / dt : 0;
    }
    return output;
}

Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smoothTime, float dt)
{
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * dt;
    const float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const Vector3 change = current - target;
    const Vector3 temp = (velocity + change * omega) * dt;
    velocity = (velocity - temp * omega) * exp;
    Vector3 output = target + (change + temp) * exp;
    // Positive when the output lies beyond the target along the path; a purely sideways offset
    // gives 0 and is kept.
    if (Dot(target - current, output - target) > 0) {
        output = target;
        velocity = dt > 0 ? (output - target) * (1.0f / dt) : Vector3 {};
    }
    return output;
}

Quaternion LookRotation(Vector3 forward, Vector3 up, Quaternion unchanged)
{
    const Vector3 f = Normalize(forward);
    if (f == Vector3 {})
        return unchanged;
    Vector3 r = Normalize(Cross(up, f));
    if (r == Vector3 {}) {
        // Up runs along forward: any perpendicular will do; prefer the world's z, then x.
        r = Normalize(Cross(std::fabs(f.z) < 0.9f ? Vector3 { 0, 0, 1 } : Vector3 { 1, 0, 0 }, f));
        if (r == Vector3 {})
            return unchanged;
    }
    // Already unit length, because f and r are perpendicular unit vectors.
    const Vector3 u = Cross(f, r);
    // Rotation matrix with columns r, u, f, to a quaternion.
    const float m00 = r.x, m01 = u.x, m02 = f.x;
    const float m10 = r.y, m11 = u.y, m12 = f.y;
    const float m20 = r.z, m21 = u.z, m22 = f.z;
    // Each branch divides by four times the component it takes from the diagonal, choosing a large
    // one so that s stays well away from zero. A half turn about y has diagonal -1, 1, -1: the m11
    // branch gets s = 4 and y = 1.
    const float trace = m00 + m11 + m22;
    Quaternion q;
    if (trace > 0) {
        const float s = std::sqrt(trace + 1.0f) * 2;
        q = { (m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s };
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
        q = { 0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s };
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
        q = { (m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s };
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
        q = { (m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s };
    }
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return { q.x / n, q.y / n, q.z / n, q.w / n };
}

bool IntersectPlane(const Ray& ray, Vector3 planePoint, Vector3 planeNormal, float& distance)
{
    const float denominator = Dot(ray.direction, planeNormal);
    if (std::fabs(denominator) < 1e-6f) {
        distance = 0;
        return false;
    }
    // Signed: a plane behind the origin leaves a negative distance here along with the false
    // result.
    distance = Dot(planePoint - ray.origin, planeNormal) / denominator;
    return distance >= 0;
}

void Random::InitState(uint64_t seed)
{
    // Never zero: xorshift would stay at zero for ever.
    s_randomState = seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull;
    // The multiplier is odd, so the wrapping arithmetic maps seeds one to one and exactly one of
    // them lands on zero.
    if (s_randomState == 0)
        s_randomState = 1;
}

float Random::Value()
{
    uint64_t x = s_randomState;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    s_randomState = x;
    // 24 random bits, mapped onto [0, 1] inclusive.
    return static_cast<float>(x >> 40) / static_cast<float>((1u << 24) - 1);
}

float Random::Range(float min, float max)
{
    // Returns without drawing, so a reversed range leaves the sequence where it was.
    if (max < min)
        return min;
    return min + (max - min) * Value();
}

} // namespace Platform
