// Ray queries against colliders: where a ray first meets each shape, and the nearest hit.
#include "platform/Collider.h"

#include "platform/GameObject.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Platform {

namespace {

// The nearer non-negative root of |o + t d - c|^2 = r^2 (0 when o lies inside).
bool RaySphere(const Ray& ray, Vector3 c, float r, float& t)
{
    // Substituting the ray gives t^2 + 2bt + cc = 0, which holds only for a unit-length direction.
    // From 5 units away, straight at a sphere of radius 1: b = -5, cc = 24, disc = 1, so t = 4.
    const Vector3 m = ray.origin - c;
    const float b = Dot(m, ray.direction);
    const float cc = Dot(m, m) - r * r;
    if (cc <= 0) {
        t = 0;
        return true;
    }
    // The origin is outside and the ray points away from the centre.
    if (b > 0)
        return false;
    const float disc = b * b - cc;
    if (disc < 0)
        return false;
    t = -b - std::sqrt(disc);
    return true;
}

} // namespace

bool BoxCollider::Raycast(const Ray& ray, float maxDistance, float& distance) const
{
    const Bounds b = WorldBounds();
    const float o[3] = { ray.origin.x, ray.origin.y, ray.origin.z };
    const float d[3] = { ray.direction.x, ray.direction.y, ray.direction.z };
    const Vector3 lo3 = b.Min(), hi3 = b.Max();
    const float lo[3] = { lo3.x, lo3.y, lo3.z }, hi[3] = { hi3.x, hi3.y, hi3.z };
    // The interval of the ray inside every slab so far. Starting at 0 makes an inside origin
    // report 0, and starting at maxDistance rejects boxes farther away.
    float tmin = 0, tmax = maxDistance;
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to this pair of faces never crosses them, so it must already lie between
        // them; dividing would be meaningless.
        if (std::fabs(d[i]) < 1e-12f) {
            if (o[i] < lo[i] || o[i] > hi[i])
                return false;
            continue;
        }
        float t1 = (lo[i] - o[i]) / d[i], t2 = (hi[i] - o[i]) / d[i];
        if (t1 > t2)
            std::swap(t1, t2);
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
        if (tmin > tmax)
            return false;
    }
    distance = tmin;
    return true;
}

bool SphereCollider::Raycast(const Ray& ray, float maxDistance, float& distance) const
{
    float t;
    if (!RaySphere(ray, WorldCenter(), WorldRadius(), t) || t > maxDistance)
        return false;
    distance = t;
    return true;
}

bool CapsuleCollider::Raycast(const Ray& ray, float maxDistance, float& distance) const
{
    Vector3 a, b;
    float r;
    Segment(a, b, r);
    // Stays infinite until some part of the capsule is met.
    float best = std::numeric_limits<float>::infinity();
    float t;
    if (RaySphere(ray, a, r, t))
        best = std::min(best, t);
    if (RaySphere(ray, b, r, t))
        best = std::min(best, t);
    // The upright cylinder between the two end spheres, solved in the horizontal plane.
    const float ox = ray.origin.x - a.x, oz = ray.origin.z - a.z;
    const float dx = ray.direction.x, dz = ray.direction.z;
    const float qa = dx * dx + dz * dz, qb = ox * dx + oz * dz, qc = ox * ox + oz * oz - r * r;
    auto onSide = [&](float tt) {
        const float y = ray.origin.y + ray.direction.y * tt;
        return tt >= 0 && y >= a.y && y <= b.y;
    };
    // Origins inside an end sphere already gave 0 above; this covers the cylinder between them.
    if (qc <= 0 && ray.origin.y >= a.y && ray.origin.y <= b.y) {
        best = 0;
    } else if (qa > 1e-12f) {
        // The near crossing of an endless cylinder, kept only if its height lies between the
        // sphere centres. Beyond them the end spheres decide, as they do for a vertical ray, which
        // has no qa to divide by.
        const float disc = qb * qb - qa * qc;
        if (disc >= 0) {
            const float tt = (-qb - std::sqrt(disc)) / qa;
            if (onSide(tt))
                best = std::min(best, tt);
        }
    }
    if (!(best <= maxDistance))
        return false;
    distance = best;
    return true;
}

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance)
{
    bool found = false;
    for (Collider* c : Collider::Active()) {
        float t;
        // The strict comparison keeps the earlier-created collider on a tie. hit is left untouched
        // when nothing is met.
        if (c->Raycast(ray, maxDistance, t) && (!found || t < hit.distance)) {
            found = true;
            hit = { c, t, ray.GetPoint(t) };
        }
    }
    return found;
}

} // namespace Platform
