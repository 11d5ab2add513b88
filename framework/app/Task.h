#pragma once
// Tasks: work on background threads, and the way back to the main thread.
//
//     using namespace Basalt;
//     TaskPtr<std::string> read = Task<std::string>::Run([] { return ReadWholeFile("save.dat"); });
//     read->ContinueInMainThreadWith([](const TaskPtr<std::string>& t) {
//         if (t->isFaulted()) Show(t->exception()->ToString()); else Apply(t->Result());
//     });
//     TaskPtr<> all = Task<>::WhenAll({ a, b, c });      // done when all three are done
//     co_await all;                                        // in a frame routine: resumes once done
//     TaskCompletionSource<int> source;                    // a task completed by hand
//     source.SetResult(42);                                // source.Task()->Result() == 42
//
// Task<> is the untyped task and the base of every Task<T>, which adds a Result. Tasks are
// shared between threads, so they are handed out as shared handles (TaskPtr<T>) only.
//
// States (TState): Created -> Running -> one of the completed states Successful, Aborted,
// Faulted; never back. SetState enforces it: setting the current state again changes nothing
// (completion actions still run); Created and Running may be entered only from Created; a
// completed state only from Running; a forbidden change raises InvalidOperationException
// "Invalid state transition; {0} -> {1}", a value outside TState "Unexpected state; {0}".
// Entering a completed state releases every Wait and runs the completion actions.
//
// Threads: Run starts the action on a new detached thread. That thread holds its task until the
// action has ended, touches nothing but that task's state (and, through its completion actions,
// the promises watching it), never keeps the process from exiting, and lets no error escape: an error ending the action ends the task Faulted, its exception()
// holding that error. Completion actions run on the thread that completes the task, or at once
// on the adding thread when the task has already completed; no task lock is held while one runs,
// so a completion action may add further ones or complete other tasks.
//
// Cooperative abort (a thread cannot be stopped from outside):
//   - AbortThread() on a Running task started by Run or ContinueWith records a request; on any
//     other task it does nothing. A promise's AbortThread aborts every watched Running task.
//   - The action sees the request through its task: IsAbortRequested(), or
//     ThrowIfAbortRequested(), which raises ThreadAbortException when a request is pending.
//     Task<>::Current() is the task whose action runs on the calling thread.
//   - An action that ends by ThreadAbortException, or returns after the request, leaves its task
//     Aborted; one that fails by any other error leaves it Faulted with that error. An action
//     that never looks runs to its end.
//
// Promises (WhenAll, WhenAny) complete through the same path as every task: Wait on a promise
// returns once it completes, and its own completion actions run, so a promise of promises
// completes too. A WhenAll is Successful once every watched task is done (an Aborted one counts
// as done), Faulted when any of them faulted, its exception() holding each fault. A WhenAny is
// Successful once a watched task is Successful or Aborted, Faulted when a fault was seen as well,
// and stays Running while its tasks only fail; a fault seen later still turns it Faulted.
//
// Main thread: RunInMainThread and ContinueInMainThreadWith go through the Dispatcher
// (Dispatcher.h). A task made without an action (completion sources, promises) initializes the
// dispatcher when it is made on the main thread while an engine runs, and leaves it alone
// elsewhere (the dispatcher's objects belong to the main thread).
//
// Will not: pool threads, cancel an action that does not cooperate, or order completion actions
// that several threads run at once.
#include "framework/app/AggregateException.h"
#include "framework/app/TaskErrors.h"
#include "framework/core/FormatArg.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Basalt {

enum class TState : int32_t { Created = 0, Running = 1, Successful = 2, Aborted = 3, Faulted = 4 };

// "Created", "Running", ...; the number for a value outside TState.
std::string TStateName(TState state);
constexpr bool IsCompletedState(TState s) { return s == TState::Successful || s == TState::Aborted || s == TState::Faulted; }

template <class T = void>
class Task;
template <class T = void>
using TaskPtr = std::shared_ptr<Task<T>>;
template <class T>
class TaskCompletionSource;
class TaskPromise;

namespace TaskDetail {
// The dispatcher's side, kept out of this header (see Dispatcher.h).
void ToMainThread(std::function<void()> action);
void InitializeDispatcherOnMainThread();
std::string ResultText(const FormatArg& value);
// Aborted, unless the task has already completed.
bool AbortUnlessCompleted(Task<>& task);
} // namespace TaskDetail

template <>
class Task<void> : public std::enable_shared_from_this<Task<void>> {
public:
    using Action = std::function<void()>;
    using Continuation = std::function<void(const TaskPtr<>&)>;

    virtual ~Task() = default;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // A new task running the action on a new background thread.
    static TaskPtr<> Run(Action action);
    // Makes sure the dispatcher exists (main thread), then Dispatcher::TaskToMainThread(action).
    static TaskPtr<bool> RunInMainThread(Action action);

    // Blocks the calling thread until the task has completed.
    void Wait() const;
    // A new background task that waits for this one, then calls c with it.
    TaskPtr<> ContinueWith(Continuation c);
    // Waits for this task on a background thread, then calls c with it on the main thread; the
    // answered task is Successful after c returned, Faulted with c's error when c failed.
    TaskPtr<bool> ContinueInMainThreadWith(Continuation c);

    // WhenAll / WhenAny over an array (tasks may be null: "Tasks cannot be null") or a list; a
    // null element raises ArgumentException "A task cannot be null". An empty set answers the
    // shared completed task, which is Successful. The set is copied.
    static TaskPtr<> WhenAll(const TaskPtr<>* tasks, size_t count);
    static TaskPtr<> WhenAll(const std::vector<TaskPtr<>>& tasks) { return WhenAll(tasks.data(), tasks.size()); }
    static TaskPtr<> WhenAll(std::initializer_list<TaskPtr<>> tasks) { return WhenAll(tasks.begin(), tasks.size()); }
    static TaskPtr<> WhenAny(const TaskPtr<>* tasks, size_t count);
    static TaskPtr<> WhenAny(const std::vector<TaskPtr<>>& tasks) { return WhenAny(tasks.data(), tasks.size()); }
    static TaskPtr<> WhenAny(std::initializer_list<TaskPtr<>> tasks) { return WhenAny(tasks.begin(), tasks.size()); }
    template <class T>
    static TaskPtr<> WhenAll(const std::vector<TaskPtr<T>>& tasks) { return WhenAll(Untyped(tasks)); }
    template <class T>
    static TaskPtr<> WhenAny(const std::vector<TaskPtr<T>>& tasks) { return WhenAny(Untyped(tasks)); }

    // The shared completed task (Successful before anyone receives it).
    static const TaskPtr<>& CompletedTask();

    // See "Cooperative abort" above.
    virtual void AbortThread();
    bool IsAbortRequested() const { return m_abortRequested.load(std::memory_order_acquire); }
    void ThrowIfAbortRequested() const;
    static Task<>* Current();

    TState State() const { return m_state.load(std::memory_order_acquire); }
    bool isCompleted() const { return IsCompletedState(State()); }
    bool isFaulted() const { return State() == TState::Faulted; }
    bool isAborted() const { return State() == TState::Aborted; }
    // The error of a Faulted task; null otherwise.
    std::shared_ptr<const AggregateException> exception() const;
    // The frame-routine wait condition: true while the task has not completed.
    bool keepWaiting() const { return !isCompleted(); }

    // The state machine (rules above). Completion sources and the library use it; game code
    // normally completes tasks through TaskCompletionSource.
    void SetState(TState next);

protected:
    using CompletionAction = std::function<void(Task<>&)>;

    // With an action: started by Run. Without one: completed by hand or by watching others.
    explicit Task(Action action);
    Task();

    // Running (written directly), then the action on a new detached thread.
    void Start();
    // Adds a completion action; when the task has already completed it runs at once on this
    // thread. The check and the add happen under the lock the completion step takes, so no
    // completion is missed.
    void AddCompletionAction(CompletionAction action);
    // The completion step's last part: takes and calls queued completion actions one at a time,
    // no lock held during a call.
    void RunCompletionActions();

    // Completes the task when it has not completed yet: moves Created to Running, calls
    // store (which writes the result), enters `final` with `error` (Faulted only) and runs the
    // completion actions. False, changing nothing, when it had already completed. Atomic: of
    // threads racing here exactly one answers true.
    template <class Store>
    bool TryComplete(TState final, std::shared_ptr<const AggregateException> error, Store&& store);
    static std::shared_ptr<const AggregateException> Wrap(std::exception_ptr error);

private:
    friend class TaskPromise;
    template <class T>
    friend class Task;
    friend bool TaskDetail::AbortUnlessCompleted(Task<>& task);

    template <class T>
    static std::vector<TaskPtr<>> Untyped(const std::vector<TaskPtr<T>>& tasks)
    {
        return std::vector<TaskPtr<>>(tasks.begin(), tasks.end());
    }
    static std::vector<TaskPtr<>> CheckedCopy(const TaskPtr<>* tasks, size_t count);
    // The thread's whole life: never raises.
    void RunOnThread() noexcept;
    // Validates and applies a change under m_stateSync; true when the state is now a completed one.
    bool TransitionLocked(TState next);
    void SignalLocked();

    Action m_action;
    bool m_runThread = false; // a background thread runs the action (under m_stateSync)
    std::atomic<TState> m_state { TState::Created };
    mutable std::mutex m_stateSync;
    mutable std::condition_variable m_syncEvent;
    bool m_signalled = false; // the manual-reset event (under m_stateSync)
    std::deque<CompletionAction> m_whenDone;
    std::mutex m_whenDoneSync;
    std::shared_ptr<const AggregateException> m_exception; // under m_stateSync
    std::atomic<bool> m_abortRequested { false };
};

template <class Store>
bool Task<>::TryComplete(TState final, std::shared_ptr<const AggregateException> error, Store&& store)
{
    {
        std::lock_guard lock(m_stateSync);
        if (IsCompletedState(m_state.load(std::memory_order_relaxed)))
            return false;
        TransitionLocked(TState::Running);
        store();
        m_exception = std::move(error);
        TransitionLocked(final);
    }
    RunCompletionActions();
    return true;
}

template <class T>
class Task : public Task<void> {
    static_assert(std::is_default_constructible_v<T>, "a task's Result starts as T's default value");

public:
    using Function = std::function<T()>;
    using Continuation = std::function<void(const TaskPtr<T>&)>;

    // A new task running f on a new background thread; Result is f's result.
    static TaskPtr<T> Run(Function f)
    {
        TaskPtr<T> task(new Task<T>(std::move(f)));
        task->Start();
        return task;
    }
    // A task completed on the main thread with f's result (Faulted with f's error).
    static TaskPtr<T> RunInMainThread(Function f);

    // False when the task has already completed; otherwise Running if needed, Result = result,
    // Successful, true.
    bool TrySetResult(T result)
    {
        return TryComplete(TState::Successful, nullptr, [&] { m_result = std::move(result); });
    }
    // False when the task has already completed; otherwise Running if needed, exception() = an
    // AggregateException holding e, Faulted, true.
    bool TrySetError(std::exception_ptr e)
    {
        return TryComplete(TState::Faulted, Wrap(std::move(e)), [] {});
    }

    TaskPtr<> ContinueWith(Continuation c)
    {
        TaskPtr<T> self = Self();
        return Task<>::Run([self, c = std::move(c)] {
            self->Wait();
            c(self);
        });
    }
    TaskPtr<bool> ContinueInMainThreadWith(Continuation c);

    // The result: T's default value until the task completed Successful. Read it after the task
    // completed (Wait, isCompleted, a completion action).
    const T& Result() const { return m_result; }

    TaskPtr<T> Self() { return std::static_pointer_cast<Task<T>>(shared_from_this()); }

protected:
    Task() = default;
    explicit Task(Function f)
        : Task<void>([this, f = std::move(f)] { m_result = f(); })
    {
    }

private:
    friend class TaskCompletionSource<T>;
    T m_result {};
};

// A Task<T> completed by hand.
template <class T>
class TaskCompletionSource {
public:
    TaskCompletionSource() : m_task(new Basalt::Task<T>()) {}

    const TaskPtr<T>& Task() const { return m_task; }

    // Forward to the task; when that fails while the task is not yet completed (another thread
    // is completing it), wait for it. The forwarded answer.
    bool TrySetResult(T result) const
    {
        bool done = m_task->TrySetResult(std::move(result));
        if (!done && !m_task->isCompleted())
            m_task->Wait();
        return done;
    }
    bool TrySetError(std::exception_ptr error) const
    {
        bool done = m_task->TrySetError(std::move(error));
        if (!done && !m_task->isCompleted())
            m_task->Wait();
        return done;
    }
    template <class E>
        requires std::is_base_of_v<std::exception, std::decay_t<E>>
    bool TrySetError(E&& error) const
    {
        return TrySetError(std::make_exception_ptr(std::forward<E>(error)));
    }

    // Raise InvalidOperationException when the task has already completed.
    void SetResult(T result) const
    {
        std::string text;
        if constexpr (Formattable<T>)
            text = TaskDetail::ResultText(FormatArg(result));
        if (!TrySetResult(std::move(result)))
            throw InvalidOperationException("Set Result: TaskT_TransitionToFinal_AlreadyCompletd\n" + text);
    }
    void SetError(std::exception_ptr error) const
    {
        std::string text = AggregateException::TextOf(error);
        if (!TrySetError(std::move(error)))
            throw InvalidOperationException("Set ERROR: TaskT_TransitionToFinal_AlreadyCompleted\n" + text);
    }
    template <class E>
        requires std::is_base_of_v<std::exception, std::decay_t<E>>
    void SetError(E&& error) const
    {
        SetError(std::make_exception_ptr(std::forward<E>(error)));
    }
    // Marks the task Running (raises when it has already completed).
    void SetIsRunning() const { m_task->SetState(TState::Running); }

private:
    TaskPtr<T> m_task;
};

// What WhenAllPromise and WhenAnyPromise share: the watched tasks, their evaluation, abort.
class TaskPromise : public Task<> {
public:
    const std::vector<TaskPtr<>>& Tasks() const { return m_tasks; }
    // Aborts every watched task that is Running.
    void AbortThread() override;

protected:
    explicit TaskPromise(std::vector<TaskPtr<>> tasks) : m_tasks(std::move(tasks)) {}
    // Adds the evaluation as a completion action of every watched task (it runs at once for
    // those already completed).
    static void Watch(const std::shared_ptr<TaskPromise>& promise);
    // One evaluation, each time a watched task completes.
    void Evaluate();
    // The promise's state from the watched tasks' states (Successful, Aborted and Faulted counts).
    virtual TState Decide(bool anyPending, bool anyDone) const = 0;

private:
    std::vector<TaskPtr<>> m_tasks;
    std::mutex m_evaluateSync; // several threads may complete watched tasks at once
};

// Successful once every watched task is done (Aborted counts as done); Faulted when any faulted.
class WhenAllPromise final : public TaskPromise {
public:
    static TaskPtr<> Create(std::vector<TaskPtr<>> tasks);

private:
    using TaskPromise::TaskPromise;
    TState Decide(bool anyPending, bool anyDone) const override;
};

// Successful once a watched task is Successful or Aborted; Faulted when a fault was seen too.
class WhenAnyPromise final : public TaskPromise {
public:
    static TaskPtr<> Create(std::vector<TaskPtr<>> tasks);

private:
    using TaskPromise::TaskPromise;
    TState Decide(bool anyPending, bool anyDone) const override;
};

namespace TaskDetail {
// Ends a main-thread task Aborted when its queued action is dropped unrun (the dispatcher's
// object was destroyed at quit), so that no Wait on it blocks for ever.
template <class T>
struct PendingMainThreadTask {
    TaskPtr<T> task;
    explicit PendingMainThreadTask(TaskPtr<T> t) : task(std::move(t)) {}
    PendingMainThreadTask(const PendingMainThreadTask&) = delete;
    PendingMainThreadTask& operator=(const PendingMainThreadTask&) = delete;
    ~PendingMainThreadTask()
    {
        if (task)
            AbortUnlessCompleted(*task);
    }
};

// A Task<T> completed on the main thread with f's result. When f fails the task ends Faulted
// with the error, and the error still leaves the frame step uncaught (the engine's console
// reports it).
template <class T>
TaskPtr<T> MainThreadTask(std::function<T()> f)
{
    TaskCompletionSource<T> source;
    auto pending = std::make_shared<PendingMainThreadTask<T>>(source.Task());
    ToMainThread([pending, f = std::move(f)] {
        TaskPtr<T> task = std::move(pending->task);
        T result {};
        try {
            result = f();
        } catch (...) {
            task->TrySetError(std::current_exception());
            throw;
        }
        task->TrySetResult(std::move(result));
    });
    return source.Task();
}
// Waits for `self` on a worker, then calls c(self) on the main thread; the answer is true once
// c returned, or c's error (or the missing dispatcher's).
template <class TaskPointer, class Continuation>
TaskPtr<bool> ContinueInMainThread(TaskPointer self, Continuation c)
{
    TaskCompletionSource<bool> source;
    Task<>::Run([self, source, c = std::move(c)] {
        self->Wait();
        try {
            ToMainThread([self, source, c] {
                try {
                    c(self);
                } catch (...) {
                    source.TrySetError(std::current_exception());
                    return;
                }
                source.TrySetResult(true);
            });
        } catch (...) {
            source.TrySetError(std::current_exception()); // no dispatcher to go to
        }
    });
    return source.Task();
}
} // namespace TaskDetail

template <class T>
TaskPtr<T> Task<T>::RunInMainThread(Function f)
{
    TaskDetail::InitializeDispatcherOnMainThread();
    return TaskDetail::MainThreadTask<T>(std::move(f));
}

template <class T>
TaskPtr<bool> Task<T>::ContinueInMainThreadWith(Continuation c)
{
    return TaskDetail::ContinueInMainThread(Self(), std::move(c));
}

} // namespace Basalt
