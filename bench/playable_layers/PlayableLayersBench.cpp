// One frame of Evaluate on 1,000 PlayableAnimation components, each cross-fading between two
// looping clips every 2 s (fade 0.25 s) and dispatching 4 clip events per loop to one receiver
// method, against a flat baseline in the same run that advances the same clip times and fade
// weights in arrays and calls the receiver through a plain function pointer at the same event
// times. The cross-fade commands are given outside the timed regions on both sides.
// Prints the medians per frame of both and "ratio playable_layers <ours ÷ baseline>" (above 1:
// the components are slower; the target is at most 2).
#include "framework/animation/AnimatorEvent.h"
#include "framework/animation/PlayableAnimation.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/TypeRegistry.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/support/Median.h"

using BenchSupport::Median;

namespace {

constexpr int COMPONENTS = 1000;
constexpr int FPS = 60;
constexpr int FRAMES_PER_ROUND = 240;
constexpr int ROUNDS = 9;
constexpr float SWITCH_SECONDS = 2;
constexpr float FADE = 0.25f;
constexpr float CLIP_A = 1.0f;
constexpr float CLIP_B = 1.2f;

int64_t g_oursCalls = 0;
int64_t g_theirsCalls = 0;

class Receiver final : public Platform::Component {
public:
    void OnBeat(int32_t v) { g_oursCalls += v; }
};

void PlainBeat(int32_t v) { g_theirsCalls += v; }

// The baseline: per component two clip slots (time, length, weight), the fade, and the receiver.
struct PlainClip {
    double time = 0;
    double length = 1;
    const std::vector<float>* events = nullptr;
    bool used = false;
};
struct PlainLayer {
    PlainClip ports[2];
    int current = 0;
    bool fading = false;
    float fade = 0, progress = 0;
    float weights[2] = { 1, 0 };
    void (*receiver)(int32_t) = &PlainBeat;
};

// x modulo the length, skipping the division in the first pass (as the components do).
double InLoop(double x, double length) { return x >= 0 && x < length ? x : std::fmod(x, length); }

void Dispatch(const PlainClip& c, double pre, double cur, void (*receiver)(int32_t))
{
    const double from = InLoop(pre, c.length), to = InLoop(cur, c.length);
    if (!(from < to))
        return;
    for (float t : *c.events)
        if (from < t && t <= to)
            receiver(1);
}

void StepPlain(PlainLayer& l, float dt)
{
    if (l.fading) {
        l.progress += dt;
        const float w = std::clamp(l.progress / l.fade, 0.0f, 1.0f);
        l.weights[l.current] = w;
        l.weights[1 - l.current] = 1 - w;
        if (w >= 1) {
            l.fading = false;
            l.ports[1 - l.current].used = false;
        }
    }
    for (PlainClip& c : l.ports) {
        if (!c.used)
            continue;
        const double pre = c.time;
        c.time = pre + dt;
        Dispatch(c, pre, c.time, l.receiver);
    }
}

void CrossFadePlain(PlainLayer& l, double length, const std::vector<float>* events)
{
    l.current = 1 - l.current;
    l.ports[l.current] = { 0, length, events, true };
    l.fading = true;
    l.progress = 0;
    l.fade = FADE;
}

Platform::AnimationEvent Beat(float t)
{
    Platform::AnimationEvent e;
    e.time = t;
    e.functionName = "OnBeat";
    e.intParameter = 1;
    return e;
}

} // namespace

int main()
{
    Platform::ManualClock clock;
    Platform::Engine engine(Platform::EngineDesc { .clock = &clock });
    Basalt::RegisterAnimationTypes();
    Platform::TypeRegistry::Register<Receiver, Platform::Component>("Bench.Receiver").Method("OnBeat", &Receiver::OnBeat);

    const std::vector<float> timesA { 0.1f, 0.35f, 0.6f, 0.85f };
    const std::vector<float> timesB { 0.15f, 0.45f, 0.75f, 1.05f };
    Platform::AnimationClip a("A", CLIP_A, true, { Beat(0.1f), Beat(0.35f), Beat(0.6f), Beat(0.85f) });
    Platform::AnimationClip b("B", CLIP_B, true, { Beat(0.15f), Beat(0.45f), Beat(0.75f), Beat(1.05f) });

    std::vector<Basalt::PlayableAnimation*> components;
    for (int i = 0; i < COMPONENTS; ++i) {
        auto* go = Platform::GameObject::Create("C");
        go->SetActive(false);
        go->AddComponent<Platform::Animator>();
        go->AddComponent<Receiver>();
        auto* pa = go->AddComponent<Basalt::PlayableAnimation>();
        pa->m_updateMode = Basalt::UpdateMode::Manual;
        pa->m_defaultClip = &a;
        go->SetActive(true);
        components.push_back(pa);
    }
    std::vector<PlainLayer> plain(COMPONENTS);
    for (PlainLayer& l : plain)
        l.ports[0] = { 0, CLIP_A, &timesA, true };

    const float dt = 1.0f / FPS;
    const int switchFrames = static_cast<int>(SWITCH_SECONDS * FPS);
    int64_t frame = 0;
    auto commands = [&] {
        ++frame;
        for (int i = 0; i < COMPONENTS; ++i) {
            if ((frame + i) % switchFrames != 0)
                continue;
            const bool toB = ((frame + i) / switchFrames) % 2 == 1;
            components[static_cast<size_t>(i)]->PlayAnimation(toB ? &b : &a, 1, true, true, FADE);
            CrossFadePlain(plain[static_cast<size_t>(i)], toB ? CLIP_B : CLIP_A, toB ? &timesB : &timesA);
        }
    };

    for (int i = 0; i < FPS * 3; ++i) { // warm-up: every component has cross-faded
        commands();
        for (auto* pa : components)
            pa->Evaluate(dt);
        for (auto& l : plain)
            StepPlain(l, dt);
    }
    using Clock = std::chrono::steady_clock;
    std::vector<double> ours, theirs;
    const int64_t oursBefore = g_oursCalls, theirsBefore = g_theirsCalls;
    for (int round = 0; round < ROUNDS; ++round) {
        double oursNs = 0, theirsNs = 0;
        for (int f = 0; f < FRAMES_PER_ROUND; ++f) {
            commands();
            const auto t0 = Clock::now();
            for (auto* pa : components)
                pa->Evaluate(dt);
            const auto t1 = Clock::now();
            for (auto& l : plain)
                StepPlain(l, dt);
            const auto t2 = Clock::now();
            oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
            theirsNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        }
        ours.push_back(oursNs / FRAMES_PER_ROUND / 1000.0);
        theirs.push_back(theirsNs / FRAMES_PER_ROUND / 1000.0);
    }
    const double o = Median(ours), t = Median(theirs);
    std::printf("playable layers: %d components, a cross-fade every %.0f s, 4 clip events per loop, %d fps\n", COMPONENTS,
                SWITCH_SECONDS, FPS);
    std::printf("  components %9.1f us per frame   (%lld events received)\n", o, static_cast<long long>(g_oursCalls - oursBefore));
    std::printf("  baseline   %9.1f us per frame   (%lld events received)\n", t, static_cast<long long>(g_theirsCalls - theirsBefore));
    std::printf("ratio playable_layers %.2f (components / baseline: above 1 means the components are slower; target at most 2)\n", o / t);
    return g_oursCalls > 0 && g_theirsCalls > 0 ? 0 : 1;
}
