/*
 * Tracks live colliders, derives their world shapes from the current transform, and moves a
 * character among them. Constructors and destructors maintain a shared registry, which Active()
 * filters for queries and movement. CharacterController::Move advances in short steps; after each
 * one the push helpers measure how far its capsule overlaps each obstacle, and the transform
 * shifts by that amount. Pushes follow the contact direction, so the remaining motion becomes
 * sliding, and their slope sets the grounded state and collision flags.
 */
#include "platform/CharacterController.h"

#include "platform/GameObject.h"
#include "platform/Time.h"
#include "platform/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Platform {

namespace {

std::vector<Collider*>& Registry()
{
    // Built on first use, so a collider constructed during static initialization still finds it.
    // The pointers are not owned.
    static std::vector<Collider*> s_colliders;
    return s_colliders;
}

float MaxAbs(Vector3 v) { return std::max({ std::fabs(v.x), std::fabs(v.y), std::fabs(v.z) }); }

Vector3 ClampToBox(Vector3 p, const Bounds& b)
{
    // std::clamp needs lo <= hi on each axis, so the extents must not be negative.
    const Vector3 lo = b.Min(), hi = b.Max();
    return { std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y), std::clamp(p.z, lo.z, hi.z) };
}

Vector3 ClosestOnSegment(Vector3 a, Vector3 b, Vector3 p)
{
    const Vector3 ab = b - a;
    const float len2 = ab.SqrLength();
    // A capsule shortened to a sphere has a == b, and dividing by len2 would then give NaN.
    if (len2 < 1e-12f)
        return a;
    return a + ab * Clamp01(Dot(p - a, ab) / len2);
}

// How far and which way to push a capsule (segment a-b, radius r) out of a shape; false when
// they do not overlap.
bool PushOutOfBox(Vector3 a, Vector3 b, float r, const Bounds& box, Vector3& push)
{
    // Alternate projections converge on the closest pair of a segment and a convex box.
    Vector3 s = ClosestOnSegment(a, b, box.center);
    Vector3 q = ClampToBox(s, box);
    for (int i = 0; i < 4; ++i) {
        s = ClosestOnSegment(a, b, q);
        q = ClampToBox(s, box);
    }
    const Vector3 d = s - q;
    const float dist = d.Length();
    // The push covers the missing distance along the gap: d = (0, 0.3, 0) with r = 0.5 gives (0,
    // 0.2, 0). Exact contact is not an overlap.
    if (dist > 1e-6f) {
        if (dist >= r)
            return false;
        push = d * ((r - dist) / dist);
        return true;
    }
    // The segment reaches into the box: out through the nearest face.
    const Vector3 lo = box.Min(), hi = box.Max();
    // The order must match axes below. For a box of half size 1 at the origin and s = (0, 0.8, 0),
    // the smallest entry is hi.y - s.y = 0.2; with r = 0.5 the push is (0, 0.7, 0), leaving s one
    // radius above the top face.
    const float candidates[6] = { s.x - lo.x, hi.x - s.x, s.y - lo.y, hi.y - s.y, s.z - lo.z, hi.z - s.z };
    int best = 0;
    for (int i = 1; i < 6; ++i)
        if (candidates[i] < candidates[best])
            best = i;
    const float amount = candidates[best] + r;
    const Vector3 axes[6] = { { -1, 0, 0 }, { 1, 0, 0 }, { 0, -1, 0 }, { 0, 1, 0 }, { 0, 0, -1 }, { 0, 0, 1 } };
    push = axes[best] * amount;
    return true;
}

bool PushOutOfSphere(Vector3 a, Vector3 b, float r, Vector3 c, float sr, Vector3& push)
{
    const Vector3 s = ClosestOnSegment(a, b, c);
    const Vector3 d = s - c;
    const float dist = d.Length();
    if (dist >= r + sr)
        return false;
    // Coinciding centres give no direction, so the push goes straight up.
    push = dist > 1e-6f ? d * ((r + sr - dist) / dist) : Vector3 { 0, r + sr, 0 };
    return true;
}

} // namespace

bool Bounds::Contains(Vector3 p) const
{
    const Vector3 lo = Min(), hi = Max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

bool Bounds::Intersects(const Bounds& o) const
{
    const Vector3 a = Min(), b = Max(), c = o.Min(), d = o.Max();
    // Boxes that merely touch count as intersecting.
    return a.x <= d.x && b.x >= c.x && a.y <= d.y && b.y >= c.y && a.z <= d.z && b.z >= c.z;
}

Collider::Collider() { Registry().push_back(this); }
Collider::~Collider() { std::erase(Registry(), this); }

Vector3 Collider::WorldCenter() const
{
    const Transform& t = GetTransform();
    return t.Position() + center.Scaled(t.LossyScale());
}

std::vector<Collider*> Collider::Active()
{
    std::vector<Collider*> out;
    for (Collider* c : Registry())
        if (c->IsActiveAndEnabled() && !c->IsDestroyRequested())
            out.push_back(c);
    return out;
}

Bounds BoxCollider::WorldBounds() const
{
    const Vector3 s = GetTransform().LossyScale();
    // Absolute values keep the extents non-negative under a mirrored scale.
    return { WorldCenter(), Vector3 { std::fabs(size.x * s.x), std::fabs(size.y * s.y), std::fabs(size.z * s.z) } * 0.5f };
}

Vector3 BoxCollider::ClosestPoint(Vector3 p) const { return ClampToBox(p, WorldBounds()); }

// The shape stays a sphere under uneven scale by taking the largest axis: radius 0.5 at scale (1,
// 3, 2) becomes 1.5.
float SphereCollider::WorldRadius() const { return std::fabs(radius) * MaxAbs(GetTransform().LossyScale()); }

Bounds SphereCollider::WorldBounds() const
{
    const float r = WorldRadius();
    return { WorldCenter(), { r, r, r } };
}

Vector3 SphereCollider::ClosestPoint(Vector3 p) const
{
    const Vector3 c = WorldCenter();
    const Vector3 d = p - c;
    const float r = WorldRadius();
    return d.Length() <= r ? p : c + Normalize(d) * r;
}

void CapsuleCollider::Segment(Vector3& bottom, Vector3& top, float& worldRadius) const
{
    const Vector3 s = GetTransform().LossyScale();
    worldRadius = std::fabs(radius) * std::max(std::fabs(s.x), std::fabs(s.z));
    // Radius 0.5 and height 2 at unit scale give 0.5. A height below twice the radius gives 0,
    // which leaves a sphere, and top never lies below bottom.
    const float half = std::max(std::fabs(height * s.y) * 0.5f - worldRadius, 0.0f);
    const Vector3 c = WorldCenter();
    bottom = c - Vector3 { 0, half, 0 };
    top = c + Vector3 { 0, half, 0 };
}

Bounds CapsuleCollider::WorldBounds() const
{
    Vector3 a, b;
    float r;
    Segment(a, b, r);
    return { (a + b) * 0.5f, { r, (b.y - a.y) * 0.5f + r, r } };
}

Vector3 CapsuleCollider::ClosestPoint(Vector3 p) const
{
    Vector3 a, b;
    float r;
    Segment(a, b, r);
    const Vector3 s = ClosestOnSegment(a, b, p);
    const Vector3 d = p - s;
    return d.Length() <= r ? p : s + Normalize(d) * r;
}

int32_t CharacterController::Move(Vector3 delta)
{
    Transform& t = GetTransform();
    const Vector3 start = t.Position();
    m_grounded = false;
    m_flags = CollisionNone;
    Vector3 a, b;
    float r;
    Segment(a, b, r);
    const float maxStep = std::max(r * 0.5f, 1e-3f);
    // Short steps keep the capsule from jumping over thin shapes: radius 0.5 and a delta of length
    // 1 give 4 steps of 0.25. A zero delta still runs one step, so overlaps and grounding are
    // refreshed; at the 1000 cap the steps grow longer.
    const int steps = std::clamp(static_cast<int>(std::ceil(delta.Length() / maxStep)), 1, 1000);
    const Vector3 step = delta * (1.0f / static_cast<float>(steps));
    const float groundCos = std::cos(slopeLimit * std::numbers::pi_v<float> / 180.0f);
    const std::vector<Collider*> obstacles = Collider::Active();
    for (int i = 0; i < steps; ++i) {
        t.SetPosition(t.Position() + step);
        // A few passes settle a capsule wedged between several shapes.
        for (int pass = 0; pass < 4; ++pass) {
            bool pushed = false;
            for (Collider* c : obstacles) {
                // Controllers do not block one another.
                if (c == this || dynamic_cast<CharacterController*>(c) || !c->IsAlive())
                    continue;
                // Read again for each obstacle, because an earlier push may have moved the
                // transform.
                Segment(a, b, r);
                Vector3 push;
                bool hit = false;
                if (auto* box = dynamic_cast<BoxCollider*>(c))
                    hit = PushOutOfBox(a, b, r, box->WorldBounds(), push);
                else if (auto* sphere = dynamic_cast<SphereCollider*>(c))
                    hit = PushOutOfSphere(a, b, r, sphere->WorldCenter(), sphere->WorldRadius(), push);
                else if (auto* capsule = dynamic_cast<CapsuleCollider*>(c)) {
                    Vector3 ca, cb;
                    float cr;
                    capsule->Segment(ca, cb, cr);
                    // Near enough for upright capsules: the other's nearest segment point as a sphere.
                    hit = PushOutOfSphere(a, b, r, ClosestOnSegment(ca, cb, (a + b) * 0.5f), cr, push);
                }
                if (!hit)
                    continue;
                pushed = true;
                t.SetPosition(t.Position() + push);
                const Vector3 n = Normalize(push);
                // A slopeLimit of 45 makes groundCos about 0.707, so pushes within 45 degrees of
                // straight up count as ground. Flags accumulate over all steps.
                if (n.y >= groundCos) {
                    m_grounded = true;
                    m_flags |= CollisionBelow;
                } else if (n.y <= -groundCos) {
                    m_flags |= CollisionAbove;
                } else {
                    m_flags |= CollisionSides;
                }
            }
            if (!pushed)
                break;
        }
    }
    const float dt = Time::DeltaTime();
    // Uses the distance really covered, pushes included, rather than the requested delta.
    m_velocity = dt > 0 ? (t.Position() - start) * (1.0f / dt) : Vector3 {};
    return m_flags;
}

} // namespace Platform
