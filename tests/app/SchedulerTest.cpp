/*
 * Tests the scheduler on timings worked out by hand and against ReferenceScheduler, a simple list
 * that follows the same rules. The tests supply the clock themselves: Schedule is given the
 * current time and the time scale, TakeDue the current time and the scaled frame delta. TakeDue
 * hands back the due contexts, which are then compared by the int in their user data. The random
 * test makes the same calls on both sides and compares results, order and counts.
 */
#include "framework/app/Scheduler.h"

#include <list>
#include <random>

using namespace Basalt;
using Platform::UserData;

namespace {

// The scheduling rules written out the plain way: a list kept by a backward walk that
// recomputes every estimate with the current time scale, and a pass that walks the
// whole list. The scheduler must call exactly what this calls, in the same order.
class ReferenceScheduler {
public:
    // Refuses a pair of callback and user data that is already waiting, whatever its timing. A new
    // context is walked forward from the end past those with a later estimate; stopping on an
    // equal one puts it behind, so ties fire in scheduling order. Among estimates 1, 2, 2 a new 1
    // lands after the first.
    bool Schedule(float wait, bool real, const ScheduledCallback& cb, const UserData& u, float now, float scale)
    {
        for (const auto& c : m_list)
            if (c.m_callback == cb && c.m_userData == u)
                return false;
        SchedulerContext c;
        c.m_startTime = now;
        c.m_secondsToWait = wait;
        c.m_realTime = real;
        c.m_callback = cb;
        c.m_userData = u;
        float est = c.EstimateTargetTime(scale);
        auto it = m_list.end();
        while (it != m_list.begin()) {
            // Contexts already in the list are not sorted again when the scale changes, so the
            // order depends on the scale at each insertion. Replacing the walk with a full sort
            // would change the firing order.
            auto prev = std::prev(it);
            if (prev->EstimateTargetTime(scale) <= est)
                break;
            it = prev;
        }
        m_list.insert(it, c);
        return true;
    }
    bool Cancel(const ScheduledCallback& cb, const UserData& u)
    {
        for (auto it = m_list.begin(); it != m_list.end(); ++it)
            if (it->m_callback == cb && it->m_userData == u) {
                m_list.erase(it);
                return true;
            }
        return false;
    }
    // Real-time contexts measure from their start time; the others add up the scaled deltas. The
    // due ones come out in list order, not by how long they are overdue.
    std::vector<SchedulerContext> Pass(float now, float delta)
    {
        std::vector<SchedulerContext> due;
        for (auto it = m_list.begin(); it != m_list.end();) {
            float waited = it->m_realTime ? now - it->m_startTime : it->m_secondsWaited + delta;
            it->m_secondsWaited = waited;
            if (waited >= it->m_secondsToWait) {
                due.push_back(*it);
                it = m_list.erase(it);
            } else {
                ++it;
            }
        }
        return due;
    }
    size_t Count() const { return m_list.size(); }

private:
    std::list<SchedulerContext> m_list;
};

// Shared by most entries, which then differ in their user data alone.
const ScheduledCallback CALLBACK = ScheduledCallback::Lambda([](const UserData&) {}, "test");

// Works only for contexts whose user data holds an int.
int IdOf(const SchedulerContext& c) { return *c.m_userData.As<int>(); }

std::vector<int> Ids(const std::vector<SchedulerContext>& v)
{
    std::vector<int> out;
    for (const auto& c : v)
        out.push_back(IdOf(c));
    return out;
}

} // namespace

TEST(Scheduler, EqualEstimatesFireInSchedulingOrderAndDuplicatesAreRefused)
{
    Scheduler s;
    auto a = UserData::Make(1), b = UserData::Make(2), c = UserData::Make(3);
    EXPECT_TRUE(s.Schedule(1, false, CALLBACK, a, 0, 1));
    EXPECT_TRUE(s.Schedule(1, false, CALLBACK, b, 0, 1));
    EXPECT_TRUE(s.Schedule(0.5f, false, CALLBACK, c, 0, 1));
    EXPECT_FALSE(s.Schedule(0.1f, false, CALLBACK, a, 0, 1)) << "same callback, same user data";
    EXPECT_EQ(s.Count(), 3u);
    // Had the refused 0.1 s replaced the first timing, 1 would be due here as well.
    EXPECT_TRUE(Ids(s.TakeDue(0.5f, 0.5f)) == std::vector<int> { 3 });
    EXPECT_TRUE(Ids(s.TakeDue(1.0f, 0.5f)) == (std::vector<int> { 1, 2 })) << "the first timing stood";
}

TEST(Scheduler, GameTimeStopsWithTheTimeScaleRealTimeDoesNot)
{
    Scheduler s;
    s.Schedule(3, false, CALLBACK, UserData::Make(1), 0, 0);
    s.Schedule(3, true, CALLBACK, UserData::Make(2), 0, 0);
    for (int frame = 1; frame <= 4; ++frame) {
        auto due = s.TakeDue(static_cast<float>(frame), 0.0f); // time scale 0: no scaled delta
        if (frame < 3) {
            EXPECT_TRUE(due.empty());
        }
        // Real time has reached 3 - 0 = 3, while the other context has gathered nothing from the
        // zero deltas.
        if (frame == 3) {
            EXPECT_EQ(Ids(due), std::vector<int> { 2 });
        }
    }
    EXPECT_EQ(s.Count(), 1u);
    // A single scaled delta of 3 covers the whole wait of the game-time context.
    EXPECT_TRUE(s.TakeDue(5, 3.0f).size() == 1);
}

TEST(Scheduler, CancelNeedsTheSamePairAndLeavesTheRestUntouched)
{
    Scheduler s;
    auto a = UserData::Make(1);
    s.Schedule(1, false, CALLBACK, a, 0, 1);
    // An equal int in a new object is not the same user data, so nothing is cancelled.
    EXPECT_FALSE(s.Cancel(CALLBACK, UserData::Make(1)));
    EXPECT_FALSE(s.Cancel(ScheduledCallback::Lambda([](const UserData&) {}), a));
    EXPECT_EQ(s.Count(), 1u);
    EXPECT_TRUE(s.Cancel(CALLBACK, a));
    EXPECT_EQ(s.Count(), 0u);
    EXPECT_TRUE(s.TakeDue(10, 10).empty());
    EXPECT_TRUE(s.Schedule(1, false, CALLBACK, a, 0, 1)) << "a cancelled pair may be scheduled again";
}

TEST(Scheduler, DestroyedTargetsAreDroppedWithoutACall)
{
    Scheduler s;
    auto target = std::make_shared<int>(0);
    struct Holder {
        void Call(const UserData&) { ++calls; }
        int calls = 0;
    };
    auto holder = std::make_shared<Holder>();
    ScheduledCallback cb(holder, &Holder::Call);
    s.Schedule(0, false, cb, {}, 0, 1);
    // Releases the last owner; the scheduled delegate must not keep the target alive.
    holder.reset();
    std::vector<SchedulerContext> dropped;
    auto due = s.TakeDue(0, 0.1f, &dropped);
    // The context may come back in either list, but in exactly one of them.
    size_t gone = due.size() + dropped.size();
    EXPECT_EQ(gone, 1u);
    for (const auto& d : due)
        EXPECT_FALSE(d.m_callback.IsValid()) << "handed back invalid: the caller drops it without calling";
    EXPECT_EQ(s.Count(), 0u);
}

// Many random operations, time-scale changes included, against the plain reference.
TEST(Scheduler, MatchesThePlainListUnderRandomUse)
{
    // Fixed seeds make a failure repeatable from the seed and step it prints.
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        Scheduler fast;
        ReferenceScheduler plain;
        std::vector<UserData> data;
        float now = 0, scale = 1;
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
        for (int step = 0; step < 600; ++step) {
            // 0 to 4 schedule, 5 cancels and 6 changes the scale; the rest advance the time, as
            // does a 5 while there is no user data yet.
            int op = pick(10);
            if (op < 5) {
                // Times in 1/64 s so both sides sum them exactly.
                float wait = static_cast<float>(pick(64 * 4)) / 64.0f;
                bool real = pick(3) == 0;
                UserData u;
                // About one in eight reuses earlier user data: refused if it is still waiting,
                // accepted if it has fired or been cancelled.
                if (!data.empty() && pick(8) == 0) {
                    u = data[static_cast<size_t>(pick(static_cast<int>(data.size())))];
                } else {
                    u = UserData::Make(static_cast<int>(data.size()));
                    data.push_back(u);
                }
                ASSERT_EQ(fast.Schedule(wait, real, CALLBACK, u, now, scale), plain.Schedule(wait, real, CALLBACK, u, now, scale));
            } else if (op == 5 && !data.empty()) {
                auto& u = data[static_cast<size_t>(pick(static_cast<int>(data.size())))];
                ASSERT_EQ(fast.Cancel(CALLBACK, u), plain.Cancel(CALLBACK, u));
            } else if (op == 6) {
                const float scales[] = { 0, 0.5f, 1, 2 };
                scale = scales[pick(4)];
            } else {
                // From 0 to 31/64 s, so passes in which no time goes by are covered too.
                float dt = static_cast<float>(pick(32)) / 64.0f;
                now += dt;
                auto a = fast.TakeDue(now, dt * scale);
                auto b = plain.Pass(now, dt * scale);
                ASSERT_EQ(Ids(a), Ids(b)) << "seed " << seed << " step " << step;
            }
            ASSERT_EQ(fast.Count(), plain.Count());
        }
    }
}
