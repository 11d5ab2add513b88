// One frame of 10,000 action timelines of 16 events each (a quarter looping, three quarters
// interruptible, trigger times spread over 3 s) against a baseline in the same run that keeps the
// same events as plain records in one array and makes the same trigger and finish tests with one
// virtual call per live event. Each record points at its own behaviour object (the smallest
// polymorphic object, allocated per event as the events are), which that call goes to: every
// event has a behaviour of its own, and a call on one shared object would measure a cache that
// no real set of events enjoys. Both sides do the same work per event (a counter per trigger,
// update and stop). Timelines whose play ended start again outside the timed region, and looping
// ones are stopped there once their clock passes 4 s, on both sides alike.
// Prints the medians per frame of both, "ratio act_timeline <ours ÷ baseline>" (above 1: the
// timeline is slower; the target is at most 1.5) and the heap allocations per frame of the
// timelines' Update (the target is none).

#include "bench/support/AllocationCounter.h"
#include "framework/animation/AnimatorEvent.h"
#include "framework/animation/act/ActObject.h"
#include "platform/TypeRegistry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "bench/support/Median.h"

using BenchSupport::Median;

namespace {

constexpr int TIMELINES = 10000;
constexpr int EVENTS = 16;
constexpr int FPS = 60;
constexpr int FRAMES_PER_ROUND = 120;
constexpr int ROUNDS = 9;
constexpr float STOP_LOOPS_AFTER = 4;

// What both sides count, so neither loop can be removed.
struct Counters {
    int64_t triggers = 0, updates = 0, stops = 0;
    double updated = 0;
} g_ours, g_theirs;

class BenchEvent final : public Basalt::Act::ActEvent {
public:
    void OnTrigger() override { ++g_ours.triggers; }
    void OnUpdate(float dt) override
    {
        ++g_ours.updates;
        g_ours.updated += dt;
    }
    void OnStop(bool) override { ++g_ours.stops; }
};

struct Spec {
    float trigger, duration;
    bool loop, interruptible;
};

// The baseline: records in one array, one virtual call per live event.
struct Handler {
    virtual ~Handler() = default;
    virtual void Update(float dt) = 0;
};
struct CountingHandler final : Handler {
    void Update(float dt) override
    {
        ++g_theirs.updates;
        g_theirs.updated += dt;
    }
};
struct Record {
    float trigger, duration, last;
    bool loop, interruptible, triggered, finished;
    Handler* handler;
};
struct PlainTimeline {
    size_t first = 0;
    float clock = 0;
    bool playing = false;
};

std::vector<Spec> MakeSpecs()
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> when(0, 3), howLong(0.2f, 1.5f);
    std::vector<Spec> specs;
    for (int t = 0; t < TIMELINES; ++t)
        for (int e = 0; e < EVENTS; ++e)
            specs.push_back({ when(rng), howLong(rng), e % 4 == 0, e % 4 != 1 });
    return specs;
}

} // namespace

int main()
{
    Basalt::RegisterAnimationTypes();
    Platform::TypeRegistry::Register<BenchEvent, Basalt::Act::ActEvent>("Bench.Event");
    const std::vector<Spec> specs = MakeSpecs();

    std::vector<std::unique_ptr<Basalt::Act::ActObject>> timelines;
    for (int t = 0; t < TIMELINES; ++t) {
        std::vector<std::shared_ptr<Basalt::Act::ActEvent>> events;
        for (int e = 0; e < EVENTS; ++e) {
            const Spec& s = specs[static_cast<size_t>(t * EVENTS + e)];
            auto evt = std::make_shared<BenchEvent>();
            evt->m_triggerTime = s.trigger;
            evt->m_duration = s.duration;
            evt->m_isLoop = s.loop;
            evt->m_canInterrupt = s.interruptible;
            events.push_back(std::move(evt));
        }
        auto act = std::make_unique<Basalt::Act::ActObject>();
        act->Init("Bench", nullptr, std::move(events));
        timelines.push_back(std::move(act));
    }
    std::vector<Record> records;
    std::vector<PlainTimeline> plain(TIMELINES);
    std::vector<std::unique_ptr<Handler>> handlers;
    for (int t = 0; t < TIMELINES; ++t) {
        plain[static_cast<size_t>(t)].first = records.size();
        for (int e = 0; e < EVENTS; ++e) {
            const Spec& s = specs[static_cast<size_t>(t * EVENTS + e)];
            handlers.push_back(std::make_unique<CountingHandler>());
            records.push_back({ s.trigger, s.duration, 0, s.loop, s.interruptible, false, true, handlers.back().get() });
        }
    }

    auto playPlain = [&](PlainTimeline& p) {
        p.clock = 0;
        p.playing = true;
        for (size_t i = p.first; i < p.first + EVENTS; ++i) {
            records[i].triggered = false;
            records[i].finished = false;
            records[i].last = records[i].trigger;
        }
    };
    auto stopPlain = [&](PlainTimeline& p) {
        for (size_t i = p.first; i < p.first + EVENTS; ++i) {
            Record& r = records[i];
            if (r.finished || (r.triggered && !r.interruptible))
                continue;
            r.finished = true;
            ++g_theirs.stops;
        }
    };
    auto updatePlain = [&](PlainTimeline& p, float dt) {
        if (!p.playing)
            return;
        p.clock += dt;
        const float time = p.clock;
        bool all = true;
        for (size_t i = p.first; i < p.first + EVENTS; ++i) {
            Record& r = records[i];
            if (r.finished || time < r.trigger) {
                all = all && r.finished;
                continue;
            }
            if (!r.triggered) {
                r.triggered = true;
                ++g_theirs.triggers;
            }
            r.handler->Update(time - r.last);
            r.last = time;
            if (!r.loop && time >= r.trigger + r.duration) {
                r.finished = true;
                ++g_theirs.stops;
            }
            all = all && r.finished;
        }
        if (all)
            p.playing = false;
    };

    const float dt = 1.0f / FPS;
    // Staggered starts: both sides begin each timeline at the same frame.
    auto housekeeping = [&](int64_t frame) {
        for (int t = 0; t < TIMELINES; ++t) {
            Basalt::Act::ActObject& act = *timelines[static_cast<size_t>(t)];
            PlainTimeline& p = plain[static_cast<size_t>(t)];
            if (!act.Enable() && (frame + t) % 30 == 0)
                act.Play(1, nullptr);
            if (!p.playing && (frame + t) % 30 == 0)
                playPlain(p);
            if (act.Enable() && act.CurTime() > STOP_LOOPS_AFTER)
                act.Stop(true);
            if (p.playing && p.clock > STOP_LOOPS_AFTER)
                stopPlain(p);
        }
    };

    using Clock = std::chrono::steady_clock;
    int64_t frame = 0;
    for (int i = 0; i < FPS * 5; ++i, ++frame) { // warm-up: every timeline has played
        housekeeping(frame);
        for (auto& act : timelines)
            act->Update(dt);
        for (auto& p : plain)
            updatePlain(p, dt);
    }
    std::vector<double> ours, theirs;
    int64_t allocations = 0, timed = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        double oursNs = 0, theirsNs = 0;
        for (int f = 0; f < FRAMES_PER_ROUND; ++f, ++frame) {
            housekeeping(frame);
            BenchSupport::StartCountingAllocations();
            const auto t0 = Clock::now();
            for (auto& act : timelines)
                act->Update(dt);
            const auto t1 = Clock::now();
            allocations += BenchSupport::StopCountingAllocations();
            const auto t2 = Clock::now();
            for (auto& p : plain)
                updatePlain(p, dt);
            const auto t3 = Clock::now();
            oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
            theirsNs += std::chrono::duration<double, std::nano>(t3 - t2).count();
            ++timed;
        }
        ours.push_back(oursNs / FRAMES_PER_ROUND / 1000.0);
        theirs.push_back(theirsNs / FRAMES_PER_ROUND / 1000.0);
    }
    const double o = Median(ours), t = Median(theirs);
    std::printf("act timeline: %d timelines x %d events, one Update each per frame, %d fps\n", TIMELINES, EVENTS, FPS);
    std::printf("  timelines %10.1f us per frame   (%lld triggers, %lld updates, %lld stops)\n", o,
                static_cast<long long>(g_ours.triggers), static_cast<long long>(g_ours.updates), static_cast<long long>(g_ours.stops));
    std::printf("  baseline  %10.1f us per frame   (%lld triggers, %lld updates, %lld stops)\n", t,
                static_cast<long long>(g_theirs.triggers), static_cast<long long>(g_theirs.updates), static_cast<long long>(g_theirs.stops));
    std::printf("ratio act_timeline %.2f (timelines / baseline: above 1 means the timelines are slower; target at most 1.5)\n", o / t);
    std::printf("  heap allocations in the timelines' Update: %.3f per frame (target 0)\n",
                static_cast<double>(allocations) / static_cast<double>(timed));
    return g_ours.updated > 0 && g_theirs.updated > 0 ? 0 : 1;
}
