#pragma once
// Frame routines: C++20 coroutines resumed by the frame loop.
//
//     Platform::Routine FadeIn(Image* img)
//     {
//         co_await Platform::Wait::Seconds(0.5f);             // scaled time
//         while (img->Alpha() < 1) {
//             img->SetAlpha(img->Alpha() + Platform::Time::DeltaTime());
//             co_await Platform::Wait::NextFrame();
//         }
//         co_await Platform::Wait::EndOfFrame();
//     }
//     RoutineHandle h = component->StartRoutine(FadeIn(image));
//
// What a routine can wait for:
//   Wait::NextFrame()            the routine phase of the next frame
//   Wait::EndOfFrame()           the end of the current frame
//   Wait::Seconds(s)             s scaled seconds (never while the time scale is 0)
//   Wait::RealSeconds(s)         s real seconds, whatever the time scale
//   Wait::Until(pred)            the first later frame on which pred() is true
//   any object with `bool keepWaiting() const`, by reference or shared_ptr
//   a RoutineHandle              until that routine has finished
//   another Routine              started on the same host, then awaited
// A started routine runs at once up to its first wait. Waits other than EndOfFrame are
// never satisfied in the frame in which they began. A routine ends when it returns, when
// it is stopped, when its host component is destroyed, or when it raises an error: the
// error goes to the console's exception channel and only that routine ends.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

namespace Platform {

class Component;
class Engine;
struct RoutineState;

namespace Wait {
struct NextFrame {};
struct EndOfFrame {};
struct Seconds {
    float seconds;
    explicit Seconds(float s) : seconds(s) {}
};
struct RealSeconds {
    float seconds;
    explicit RealSeconds(float s) : seconds(s) {}
};
struct Until {
    std::function<bool()> predicate;
    explicit Until(std::function<bool()> p) : predicate(std::move(p)) {}
};
} // namespace Wait

template <class T>
concept Waitable = requires(const T& t) {
    { t.keepWaiting() } -> std::convertible_to<bool>;
};

// A started routine; empty when nothing was started.
class RoutineHandle {
public:
    RoutineHandle() = default;
    // True when the routine has finished, was stopped, or was never started.
    bool IsDone() const;
    bool IsRunning() const { return !IsDone(); }
    explicit operator bool() const { return m_state != nullptr; }
    bool operator==(const RoutineHandle& o) const { return m_state == o.m_state; }

private:
    friend class Engine;
    friend class Routine;
    friend class Component;
    explicit RoutineHandle(std::shared_ptr<RoutineState> s) : m_state(std::move(s)) {}
    std::shared_ptr<RoutineState> m_state;
};

enum class WaitKind : uint8_t { None, NextFrame, EndOfFrame, ScaledUntil, RealUntil, Predicate };

// What every wait of a routine returns to the coroutine machinery: suspends unless the
// wait is already over (a nested routine that finished at once).
struct WaitAwaiter {
    bool ready = false;
    bool await_ready() const noexcept { return ready; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
};

class Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        WaitKind waitKind = WaitKind::None;
        double waitTarget = 0;
        std::function<bool()> waitPredicate;
        int64_t suspendFrame = 0;
        std::exception_ptr error;
        RoutineState* state = nullptr;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }

        WaitAwaiter await_transform(Wait::NextFrame);
        WaitAwaiter await_transform(Wait::EndOfFrame);
        WaitAwaiter await_transform(Wait::Seconds w);
        WaitAwaiter await_transform(Wait::RealSeconds w);
        WaitAwaiter await_transform(Wait::Until w);
        WaitAwaiter await_transform(const RoutineHandle& other);
        WaitAwaiter await_transform(Routine&& nested);
        template <Waitable T>
        WaitAwaiter await_transform(T& waitable)
        {
            return SetPredicate([&waitable] { return !waitable.keepWaiting(); });
        }
        template <Waitable T>
        WaitAwaiter await_transform(const std::shared_ptr<T>& waitable)
        {
            return SetPredicate([waitable] { return !waitable || !waitable->keepWaiting(); });
        }

    private:
        WaitAwaiter SetPredicate(std::function<bool()> p);
        void MarkSuspended(WaitKind kind);
    };

    Routine(Routine&& o) noexcept : m_handle(o.m_handle) { o.m_handle = {}; }
    Routine& operator=(Routine&& o) noexcept;
    Routine(const Routine&) = delete;
    ~Routine();

private:
    friend class Engine;
    explicit Routine(Handle h) : m_handle(h) {}
    Handle Release()
    {
        Handle h = m_handle;
        m_handle = {};
        return h;
    }
    Handle m_handle;
};

} // namespace Platform
