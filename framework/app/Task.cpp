/*
 * Runs actions on detached threads and moves each task through a checked state machine to a
 * completed state. The thread turns the way its action ended into a state; that change wakes the
 * waiters first, then the queued completion actions run. m_stateSync guards state changes, the
 * error and the wake-up flag, m_whenDoneSync guards the queue, and neither is held while an action
 * runs. Promises have no thread: they hang a completion action on each watched task and work out
 * their own state again whenever one completes.
 */
#include "framework/app/Task.h"

#include "framework/core/SafeFormat.h"
#include "platform/Console.h"

#include <thread>

namespace Basalt {

namespace {
// Set by RunOnThread only while the action runs. A raw pointer is enough, because the thread's own
// handle keeps the task alive for that time.
thread_local Task<>* t_current = nullptr;
} // namespace

std::string TStateName(TState state)
{
    switch (state) {
    case TState::Created: return "Created";
    case TState::Running: return "Running";
    case TState::Successful: return "Successful";
    case TState::Aborted: return "Aborted";
    case TState::Faulted: return "Faulted";
    }
    return std::to_string(static_cast<int32_t>(state));
}

namespace TaskDetail {
std::string ResultText(const FormatArg& value) { return SafeFormat("{0}", std::span<const FormatArg>(&value, 1)); }

bool AbortUnlessCompleted(Task<>& task) { return task.TryComplete(TState::Aborted, nullptr, [] {}); }
} // namespace TaskDetail

// ---------------------------------------------------------------- creation and threads

Task<>::Task(Action action)
    : m_action(std::move(action))
{
}

Task<>::Task() { TaskDetail::InitializeDispatcherOnMainThread(); }

TaskPtr<> Task<>::Run(Action action)
{
    // The handle must exist before Start, since shared_from_this needs an owning shared_ptr.
    TaskPtr<> task(new Task<>(std::move(action)));
    task->Start();
    return task;
}

void Task<>::Start()
{
    {
        std::lock_guard lock(m_stateSync);
        // Set before the thread exists: a quick action could otherwise end while the state is
        // still Created, and Created -> Successful is refused.
        m_state.store(TState::Running, std::memory_order_release);
        m_runThread = true;
    }
    try {
        // The thread owns a handle to its task until the action has ended; detached, it never
        // holds the process back at exit.
        std::thread([self = shared_from_this()] { self->RunOnThread(); }).detach();
    } catch (...) {
        // No thread could be made: the task fails with that error instead of running for ever.
        std::exception_ptr error = std::current_exception();
        {
            std::lock_guard lock(m_stateSync);
            m_runThread = false;
            m_exception = Wrap(error);
            TransitionLocked(TState::Faulted);
        }
        RunCompletionActions();
    }
}

void Task<>::RunOnThread() noexcept
{
    t_current = this;
    TState outcome = TState::Successful;
    std::exception_ptr error;
    try {
        if (m_action)
            m_action();
        if (IsAbortRequested())
            outcome = TState::Aborted;
    } catch (const ThreadAbortException&) {
        outcome = TState::Aborted;
    } catch (...) {
        outcome = TState::Faulted;
        error = std::current_exception();
    }
    // Cleared before the task completes, so completion actions run from here see no current task.
    t_current = nullptr;
    try {
        bool completed = false;
        {
            std::lock_guard lock(m_stateSync);
            m_runThread = false;
            // Stored before the transition signals, so a woken waiter finds the error in place.
            if (error)
                m_exception = Wrap(error);
            completed = TransitionLocked(outcome);
        }
        if (completed)
            RunCompletionActions();
    } catch (...) {
        // Someone completed the task by hand while its action ran (SetState): that state stands,
        // and nothing may leave this thread.
    }
}

Task<>* Task<>::Current() { return t_current; }

void Task<>::AbortThread()
{
    // The lock makes the check and the request one step against RunOnThread clearing m_runThread,
    // so no request lands on a task that has ended.
    std::lock_guard lock(m_stateSync);
    if (m_state.load(std::memory_order_relaxed) == TState::Running && m_runThread)
        m_abortRequested.store(true, std::memory_order_release);
}

void Task<>::ThrowIfAbortRequested() const
{
    if (IsAbortRequested())
        throw ThreadAbortException();
}

// ---------------------------------------------------------------- state

std::shared_ptr<const AggregateException> Task<>::Wrap(std::exception_ptr error)
{
    return std::make_shared<const AggregateException>(std::vector<std::exception_ptr> { std::move(error) });
}

std::shared_ptr<const AggregateException> Task<>::exception() const
{
    std::lock_guard lock(m_stateSync);
    return m_exception;
}

bool Task<>::TransitionLocked(TState next)
{
    const TState current = m_state.load(std::memory_order_relaxed);
    // Repeating a state is no error: TryComplete relies on this when it asks for Running on a task
    // already Running. Created -> Successful in one step throws, which is why TryComplete passes
    // through Running first.
    if (next == current)
        return IsCompletedState(current);
    switch (next) {
    case TState::Created:
    case TState::Running:
        if (current != TState::Created)
            throw InvalidOperationException("Invalid state transition; " + TStateName(current) + " -> " + TStateName(next));
        break;
    case TState::Successful:
    case TState::Aborted:
    case TState::Faulted:
        if (current != TState::Running)
            throw InvalidOperationException("Invalid state transition; " + TStateName(current) + " -> " + TStateName(next));
        break;
    default:
        throw InvalidOperationException("Unexpected state; " + TStateName(next));
    }
    // The release store pairs with the acquire load in State(): a thread that sees a completed
    // state also sees the result written before it.
    m_state.store(next, std::memory_order_release);
    if (IsCompletedState(next))
        SignalLocked();
    return IsCompletedState(next);
}

void Task<>::SignalLocked()
{
    m_signalled = true;
    m_syncEvent.notify_all();
}

void Task<>::SetState(TState next)
{
    bool completed = false;
    {
        // The lock ends before the completion actions run; one that called exception() or SetState
        // on this task would otherwise deadlock on the same mutex.
        std::lock_guard lock(m_stateSync);
        completed = TransitionLocked(next);
    }
    if (completed)
        RunCompletionActions();
}

void Task<>::Wait() const
{
    std::unique_lock lock(m_stateSync);
    // m_signalled is never reset, so a late Wait returns at once. Waiters are released before the
    // completion actions run, so a return from Wait does not mean those have finished.
    m_syncEvent.wait(lock, [this] { return m_signalled; });
}

// ---------------------------------------------------------------- completion actions

void Task<>::AddCompletionAction(CompletionAction action)
{
    {
        std::lock_guard lock(m_whenDoneSync);
        // The completion step stores the state before it takes this lock to drain the queue, so
        // a task that reads as not completed here drains this action later.
        if (!isCompleted()) {
            m_whenDone.push_back(std::move(action));
            return;
        }
    }
    // Runs outside the lock. An error from the action reaches the caller here, whereas
    // RunCompletionActions logs it and goes on.
    action(*this);
}

void Task<>::RunCompletionActions()
{
    for (;;) {
        CompletionAction action;
        {
            std::lock_guard lock(m_whenDoneSync);
            if (m_whenDone.empty())
                return;
            // Taken out under the lock, so each queued action runs once even when several threads
            // drain the queue.
            action = std::move(m_whenDone.front());
            m_whenDone.pop_front();
        }
        // Called with no lock held: an action may add more actions or complete other tasks.
        try {
            action(*this);
        } catch (...) {
            Platform::Console::LogException(std::current_exception());
        }
    }
}

// ---------------------------------------------------------------- continuations

TaskPtr<bool> Task<>::RunInMainThread(Action action)
{
    TaskDetail::InitializeDispatcherOnMainThread();
    return TaskDetail::MainThreadTask<bool>([action = std::move(action)] {
        action();
        return true;
    });
}

TaskPtr<> Task<>::ContinueWith(Continuation c)
{
    TaskPtr<> self = shared_from_this();
    // The new task occupies a thread for the whole wait. c is called however this task ended, and
    // an error from c faults the new task, not this one.
    return Run([self, c = std::move(c)] {
        self->Wait();
        c(self);
    });
}

TaskPtr<bool> Task<>::ContinueInMainThreadWith(Continuation c)
{
    return TaskDetail::ContinueInMainThread(TaskPtr<>(shared_from_this()), std::move(c));
}

// ---------------------------------------------------------------- WhenAll / WhenAny

std::vector<TaskPtr<>> Task<>::CheckedCopy(const TaskPtr<>* tasks, size_t count)
{
    if (tasks == nullptr && count > 0)
        throw ArgumentNullException("Tasks cannot be null");
    std::vector<TaskPtr<>> copy(tasks, tasks + count);
    for (const TaskPtr<>& t : copy)
        if (!t)
            throw ArgumentException("A task cannot be null");
    return copy;
}

const TaskPtr<>& Task<>::CompletedTask()
{
    // Made once, Successful before the first caller receives it, and never freed: detached
    // threads may still ask for it while the process exits.
    static const TaskPtr<>& s_completedTask = *new TaskPtr<>([] {
        TaskPtr<> task = Run([] {});
        task->Wait();
        return task;
    }());
    return s_completedTask;
}

TaskPtr<> Task<>::WhenAll(const TaskPtr<>* tasks, size_t count)
{
    std::vector<TaskPtr<>> copy = CheckedCopy(tasks, count);
    // With nothing to watch, no evaluation would ever run and the promise would stay Created for
    // ever.
    if (copy.empty())
        return CompletedTask();
    return WhenAllPromise::Create(std::move(copy));
}

TaskPtr<> Task<>::WhenAny(const TaskPtr<>* tasks, size_t count)
{
    std::vector<TaskPtr<>> copy = CheckedCopy(tasks, count);
    if (copy.empty())
        return CompletedTask();
    return WhenAnyPromise::Create(std::move(copy));
}

void TaskPromise::Watch(const std::shared_ptr<TaskPromise>& promise)
{
    // A strong handle would form a cycle: the promise owns its tasks, and their queued actions
    // would own the promise. A promise that nobody holds any more is simply not evaluated.
    std::weak_ptr<TaskPromise> weak = promise;
    for (const TaskPtr<>& task : promise->m_tasks)
        task->AddCompletionAction([weak](Task<>&) {
            if (std::shared_ptr<TaskPromise> p = weak.lock())
                p->Evaluate();
        });
}

void TaskPromise::Evaluate()
{
    // Held from reading the states to storing the result; otherwise a thread with an older view
    // could write Running over a completed state.
    std::unique_lock guard(m_evaluateSync);
    bool anyPending = false;
    bool anyDone = false;
    std::shared_ptr<AggregateException> faults;
    for (const TaskPtr<>& task : m_tasks) {
        const TState s = task->State();
        switch (s) {
        case TState::Created:
        case TState::Running:
            anyPending = true;
            break;
        case TState::Successful:
        case TState::Aborted:
            anyDone = true;
            break;
        case TState::Faulted:
            if (!faults)
                faults = std::make_shared<AggregateException>();
            // A task set to Faulted through SetState may carry no error. The empty aggregate made
            // above still turns the promise Faulted.
            if (auto e = task->exception())
                faults->AddException(std::make_exception_ptr(*e));
            break;
        default:
            throw InvalidOperationException("Unknown task state: " + TStateName(s));
        }
    }
    const TState result = Decide(anyPending, anyDone);
    // Faults count only once Decide answers Successful. WhenAll over Faulted and Running stays
    // Running; when the second task succeeds, Decide says Successful and the result is Faulted.
    const TState state = result == TState::Successful && faults ? TState::Faulted : result;
    {
        // Written directly (a WhenAny may turn Faulted after it completed), under the state lock.
        std::lock_guard lock(m_stateSync);
        m_state.store(state, std::memory_order_release);
        m_exception = faults;
        if (IsCompletedState(state))
            SignalLocked();
    }
    // Released first, because a completion action may complete another watched task, which calls
    // Evaluate again on this same thread.
    guard.unlock();
    if (IsCompletedState(state))
        RunCompletionActions();
}

void TaskPromise::AbortThread()
{
    // The promise's own state is left alone; it follows when the watched tasks complete.
    for (const TaskPtr<>& task : m_tasks)
        if (task->State() == TState::Running)
            task->AbortThread();
}

TaskPtr<> WhenAllPromise::Create(std::vector<TaskPtr<>> tasks)
{
    std::shared_ptr<TaskPromise> promise(new WhenAllPromise(std::move(tasks)));
    // Tasks that are already done evaluate the promise during this call, so it may be returned
    // completed.
    Watch(promise);
    return promise;
}

TState WhenAllPromise::Decide(bool anyPending, bool) const { return anyPending ? TState::Running : TState::Successful; }

TaskPtr<> WhenAnyPromise::Create(std::vector<TaskPtr<>> tasks)
{
    std::shared_ptr<TaskPromise> promise(new WhenAnyPromise(std::move(tasks)));
    Watch(promise);
    return promise;
}

// A fault alone does not count as done: Faulted and Running gives Running, while Faulted and
// Aborted gives Successful, which Evaluate then turns into Faulted.
TState WhenAnyPromise::Decide(bool, bool anyDone) const { return anyDone ? TState::Successful : TState::Running; }

} // namespace Basalt
