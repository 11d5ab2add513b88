/*
 * Checks when routines resume, what stops them and where their errors go. The coroutines below
 * write their progress through references to integers held by the test, and the test advances the
 * clock frame by frame and reads them. A routine runs on a host component, which can stop it and
 * whose destruction ends it. Those integers must outlive any routine that may still write to them.
 */
#include "EngineFixture.h"

#include "platform/Console.h"
#include "platform/Routine.h"

using namespace Platform;

namespace {

class Host : public Component {};

// A waitable object: a routine that awaits it stays suspended while keepWaiting returns true.
struct Flag {
    bool waiting = true;
    bool keepWaiting() const { return waiting; }
};

// Each routine counts how far it got; the tests read the count after frames.
Routine WaitScaled(int& step, float seconds)
{
    co_await Wait::Seconds(seconds);
    step = 1;
}
Routine WaitReal(int& step, float seconds)
{
    co_await Wait::RealSeconds(seconds);
    step = 1;
}
Routine WaitNextFrame(int& step)
{
    // Set before the wait, so that 1 means started and 2 means resumed.
    step = 1;
    co_await Wait::NextFrame();
    step = 2;
}
// The condition is taken by reference so that the test can change it while the routine is
// suspended.
Routine WaitCondition(int& step, const bool& condition)
{
    co_await Wait::Until([&] { return condition; });
    step = 1;
}
Routine WaitObject(int& step, Flag& flag)
{
    co_await flag;
    step = 1;
}
// Takes two frames to finish, which separates the moment the nested routine ends from the moment
// its caller goes on.
Routine Inner(int& step)
{
    co_await Wait::NextFrame();
    co_await Wait::NextFrame();
    step = 1;
}
Routine Outer(int& innerStep, int& outerStep)
{
    co_await Inner(innerStep);
    outerStep = 1;
}
Routine WaitHandle(int& step, RoutineHandle other)
{
    co_await other;
    step = 1;
}
Routine Throwing(int& step)
{
    co_await Wait::NextFrame();
    step = 1;
    throw std::runtime_error("routine failed");
}
// Counts once at the start and once for each resumption, so after n frames the count is n + 1.
Routine Forever(int& count)
{
    for (;;) {
        ++count;
        co_await Wait::NextFrame();
    }
}

class RoutineTest : public TestSupport::EngineTest {
protected:
    // The base class is constructed first, so the engine already exists when this initializer
    // creates the host object.
    Host* host = GameObject::Create("host")->AddComponent<Host>();
};

} // namespace

TEST_F(RoutineTest, StartedRoutineRunsAtOnceToItsFirstWait)
{
    int step = 0;
    auto h = host->StartRoutine(WaitNextFrame(step));
    EXPECT_EQ(step, 1);
    EXPECT_TRUE(h.IsRunning());
    Frame();
    EXPECT_EQ(step, 2);
    EXPECT_TRUE(h.IsDone());
}

// Each wait, under time scale 1 and 0: scaled waits stop with the time scale, the others do not.
TEST_F(RoutineTest, EachWaitUnderTimeScaleOneAndZero)
{
    struct Case {
        const char* name;
        float scale;
        bool firesAfterThreeSeconds;
    };
    const Case cases[] = {
        { "scaled seconds, scale 1", 1, true },
        { "scaled seconds, scale 0", 0, false },
        { "real seconds, scale 1", 1, true },
        { "real seconds, scale 0", 0, true },
    };
    for (const auto& c : cases) {
        int step = 0;
        // The start of the case name selects which wait is used, so renaming a case can change
        // what it tests.
        bool real = std::string(c.name).starts_with("real");
        Time::SetTimeScale(c.scale);
        host->StartRoutine(real ? WaitReal(step, 3.0f) : WaitScaled(step, 3.0f));
        // The first frame stops just short of the three seconds, and the second brings the total
        // to 3.1.
        Frame(2.9);
        EXPECT_EQ(step, 0) << c.name;
        Frame(0.2);
        EXPECT_EQ(step, c.firesAfterThreeSeconds ? 1 : 0) << c.name;
        // With scale 0 the scaled wait is still pending here. Left running, it would hold a
        // reference to a step variable that goes out of scope with this loop pass.
        host->StopAllRoutines();
    }

    // Next frame, end of frame, a condition and a waitable object ignore the time scale.
    for (float scale : { 1.0f, 0.0f }) {
        Time::SetTimeScale(scale);
        int nf = 0, cond = 0, obj = 0;
        bool condition = false;
        Flag flag;
        host->StartRoutine(WaitNextFrame(nf));
        host->StartRoutine(WaitCondition(cond, condition));
        host->StartRoutine(WaitObject(obj, flag));
        // The flag and the condition still hold their routines back in this frame. Both are
        // released afterwards, and the routines end before their local variables do.
        Frame();
        EXPECT_EQ(nf, 2) << scale;
        EXPECT_EQ(cond, 0) << scale;
        EXPECT_EQ(obj, 0) << scale;
        condition = true;
        flag.waiting = false;
        Frame();
        EXPECT_EQ(cond, 1) << scale;
        EXPECT_EQ(obj, 1) << scale;
    }
}

TEST_F(RoutineTest, WaitsAreNeverSatisfiedInTheFrameTheyBegan)
{
    int step = 0;
    // The condition is already true when the wait begins, yet the routine suspends until the next
    // frame. A wait of zero seconds behaves the same way.
    bool condition = true;
    host->StartRoutine(WaitCondition(step, condition));
    EXPECT_EQ(step, 0);
    Frame();
    EXPECT_EQ(step, 1);

    int zero = 0;
    host->StartRoutine(WaitScaled(zero, 0.0f));
    EXPECT_EQ(zero, 0);
    Frame();
    EXPECT_EQ(zero, 1);
}

TEST_F(RoutineTest, NestedRoutineAndHandleWaits)
{
    int inner = 0, outer = 0;
    auto h = host->StartRoutine(Outer(inner, outer));
    int watcher = 0;
    host->StartRoutine(WaitHandle(watcher, h));
    // The nested routine has reached its first wait during StartRoutine. This frame takes it to
    // its second wait, the next one ends it, and the third resumes the outer routine. The watcher
    // sees the handle done in that same third frame.
    Frame();
    EXPECT_EQ(inner, 0);
    Frame();
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(outer, 0);
    Frame();
    EXPECT_EQ(outer, 1) << "the outer routine goes on once the nested one has finished";
    EXPECT_TRUE(h.IsDone());
    EXPECT_EQ(watcher, 1);
}

TEST_F(RoutineTest, RoutineEndsWhenItsHostIsDestroyed)
{
    int count = 0;
    auto h = host->StartRoutine(Forever(count));
    Frames(3);
    EXPECT_EQ(count, 4);
    Destroy(&host->GetGameObject());
    Frame();
    // Read after the frame that carries out the destruction, because the routine may still have
    // advanced before the host went away.
    int before = count;
    Frames(3);
    EXPECT_EQ(count, before);
    EXPECT_TRUE(h.IsDone());
    EXPECT_EQ(engine.RoutineCount(), 0u);
}

TEST_F(RoutineTest, StopRoutineAndStopAll)
{
    int a = 0, b = 0;
    auto ha = host->StartRoutine(Forever(a));
    auto hb = host->StartRoutine(Forever(b));
    // Stopped before any frame, so a keeps the 1 from its start while b goes on to 2.
    host->StopRoutine(ha);
    Frame();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    host->StopAllRoutines();
    Frame();
    EXPECT_EQ(b, 2);
    EXPECT_TRUE(hb.IsDone());
}

TEST_F(RoutineTest, AnErrorEndsOnlyThatRoutineAndReachesTheExceptionChannel)
{
    int failing = 0, other = 0;
    host->StartRoutine(Throwing(failing));
    host->StartRoutine(Forever(other));
    Console::ClearRecent();
    Frame();
    EXPECT_EQ(failing, 1);
    auto recent = Console::Recent();
    // The recent list was cleared after both routines started, so exactly one entry means the
    // error was reported once.
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0].type, LogType::Exception);
    EXPECT_NE(recent[0].message.find("routine failed"), std::string::npos);
    Frame();
    // One count at the start and one in each of two frames: the failure beside it cost this
    // routine nothing.
    EXPECT_EQ(other, 3);
    EXPECT_EQ(engine.RoutineCount(), 1u);
}
