// HitDetectEvent.Start on an attacker over 1,000 candidate scene objects, for each shape, against
// baselines in the same run that do the same arithmetic (the same vector functions) and collect
// the accepted objects in a reserved vector:
//   loop  a plain loop over the same candidates' positions, read from their transforms through
//         plain pointers (what the test costs without the event: no weak handles, no shared
//         result list, no mount lookup) — "ratio hit_detect_<shape>", target at most 1.5;
//   flat  the same positions copied once into a flat array — "ratio hit_detect_<shape>_flat",
//         for reference: with shapes as cheap as a sphere this mostly measures reaching 1,000
//         scene objects at all, which no event can avoid.
// Ratios are event ÷ baseline (above 1: the event is slower). Both sides must accept the same
// count.
#include "framework/animation/AnimatorEventKinds.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Random.h"
#include "platform/VectorMath.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/support/Median.h"

using BenchSupport::Median;

namespace {

using Platform::Vector3;

constexpr int CANDIDATES = 1000;
constexpr int STARTS_PER_ROUND = 200;
constexpr int ROUNDS = 9;

struct Shape {
    const char* name;
    Basalt::DamageShape shape;
};

// The same tests as HitDetectEvent's, written as a plain function over a position.
bool Plain(Basalt::DamageShape shape, Vector3 c, Vector3 f, Vector3 r, Vector3 u, float angle, float radius, Vector3 box, Vector3 p)
{
    switch (shape) {
    case Basalt::DamageShape::Fan: {
        if (angle <= 0)
            return false;
        const Vector3 d { p.x - c.x, 0, p.z - c.z };
        if (d.Length() > radius)
            return false;
        if (angle >= 360)
            return true;
        return Platform::Angle(Vector3 { f.x, 0, f.z }, Platform::Normalize(d)) < angle / 2;
    }
    case Basalt::DamageShape::Line: {
        const Vector3 d { p.x - c.x, 0, p.z - c.z };
        const float a = Platform::Dot(d, f);
        return a >= 0 && a < box.z && std::fabs(Platform::Dot(d, r)) < box.x / 2;
    }
    case Basalt::DamageShape::Box: {
        const Vector3 d = p - c;
        return std::fabs(Platform::Dot(d, f)) < box.z / 2 && std::fabs(Platform::Dot(d, r)) < box.x / 2
            && std::fabs(Platform::Dot(d, u)) < box.y / 2;
    }
    case Basalt::DamageShape::Sphere: return Platform::Distance(c, p) < radius;
    default: return false;
    }
}

} // namespace

int main()
{
    Platform::ManualClock clock;
    Platform::Engine engine({ .clock = &clock });
    Basalt::RegisterAnimationTypes();
    auto* attacker = Platform::GameObject::Create("Attacker");
    attacker->GetTransform().SetEulerAngles({ 0, 30, 0 });
    Basalt::HitDetectEvent evt;
    evt.space = Basalt::TemplateEventSpace::World;
    evt.angle = 90;
    evt.radius = 5;
    evt.boxSize = { 3, 2, 6 };
    evt.position = { 0, 0, 1 };
    std::vector<Vector3> positions;
    std::vector<Platform::GameObject*> objects;
    Platform::Random::InitState(7);
    for (int i = 0; i < CANDIDATES; ++i) {
        const Vector3 p { Platform::Random::Range(-8.0f, 8.0f), Platform::Random::Range(-2.0f, 2.0f), Platform::Random::Range(-8.0f, 8.0f) };
        auto* go = Platform::GameObject::Create("Candidate");
        go->GetTransform().SetPosition(p);
        evt.from->Add(go);
        positions.push_back(p);
        objects.push_back(go);
    }
    const Shape shapes[] = { { "fan", Basalt::DamageShape::Fan }, { "line", Basalt::DamageShape::Line },
                             { "box", Basalt::DamageShape::Box }, { "sphere", Basalt::DamageShape::Sphere } };
    std::printf("hit detect: %d candidates, one HitDetectEvent.Start per measure\n", CANDIDATES);
    std::vector<Platform::GameObject*> accepted;
    accepted.reserve(CANDIDATES);
    double worst = 0;
    for (const Shape& s : shapes) {
        evt.damageShape = s.shape;
        std::vector<double> ours, theirs, flat;
        size_t oursCount = 0, theirsCount = 0;
        for (int round = 0; round < ROUNDS; ++round) {
            const auto t0 = std::chrono::steady_clock::now();
            for (int k = 0; k < STARTS_PER_ROUND; ++k)
                evt.Start(attacker);
            const auto t1 = std::chrono::steady_clock::now();
            oursCount = static_cast<size_t>(evt.to->Count());
            auto plainLoop = [&](auto position) {
                for (int k = 0; k < STARTS_PER_ROUND; ++k) {
                    const Platform::Transform& t = attacker->GetTransform();
                    const Vector3 c = t.TransformPoint(evt.position);
                    const Platform::Quaternion q = t.Rotation();
                    const Vector3 f = q * Vector3 { 0, 0, 1 }, r = q * Vector3 { 1, 0, 0 }, u = q * Vector3 { 0, 1, 0 };
                    accepted.clear();
                    for (size_t i = 0; i < objects.size(); ++i)
                        if (Plain(s.shape, c, f, r, u, evt.angle, evt.radius, evt.boxSize, position(i)))
                            accepted.push_back(objects[i]);
                }
            };
            plainLoop([&](size_t i) { return objects[i]->GetTransform().Position(); });
            const auto t2 = std::chrono::steady_clock::now();
            theirsCount = accepted.size();
            plainLoop([&](size_t i) { return positions[i]; });
            const auto t3 = std::chrono::steady_clock::now();
            if (accepted.size() != theirsCount)
                theirsCount = static_cast<size_t>(-1);
            ours.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / STARTS_PER_ROUND);
            theirs.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count() / STARTS_PER_ROUND);
            flat.push_back(std::chrono::duration<double, std::micro>(t3 - t2).count() / STARTS_PER_ROUND);
        }
        const double o = Median(ours), t = Median(theirs), fl = Median(flat);
        worst = std::max(worst, o / t);
        std::printf("  %-6s event %8.2f us   loop %8.2f us   flat %8.2f us   accepted %zu / %zu\n", s.name, o, t, fl, oursCount,
            theirsCount);
        std::printf("ratio hit_detect_%s %.2f (event / loop; above 1: the event is slower; target at most 1.5)\n", s.name, o / t);
        std::printf("ratio hit_detect_%s_flat %.2f (event / flat array; above 1: the event is slower; for reference)\n", s.name, o / fl);
        if (oursCount != theirsCount)
            std::printf("  MISMATCH: the event and the loop accept different counts\n");
    }
    std::printf("ratio hit_detect %.2f (the worst shape; event / loop; above 1: the event is slower; target at most 1.5)\n", worst);
    return 0;
}
