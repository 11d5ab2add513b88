#pragma once
// TouchInput: turns the platform's raw touches into gesture events, every frame.
//
//     go->AddComponent<Basalt::TouchInput>()->enable2FingersGesture = true;   // once in a scene
//     Basalt::TouchInput::OnSimpleTap += Basalt::TouchHandler::Bind(owner,
//         [](int32_t finger, Platform::Vector2 at) { ... });
//     Basalt::TouchInput::OnPinch += Basalt::PinchHandler(&OnPinchAnywhere);
//
// The events are class-wide: every live TouchInput raises the same lists, and subscribing needs
// no reference to a component. Adding and removing handlers swap the handler list atomically
// (Platform::Event), so any thread may do it; a raise walks the list that was current when it
// began, and that list stays alive until the raise is over.
//
// Per finger (at most MaxFinger = 10 touches; an eleventh is ignored): touch start, touch down
// (every frame of a live finger, last), touch up; simple and double tap; long tap (start, hold,
// end) after longTapTime seconds held still; swipe (start, move, end) once the finger leaves
// stationnaryTolerance pixels of its start. A long tap never becomes a swipe, nor a swipe a long
// tap. One long-tap timer serves all fingers: every touch start restarts it.
// With enable2FingersGesture, the first two fingers form a pair that raises the two-finger family
// instead (tap, double tap, long tap, swipe in one direction, pinch with the change of finger
// spacing - positive when spreading - and twist in degrees, counter-clockwise positive); the
// pair's fingers raise no one-finger events while the pair lives. A finger that already swipes
// keeps a pair from starting. Turning enable2FingersGesture off during a pair cancels it: only
// OnTouchUp2Fingers. When a pair ends, both fingers' own end events follow in the same frame.
//
// Order within a frame: all pair events, then the one-finger events slot by slot, each
// finger's OnTouchDown last.
//
// Without touch support (Platform::Input::TouchSupported(), off on the desktop) the primary
// mouse button is one finger (index 0): a press within 0.5 s of the first press of a series
// counts one more tap; a held button moving less than 1 pixel per frame is Stationary.
//
// Positions are screen pixels, y up (a movement with positive y is Up); times are real seconds
// since start-up, whatever the time scale. Main thread only, driven by the per-frame tick.
#include "platform/Component.h"
#include "platform/Delegate.h"
#include "platform/Input.h"
#include "platform/Math.h"

#include <array>
#include <cstdint>
#include <optional>

namespace Basalt {

enum class SwipeType : int32_t { None = 0, Left = 1, Right = 2, Up = 3, Down = 4, Other = 5 };
enum class GestureType : int32_t { None = 0, Tap = 1, LongTap = 2, Swipe = 3, Pinch = 4, Twist = 5, Cancel = 6 };

using Platform::TouchPhase;
using Platform::Vector2;

// One tracked touch, owned by the component's slot array and discarded when its touch ends.
struct Finger {
    int32_t fingerIndex = 0; // the touch id (0 in the mouse fallback)
    int32_t touchCount = 0;
    Vector2 startPosition;
    Vector2 position;
    Vector2 deltaPosition;
    float deltaTime = 0;
    Vector2 oldPosition;     // at the previous two-finger step
    int32_t tapCount = 0;
    TouchPhase phase = TouchPhase::Began;
    GestureType gesture = GestureType::None;
};

// The one pair record.
struct TwoFingerGesture {
    GestureType currentGesture = GestureType::None;
    GestureType oldGesture = GestureType::None;
    int32_t finger0 = -1; // slot indices, not touch ids
    int32_t finger1 = -1;
    float startTimeAction = 0;
    float timeSinceStartAction = 0;
    Vector2 startPosition, position, deltaPosition, oldPosition; // of the midpoint
    float fingerDistance = 0;
    float oldFingerDistance = 0;
};

using TouchHandler = Platform::Delegate<void(int32_t fingerIndex, Vector2 position)>;
using SwipeHandler = Platform::Delegate<void(int32_t fingerIndex, Vector2 startPosition, Vector2 position,
    SwipeType swipe, float swipeLength, Vector2 swipeVector)>;
using Touch2FingersHandler = Platform::Delegate<void(Vector2 position)>;
using Swipe2FingersHandler = Platform::Delegate<void(float swipeLength, SwipeType swipe)>;
using PinchHandler = Platform::Delegate<void(float deltaPinch)>;
using TwistHandler = Platform::Delegate<void(float angle)>;

using TouchEvent = Platform::Event<int32_t, Vector2>;
using SwipeEvent = Platform::Event<int32_t, Vector2, Vector2, SwipeType, float, Vector2>;
using Touch2FingersEvent = Platform::Event<Vector2>;
using Swipe2FingersEvent = Platform::Event<float, SwipeType>;
using PinchEvent = Platform::Event<float>;
using TwistEvent = Platform::Event<float>;

class TouchInput : public Platform::Component {
public:
    static constexpr int MaxFinger = 10;

    bool enable2FingersGesture = false;
    float longTapTime = 1;
    float stationnaryTolerance = 25;
    float swipeTolerance = 0.85f;
    float minPinchLength = 2;
    float minTwistAngle = 1;

    static TouchEvent OnTouchStart;
    static TouchEvent OnTouchDown;
    static TouchEvent OnTouchUp;
    static TouchEvent OnSimpleTap;
    static TouchEvent OnDoubleTap;
    static TouchEvent OnLongTapStart;
    static TouchEvent OnLongTap;
    static TouchEvent OnLongTapEnd;
    static SwipeEvent OnSwipeStart;
    static SwipeEvent OnSwipe;
    static SwipeEvent OnSwipeEnd;
    static Touch2FingersEvent OnTouchStart2Fingers;
    static Touch2FingersEvent OnTouchDown2Fingers;
    static Touch2FingersEvent OnTouchUp2Fingers;
    static Touch2FingersEvent OnSimpleTap2Fingers;
    static Touch2FingersEvent OnDoubleTap2Fingers;
    static Touch2FingersEvent OnLongTapStart2Fingers;
    static Touch2FingersEvent OnLongTap2Fingers;
    static Touch2FingersEvent OnLongTapEnd2Fingers;
    static Swipe2FingersEvent OnSwipe2Fingers;
    static PinchEvent OnPinch;
    static TwistEvent OnTwist;

    // What the component tracks (tests and diagnostics).
    const std::optional<Finger>& FingerInSlot(int slot) const { return m_fingers[static_cast<size_t>(slot)]; }
    const TwoFingerGesture& Pair() const { return m_twoFinger; }

    // The direction of a movement by the swipe tolerance.
    SwipeType GetSwipe(Vector2 start, Vector2 end) const;

    void OnUpdate() override;

private:
    int GetTouchCount() const;
    void UpdateTouches(int count);
    void UpdateMouse(int count);
    void ResetTouches();
    void TwoFinger();
    void OneFinger(int slot);
    int GetTwoFinger(int startIndex) const;
    bool FingerInTolerance(const Finger& finger) const;
    bool IsMoveAxisEqualTwoFingerAxis(const Finger& f0, const Finger& f1) const;
    void LeaveLongTap(float now);

    std::array<std::optional<Finger>, MaxFinger> m_fingers;
    std::array<std::optional<Finger>, MaxFinger> m_tmpArray;
    TwoFingerGesture m_twoFinger;
    float m_startTimeAction = 0;
    float m_timeSinceStartAction = 0;
    float m_mouseDeltaTime = 0;
    float m_mouseTapTime = 0;
    int32_t m_mouseTapCount = 0;
};

} // namespace Basalt
