#pragma once
// Small geometry value types of the engine layer.
//
// Convention: x right, y up, z forward (left-handed); Euler angles in degrees, applied
// z first, then x, then y (roll, pitch, yaw); screen positions in pixels with y up.
#include <cmath>

namespace Platform {

struct Vector2 {
    float x = 0, y = 0;
    constexpr Vector2() = default;
    constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vector2 operator+(Vector2 o) const { return { x + o.x, y + o.y }; }
    constexpr Vector2 operator-(Vector2 o) const { return { x - o.x, y - o.y }; }
    constexpr Vector2 operator*(float s) const { return { x * s, y * s }; }
    constexpr Vector2 operator-() const { return { -x, -y }; }
    constexpr Vector2& operator+=(Vector2 o) { x += o.x; y += o.y; return *this; }
    constexpr Vector2& operator-=(Vector2 o) { x -= o.x; y -= o.y; return *this; }
    constexpr bool operator==(const Vector2&) const = default;
    constexpr float SqrLength() const { return x * x + y * y; }
    float Length() const { return std::sqrt(x * x + y * y); }
};

struct Vector3 {
    float x = 0, y = 0, z = 0;
    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vector3 operator+(Vector3 o) const { return { x + o.x, y + o.y, z + o.z }; }
    constexpr Vector3 operator-(Vector3 o) const { return { x - o.x, y - o.y, z - o.z }; }
    constexpr Vector3 operator-() const { return { -x, -y, -z }; }
    constexpr Vector3 operator*(float s) const { return { x * s, y * s, z * s }; }
    constexpr Vector3& operator+=(Vector3 o) { x += o.x; y += o.y; z += o.z; return *this; }
    constexpr Vector3& operator-=(Vector3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    constexpr bool operator==(const Vector3&) const = default;
    constexpr float SqrLength() const { return x * x + y * y + z * z; }
    constexpr Vector3 Scaled(Vector3 o) const { return { x * o.x, y * o.y, z * o.z }; }
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    static constexpr Vector3 Zero() { return {}; }
    static constexpr Vector3 One() { return { 1, 1, 1 }; }
};

// Unit quaternion for rotations.
struct Quaternion {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr bool operator==(const Quaternion&) const = default;

    static constexpr Quaternion Identity() { return {}; }
    // Rotation by Euler angles in degrees: z, then x, then y.
    static Quaternion Euler(float xDeg, float yDeg, float zDeg);
    static Quaternion Euler(Vector3 deg) { return Euler(deg.x, deg.y, deg.z); }
    static Quaternion AngleAxis(float deg, Vector3 axis);
    // Euler angles in degrees, each in [0, 360).
    Vector3 EulerAngles() const;
    Quaternion Inverse() const { return { -x, -y, -z, w }; }
    Quaternion operator*(const Quaternion& q) const;
    Vector3 operator*(const Vector3& v) const;
};

// Four floats: scale-and-offset records of lightmaps and the like.
struct Vector4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vector4() = default;
    constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr bool operator==(const Vector4&) const = default;
};

// Linear red, green, blue and alpha, 0 to 1. Templates write it as [r, g, b, a].
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr bool operator==(const Color&) const = default;
    static constexpr Color White() { return {}; }
    static constexpr Color Black() { return { 0, 0, 0, 1 }; }
    static constexpr Color Clear() { return { 0, 0, 0, 0 }; }
};

// True when every component differs by at most eps.
bool ApproxEqual(Vector3 a, Vector3 b, float eps = 1e-4f);
// Same rotation (q and -q are the same rotation).
bool ApproxEqual(const Quaternion& a, const Quaternion& b, float eps = 1e-4f);

} // namespace Platform
