// One frame of TouchInput with 10 fingers moving (two-finger gestures on, two handlers on every
// event) against a flat baseline in the same run: 10 touch records in a fixed array, the same
// tolerance and direction tests, the same pair arithmetic, the same handler calls through plain
// function pointers. Both read the same sampled input; only the gesture step is timed. Prints
// the per-frame medians, their ratio (TouchInput / baseline: lower is better, target <= 2) and
// the heap allocations per frame in the steady state (target 0), counted over whole frames
// (input sampling included).

#include "bench/support/AllocationCounter.h"
#include "framework/input/TouchInput.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/Time.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "bench/support/Median.h"

using BenchSupport::Median;

using Basalt::SwipeType;
using Basalt::TouchInput;
using Platform::Vector2;

namespace {

// Ten injected touches slide right together, and each frame runs in three steps: sample the input,
// let TouchInput raise its events, then let Flat work out the same motion from its own records.
// Both sides end in the same Count functions, which add into g_sink, so handler bodies cost the
// same and the tracking and dispatch make the difference. Sampling must come first because both
// steps read the current touches. Flat carries state from frame to frame, so its step has to run
// once per sample.
constexpr int FINGERS = 10;
constexpr int WARMUP = 200;
constexpr int FRAMES = 20000;
// Volatile makes each write observable, so the compiler must keep the handler calls although the
// total is not printed.
volatile long g_sink = 0;

void CountTouch(int32_t f, Vector2 p) { g_sink = g_sink + f + static_cast<long>(p.x); }
void CountSwipe(int32_t f, Vector2, Vector2 p, SwipeType s, float, Vector2) { g_sink = g_sink + f + static_cast<int>(s) + static_cast<long>(p.x); }
void CountPair(Vector2 p) { g_sink = g_sink + static_cast<long>(p.x); }
void CountSwipe2(float l, SwipeType s) { g_sink = g_sink + static_cast<long>(l) + static_cast<int>(s); }
void CountFloat(float v) { g_sink = g_sink + static_cast<long>(v); }

// Two handlers on each of the 22 events: a free function and a callable.
void Subscribe()
{
    using namespace Basalt;
    // The lists hold pointers to the static events, so += changes the events themselves. Each
    // lambda forwards to the same Count function as the plain pointer, so both handlers do equal
    // work.
    for (TouchEvent* e : { &TouchInput::OnTouchStart, &TouchInput::OnTouchDown, &TouchInput::OnTouchUp, &TouchInput::OnSimpleTap,
             &TouchInput::OnDoubleTap, &TouchInput::OnLongTapStart, &TouchInput::OnLongTap, &TouchInput::OnLongTapEnd }) {
        *e += TouchHandler(&CountTouch);
        *e += TouchHandler::Lambda([](int32_t f, Vector2 p) { CountTouch(f, p); });
    }
    for (SwipeEvent* e : { &TouchInput::OnSwipeStart, &TouchInput::OnSwipe, &TouchInput::OnSwipeEnd }) {
        *e += SwipeHandler(&CountSwipe);
        *e += SwipeHandler::Lambda([](int32_t f, Vector2 s, Vector2 p, SwipeType t, float l, Vector2 v) { CountSwipe(f, s, p, t, l, v); });
    }
    for (Touch2FingersEvent* e : { &TouchInput::OnTouchStart2Fingers, &TouchInput::OnTouchDown2Fingers, &TouchInput::OnTouchUp2Fingers,
             &TouchInput::OnSimpleTap2Fingers, &TouchInput::OnDoubleTap2Fingers, &TouchInput::OnLongTapStart2Fingers,
             &TouchInput::OnLongTap2Fingers, &TouchInput::OnLongTapEnd2Fingers }) {
        *e += Touch2FingersHandler(&CountPair);
        *e += Touch2FingersHandler::Lambda([](Vector2 p) { CountPair(p); });
    }
    TouchInput::OnSwipe2Fingers += Swipe2FingersHandler(&CountSwipe2);
    TouchInput::OnSwipe2Fingers += Swipe2FingersHandler::Lambda([](float l, SwipeType s) { CountSwipe2(l, s); });
    TouchInput::OnPinch += PinchHandler(&CountFloat);
    TouchInput::OnPinch += PinchHandler::Lambda([](float v) { CountFloat(v); });
    TouchInput::OnTwist += TwistHandler(&CountFloat);
    TouchInput::OnTwist += TwistHandler::Lambda([](float v) { CountFloat(v); });
}

// The baseline: what the gesture step must do for this motion, written flat.
struct Flat {
    // An id of -1 marks a record not yet tied to a finger. start stays where the finger was first
    // seen; old advances only for the two pair fingers, while the others take their direction from
    // delta.
    struct Record {
        int32_t id = -1;
        Vector2 start, position, old, delta;
        bool swiping = false;
    };
    using TouchFn = void (*)(int32_t, Vector2);
    using SwipeFn = void (*)(int32_t, Vector2, Vector2, SwipeType, float, Vector2);
    using PairFn = void (*)(Vector2);
    using Swipe2Fn = void (*)(float, SwipeType);
    using FloatFn = void (*)(float);
    std::array<Record, FINGERS> records, scratch;
    TouchFn down[2] = { &CountTouch, &CountTouch };
    SwipeFn swipe[2] = { &CountSwipe, &CountSwipe };
    PairFn down2[2] = { &CountPair, &CountPair };
    Swipe2Fn swipe2[2] = { &CountSwipe2, &CountSwipe2 };
    FloatFn pinch[2] = { &CountFloat, &CountFloat }, twist[2] = { &CountFloat, &CountFloat };
    Vector2 pairStart, pairOld;
    bool pairLive = false;

    // Normalises the vector, then tests its larger axis against 0.85, about 32 degrees either side
    // of that axis. A move of (3, 0) becomes (1, 0) and gives Right; (1, 1) becomes roughly (0.71,
    // 0.71) and gives Other. Lengths up to 1e-5 skip the division and also end as Other.
    static SwipeType Direction(Vector2 d)
    {
        const float len = d.Length();
        if (len > 1e-5f)
            d = d * (1 / len);
        else
            d = {};
        if (std::fabs(d.y) > std::fabs(d.x))
            return d.y >= 0.85f ? SwipeType::Up : -d.y >= 0.85f ? SwipeType::Down : SwipeType::Other;
        return d.x >= 0.85f ? SwipeType::Right : -d.x >= 0.85f ? SwipeType::Left : SwipeType::Other;
    }

    // Assumes at least two touches, since the pair step runs unconditionally. Once swiping has
    // begun, this motion makes 36 handler calls a frame: four for the pair, and two swipe plus two
    // down calls for each of the other eight fingers.
    void Frame()
    {
        // Look-ups by finger id need last frame's records intact while the loop overwrites them by
        // touch index; without the copy, a finger that changed index could find its record already
        // replaced.
        scratch = records;
        const int count = std::min(Platform::Input::TouchCount(), FINGERS);
        for (int i = 0; i < count; ++i) {
            const Platform::Touch t = Platform::Input::GetTouch(i);
            Record r;
            for (const Record& s : scratch)
                if (s.id == t.fingerId)
                    r = s;
            if (r.id < 0) {
                r.id = t.fingerId;
                r.start = r.old = t.position;
            }
            r.position = t.position;
            r.delta = t.deltaPosition;
            records[static_cast<size_t>(i)] = r;
        }
        // The pair: the first two records.
        Record& f0 = records[0];
        Record& f1 = records[1];
        const Vector2 mid = (f0.position + f1.position) * 0.5f;
        // Starting old at the current positions gives the first pair frame zero movement, so it
        // reports no pinch, twist or swipe.
        if (!pairLive) {
            pairLive = true;
            pairStart = pairOld = mid;
            f0.old = f0.position;
            f1.old = f1.position;
        }
        const Vector2 cur = f0.position - f1.position, old = f0.old - f1.old;
        const Vector2 pairDelta = mid - pairOld;
        // The midpoint moves 3 units a frame, so the threshold is first met after nine steps, at
        // 27. Both fingers must also agree on a direction other than Other.
        if ((mid - pairStart).Length() >= 25) {
            const SwipeType s0 = Direction(f0.position - f0.old), s1 = Direction(f1.position - f1.old);
            if (s0 == s1 && s0 != SwipeType::Other)
                for (auto fn : swipe2)
                    fn(pairDelta.Length(), s0);
        }
        // Positive when the fingers move apart. Here they keep the same distance, so the result is
        // 0 and the pinch handlers stay silent.
        const float deltaPinch = cur.Length() - old.Length();
        if (std::fabs(deltaPinch) >= 2)
            for (auto fn : pinch)
                fn(deltaPinch);
        const double denominator = std::sqrt(double(old.SqrLength()) * cur.SqrLength());
        // Rejects a zero-length finger vector before the division, and skips acos when the vector
        // has not changed, as in this parallel motion. The clamp stops rounding from pushing the
        // cosine outside acos's domain, which would give NaN.
        if (denominator >= 1e-15 && (old - cur).SqrLength() >= 1e-10f) {
            const float angle = static_cast<float>(std::acos(std::clamp((double(old.x) * cur.x + double(old.y) * cur.y) / denominator, -1.0, 1.0)) * 57.29578);
            if (angle >= 1)
                for (auto fn : twist)
                    fn(angle);
        }
        for (auto fn : down2)
            fn(mid);
        // Must follow the swipe, pinch and twist tests, which compare against the previous frame's
        // values.
        f0.old = f0.position;
        f1.old = f1.position;
        pairOld = mid;
        for (int i = 2; i < count; ++i) {
            Record& r = records[static_cast<size_t>(i)];
            // The flag lives in records and is copied forward with them, so a finger that has
            // passed 25 units keeps swiping even if it returns to its start.
            if (!r.swiping && (r.position - r.start).SqrLength() > 25 * 25)
                r.swiping = true;
            if (r.swiping)
                for (auto fn : swipe)
                    fn(r.id, r.start, r.position, Direction(r.delta), 0, r.delta);
            for (auto fn : down)
                fn(r.id, r.position);
        }
    }
};

} // namespace

int main()
{
    // Declared before the engine that holds its address, so it is destroyed after it.
    Platform::ManualClock clock;
    Platform::Engine engine({ .clock = &clock });
    Platform::Input::SetTouchSupported(true);
    auto* input = Platform::GameObject::Create("Input")->AddComponent<TouchInput>();
    input->enable2FingersGesture = true;
    Subscribe();
    Flat flat;

    int32_t handles[FINGERS];
    for (int i = 0; i < FINGERS; ++i)
        handles[i] = Platform::Input::Inject::TouchBegin({ 100.0f * static_cast<float>(i), 100 });
    double now = 0;
    int frame = 0;
    // Positions are computed from the frame number, not accumulated, so every finger advances
    // exactly 3 units a frame. The clock and the time given to BeginFrame advance by the same
    // step.
    auto sample = [&] {
        ++frame;
        for (int i = 0; i < FINGERS; ++i)
            Platform::Input::Inject::TouchMove(handles[i], { 100.0f * static_cast<float>(i) + 3.0f * static_cast<float>(frame), 100 });
        clock.Advance(1.0 / 60);
        now += 1.0 / 60;
        Platform::Input::BeginFrame(now);
    };

    std::vector<double> ours, theirs;
    ours.reserve(FRAMES);
    theirs.reserve(FRAMES);
    long allocations = 0;
    for (int i = 0; i < WARMUP + FRAMES; ++i) {
        BenchSupport::StartCountingAllocations();
        sample();
        auto t0 = std::chrono::steady_clock::now();
        // Called directly instead of through an engine step, so the interval holds the gesture
        // work alone; t1 ends this measurement and starts the baseline's.
        input->OnUpdate();
        auto t1 = std::chrono::steady_clock::now();
        flat.Frame();
        auto t2 = std::chrono::steady_clock::now();
        const int64_t made = BenchSupport::StopCountingAllocations();
        // By the end of the warm-up the fingers have travelled about 600 units, far past the swipe
        // threshold, so start-up work stays out of the results.
        if (i >= WARMUP) {
            allocations += made;
            ours.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
            theirs.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count());
        }
    }
    const double a = Median(ours), b = Median(theirs);
    std::printf("touch_gestures: 10 fingers moving, two-finger gestures on, two handlers per event\n");
    std::printf("  TouchInput frame   %8.0f ns (median of %d)\n", a, FRAMES);
    std::printf("  flat baseline      %8.0f ns\n", b);
    std::printf("  ratio TouchInput / baseline = %.2f (lower is better; target <= 2)\n", a / b);
    std::printf("  heap allocations per frame in the steady state: %.3f (target 0)\n", static_cast<double>(allocations) / FRAMES);
    return 0;
}
