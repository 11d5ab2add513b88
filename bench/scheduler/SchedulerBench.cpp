// The frame scheduler against a plain binary-heap scheduler, in the same run: inserting
// 10,000 entries (mixed game and real time, mixed delays) and one processing pass over
// them, with none due and with 1% due. Both refuse an entry equal to one pending (the same
// callback and user data), the baseline with a hash set beside its heaps, as a heap
// scheduler with that rule has to. Prints medians and ratios, ours ÷ heap (below 1: ours is
// faster).
#include "framework/app/Scheduler.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <queue>
#include <random>
#include <unordered_set>
#include <vector>

#include "bench/support/Median.h"

using BenchSupport::Median;

using namespace Basalt;

namespace {

constexpr int COUNT = 10000;
constexpr int ROUNDS = 21;

// Baseline: one heap per clock, entries keyed by due time; a pass pops what is due.
struct HeapScheduler {
    struct Entry {
        double due;
        uint64_t seq;
        ScheduledCallback cb;
        Platform::UserData data;
        bool operator>(const Entry& o) const { return due > o.due || (due == o.due && seq > o.seq); }
    };
    struct Key {
        ScheduledCallback cb;
        const void* data;
        bool operator==(const Key& o) const { return data == o.data && cb == o.cb; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const { return k.cb.Hash() * 31 + std::hash<const void*> {}(k.data); }
    };
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> real, game;
    std::unordered_set<Key, KeyHash> pending; // the duplicate check
    double gameClock = 0;
    uint64_t seq = 0;
    bool Schedule(float wait, bool isReal, const ScheduledCallback& cb, const Platform::UserData& u, float now)
    {
        if (!pending.insert({ cb, u.Identity() }).second)
            return false;
        (isReal ? real : game).push({ isReal ? now + wait : gameClock + wait, seq++, cb, u });
        return true;
    }
    size_t Pass(float now, float delta)
    {
        gameClock += delta;
        size_t n = 0;
        while (!real.empty() && real.top().due <= now) {
            pending.erase({ real.top().cb, real.top().data.Identity() });
            real.pop();
            ++n;
        }
        while (!game.empty() && game.top().due <= gameClock) {
            pending.erase({ game.top().cb, game.top().data.Identity() });
            game.pop();
            ++n;
        }
        return n;
    }
};

struct Item {
    float wait;
    bool real;
    Platform::UserData data;
};

template <class F>
double Micros(F&& f)
{
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main()
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> delay(1.0f, 100.0f);
    std::vector<Item> items;
    for (int i = 0; i < COUNT; ++i)
        items.push_back({ delay(rng), (rng() & 1) != 0, Platform::UserData::Make(i) });
    const auto cb = ScheduledCallback::Lambda([](const Platform::UserData&) {});

    std::vector<double> insOurs, insBase, idleOurs, idleBase, dueOurs, dueBase;
    for (int r = 0; r < ROUNDS; ++r) {
        Scheduler ours;
        HeapScheduler base;
        insOurs.push_back(Micros([&] {
            for (const auto& it : items)
                ours.Schedule(it.wait, it.real, cb, it.data, 0.0f, 1.0f);
        }));
        insBase.push_back(Micros([&] {
            for (const auto& it : items)
                base.Schedule(it.wait, it.real, cb, it.data, 0.0f);
        }));
        // A pass with nothing due: the common frame. Timed over many passes, since one pass is
        // shorter than the clock's own cost.
        constexpr int IDLE_PASSES = 1000;
        idleOurs.push_back(Micros([&] {
            for (int i = 0; i < IDLE_PASSES; ++i)
                ours.TakeDue(0.5f, 0.0f);
        }) / IDLE_PASSES);
        idleBase.push_back(Micros([&] {
            for (int i = 0; i < IDLE_PASSES; ++i)
                base.Pass(0.5f, 0.0f);
        }) / IDLE_PASSES);
        // A pass at which about 1% of the entries are due (delays are uniform in 1..100 s).
        dueOurs.push_back(Micros([&] { ours.TakeDue(1.99f, 1.49f); }));
        dueBase.push_back(Micros([&] { base.Pass(1.99f, 1.49f); }));
    }
    auto row = [](const char* what, double o, double b, double target) {
        std::printf("  %-34s ours %11.3f us   heap %11.3f us   ratio ours/heap %.2fx (lower is better; target <= %.1fx)\n", what,
            o, b, o / b, target);
    };
    std::printf("scheduler, %d pending entries (medians of %d rounds)\n", COUNT, ROUNDS);
    row("insert 10,000", Median(insOurs), Median(insBase), 2.0);
    row("one pass, nothing due", Median(idleOurs), Median(idleBase), 2.0);
    row("one pass, 1% due", Median(dueOurs), Median(dueBase), 2.0);
    return 0;
}
