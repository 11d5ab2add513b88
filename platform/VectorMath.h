#pragma once
// Vector helpers for gameplay code, in the geometry of Math.h (x right, y up, z forward,
// degrees).
//
//     Vector3 dir = Platform::Normalize(target - from);          // a near-zero vector stays zero
//     float deg = Platform::Angle(a, b);                          // 0 when either is near zero
//     Quaternion q = Platform::LookRotation(dir, { 0, 1, 0 }, t.Rotation());
//     pos = Platform::SmoothDamp(pos, goal, velocity, 0.3f, Time::DeltaTime());
//
// SmoothDamp is critically damped smoothing with the usual cubic approximation of the
// exponential (no speed limit): velocity carries over between calls and belongs to the
// caller. Near zero means a length below 1e-5.
#include "platform/Math.h"

namespace Platform {

inline constexpr float NEAR_ZERO_LENGTH = 1e-5f;

constexpr float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
constexpr float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vector3 Cross(Vector3 a, Vector3 b)
{
    return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}
Vector2 Normalize(Vector2 v);
Vector3 Normalize(Vector3 v);
inline float Distance(Vector2 a, Vector2 b) { return (a - b).Length(); }
inline float Distance(Vector3 a, Vector3 b) { return (a - b).Length(); }
constexpr float Lerp(float a, float b, float t) { return a + (b - a) * (t < 0 ? 0 : t > 1 ? 1 : t); }
constexpr Vector2 Lerp(Vector2 a, Vector2 b, float t) { return { Lerp(a.x, b.x, t), Lerp(a.y, b.y, t) }; }
constexpr Vector3 Lerp(Vector3 a, Vector3 b, float t)
{
    return { Lerp(a.x, b.x, t), Lerp(a.y, b.y, t), Lerp(a.z, b.z, t) };
}
constexpr float Clamp(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }
constexpr float Clamp01(float v) { return Clamp(v, 0, 1); }

// Unsigned angle in degrees between two vectors; 0 when either is near zero.
float Angle(Vector2 from, Vector2 to);
float Angle(Vector3 from, Vector3 to);

// current moved towards target by at most maxDelta (never past it).
float MoveTowards(float current, float target, float maxDelta);

// Critically damped smoothing towards target over about smoothTime seconds, by dt.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt);
Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& velocity, float smoothTime, float dt);

// The rotation whose forward (z) is `forward` and whose up is as close to `up` as it can be.
// A near-zero forward answers `unchanged`; an up parallel to forward picks another up.
Quaternion LookRotation(Vector3 forward, Vector3 up = { 0, 1, 0 }, Quaternion unchanged = Quaternion::Identity());

// A point on a plane: false when the ray runs parallel to it or the plane lies behind.
struct Ray {
    Vector3 origin;
    Vector3 direction; // unit length
    constexpr Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};
bool IntersectPlane(const Ray& ray, Vector3 planePoint, Vector3 planeNormal, float& distance);

} // namespace Platform
