/*
 * Drives the Dispatcher by hand: each test gets a fresh Engine on a ManualClock, and queued
 * actions run when the test steps a frame, on the thread that steps it. Tests queue work, often
 * from worker threads, step a known number of frames, then check what ran, in which order and in
 * which frame. The Dispatcher is reached through static calls and the objects through
 * Engine::Current(), so this state is shared by the process and is bounded by SetUp and TearDown.
 * Failures are checked as exceptions, as task states and as recent console messages.
 */
#include "framework/app/Dispatcher.h"
#include "platform/Console.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Time.h"
#include "platform/TypeRegistry.h"

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace Basalt;

namespace {

// Counts the "InitializeInstance" messages its object receives.
class InitializeProbe : public Platform::Component {
public:
    // Counts rather than flags, so that a second Initialize sending the message again would show
    // as 2.
    int received = 0;
    void InitializeInstance() { ++received; }
};

// Matches a substring of the recent messages, so the console may add text around it. SetUp clears
// that list, which keeps messages of earlier tests from matching.
bool Logged(Platform::LogType type, const std::string& text)
{
    for (const auto& m : Platform::Console::Recent())
        if (m.type == type && m.message.find(text) != std::string::npos)
            return true;
    return false;
}

class DispatcherTest : public ::testing::Test {
protected:
    // Declared before the engine, which is given its address, so the clock is destroyed after it.
    Platform::ManualClock clock;
    std::unique_ptr<Platform::Engine> engine;

    void SetUp() override
    {
        engine = std::make_unique<Platform::Engine>(Platform::EngineDesc { .clock = &clock });
        Platform::Console::ClearRecent();
    }
    void TearDown() override { engine.reset(); }

    void Frame(double seconds = 0.1)
    {
        // The clock moves first so that the step already sees the new time.
        clock.Advance(seconds);
        engine->Step();
    }
    // Steps frames until done() holds; the work it waits for comes from other threads.
    template <class F>
    void FramesUntil(F&& done)
    {
        // The bound turns work that never arrives into a failed check instead of an endless loop.
        for (int i = 0; i < 10'000'000 && !done(); ++i)
            Frame();
        // A failed ASSERT returns from this helper only; the calling test goes on with its next
        // line.
        ASSERT_TRUE(done());
    }
    // Reads the current engine, so one must exist when this is called.
    static int CountNamed(const char* name)
    {
        int n = 0;
        for (auto* go : Platform::Engine::Current()->Objects())
            n += go->Name() == name ? 1 : 0;
        return n;
    }
};

} // namespace

TEST_F(DispatcherTest, InstanceBeforeInitializeFailsWithTheQuotedMessage)
{
    // A std::string, so that the comparison with what() is by characters and not by pointer.
    const std::string text = "You need to call Initialize on the Main thread before using the Dispatcher";
    EXPECT_FALSE(Dispatcher::IsInitialized());
    try {
        Dispatcher::instance();
        ADD_FAILURE() << "instance raised nothing";
    } catch (const InvalidOperationException& e) {
        EXPECT_EQ(e.what(), text);
    }
    EXPECT_TRUE(Logged(Platform::LogType::Error, text));
    EXPECT_THROW(Dispatcher::ToMainThread([] {}), InvalidOperationException);
    // The two failed calls must not have created the object as a side effect.
    EXPECT_EQ(CountNamed("Dispatcher"), 0);
}

TEST_F(DispatcherTest, InitializeMakesOrReusesTheDispatcherObject)
{
    struct Case {
        const char* name;
        bool objectExists;
        bool componentExists;
    };
    const Case cases[] = {
        { "no object yet", false, false },
        { "an object without the component", true, false },
        { "an object with the component", true, true },
    };
    // Registered once for the whole loop, although each pass replaces the engine: the probe must
    // still be found by name in the later passes.
    Platform::TypeRegistry::Register<InitializeProbe, Platform::Component>("Tests.InitializeProbe")
        .Method("InitializeInstance", &InitializeProbe::InitializeInstance);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old engine goes first. With the assignment alone, the new one would be built while
        // the old one still existed.
        engine.reset();
        engine = std::make_unique<Platform::Engine>(Platform::EngineDesc { .clock = &clock });
        Platform::GameObject* existing = nullptr;
        Dispatcher* existingComponent = nullptr;
        InitializeProbe* probe = nullptr;
        if (c.objectExists) {
            existing = Platform::GameObject::Create("Dispatcher");
            // Added before Initialize, so the probe is already on the object when the message is
            // sent.
            probe = existing->AddComponent<InitializeProbe>();
            if (c.componentExists)
                existingComponent = existing->AddComponent<Dispatcher>();
        }
        Dispatcher::Initialize();
        Dispatcher::Initialize(); // again: nothing
        ASSERT_TRUE(Dispatcher::IsInitialized());
        Dispatcher& d = Dispatcher::instance();
        EXPECT_EQ(CountNamed("Dispatcher"), 1);
        EXPECT_EQ(d.GetGameObject().Name(), "Dispatcher");
        // An existing component must be taken over, not joined by a second one.
        EXPECT_EQ(d.GetGameObject().GetComponents<Dispatcher>().size(), 1u);
        if (existing) {
            EXPECT_EQ(&d.GetGameObject(), existing);
        }
        if (existingComponent) {
            EXPECT_EQ(&d, existingComponent);
        }
        if (probe) {
            EXPECT_EQ(probe->received, 1); // sent by name, once
        }
        EXPECT_TRUE(d.GetGameObject().SurvivesSceneLoad());
        engine->BeginSingleScene();
        Frame();
        // The same address after the scene change and a frame shows that the object was kept, not
        // made anew.
        EXPECT_EQ(&Dispatcher::instance(), &d);
    }
}

TEST_F(DispatcherTest, InitializeOffTheMainThreadFailsAndCreatesNothing)
{
    std::string error;
    // The error is caught inside the worker because an exception leaving a thread's function ends
    // the process. The join below makes the captured string safe to read here.
    std::thread worker([&] {
        try {
            Dispatcher::Initialize();
        } catch (const InvalidOperationException& e) {
            error = e.what();
        }
    });
    worker.join();
    EXPECT_EQ(error, "Dispatcher.Initialize() - must first be called on the main thread.");
    EXPECT_FALSE(Dispatcher::IsInitialized());
    EXPECT_EQ(CountNamed("Dispatcher"), 0);
    // Once initialized on the main thread, other threads may call it: it does nothing.
    Dispatcher::Initialize();
    // Nothing is caught in this thread, so an Initialize that raised here would end the test
    // program.
    std::thread again([] { Dispatcher::Initialize(); });
    again.join();
    EXPECT_EQ(CountNamed("Dispatcher"), 1);
}

TEST_F(DispatcherTest, EightThreadsQueueingWhileFramesDrainRunEveryActionOnceInOrder)
{
    constexpr int THREADS = 8;
    constexpr int PER_THREAD = 2'000;
    Dispatcher::Initialize();
    const auto mainThread = std::this_thread::get_id();
    // One list per worker, sized before the threads start. Actions of different workers may
    // interleave freely; only the order within each worker is checked.
    std::vector<std::vector<int>> seen(THREADS); // written on the main thread only
    std::atomic<int> offMain { 0 };
    // Counts workers that have queued everything, not actions that have run.
    std::atomic<int> finished { 0 };
    std::vector<std::thread> workers;
    for (int t = 0; t < THREADS; ++t)
        workers.emplace_back([&, t] {
            // The action copies t and i, since it runs later, when the loop has moved on; the
            // shared counters and lists are captured by reference.
            for (int i = 0; i < PER_THREAD; ++i)
                Dispatcher::instance().ToMainThread([&, t, i] {
                    if (std::this_thread::get_id() != mainThread)
                        offMain.fetch_add(1);
                    seen[t].push_back(i);
                });
            finished.fetch_add(1);
        });
    // Draining starts while the workers still queue, so adding and running overlap. The last
    // worker may finish after the last drain, which is why one more frame is needed after the
    // joins.
    FramesUntil([&] { return finished.load() == THREADS; });
    for (auto& w : workers)
        w.join();
    Frame(); // what the last workers queued
    EXPECT_EQ(offMain.load(), 0);
    for (int t = 0; t < THREADS; ++t) {
        // The exact size rules out lost and repeated actions and guards the indexing below; the
        // value at each index then proves the order.
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(PER_THREAD)) << "thread " << t;
        for (int i = 0; i < PER_THREAD; ++i)
            ASSERT_EQ(seen[t][i], i) << "thread " << t;
    }
}

TEST_F(DispatcherTest, ActionsQueuedWhileDrainingRunInTheSamePass)
{
    Dispatcher::Initialize();
    // Each entry pairs a label with the frame it ran in, so one comparison checks both order and
    // pass.
    std::vector<std::pair<std::string, int64_t>> ran;
    Dispatcher::ToMainThread([&] {
        ran.emplace_back("first", Platform::Time::FrameCount());
        Dispatcher::ToMainThread([&] {
            ran.emplace_back("queued while draining", Platform::Time::FrameCount());
            Dispatcher::ToMainThread([&] { ran.emplace_back("and again", Platform::Time::FrameCount()); });
        });
    });
    Dispatcher::ToMainThread(nullptr); // an empty entry is skipped
    Dispatcher::ToMainThread([&] { ran.emplace_back("second", Platform::Time::FrameCount()); });
    Frame();
    // The queue runs first in, first out. While "first" runs, "second" is already waiting, so the
    // nested action lands behind it, and its own nested action behind that. All four carry frame 1
    // because the drain goes on until the queue is empty.
    const std::vector<std::pair<std::string, int64_t>> expected {
        { "first", 1 }, { "second", 1 }, { "queued while draining", 1 }, { "and again", 1 }
    };
    EXPECT_EQ(ran, expected);
}

TEST_F(DispatcherTest, ToMainThreadAfterDelayCountsGameTime)
{
    Dispatcher::Initialize();
    // Stays -1 until the action runs; no frame has that number.
    int64_t ranIn = -1;
    double ranAt = -1;
    Dispatcher::ToMainThreadAfterDelay(1.5f, [&] {
        ranIn = Platform::Time::FrameCount();
        ranAt = Platform::Time::TimeSinceStart();
    });
    Frame(0.5); // frame 1: the drain starts the routine at 0.5 s of game time
    // The 20 frames below move the clock by 10 s, far beyond the delay of 1.5 s. An action that
    // ran here would show that the delay counted clock time rather than game time.
    Platform::Time::SetTimeScale(0);
    for (int i = 0; i < 20; ++i)
        Frame(0.5); // frames 2..21: game time stands still
    EXPECT_EQ(ranIn, -1);
    Platform::Time::SetTimeScale(1);
    Frame(0.5); // 1.0 s
    Frame(0.5); // 1.5 s
    EXPECT_EQ(ranIn, -1);
    Frame(0.5); // 2.0 s: 1.5 s after the start the routine queues the action
    EXPECT_EQ(ranIn, -1);
    Frame(0.5); // the next drain runs it
    // Frames add up to 1 + 20 + 3 + 1 = 25, and game time to 5 x 0.5 = 2.5 s. Steps of 0.5 have
    // exact binary values, so the sums carry no rounding error.
    EXPECT_EQ(ranIn, 25);
    EXPECT_DOUBLE_EQ(ranAt, 2.5);
}

TEST_F(DispatcherTest, ContinueInMainThreadWithRunsTheContinuationOnTheMainThread)
{
    Dispatcher::Initialize();
    const auto mainThread = std::this_thread::get_id();
    TaskPtr<int> work = Task<int>::Run([] { return 21; });
    // A default id belongs to no thread, so the check below cannot pass if the continuation never
    // ran.
    std::thread::id ranOn;
    int seen = 0;
    TaskPtr<bool> done = work->ContinueInMainThreadWith([&](const TaskPtr<int>& t) {
        ranOn = std::this_thread::get_id();
        seen = t->Result() * 2;
    });
    // Steps frames instead of waiting on done: the continuation needs a frame, and this is the
    // thread that steps them.
    FramesUntil([&] { return done->isCompleted(); });
    EXPECT_EQ(ranOn, mainThread);
    EXPECT_EQ(seen, 42);
    EXPECT_EQ(done->State(), TState::Successful);
    EXPECT_TRUE(done->Result());

    TaskPtr<> untyped = Task<>::Run([] {});
    // A throwing continuation faults its own task, while the task it continues was successful.
    TaskPtr<bool> failed = untyped->ContinueInMainThreadWith([](const TaskPtr<>&) { throw std::runtime_error("continuation failed"); });
    FramesUntil([&] { return failed->isCompleted(); });
    EXPECT_TRUE(failed->isFaulted());
    EXPECT_EQ(failed->exception()->ToString(), "continuation failed");
    EXPECT_FALSE(Logged(Platform::LogType::Exception, "continuation failed")); // kept by the task
}

TEST_F(DispatcherTest, AFailingMainThreadTaskEndsFaultedAndStillReachesTheConsole)
{
    Dispatcher::Initialize();
    // The queue holds failing, typedFailing, typed and the plain action, in that order. Each error
    // ends the drain of its frame, so frame 1 runs the first, frame 2 the second, and frame 3 the
    // last two.
    TaskPtr<bool> failing = Dispatcher::TaskToMainThread([] { throw std::runtime_error("main thread failed"); });
    TaskPtr<int> typedFailing = Dispatcher::TaskToMainThread<int>([]() -> int { throw std::runtime_error("typed failed"); });
    TaskPtr<int> typed = Dispatcher::TaskToMainThread<int>([] { return 5; });
    bool behind = false;
    Dispatcher::ToMainThread([&] { behind = true; });
    // A worker waiting on the failing task is released.
    auto waited = Task<>::Run([failing] { failing->Wait(); });
    Frame(); // the first error leaves the frame step; the rest waits for the next frame
    EXPECT_TRUE(failing->isFaulted());
    EXPECT_EQ(failing->exception()->ToString(), "main thread failed");
    EXPECT_TRUE(Logged(Platform::LogType::Exception, "main thread failed"));
    // Still false, because the error cut this frame's drain short before the plain action was
    // reached.
    EXPECT_FALSE(behind);
    Frame();
    EXPECT_TRUE(typedFailing->isFaulted());
    EXPECT_EQ(typedFailing->exception()->ToString(), "typed failed");
    EXPECT_TRUE(Logged(Platform::LogType::Exception, "typed failed"));
    Frame();
    EXPECT_EQ(typed->State(), TState::Successful);
    EXPECT_EQ(typed->Result(), 5);
    EXPECT_TRUE(behind);
    waited->Wait();
    EXPECT_EQ(waited->State(), TState::Successful);
}

TEST_F(DispatcherTest, RunInMainThreadInitializesTheDispatcher)
{
    // Called without a prior Initialize, and on the main thread, where the first Initialize has to
    // happen.
    TaskPtr<bool> task = Task<>::RunInMainThread([] {});
    EXPECT_TRUE(Dispatcher::IsInitialized());
    TaskPtr<std::string> typed = Task<std::string>::RunInMainThread([] { return std::string("from main"); });
    Frame();
    EXPECT_TRUE(task->Result());
    EXPECT_EQ(typed->Result(), "from main");
}

TEST_F(DispatcherTest, AfterTheDispatcherIsDestroyedQueuedWorkIsDropped)
{
    Dispatcher::Initialize();
    bool ran = false;
    TaskPtr<bool> pending = Dispatcher::TaskToMainThread([&] { ran = true; });
    // Fetched while the Dispatcher is still initialized, since instance() raises when it is not.
    Platform::GameObject* object = &Dispatcher::instance().GetGameObject();
    Platform::DestroyImmediate(object);
    EXPECT_FALSE(Dispatcher::IsInitialized());
    EXPECT_TRUE(pending->isAborted()); // dropped unrun: no Wait on it blocks for ever
    // Workers that still queue touch no freed memory and raise nothing.
    std::atomic<int> raised { 0 };
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            try {
                for (int i = 0; i < 100; ++i)
                    Dispatcher::ToMainThread([&] { ran = true; });
                // Wait must return although the action never runs; a task left pending would block
                // this worker and the join below.
                Dispatcher::TaskToMainThread([&] { ran = true; })->Wait();
            } catch (...) {
                raised.fetch_add(1);
            }
        });
    for (auto& w : workers)
        w.join();
    Frame();
    EXPECT_EQ(raised.load(), 0);
    EXPECT_FALSE(ran);
    // A new Initialize opens the queue again, empty.
    Dispatcher::Initialize();
    // An action kept from the time without a Dispatcher would run in this frame and set ran.
    Frame();
    EXPECT_FALSE(ran);
    Dispatcher::ToMainThread([&] { ran = true; });
    Frame();
    EXPECT_TRUE(ran);
}

TEST_F(DispatcherTest, LaunchRoutineHostsTheRoutineOnTheDispatcher)
{
    Dispatcher::Initialize();
    int steps = 0;
    // The counter is passed as a parameter, which the coroutine copies into its own frame; a
    // capture would stay in the lambda object.
    auto routine = [](int* n) -> Platform::Routine {
        for (int i = 0; i < 3; ++i) {
            ++*n;
            co_await Platform::Wait::NextFrame();
        }
    };
    Platform::RoutineHandle h = Dispatcher::instance().LaunchRoutine(routine(&steps));
    // The routine runs up to its first co_await inside LaunchRoutine, before any frame.
    EXPECT_EQ(steps, 1);
    // The first two frames raise steps to 2 and 3. The third resumes after the last co_await,
    // where the loop ends and the routine is done.
    Frame();
    Frame();
    Frame();
    EXPECT_EQ(steps, 3);
    EXPECT_TRUE(h.IsDone());
}
