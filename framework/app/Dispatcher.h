#pragma once
// Dispatcher: runs actions on the main thread, once per frame.
//
//     Basalt::Dispatcher::Initialize();                      // on the main thread, once
//     // ... on any thread:
//     Basalt::Dispatcher::instance().ToMainThread([] { hud->SetText("loaded"); });
//     TaskPtr<bool> shown = Basalt::Dispatcher::TaskToMainThread([] { ShowDialog(); });
//     TaskPtr<int> count = Basalt::Dispatcher::TaskToMainThread<int>([] { return CountObjects(); });
//     Basalt::Dispatcher::ToMainThreadAfterDelay(1.5f, [] { Blink(); });   // 1.5 s of game time
//
// Initialize (main thread) finds the scene object named "Dispatcher" or creates it, takes its
// Dispatcher component or adds one, keeps the object across scene loads and sends it the message
// "InitializeInstance" by name (no receiver required). Called again it does nothing. Called first
// on another thread it raises InvalidOperationException and creates nothing: the engine's
// objects belong to the main thread. instance before Initialize writes NOT_INITIALIZED_MESSAGE to
// the engine's error console and raises InvalidOperationException with that text.
//
// Every frame (the update phase) the dispatcher takes queued actions in order and runs them;
// an empty action is skipped; actions queued while it drains run in the same pass; no lock is
// held while an action runs. An error from an action is not caught: it leaves the frame step
// (the engine's console reports it) and the actions behind it run in the next frame.
//
// The queue is filled from any thread. It belongs to the process, not to the component: once the
// dispatcher's object is destroyed (at quit) whatever is queued, and whatever is queued later,
// is dropped unrun, and a main-thread task whose action was dropped ends Aborted. ToMainThread
// before the first Initialize raises like instance. The queuing calls are static so that a
// worker never touches the component itself.
//
// TaskToMainThread(a) answers a Task<bool> that is Successful (true) once a ran; when a fails
// it ends Faulted with the error and the error still leaves the frame step. The typed form
// answers f's result the same way.
#include "framework/app/Task.h"
#include "platform/Component.h"
#include "platform/Routine.h"

#include <atomic>
#include <functional>
#include <vector>

namespace Basalt {

class Dispatcher final : public Platform::Component {
public:
    static constexpr const char* OBJECT_NAME = "Dispatcher";
    static constexpr const char* INITIALIZE_MESSAGE = "InitializeInstance";
    static constexpr const char* NOT_INITIALIZED_MESSAGE = "You need to call Initialize on the Main thread before using the Dispatcher";

    static void Initialize();
    static Dispatcher& instance();
    // Any thread.
    static bool IsInitialized() { return _initialized.load(std::memory_order_acquire); }
    // The main thread is the thread the process started on, the one that runs the engine.
    static bool IsMainThread();

    // Any thread.
    static void ToMainThread(std::function<void()> a);
    static TaskPtr<bool> TaskToMainThread(std::function<void()> a);
    template <class T>
    static TaskPtr<T> TaskToMainThread(std::function<T()> f)
    {
        return TaskDetail::MainThreadTask<T>(std::move(f));
    }
    // Queues an action that starts a frame routine on the dispatcher; the routine waits `seconds`
    // of game time (never while the time scale is 0), then queues a, which runs in the next drain.
    static void ToMainThreadAfterDelay(float seconds, std::function<void()> a);

    // Main thread: a frame routine hosted by the dispatcher.
    Platform::RoutineHandle LaunchRoutine(Platform::Routine routine);

    // The message Initialize sends: ties this component to the process's queue and opens it.
    void InitializeInstance();

    void OnUpdate() override;
    void OnDestroy() override;

private:
    struct Queue;
    static Queue& SharedQueue();
    Platform::Routine AfterDelay(float seconds, std::function<void()> a);

    Queue* m_q = nullptr;
    std::vector<std::function<void()>> m_batch; // the actions of the current pass (main thread)

    static std::atomic<Dispatcher*> _instance;
    static std::atomic<bool> _initialized;
};

// Registers "Basalt.Dispatcher" with its message (Initialize does it when needed).
void RegisterDispatcherType();

} // namespace Basalt
