/*
 * Builds, combines and takes apart rotation quaternions and compares values within a tolerance.
 * Euler() multiplies three AngleAxis() results in a fixed order and EulerAngles() inverts exactly
 * that order, so the two must change together. The formulas expect unit quaternions, and a product
 * is not renormalised here.
 */
#include "platform/Math.h"

#include <numbers>

namespace Platform {

namespace {
constexpr float DEG2RAD = std::numbers::pi_v<float> / 180.0f;
constexpr float RAD2DEG = 180.0f / std::numbers::pi_v<float>;

float Wrap360(float deg)
{
    float r = std::fmod(deg, 360.0f);
    if (r < 0)
        r += 360.0f;
    // Adding 360 to a tiny negative can round to 360 itself, so the top of the range folds to 0:
    // -90 gives 270, but -0.00001 gives 0.
    if (r >= 360.0f - 1e-4f)
        r = 0;
    return r;
}
} // namespace

Quaternion Quaternion::operator*(const Quaternion& q) const
{
    // In a * b the right factor acts first, which is why Euler() multiplies y, x, z to turn z
    // first.
    return { w * q.x + x * q.w + y * q.z - z * q.y, w * q.y + y * q.w + z * q.x - x * q.z,
        w * q.z + z * q.w + x * q.y - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z };
}

Vector3 Quaternion::operator*(const Vector3& v) const
{
    // v' = q v q^-1, expanded.
    const Vector3 u { x, y, z };
    const float s = w;
    auto dot = [](Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    auto cross = [](Vector3 a, Vector3 b) {
        return Vector3 { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
    };
    return u * (2.0f * dot(u, v)) + v * (s * s - dot(u, u)) + cross(u, v) * (2.0f * s);
}

Quaternion Quaternion::AngleAxis(float deg, Vector3 axis)
{
    float len = axis.Length();
    // A zero axis has no direction and would cause a division by zero below.
    if (len == 0)
        return Identity();
    axis = axis * (1.0f / len);
    float half = deg * DEG2RAD * 0.5f;
    float s = std::sin(half);
    return { axis.x * s, axis.y * s, axis.z * s, std::cos(half) };
}

Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg)
{
    // Applied z, then x, then y: q = qy * qx * qz.
    return AngleAxis(yDeg, { 0, 1, 0 }) * AngleAxis(xDeg, { 1, 0, 0 }) * AngleAxis(zDeg, { 0, 0, 1 });
}

Vector3 Quaternion::EulerAngles() const
{
    // Inverse of Euler() above (rotation matrix of qy*qx*qz).
    const float sinX = 2.0f * (w * x - y * z);
    float ex, ey, ez;
    // Here y and z turn about the same line, so only their combination is recoverable: Euler(90,
    // 30, 10) comes back as (90, 20, 0).
    if (std::fabs(sinX) >= 0.99999f) {
        // Gimbal lock: put everything into y.
        ex = std::copysign(90.0f, sinX);
        ey = std::atan2(2.0f * (w * y - x * z), 1.0f - 2.0f * (y * y + z * z)) * RAD2DEG;
        ez = 0;
    } else {
        ex = std::asin(sinX) * RAD2DEG;
        ey = std::atan2(2.0f * (x * z + w * y), 1.0f - 2.0f * (x * x + y * y)) * RAD2DEG;
        ez = std::atan2(2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z)) * RAD2DEG;
    }
    return { Wrap360(ex), Wrap360(ey), Wrap360(ez) };
}

bool ApproxEqual(Vector3 a, Vector3 b, float eps)
{
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps;
}

bool ApproxEqual(const Quaternion& a, const Quaternion& b, float eps)
{
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    return std::fabs(std::fabs(d) - 1.0f) <= eps;
}

} // namespace Platform
