#pragma once
// Colliders: static shapes in the world that a CharacterController stops at and slides along.
//
//     auto* ground = Platform::GameObject::Create("Ground");
//     ground->AddComponent<Platform::BoxCollider>()->size = { 20, 1, 20 };
//
// Each collider is a shape around its transform's position + center (center and size scale
// with the transform's lossy scale); rotation plays no part, so boxes are world-aligned and
// capsules stand upright. WorldBounds() always follows the current transform. A collider takes
// part while it is enabled on an active object. Raycast answers where a ray first meets the
// shape (a ray starting inside meets it at distance 0); Physics::Raycast, the nearest hit over
// every collider taking part. A pointer pressed on an object's collider and released over the
// same object reaches that object's components as OnPointerPressed and OnPointerReleasedOver
// (Component.h; the ray comes from the main camera). Main thread only.
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/VectorMath.h"

#include <vector>

namespace Platform {

struct Bounds {
    Vector3 center;
    Vector3 extents; // half the size
    constexpr Vector3 Min() const { return center - extents; }
    constexpr Vector3 Max() const { return center + extents; }
    bool Contains(Vector3 p) const;
    bool Intersects(const Bounds& o) const;
};

class Collider : public Component {
public:
    Vector3 center;

    Collider();
    ~Collider() override;

    virtual Bounds WorldBounds() const = 0;
    // The point of the shape nearest to p (p itself when inside).
    virtual Vector3 ClosestPoint(Vector3 p) const = 0;
    Vector3 WorldCenter() const;
    // The distance along the ray to where it first meets the shape, when within maxDistance.
    virtual bool Raycast(const Ray& ray, float maxDistance, float& distance) const = 0;

    // Every enabled collider on an active object, in creation order.
    static std::vector<Collider*> Active();
};

class BoxCollider : public Collider {
public:
    Vector3 size { 1, 1, 1 };
    Bounds WorldBounds() const override;
    Vector3 ClosestPoint(Vector3 p) const override;
    bool Raycast(const Ray& ray, float maxDistance, float& distance) const override;
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;
    float WorldRadius() const;
    Bounds WorldBounds() const override;
    Vector3 ClosestPoint(Vector3 p) const override;
    bool Raycast(const Ray& ray, float maxDistance, float& distance) const override;
};

// Upright: the two end spheres sit on the y axis; height includes them.
class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2;
    Bounds WorldBounds() const override;
    Vector3 ClosestPoint(Vector3 p) const override;
    bool Raycast(const Ray& ray, float maxDistance, float& distance) const override;
    // The segment between the centres of the end spheres, and the world radius.
    void Segment(Vector3& bottom, Vector3& top, float& worldRadius) const;
};

struct RaycastHit {
    Collider* collider = nullptr;
    float distance = 0;
    Vector3 point;
};

class Physics {
public:
    // The nearest collider taking part that the ray meets within maxDistance.
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = 1e30f);
};

} // namespace Platform
