#pragma once
// CharacterController: an upright capsule moved by deltas, stopping at and sliding along the
// colliders around it.
//
//     auto* cc = player->AddComponent<Platform::CharacterController>();
//     cc->Move(velocity * Platform::Time::DeltaTime());
//     if (cc->IsGrounded()) ...
//
// Move(delta) moves the transform by delta in sub-steps no longer than half the radius;
// after each sub-step the capsule is pushed out of every active collider (Collider.h) it
// overlaps, along the shortest way out, which removes the part of the motion going into the
// surface and keeps the part along it (sliding). Other character controllers are not
// obstacles. The last move ended on the ground when one of its push-outs pointed upwards
// (a surface no steeper than slopeLimit degrees). Main thread only.
#include "platform/Collider.h"

namespace Platform {

enum CollisionFlags : int32_t { CollisionNone = 0, CollisionSides = 1, CollisionAbove = 2, CollisionBelow = 4 };

class CharacterController : public CapsuleCollider {
public:
    float slopeLimit = 45;

    // Flags of the surfaces touched during this move.
    int32_t Move(Vector3 delta);
    bool IsGrounded() const { return m_grounded; }
    int32_t LastFlags() const { return m_flags; }
    Vector3 Velocity() const { return m_velocity; }

private:
    bool m_grounded = false;
    int32_t m_flags = CollisionNone;
    Vector3 m_velocity;
};

} // namespace Platform
