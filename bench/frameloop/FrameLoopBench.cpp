// Frame loop cost: 10,000 components with a per-frame update stepped by the engine,
// against 10,000 virtual calls on plain heap objects whose type the loop cannot see
// (OpaquePlain.h), so that neither side's call can be devirtualised or inlined. Prints the
// medians and the ratio engine ÷ baseline (above 1: the engine's frame costs more).
#include "OpaquePlain.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/Median.h"

using BenchSupport::Median;

namespace {

constexpr int COUNT = 10000;
constexpr int FRAMES = 200;
constexpr int ROUNDS = 15;

volatile uint64_t g_sink = 0;

class Ticker : public Platform::Component {
public:
    void OnUpdate() override { m_value += 1; }
    uint64_t m_value = 0;
};

template <class F>
double TimeOf(F&& f)
{
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

// With an argument "engine" or "baseline" only that side runs (once, without timing), so an
// instruction counter such as callgrind can compare the two without the machine's noise.
int main(int argc, char** argv)
{
    const std::string only = argc > 1 ? argv[1] : "";
    Platform::ManualClock clock;
    Platform::Engine engine({ .clock = &clock });
    // One object per component, as scenes usually are, allocated interleaved with
    // the baseline's objects so neither side gets a friendlier memory layout.
    std::vector<std::unique_ptr<PlainBase>> plain;
    plain.reserve(COUNT);
    for (int i = 0; i < COUNT; ++i) {
        Platform::GameObject::Create("t")->AddComponent<Ticker>();
        plain.push_back(MakePlain());
    }
    clock.Advance(0.016);
    engine.Step(); // runs OnStart once

    if (only == "engine" || only == "baseline" || only == "setup") {
        for (int f = 0; f < FRAMES; ++f) {
            if (only == "setup") {
                break;
            } else if (only == "engine") {
                clock.Advance(0.001);
                engine.Step();
            } else {
                for (auto& p : plain)
                    p->Update();
            }
        }
        return 0;
    }

    std::vector<double> ours, base;
    for (int r = 0; r < ROUNDS; ++r) {
        ours.push_back(TimeOf([&] {
            for (int f = 0; f < FRAMES; ++f) {
                clock.Advance(0.001); // below the physics step: only updates run
                engine.Step();
            }
        }) / FRAMES);
        base.push_back(TimeOf([&] {
            for (int f = 0; f < FRAMES; ++f)
                for (auto& p : plain)
                    p->Update();
        }) / FRAMES);
    }
    for (auto& p : plain)
        g_sink = g_sink + p->Value();

    double o = Median(ours), b = Median(base);
    std::printf("frame loop, %d components with a per-frame update\n", COUNT);
    std::printf("  engine frame:            median %8.2f us\n", o);
    std::printf("  baseline virtual calls:  median %8.2f us\n", b);
    std::printf("  ratio engine/baseline:   %.2fx (engine ÷ opaque virtual calls; lower is better, target <= 1.5x)\n", o / b);
    return 0;
}
static_assert(sizeof(Ticker) <= 64, "a small component fits one cache line");
