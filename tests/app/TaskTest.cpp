/*
 * Checks a task's whole life: running an action on its own thread, changing state, calling
 * completion actions, keeping errors, being aborted, and being watched by WhenAll and WhenAny
 * promises. A TaskCompletionSource finishes a task at a chosen point without a thread of its own,
 * while latches hold real workers at known points so that checks in between cannot race. Where an
 * overlap of threads is the subject, the test repeats it for many rounds and checks the outcome of
 * each. Only the frame routine test builds an Engine; elsewhere, blocking on Wait is enough.
 */
#include "framework/app/Task.h"
#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"

#include <atomic>
#include <latch>
#include <stdexcept>
#include <thread>

using namespace Basalt;

namespace {

std::string What(const std::exception_ptr& e) { return AggregateException::TextOf(e); }

// Turns the outcome of a call into one string, with a fixed marker when nothing is raised, so
// table tests can compare both cases alike. Only errors derived from std::exception are caught;
// others pass through to the test.
template <class F>
std::string ErrorOf(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing raised)";
}

// A task in the given state, made the way game code gets there.
TaskPtr<int> TaskIn(TState state)
{
    TaskCompletionSource<int> source;
    if (state == TState::Created)
        return source.Task();
    // The final states can be reached by SetState only from Running, so the task passes through it
    // first.
    source.SetIsRunning();
    // A change to Running is already done at this point. The returned pointer keeps the task alive
    // after the local source is gone.
    if (state != TState::Running)
        source.Task()->SetState(state);
    return source.Task();
}

TaskPtr<> Faulted(const char* text)
{
    TaskCompletionSource<int> source;
    // The task is still in Created here, where SetState(Faulted) would be refused; SetError
    // completes it without a separate SetIsRunning.
    source.SetError(std::runtime_error(text));
    return source.Task();
}

TaskPtr<> Succeeded()
{
    TaskCompletionSource<int> source;
    source.SetResult(1);
    return source.Task();
}

} // namespace

// ---------------------------------------------------------------- running

TEST(Task, ThrowingActionEndsFaultedWithThatErrorAndWaitReturns)
{
    // Held by shared_ptr so the thread's action owns what it throws; throwing *thrown raises a
    // copy.
    const auto thrown = std::make_shared<std::runtime_error>("disk on fire");
    TaskPtr<> task = Task<>::Run([thrown] { throw *thrown; });
    // Wait returns normally for a faulted task; the error is kept in exception() and not raised
    // again here.
    task->Wait();
    EXPECT_TRUE(task->isCompleted());
    EXPECT_TRUE(task->isFaulted());
    EXPECT_FALSE(task->isAborted());
    ASSERT_NE(task->exception(), nullptr);
    // Fatal if it fails, because the code below reads element 0.
    ASSERT_EQ(task->exception()->InnerExceptions().size(), 1u);
    try {
        std::rethrow_exception(task->exception()->InnerExceptions()[0]);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "disk on fire");
    }
    EXPECT_EQ(task->exception()->ToString(), "disk on fire");
    // what() gives a fixed text whatever went wrong; the inner error's own text comes from
    // ToString().
    EXPECT_STREQ(task->exception()->what(), "Target invocation caused an exception, check InnerExceptions");
}

TEST(Task, RunAnswersTheResultOnABackgroundThread)
{
    const auto caller = std::this_thread::get_id();
    TaskPtr<std::thread::id> task = Task<std::thread::id>::Run([] { return std::this_thread::get_id(); });
    task->Wait();
    EXPECT_EQ(task->State(), TState::Successful);
    EXPECT_EQ(task->exception(), nullptr);
    EXPECT_NE(task->Result(), caller);
    // A default id would mean that the result was never stored, which the comparison with the
    // caller alone would not show.
    EXPECT_NE(task->Result(), std::thread::id());
}

TEST(Task, ContinueWithRunsAfterTheTaskWithThatTask)
{
    // Holds the first task inside its action, so the checks made before the release cannot race
    // with its end.
    std::latch release(1);
    TaskPtr<int> first = Task<int>::Run([&release] {
        release.wait();
        return 7;
    });
    auto seen = std::make_shared<std::atomic<int>>(-1);
    // The three values tell the cases apart: -1 means not run yet, -2 run before the first task
    // had completed, and 7 run in time.
    TaskPtr<> next = first->ContinueWith([seen](const TaskPtr<int>& t) { seen->store(t->isCompleted() ? t->Result() : -2); });
    EXPECT_EQ(seen->load(), -1);
    EXPECT_FALSE(next->isCompleted());
    release.count_down();
    next->Wait();
    EXPECT_EQ(seen->load(), 7);
    EXPECT_EQ(next->State(), TState::Successful);
}

TEST(Task, TheThreadKeepsItsTaskAliveUntilTheActionEnds)
{
    std::latch release(1);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<Task<>> weak;
    {
        // The inner scope drops the test's only strong reference while the action is still blocked
        // on the latch.
        TaskPtr<> task = Task<>::Run([&release, ended] {
            release.wait();
            ended->store(true);
        });
        weak = task;
    }
    EXPECT_FALSE(weak.expired()); // no caller holds it; its thread does
    release.count_down();
    // The loop ends only when the thread gives up its reference, so a task kept for ever would
    // hang here. It also keeps the latch alive until the action is done with it.
    while (!weak.expired()) // the thread lets go once the action has ended
        std::this_thread::yield();
    EXPECT_TRUE(ended->load());
}

// A task whose action never ends does not hold the process at exit, and a failing action does not
// end the process either.
TEST(Task, ItsThreadNeverKeepsTheProcessFromExiting)
{
    // In this style the child process starts the test program afresh instead of continuing from a
    // fork, which suits a statement that starts threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 7 if the stuck task is still incomplete and with 1 if it is not. A
    // process ended by the failing action would give neither code.
    EXPECT_EXIT(
        {
            static std::latch* never = new std::latch(1); // outlives the exit: the thread still waits on it
            std::latch started(1);
            TaskPtr<> stuck = Task<>::Run([&started] {
                // Signals that the action has begun, so the exit happens with a live thread and
                // not with one yet to start.
                started.count_down();
                never->wait();
            });
            started.wait();
            Task<>::Run([] { throw std::runtime_error("not the process's end"); })->Wait();
            std::exit(stuck->isCompleted() ? 1 : 7);
        },
        ::testing::ExitedWithCode(7), "");
}

// A frame routine waiting on a task resumes in the first frame after the worker finished.
namespace {
// The task is taken by value, so the coroutine's frame owns a reference while it is suspended. The
// pointer is not owned: its target must outlive the routine.
Platform::Routine AwaitTask(TaskPtr<> task, int64_t* resumedFrame)
{
    co_await task;
    *resumedFrame = Platform::Time::FrameCount();
}
// Has no behaviour of its own; the test needs a component to start the routine on.
class Host : public Platform::Component {};
} // namespace

TEST(Task, FrameRoutineResumesInTheFirstFrameAfterTheWorkerFinished)
{
    // Declared before the engine that uses it, so it is destroyed after it.
    Platform::ManualClock clock;
    Platform::Engine engine({ .clock = &clock });
    auto* host = Platform::GameObject::Create("Host")->AddComponent<Host>();
    std::latch release(1);
    TaskPtr<> task = Task<>::Run([&release] { release.wait(); });
    int64_t resumed = -1;
    host->StartRoutine(AwaitTask(task, &resumed));
    // Frames 1 to 3 pass with the worker held at the latch, so the routine must not resume in
    // them.
    for (int i = 0; i < 3; ++i) {
        clock.Advance(0.1);
        engine.Step();
    }
    EXPECT_EQ(resumed, -1);
    release.count_down();
    // Makes the completion certain before the next step; otherwise frame 4 could run before the
    // worker had finished.
    task->Wait();
    clock.Advance(0.1);
    engine.Step();
    EXPECT_EQ(resumed, 4);
    EXPECT_FALSE(task->keepWaiting());
}

// ---------------------------------------------------------------- the state machine

TEST(Task, StateChangesFollowTheTransitionTable)
{
    using S = TState;
    // The states, the table's rows and columns, and the names below share one order, because all
    // of them are indexed by the same from and to.
    const S states[] = { S::Created, S::Running, S::Successful, S::Aborted, S::Faulted };
    // allowed[from][to]: a change to the current state is no change and always allowed.
    const bool allowed[5][5] = {
        /* Created    */ { true, true, false, false, false },
        /* Running    */ { false, true, true, true, true },
        /* Successful */ { false, false, true, false, false },
        /* Aborted    */ { false, false, false, true, false },
        /* Faulted    */ { false, false, false, false, true },
    };
    const char* names[] = { "Created", "Running", "Successful", "Aborted", "Faulted" };
    for (int from = 0; from < 5; ++from)
        for (int to = 0; to < 5; ++to) {
            SCOPED_TRACE(std::string(names[from]) + " -> " + names[to]);
            // A new task for each of the 25 pairs, since an allowed change alters it for good.
            TaskPtr<int> task = TaskIn(states[from]);
            ASSERT_EQ(task->State(), states[from]);
            const std::string error = ErrorOf([&] { task->SetState(states[to]); });
            if (allowed[from][to]) {
                EXPECT_EQ(error, "(nothing raised)");
                EXPECT_EQ(task->State(), states[to]);
            } else {
                // For example, Created to Successful gives "Invalid state transition; Created ->
                // Successful". The refused change must also leave the state as it was.
                EXPECT_EQ(error, std::string("Invalid state transition; ") + names[from] + " -> " + names[to]);
                EXPECT_EQ(task->State(), states[from]);
            }
            if (IsCompletedState(task->State()))
                task->Wait(); // released by the completion step
        }
    for (S from : states) {
        TaskPtr<int> task = TaskIn(from);
        // The value 7 lies outside the five states and gets a message of its own from every
        // starting state, with the number in place of a name.
        EXPECT_EQ(ErrorOf([&] { task->SetState(static_cast<S>(7)); }), "Unexpected state; 7");
        EXPECT_EQ(task->State(), from);
    }
}

// ---------------------------------------------------------------- completion actions

namespace {
// A task that lets the test add completion actions, as promises do.
class Watched final : public Task<int> {
public:
    static std::shared_ptr<Watched> Make() { return std::shared_ptr<Watched>(new Watched); }
    using Task<>::AddCompletionAction;
};
} // namespace

TEST(Task, CompletionActionsMayAddMoreAndCompleteOtherTasks)
{
    auto task = Watched::Make();
    auto other = Watched::Make();
    std::vector<std::string> order;
    // Everything in this test happens on one thread, so captures by reference and a plain vector
    // are enough.
    task->AddCompletionAction([&](Task<>& t) {
        order.push_back("first");
        // Re-entrant use from inside a completion action: neither may dead-lock.
        static_cast<Watched&>(t).AddCompletionAction([&](Task<>&) { order.push_back("added while completing"); });
        other->TrySetResult(9);
    });
    other->AddCompletionAction([&](Task<>&) { order.push_back("other completed"); });
    task->AddCompletionAction([&](Task<>&) { order.push_back("second"); });
    EXPECT_TRUE(order.empty());
    // Runs the actions inside the call, so the order can be checked right after it without a Wait.
    task->TrySetResult(1);
    // The first action adds another to a task that is already completing, and that one runs at
    // once, before "second". Completing the other task runs its action inside the same
    // TrySetResult, hence the third place. "second" follows when the first action has returned.
    const std::vector<std::string> expected { "first", "added while completing", "other completed", "second" };
    EXPECT_EQ(order, expected);
    task->AddCompletionAction([&](Task<>&) { order.push_back("after completion: at once"); });
    EXPECT_EQ(order.back(), "after completion: at once");
    EXPECT_EQ(other->Result(), 9);
}

// One thread completes a task while another adds a completion action: the action runs exactly
// once, whichever comes first.
TEST(Task, ACompletionActionAddedWhileTheTaskCompletesRunsOnce)
{
    constexpr int ROUNDS = 10'000;
    std::atomic<int> arrived { 0 };
    std::vector<std::shared_ptr<Watched>> tasks;
    for (int i = 0; i < ROUNDS; ++i)
        tasks.push_back(Watched::Make());
    // Created at full size, because atomics can be neither copied nor moved when a vector grows.
    std::vector<std::atomic<int>> runs(ROUNDS);
    auto meet = [&](int round) {
        // Both threads start each round together, so the add and the completion overlap.
        arrived.fetch_add(1);
        // The counter is never reset, so the target grows by two each round: 2 in round 0, 4 in
        // round 1. Neither thread can get a round ahead of the other.
        while (arrived.load() < 2 * (round + 1))
            std::this_thread::yield(); // a loaded machine still gets both threads scheduled
    };
    std::thread completer([&] {
        for (int r = 0; r < ROUNDS; ++r) {
            meet(r);
            tasks[r]->TrySetResult(r);
        }
    });
    for (int r = 0; r < ROUNDS; ++r) {
        meet(r);
        tasks[r]->AddCompletionAction([&runs, r](Task<>&) { runs[r].fetch_add(1); });
    }
    // The action may run on either thread, so the counts are final only after the join.
    completer.join();
    // A count of 0 would be an action lost between the check and the add; 2 would be one run by
    // both sides.
    for (int r = 0; r < ROUNDS; ++r)
        ASSERT_EQ(runs[r].load(), 1) << "round " << r;
}

// ---------------------------------------------------------------- completion sources

TEST(TaskCompletionSource, SettingACompletedTaskFailsWithTheQuotedMessages)
{
    TaskCompletionSource<int> source;
    EXPECT_EQ(source.Task()->State(), TState::Created);
    EXPECT_TRUE(source.TrySetResult(3));
    EXPECT_EQ(source.Task()->Result(), 3);
    // The Try forms report a late attempt by answering false, and the first result stays.
    EXPECT_FALSE(source.TrySetResult(4));
    EXPECT_FALSE(source.TrySetError(std::runtime_error("late")));
    EXPECT_EQ(source.Task()->Result(), 3);
    EXPECT_EQ(source.Task()->State(), TState::Successful);

    try {
        source.SetResult(7);
        // Reached only if nothing was raised; without it, a call that quietly succeeded would
        // pass.
        ADD_FAILURE() << "SetResult on a completed task raised nothing";
    } catch (const InvalidOperationException& e) {
        // The refused value follows the fixed text on a second line, here 7; the error case below
        // puts the error's text there.
        EXPECT_STREQ(e.what(), "Set Result: TaskT_TransitionToFinal_AlreadyCompletd\n7");
    }
    try {
        source.SetError(std::runtime_error("late"));
        ADD_FAILURE() << "SetError on a completed task raised nothing";
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "Set ERROR: TaskT_TransitionToFinal_AlreadyCompleted\nlate");
    }
}

TEST(TaskCompletionSource, SetErrorFaultsAndSetIsRunningMarksRunning)
{
    TaskCompletionSource<std::string> source;
    source.SetIsRunning();
    EXPECT_EQ(source.Task()->State(), TState::Running);
    // While keepWaiting() is true, a frame routine that awaits the task stays suspended.
    EXPECT_TRUE(source.Task()->keepWaiting());
    source.SetError(std::runtime_error("no network"));
    EXPECT_TRUE(source.Task()->isFaulted());
    EXPECT_EQ(source.Task()->exception()->ToString(), "no network");
    EXPECT_EQ(source.Task()->Result(), "");
    // A faulted task cannot go back to Running, and through the source this raises instead of
    // being ignored.
    EXPECT_THROW(source.SetIsRunning(), InvalidOperationException);
}

TEST(TaskCompletionSource, TwoThreadsRacingTrySetResultExactlyOneWins)
{
    for (int round = 0; round < 200; ++round) {
        TaskCompletionSource<int> source;
        // Both racers have to arrive before either goes on, which brings their two calls close
        // together.
        std::latch start(2);
        std::atomic<int> wins { 0 };
        // Each racer writes only its own slot and the test reads them after the joins, so plain
        // ints suffice.
        int winner[2] = { 0, 0 };
        auto racer = [&](int id) {
            start.arrive_and_wait();
            if (source.TrySetResult(id + 1)) {
                winner[id] = 1;
                wins.fetch_add(1);
            }
        };
        std::thread a(racer, 0), b(racer, 1);
        a.join();
        b.join();
        ASSERT_EQ(wins.load(), 1) << "round " << round;
        // Racer 0 offers 1 and racer 1 offers 2, so the stored result must be the one offered by
        // the racer that was told it had won.
        EXPECT_EQ(source.Task()->Result(), winner[0] ? 1 : 2);
    }
}

// ---------------------------------------------------------------- abort

TEST(Task, AbortThreadEndsACooperatingActionAborted)
{
    struct Case {
        const char* name;
        bool throws; // ThrowIfAbortRequested, or return after seeing IsAbortRequested
    };
    for (const Case& c : { Case { "raises the abort error", true }, Case { "returns after the request", false } }) {
        SCOPED_TRACE(c.name);
        // The first latch shows that the action is running when the abort is requested; the second
        // keeps it from looking before the request is made.
        std::latch started(1), aborted(1);
        // Set only if the action gets past both ways of noticing the request.
        auto after = std::make_shared<std::atomic<bool>>(false);
        TaskPtr<int> task = Task<int>::Run([&, after, throws = c.throws] {
            started.count_down();
            aborted.wait();
            // Current() gives an action the task it runs in, so it need not capture its own
            // pointer.
            Task<>* self = Task<>::Current();
            if (throws)
                self->ThrowIfAbortRequested();
            else if (self->IsAbortRequested())
                return 1;
            after->store(true);
            return 2;
        });
        started.wait();
        EXPECT_FALSE(task->IsAbortRequested());
        task->AbortThread();
        EXPECT_TRUE(task->IsAbortRequested());
        aborted.count_down();
        task->Wait();
        // Both ways end as Aborted. In the second case the action returns 1 normally, yet the
        // request decides the final state.
        EXPECT_EQ(task->State(), TState::Aborted);
        EXPECT_TRUE(task->isAborted());
        // An abort is not an error, so nothing is recorded, not even when the action left by
        // raising.
        EXPECT_EQ(task->exception(), nullptr);
        EXPECT_FALSE(after->load());
    }
}

TEST(Task, AbortThreadOnAnActionThatNeverLooksLetsItRunToItsEnd)
{
    std::latch started(1), aborted(1);
    auto steps = std::make_shared<std::atomic<int>>(0);
    TaskPtr<> task = Task<>::Run([&, steps] {
        started.count_down();
        aborted.wait();
        // These steps run after the request, and all 100 must happen: AbortThread only asks and
        // does not stop the thread.
        for (int i = 0; i < 100; ++i)
            steps->fetch_add(1);
    });
    started.wait();
    task->AbortThread();
    aborted.count_down();
    task->Wait();
    EXPECT_EQ(steps->load(), 100);
    EXPECT_EQ(task->State(), TState::Aborted); // it returned after the request
}

TEST(Task, AbortThreadDoesNothingOnATaskWithoutARunningThread)
{
    TaskPtr<> done = Task<>::Run([] {});
    done->Wait();
    done->AbortThread();
    // The action's thread has ended, so the request is not even recorded and the result stands.
    EXPECT_FALSE(done->IsAbortRequested());
    EXPECT_EQ(done->State(), TState::Successful);

    TaskCompletionSource<int> source;
    source.SetIsRunning();
    // The task is marked Running but has no thread behind it, so there is nothing to abort, and
    // the source can still complete it.
    source.Task()->AbortThread();
    EXPECT_FALSE(source.Task()->IsAbortRequested());
    EXPECT_TRUE(source.TrySetResult(1));
    // The test's own thread runs no task, so there is no current one.
    EXPECT_EQ(Task<>::Current(), nullptr);
}

// ---------------------------------------------------------------- WhenAll

TEST(WhenAllPromise, EmptySetAnswersTheSharedCompletedTask)
{
    TaskPtr<> a = Task<>::WhenAll(std::vector<TaskPtr<>> {});
    TaskPtr<> b = Task<>::WhenAny(std::vector<TaskPtr<>> {});
    // Compares pointers: both calls must give the very same task, not two equal ones.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, Task<>::CompletedTask());
    EXPECT_EQ(a->State(), TState::Successful); // before anyone could wait for it
    a->Wait();
}

TEST(WhenAllPromise, MissingTasksAreRejected)
{
    TaskPtr<> ok = Succeeded();
    // The null comes after a valid task, so checking the first entry alone would not find it.
    const std::vector<TaskPtr<>> withNull { ok, nullptr };
    using When = TaskPtr<> (*)(const TaskPtr<>*, size_t);
    // The casts pick the overload that takes a pointer and a count, the only one of the forms used
    // here to which a null array can be passed.
    for (When when : { static_cast<When>(&Task<>::WhenAll), static_cast<When>(&Task<>::WhenAny) }) {
        EXPECT_EQ(ErrorOf([&] { when(withNull.data(), withNull.size()); }), "A task cannot be null");
        EXPECT_THROW(when(withNull.data(), withNull.size()), ArgumentException);
        // A missing array with a count of 2 has its own message and exception type, apart from
        // those for a null entry.
        EXPECT_EQ(ErrorOf([&] { when(nullptr, 2); }), "Tasks cannot be null");
        EXPECT_THROW(when(nullptr, 2), ArgumentNullException);
    }
}

namespace {
enum class Outcome { Pending, Success, Fault, Abort };
// The index only numbers the fault texts, so that several faults in one case stay distinct.
TaskPtr<> Make(Outcome o, int i)
{
    switch (o) {
    // Nothing ever completes this task, so a promise over it stays open without a thread having to
    // block.
    case Outcome::Pending: return TaskIn(TState::Running);
    case Outcome::Success: return Succeeded();
    case Outcome::Fault: return Faulted(("fault " + std::to_string(i)).c_str());
    case Outcome::Abort: return TaskIn(TState::Aborted);
    }
    return nullptr;
}
// The fault count holds for both promises, since each collects every fault among its tasks,
// whether or not it has completed.
struct PromiseCase {
    const char* name;
    std::vector<Outcome> tasks;
    TState all;
    TState any;
    size_t faults;
};
} // namespace

TEST(WhenAllPromise, StateFollowsTheWatchedTasks)
{
    using O = Outcome;
    using S = TState;
    // WhenAll completes when all tasks are done, and ends Faulted if one of them failed. WhenAny
    // needs one task that ended without a fault: two failures leave it Running, while a success
    // next to a failure completes it as Faulted. An aborted task counts as done without a fault in
    // both.
    const PromiseCase cases[] = {
        { "all successful", { O::Success, O::Success }, S::Successful, S::Successful, 0 },
        { "one failed, one successful", { O::Fault, O::Success }, S::Faulted, S::Faulted, 1 },
        { "two failed", { O::Fault, O::Fault }, S::Faulted, S::Running, 2 },
        { "a success among failures", { O::Fault, O::Success, O::Fault }, S::Faulted, S::Faulted, 2 },
        { "aborted counts as done", { O::Abort, O::Success }, S::Successful, S::Successful, 0 },
        { "only aborted", { O::Abort }, S::Successful, S::Successful, 0 },
        { "one still running", { O::Success, O::Pending }, S::Running, S::Successful, 0 },
        { "a fault and one running", { O::Fault, O::Pending }, S::Running, S::Running, 1 },
    };
    for (const PromiseCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TaskPtr<>> tasks;
        for (size_t i = 0; i < c.tasks.size(); ++i)
            tasks.push_back(Make(c.tasks[i], static_cast<int>(i)));
        for (bool any : { false, true }) {
            TaskPtr<> promise = any ? Task<>::WhenAny(tasks) : Task<>::WhenAll(tasks);
            // The finished tasks were completed before the promise was built, so its state is
            // already settled here and no Wait is needed, which an open promise would block.
            EXPECT_EQ(promise->State(), any ? c.any : c.all) << (any ? "WhenAny" : "WhenAll");
            // A promise without faults may have no exception object at all, which counts as 0.
            const size_t faults = promise->exception() ? promise->exception()->InnerExceptions().size() : 0;
            EXPECT_EQ(faults, c.faults) << (any ? "WhenAny" : "WhenAll");
        }
    }
}

TEST(WhenAllPromise, OneFailedOneSuccessfulKeepsTheFault)
{
    TaskCompletionSource<int> ok, bad;
    TaskPtr<> all = Task<>::WhenAll({ ok.Task(), bad.Task() });
    // The promise stays in Created until the first watched task completes, then moves to Running,
    // as the next check shows.
    EXPECT_EQ(all->State(), TState::Created);
    ok.SetResult(1);
    EXPECT_EQ(all->State(), TState::Running);
    bad.SetError(std::runtime_error("quota"));
    all->Wait();
    ASSERT_TRUE(all->isFaulted());
    ASSERT_EQ(all->exception()->InnerExceptions().size(), 1u);
    EXPECT_EQ(What(all->exception()->InnerExceptions()[0]), "quota");
}

TEST(WhenAllPromise, PromisesCompleteThroughTheCompletionStep)
{
    TaskCompletionSource<int> a, b;
    TaskPtr<> all = Task<>::WhenAll({ a.Task(), b.Task() });
    TaskPtr<> any = Task<>::WhenAny({ a.Task(), b.Task() });
    // Promises are tasks themselves, so they can be watched in turn.
    TaskPtr<> ofPromises = Task<>::WhenAll({ all, any });
    auto continued = std::make_shared<std::atomic<bool>>(false);
    TaskPtr<> after = ofPromises->ContinueWith([continued](const TaskPtr<>&) { continued->store(true); });
    a.SetResult(1);
    any->Wait();
    // The success of a completes any but not all, so the outer promise has seen one of its two.
    EXPECT_EQ(ofPromises->State(), TState::Running);
    // Completes all, which in turn completes the outer promise.
    b.SetResult(2);
    all->Wait();
    ofPromises->Wait();
    EXPECT_EQ(ofPromises->State(), TState::Successful);
    // The outer promise being complete does not mean that its continuation has run, so that is
    // waited for separately.
    after->Wait();
    EXPECT_TRUE(continued->load());
}

TEST(WhenAllPromise, AbortThreadAbortsEveryRunningWatchedTask)
{
    // Counts both workers, so the abort request finds two running actions.
    std::latch started(2), aborted(1);
    auto body = [&] {
        started.count_down();
        aborted.wait();
        Task<>::Current()->ThrowIfAbortRequested();
    };
    TaskPtr<> a = Task<>::Run(body), b = Task<>::Run(body);
    TaskPtr<> done = Succeeded();
    TaskPtr<> all = Task<>::WhenAll({ a, b, done });
    started.wait();
    // The promise has no action of its own; it passes the request on to the tasks it watches. The
    // finished one keeps its state.
    all->AbortThread();
    aborted.count_down();
    // Returns only when both workers have ended, so the latches captured by reference are no
    // longer in use when the test leaves.
    all->Wait();
    EXPECT_TRUE(a->isAborted());
    EXPECT_TRUE(b->isAborted());
    EXPECT_EQ(done->State(), TState::Successful);
    EXPECT_EQ(all->State(), TState::Successful); // aborted tasks count as done
}

// The watched tasks complete on other threads while the promises are being built: every promise
// still completes (a completion between the check and the add must not be missed). Many
// promises are built per round so that builds and completions overlap.
TEST(WhenAllPromise, CompletionsRacingThePromiseBeingBuiltAreNeverMissed)
{
    constexpr int ROUNDS = 50;
    constexpr int TASKS = 32;
    constexpr int COMPLETERS = 2;
    constexpr int PROMISES = 20;
    for (int round = 0; round < ROUNDS; ++round) {
        std::vector<TaskCompletionSource<int>> sources(TASKS);
        std::vector<TaskPtr<>> tasks;
        for (auto& s : sources)
            tasks.push_back(s.Task());
        std::atomic<bool> go { false };
        std::vector<std::thread> completers;
        for (int c = 0; c < COMPLETERS; ++c)
            completers.emplace_back([&, c] {
                // Spins without yielding so that the completions start as soon as the flag is set,
                // while the promises are being built.
                while (!go.load(std::memory_order_acquire)) {
                }
                // The completers share out the sources by stride: one takes 0, 2, 4 and so on, the
                // other 1, 3, 5. Each source is thus completed once, and only number 0 fails.
                for (int i = c; i < TASKS; i += COMPLETERS) {
                    if (i == 0)
                        sources[i].SetError(std::runtime_error("one fault"));
                    else
                        sources[i].SetResult(i);
                }
            });
        // Set just before the building loop and not after it, since the overlap is what this test
        // is about.
        go.store(true, std::memory_order_release);
        std::vector<TaskPtr<>> all, any, ofPromises;
        for (int p = 0; p < PROMISES; ++p) {
            all.push_back(Task<>::WhenAll(tasks));
            any.push_back(Task<>::WhenAny(tasks));
            // Watches promises that may be completing at this very moment, so the same race is
            // tried one level up.
            ofPromises.push_back(Task<>::WhenAll({ all.back(), any.back() }));
        }
        for (auto& t : completers)
            t.join();
        // Completion actions run inside SetResult/SetError, so by now every promise has completed.
        for (int p = 0; p < PROMISES; ++p) {
            ASSERT_TRUE(all[p]->isCompleted()) << "round " << round << ", promise " << p;
            // Only completion is checked for WhenAny: whether the one fault arrives before the
            // first success depends on timing, and so may its final state.
            ASSERT_TRUE(any[p]->isCompleted()) << "round " << round << ", promise " << p;
            ASSERT_TRUE(ofPromises[p]->isCompleted()) << "round " << round << ", promise " << p;
            all[p]->Wait();
            ofPromises[p]->Wait();
            EXPECT_EQ(all[p]->State(), TState::Faulted);
            EXPECT_EQ(all[p]->exception()->InnerExceptions().size(), 1u);
            // The outer promise watches the faulted WhenAll promise, so it ends Faulted whatever
            // the WhenAny promise became.
            EXPECT_EQ(ofPromises[p]->State(), TState::Faulted);
        }
    }
}

// ---------------------------------------------------------------- WhenAny

TEST(WhenAnyPromise, TwoFailingTasksStayRunning)
{
    TaskPtr<> a = Task<>::Run([] { throw std::runtime_error("a"); });
    TaskPtr<> b = Task<>::Run([] { throw std::runtime_error("b"); });
    // Both faults are in place before the promise is built, so its state can be checked at once.
    a->Wait();
    b->Wait();
    TaskPtr<> any = Task<>::WhenAny({ a, b });
    // With no task left that could succeed, the promise never completes, so the test must not call
    // Wait on it.
    EXPECT_EQ(any->State(), TState::Running);
    EXPECT_TRUE(any->keepWaiting());
}

TEST(WhenAnyPromise, ASuccessAmongFailuresCompletesIt)
{
    TaskCompletionSource<int> a, b, c;
    TaskPtr<> any = Task<>::WhenAny({ a.Task(), b.Task(), c.Task() });
    a.SetError(std::runtime_error("a"));
    // A fault is recorded but does not complete the promise; it goes on waiting for a task that
    // ends without one.
    EXPECT_FALSE(any->isCompleted());
    b.SetResult(1);
    any->Wait();
    EXPECT_EQ(any->State(), TState::Faulted); // a success with a fault seen
    // Arrives after the promise has completed, yet is still added to its errors, in order of
    // arrival.
    c.SetError(std::runtime_error("c"));
    ASSERT_EQ(any->exception()->InnerExceptions().size(), 2u);
    EXPECT_EQ(What(any->exception()->InnerExceptions()[1]), "c");

    // Here x never completes, so one success with no fault seen is enough for Successful.
    TaskCompletionSource<int> x, y;
    TaskPtr<> clean = Task<>::WhenAny({ x.Task(), y.Task() });
    y.SetResult(5);
    EXPECT_EQ(clean->State(), TState::Successful);
}

// ---------------------------------------------------------------- AggregateException

TEST(AggregateException, ToStringWithOneAndWithSeveralInnerErrors)
{
    struct Case {
        std::vector<const char*> inner;
        const char* text;
    };
    // A single inner error stands for the whole and gives just its own text; none or several give
    // the bracketed list.
    const Case cases[] = {
        { { "only" }, "only" },
        { { "first", "second" }, "[TaskException: InnerExceptions=[first, second]]" },
        { {}, "[TaskException: InnerExceptions=[]]" },
    };
    for (const Case& c : cases) {
        AggregateException e;
        for (const char* t : c.inner)
            e.AddException(std::make_exception_ptr(std::runtime_error(t)));
        EXPECT_EQ(e.ToString(), c.text);
        EXPECT_EQ(e.InnerExceptions().size(), c.inner.size());
        EXPECT_STREQ(e.what(), AggregateException::MESSAGE);
    }
    // The single-error rule applies at each level: the outer error holds one aggregate, which
    // holds one error, so only the innermost text is left.
    AggregateException nested({ std::make_exception_ptr(AggregateException({ std::make_exception_ptr(std::logic_error("deep")) })) });
    EXPECT_EQ(nested.ToString(), "deep");
    // An int is not derived from std::exception and has no text to ask for, so a fixed one stands
    // in.
    AggregateException odd({ std::make_exception_ptr(42) });
    EXPECT_EQ(odd.ToString(), "Unknown error");
}
