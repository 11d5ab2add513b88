// The tweening service's step over 10,000 running moves (half straight lines, half five-point
// paths), against a baseline in the same run that evaluates the same ease curves and splines
// (the same functions of Tween.h) from a flat array of plain records and writes the positions
// into an array. Both sides step the same number of moves by the same delta; the moves are long
// enough never to finish. Prints the medians of both per step, their ratio (service ÷ baseline:
// above 1 means the service is slower; the target is at most 2) and the heap allocations per
// step of the service (the target is none).

#include "bench/support/AllocationCounter.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Tween.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "bench/support/Median.h"

using BenchSupport::Median;

namespace {

using Platform::Vector3;

constexpr int MOVES = 10000;
constexpr int STEPS_PER_ROUND = 60;
constexpr int ROUNDS = 9;
constexpr float DT = 1.0f / 60;
constexpr float DURATION = 1e6f;

struct Plain {
    bool path = false;
    Platform::Ease ease = Platform::Ease::Linear;
    float elapsed = 0, duration = DURATION;
    Vector3 from, to;
    Vector3 points[5];
};

Platform::Ease EaseOf(int i)
{
    return static_cast<Platform::Ease>(i % 34);
}

} // namespace

int main()
{
    Platform::ManualClock clock;
    Platform::Engine engine({ .clock = &clock });
    std::vector<Plain> plain(MOVES);
    std::vector<Vector3> out(MOVES);
    for (int i = 0; i < MOVES; ++i) {
        auto* go = Platform::GameObject::Create("Mover");
        const float f = static_cast<float>(i);
        Plain& p = plain[static_cast<size_t>(i)];
        p.ease = EaseOf(i);
        Platform::MoveDesc desc;
        desc.ease = p.ease;
        if (i % 2 == 0) {
            p.to = { f, 1, 2 * f };
            Platform::Tween::Move(go, p.to, DURATION, desc);
        } else {
            p.path = true;
            const Vector3 a { f, 0, 0 }, b { f + 1, 2, 3 }, c { f + 2, 0, 6 };
            const Vector3 pts[5] = { a, a, b, c, c };
            std::copy(pts, pts + 5, p.points);
            Platform::Tween::MovePath(go, std::vector<Vector3>(pts, pts + 5), DURATION, desc);
        }
    }
    int64_t frame = 1;
    Platform::Tween::Advance(DT, frame++); // the first step: the lines take their start
    for (auto& p : plain)
        p.elapsed += DT;

    std::vector<double> ours, theirs;
    double sink = 0;
    int64_t allocations = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        BenchSupport::StartCountingAllocations();
        for (int s = 0; s < STEPS_PER_ROUND; ++s)
            Platform::Tween::Advance(DT, frame++);
        allocations += BenchSupport::StopCountingAllocations();
        const auto t1 = std::chrono::steady_clock::now();
        for (int s = 0; s < STEPS_PER_ROUND; ++s) {
            for (size_t i = 0; i < plain.size(); ++i) {
                Plain& p = plain[i];
                p.elapsed += DT;
                const float e = Platform::EaseValue(p.ease, std::min(p.elapsed / p.duration, 1.0f));
                if (p.path) {
                    Vector3 tangent;
                    out[i] = Platform::SplinePoint(p.points, 5, std::clamp(e, 0.0f, 1.0f), &tangent);
                } else {
                    out[i] = p.from + (p.to - p.from) * e;
                }
            }
            sink += out[static_cast<size_t>(s) % out.size()].x;
        }
        const auto t2 = std::chrono::steady_clock::now();
        ours.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / STEPS_PER_ROUND);
        theirs.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count() / STEPS_PER_ROUND);
    }
    const double o = Median(ours), t = Median(theirs);
    std::printf("tweens: %d moves (half lines, half five-point paths), one step each\n", MOVES);
    std::printf("  service   %10.1f us per step\n", o);
    std::printf("  baseline  %10.1f us per step   (checksum %.1f)\n", t, sink);
    std::printf("ratio tweens %.2f (service / baseline; above 1: the service is slower; target at most 2)\n", o / t);
    std::printf("  heap allocations in the service's step: %.3f per step (target 0)\n",
        static_cast<double>(allocations) / (ROUNDS * STEPS_PER_ROUND));
    return 0;
}
