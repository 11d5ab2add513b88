// The emitters' per-frame step against a plain event scan, in the same run: 1,000 characters,
// each with 2 layers of 8 states (looping and one-shot) of 12 events, a cross-fade every 1.5 s
// per layer, 60 frames per second. The animators advance outside the timed regions and both
// sides read the same snapshots. The baseline keeps, per character and layer, the current
// state's event times as a sorted array in the same kind of hash map, finds the window by binary
// search and scans it, calling the same no-op Start. The two sides take turns at running first
// in a frame. Prints the medians of both, their ratio (emitter ÷ baseline: above 1 means the
// emitter is slower; the target is at most 2), the ratio for each order, and the heap
// allocations per frame of the emitters' step (the target is none while no event is delayed).

#include "bench/support/AllocationCounter.h"
#include "framework/animation/AnimatorEventEmitter.h"
#include "platform/AnimationClip.h"
#include "platform/AnimatorController.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/TypeRegistry.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <unordered_map>
#include <vector>

#include "bench/support/Median.h"

using BenchSupport::Median;

namespace {

constexpr int CHARACTERS = 1000;
constexpr int LAYERS = 2;
constexpr int STATES = 8;
constexpr int EVENTS = 12;
constexpr int FPS = 60;
constexpr int FRAMES_PER_ROUND = 600;
constexpr int ROUNDS = 7;
constexpr double SWITCH_SECONDS = 1.5;

int64_t g_started = 0;

class BenchEvent final : public Basalt::AnimatorEvent {
public:
    // Not inlined on either side: both pay the same virtual call and the same work.
    [[gnu::noinline]] void Start(Platform::GameObject* caller) override
    {
        g_started += caller != nullptr;
    }
};

std::string LayerName(int l) { return "Layer" + std::to_string(l); }
std::string StateName(int s) { return "State" + std::to_string(s); }

std::string ControllerJson()
{
    nlohmann::json layers = nlohmann::json::array();
    for (int l = 0; l < LAYERS; ++l) {
        nlohmann::json states = nlohmann::json::array();
        for (int s = 0; s < STATES; ++s)
            states.push_back({ { "name", StateName(s) }, { "clip", s % 2 ? "OneShot" : "Loop" }, { "speed", 1 + 0.1 * s } });
        layers.push_back({ { "name", LayerName(l) }, { "states", states } });
    }
    return nlohmann::json { { "layers", layers } }.dump();
}

std::string StatesJson()
{
    nlohmann::json states = nlohmann::json::array();
    for (int l = 0; l < LAYERS; ++l)
        for (int s = 0; s < STATES; ++s) {
            nlohmann::json events = nlohmann::json::array();
            for (int e = 0; e < EVENTS; ++e)
                events.push_back({ { "$type", "Bench.Event" }, { "normalizedTime", (e + 0.5) / EVENTS } });
            states.push_back({ { "name", StateName(s) }, { "index", 0 }, { "layer", l },
                               { "stateNameHash", Platform::Animator::StringToHash(LayerName(l) + "." + StateName(s)) },
                               { "events", events } });
        }
    return nlohmann::json { { "states", states } }.dump();
}

// The baseline's data: the same event objects, their times sorted, by full-path hash.
struct BaselineState {
    std::vector<float> times;
    std::vector<Basalt::AnimatorEvent*> events;
};

struct Baseline {
    Platform::GameObject* go = nullptr;
    Platform::Animator* animator = nullptr;
    std::unordered_map<int32_t, BaselineState> states;
    Platform::AnimatorStateInfo last[LAYERS] {};
    Platform::AnimatorStateInfo next[LAYERS] {};

    void Fire(int32_t hash, float start, float end)
    {
        const auto it = states.find(hash);
        if (it == states.end())
            return;
        const BaselineState& s = it->second;
        auto i = static_cast<size_t>(std::lower_bound(s.times.begin(), s.times.end(), start) - s.times.begin());
        for (; i < s.times.size() && s.times[i] < end; ++i)
            s.events[i]->Start(go);
    }
    void Step()
    {
        for (int l = 0; l < LAYERS; ++l) {
            const Platform::AnimatorStateInfo cur = animator->GetCurrentAnimatorStateInfo(l);
            const Platform::AnimatorStateInfo prev = last[l];
            const float lastLoops = std::trunc(prev.normalizedTime);
            const float curLoops = std::trunc(cur.normalizedTime);
            const float lastFrac = prev.normalizedTime - lastLoops;
            const float curFrac = cur.normalizedTime - curLoops;
            if (cur.fullPathHash != prev.fullPathHash) {
                Fire(cur.fullPathHash, next[l].fullPathHash == cur.fullPathHash ? next[l].normalizedTime : 0, curFrac);
                next[l] = cur;
            } else if (cur.loop) {
                if (curLoops != lastLoops) {
                    Fire(cur.fullPathHash, lastFrac, 1.00001f);
                    Fire(cur.fullPathHash, 0, curFrac);
                } else {
                    Fire(cur.fullPathHash, lastFrac, curFrac);
                }
            } else if (prev.normalizedTime < 1) {
                Fire(cur.fullPathHash, prev.normalizedTime, cur.normalizedTime >= 1 ? 1.00001f : cur.normalizedTime);
            }
            last[l] = cur;
            if (animator->IsInTransition(l)) {
                const Platform::AnimatorStateInfo nxt = animator->GetNextAnimatorStateInfo(l);
                Fire(nxt.fullPathHash, next[l].fullPathHash == nxt.fullPathHash ? next[l].normalizedTime : 0, nxt.normalizedTime);
                next[l] = nxt;
            }
        }
    }
};

} // namespace

int main()
{
    Platform::ManualClock clock;
    Platform::Engine engine({ .clock = &clock });
    Basalt::RegisterAnimationTypes();
    Platform::TypeRegistry::Register<BenchEvent, Basalt::AnimatorEvent>("Bench.Event");
    auto controller = Platform::AnimatorController::Parse("Bench", ControllerJson());
    Platform::AnimationClip loop("Loop", 1.2f, true);
    Platform::AnimationClip oneShot("OneShot", 0.9f, false);
    Basalt::AnimatorEventAsset asset("BenchEvents");
    asset.stateJson = StatesJson();
    asset.variableJson = R"({"variables":[]})";

    std::vector<Platform::Animator*> animators;
    std::vector<Basalt::AnimatorEventEmitter*> emitters;
    std::vector<Baseline> baselines(CHARACTERS);
    for (int c = 0; c < CHARACTERS; ++c) {
        auto* go = Platform::GameObject::Create("Character" + std::to_string(c));
        auto* animator = go->AddComponent<Platform::Animator>();
        animator->SetController(*controller, { &loop, &oneShot });
        auto* emitter = go->AddComponent<Basalt::AnimatorEventEmitter>();
        emitter->dataSource = &asset;
        if (!emitter->LoadData(true))
            return 1;
        animators.push_back(animator);
        emitters.push_back(emitter);
        Baseline& b = baselines[static_cast<size_t>(c)];
        b.go = go;
        b.animator = animator;
        for (const auto& state : emitter->states().states) {
            BaselineState& bs = b.states[state->stateNameHash];
            std::vector<Basalt::AnimatorEvent*> sorted;
            for (const auto& e : *state->events)
                sorted.push_back(e.get());
            std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* z) { return a->normalizedTime < z->normalizedTime; });
            for (auto* e : sorted) {
                bs.times.push_back(e->normalizedTime);
                bs.events.push_back(e);
            }
        }
    }

    const float dt = 1.0f / FPS;
    const int switchFrames = static_cast<int>(SWITCH_SECONDS * FPS);
    int64_t frame = 0;
    auto advance = [&] {
        ++frame;
        for (int c = 0; c < CHARACTERS; ++c) {
            // Staggered so that about the same number of characters switch in every frame.
            if ((frame + c) % switchFrames == 0)
                for (int l = 0; l < LAYERS; ++l)
                    animators[static_cast<size_t>(c)]->CrossFade(
                        StateName(static_cast<int>((frame / switchFrames + c + l) % STATES)), 0.2f, l);
            animators[static_cast<size_t>(c)]->Update(dt);
        }
    };

    for (int i = 0; i < FPS; ++i) { // warm-up: every emitter has seen its layers
        advance();
        for (auto* e : emitters)
            e->Tick(dt);
        for (auto& b : baselines)
            b.Step();
    }

    using Clock = std::chrono::steady_clock;
    int64_t allocations = 0;
    int64_t oursFired = 0, theirsFired = 0;
    int64_t timedFrames = 0;
    // Both sides fire the same event objects and read the same animators, so whichever runs
    // second in a frame finds them in the cache the first one filled: the order alternates by
    // frame, and each order's figures are kept apart too.
    auto timeOurs = [&] {
        bool delayed = false;
        for (auto* e : emitters)
            delayed = delayed || !e->DelayList().empty();
        const int64_t before = g_started;
        BenchSupport::StartCountingAllocations();
        const auto t0 = Clock::now();
        for (auto* e : emitters)
            e->Tick(dt);
        const auto t1 = Clock::now();
        const int64_t made = BenchSupport::StopCountingAllocations();
        if (!delayed)
            allocations += made;
        oursFired += g_started - before;
        return std::chrono::duration<double, std::nano>(t1 - t0).count();
    };
    auto timeTheirs = [&] {
        const int64_t before = g_started;
        const auto t0 = Clock::now();
        for (auto& b : baselines)
            b.Step();
        const auto t1 = Clock::now();
        theirsFired += g_started - before;
        return std::chrono::duration<double, std::nano>(t1 - t0).count();
    };
    std::vector<double> ours, theirs;
    std::vector<double> oursByOrder[2], theirsByOrder[2]; // [0]: the emitters ran first
    for (int round = 0; round < ROUNDS; ++round) {
        double oursNs[2] = {}, theirsNs[2] = {};
        for (int f = 0; f < FRAMES_PER_ROUND; ++f) {
            advance();
            const int order = f % 2;
            if (order == 0) {
                oursNs[0] += timeOurs();
                theirsNs[0] += timeTheirs();
            } else {
                theirsNs[1] += timeTheirs();
                oursNs[1] += timeOurs();
            }
            ++timedFrames;
        }
        ours.push_back((oursNs[0] + oursNs[1]) / FRAMES_PER_ROUND / 1000.0);
        theirs.push_back((theirsNs[0] + theirsNs[1]) / FRAMES_PER_ROUND / 1000.0);
        for (int order = 0; order < 2; ++order) {
            oursByOrder[order].push_back(oursNs[order] / (FRAMES_PER_ROUND / 2) / 1000.0);
            theirsByOrder[order].push_back(theirsNs[order] / (FRAMES_PER_ROUND / 2) / 1000.0);
        }
    }
    const double o = Median(ours), t = Median(theirs);
    std::printf("animator events: %d characters x %d layers x %d states x %d events, %d fps\n", CHARACTERS, LAYERS, STATES,
                EVENTS, FPS);
    std::printf("  emitters  %10.1f us per frame   (%lld events started)\n", o, static_cast<long long>(oursFired));
    std::printf("  baseline  %10.1f us per frame   (%lld events started)\n", t, static_cast<long long>(theirsFired));
    std::printf("  ratio emitters/baseline %.2f (above 1: the emitters are slower; target at most 2)\n", o / t);
    std::printf("  by order: emitters first %.2f, baseline first %.2f\n",
                Median(oursByOrder[0]) / Median(theirsByOrder[0]), Median(oursByOrder[1]) / Median(theirsByOrder[1]));
    std::printf("  heap allocations in the emitters' step: %.3f per frame (target 0)\n",
                static_cast<double>(allocations) / static_cast<double>(timedFrames));
    return 0;
}
