/*
 * Polls touches, or the left mouse button where touch is not supported, into the slots of
 * m_fingers and turns them into gesture events. Each frame OnUpdate fills the slots, then runs
 * TwoFinger, then OneFinger for every occupied slot. That order matters: OneFinger leaves alone
 * the slots held by an active pair and empties those whose finger has lifted. A finger's gesture
 * and start position live in its slot from frame to frame, while m_twoFinger holds the state of
 * the pair.
 */
#include "framework/input/TouchInput.h"

#include "platform/Time.h"
#include "platform/VectorMath.h"

#include <algorithm>
#include <cmath>

namespace Basalt {

// The events are static, so handlers subscribe without an instance and the lists are shared by all
// instances.
TouchEvent TouchInput::OnTouchStart;
TouchEvent TouchInput::OnTouchDown;
TouchEvent TouchInput::OnTouchUp;
TouchEvent TouchInput::OnSimpleTap;
TouchEvent TouchInput::OnDoubleTap;
TouchEvent TouchInput::OnLongTapStart;
TouchEvent TouchInput::OnLongTap;
TouchEvent TouchInput::OnLongTapEnd;
SwipeEvent TouchInput::OnSwipeStart;
SwipeEvent TouchInput::OnSwipe;
SwipeEvent TouchInput::OnSwipeEnd;
Touch2FingersEvent TouchInput::OnTouchStart2Fingers;
Touch2FingersEvent TouchInput::OnTouchDown2Fingers;
Touch2FingersEvent TouchInput::OnTouchUp2Fingers;
Touch2FingersEvent TouchInput::OnSimpleTap2Fingers;
Touch2FingersEvent TouchInput::OnDoubleTap2Fingers;
Touch2FingersEvent TouchInput::OnLongTapStart2Fingers;
Touch2FingersEvent TouchInput::OnLongTap2Fingers;
Touch2FingersEvent TouchInput::OnLongTapEnd2Fingers;
Swipe2FingersEvent TouchInput::OnSwipe2Fingers;
PinchEvent TouchInput::OnPinch;
TwistEvent TouchInput::OnTwist;

namespace {

float Now() { return static_cast<float>(Platform::Time::RealtimeSinceStartup()); }

// Raising skips an empty list without touching a handler.
template <class E, class... A>
void Raise(const E& event, A... args)
{
    auto list = event.Snapshot();
    if (list->empty())
        return;
    // Validity is tested right before each call, so a handler that an earlier one in the list made
    // invalid is skipped.
    for (const auto& h : *list)
        if (h.IsValid())
            h(args...);
}

} // namespace

void TouchInput::OnUpdate()
{
    const int count = GetTouchCount();
    if (Platform::Input::TouchSupported())
        UpdateTouches(count);
    else
        UpdateMouse(count);
    // A pair under way is still processed when the count drops to one or the option is switched
    // off, so that TwoFinger gets the chance to close it.
    if ((count > 1 && enable2FingersGesture) || m_twoFinger.currentGesture != GestureType::None) {
        if (!enable2FingersGesture)
            m_twoFinger.currentGesture = GestureType::Cancel;
        TwoFinger();
    }
    // A pair that TwoFinger has just ended no longer claims its slots, so a lifted finger still
    // gets its OnTouchUp from OneFinger in this same frame.
    for (int slot = 0; slot < MaxFinger; ++slot)
        if (m_fingers[static_cast<size_t>(slot)])
            OneFinger(slot);
}

int TouchInput::GetTouchCount() const
{
    if (Platform::Input::TouchSupported())
        return std::min(Platform::Input::TouchCount(), MaxFinger);
    if (Platform::Input::GetMouseButton(0))
        return 1;
    // The frame of the release still counts as one finger; otherwise the slot would be cleared
    // before its Ended phase could be handled.
    return Platform::Input::GetMouseButtonUp(0) ? 1 : 0;
}

void TouchInput::ResetTouches()
{
    for (auto& f : m_fingers)
        f.reset();
}

void TouchInput::UpdateTouches(int count)
{
    // Slots follow the platform's touch order, which can shift, so state is carried over by finger
    // id. With ids 3 and 5 in slots 0 and 1, lifting 3 moves 5 to slot 0 together with its gesture
    // and start position.
    m_tmpArray = m_fingers;
    ResetTouches();
    for (int i = 0; i < count; ++i) {
        const Platform::Touch touch = Platform::Input::GetTouch(i);
        const Finger* saved = nullptr;
        for (const auto& f : m_tmpArray)
            if (f && f->fingerIndex == touch.fingerId)
                saved = &*f; // the last match wins
        Finger finger;
        if (saved) {
            finger = *saved;
            finger.phase = touch.phase;
        } else {
            finger.fingerIndex = touch.fingerId;
            finger.gesture = GestureType::None;
            // A finger without saved state is treated as just begun whatever phase is reported,
            // because OneFinger starts a gesture only from Began.
            finger.phase = TouchPhase::Began;
        }
        finger.position = touch.position;
        finger.deltaPosition = touch.deltaPosition;
        finger.tapCount = touch.tapCount;
        finger.deltaTime = touch.deltaTime;
        finger.touchCount = count;
        m_fingers[static_cast<size_t>(i)] = finger;
    }
}

void TouchInput::UpdateMouse(int count)
{
    // With a count of 0 this clears every slot; with 1 it keeps slot 0, where the mouse finger
    // lives.
    for (int slot = count; slot < MaxFinger; ++slot)
        m_fingers[static_cast<size_t>(slot)].reset();
    if (count == 0)
        return;
    const float now = Now();
    auto& slot0 = m_fingers[0];
    if (!slot0)
        slot0 = Finger {};
    Finger& f = *slot0;
    // The window runs from the first click of a series, not from the latest. Clicks at 0 and 0.3 s
    // count 1 and 2, and one at 0.6 s starts again at 1.
    if (now - m_mouseTapTime > 0.5f)
        m_mouseTapCount = 0;
    f.fingerIndex = 0;
    f.touchCount = count;
    const Vector2 mouse = Platform::Input::MousePosition();
    if (Platform::Input::GetMouseButtonDown(0)) {
        f.deltaPosition = {};
        f.deltaTime = 0;
        f.phase = TouchPhase::Began;
        f.position = mouse;
        f.tapCount = ++m_mouseTapCount;
        if (f.tapCount == 1)
            m_mouseTapTime = now;
    } else {
        // Taken before the position is overwritten, since the stored one is still last frame's.
        f.deltaPosition = mouse - f.position;
        f.deltaTime = now - m_mouseDeltaTime;
        f.position = mouse;
        // Movement shorter than one unit counts as holding still, which is what lets a long tap
        // develop.
        if (Platform::Input::GetMouseButton(0))
            f.phase = f.deltaPosition.SqrLength() < 1 ? TouchPhase::Stationary : TouchPhase::Moved;
    }
    // Tested last so that a release overrides the phase chosen above.
    if (Platform::Input::GetMouseButtonUp(0))
        f.phase = TouchPhase::Ended;
    // Holds the time of the latest update, from which the next frame's deltaTime is measured.
    m_mouseDeltaTime = now;
}

void TouchInput::OneFinger(int slot)
{
    TwoFingerGesture& pair = m_twoFinger;
    // While a pair is active its two fingers raise no single-finger events; a third finger still
    // does.
    if (pair.currentGesture != GestureType::None && (slot == pair.finger0 || slot == pair.finger1))
        return;
    auto& stored = m_fingers[static_cast<size_t>(slot)];
    Finger& f = *stored;
    const float now = Now();
    if (f.gesture == GestureType::None && f.phase == TouchPhase::Began) {
        m_startTimeAction = now;
        f.gesture = GestureType::Tap;
        f.startPosition = f.position;
        Raise(OnTouchStart, f.fingerIndex, f.position);
    }
    m_timeSinceStartAction = now - m_startTimeAction;
    // The gesture reached so far selects the closing event, and OnTouchUp follows in every case.
    if (f.phase == TouchPhase::Ended || f.phase == TouchPhase::Canceled) {
        switch (f.gesture) {
        case GestureType::Swipe: {
            const Vector2 v = f.position - f.startPosition;
            // The end event reports the whole travel from the start point, unlike OnSwipe, which
            // reports one frame's movement.
            Raise(OnSwipeEnd, f.fingerIndex, f.startPosition, f.position, GetSwipe(f.startPosition, f.position), v.Length(), v);
            break;
        }
        case GestureType::LongTap: Raise(OnLongTapEnd, f.fingerIndex, f.position); break;
        case GestureType::Tap:
            if (f.tapCount < 2)
                Raise(OnSimpleTap, f.fingerIndex, f.position);
            else
                Raise(OnDoubleTap, f.fingerIndex, f.position);
            break;
        default: break;
        }
        // Copied first because the reset destroys the finger that f refers to. The slot is already
        // empty when the OnTouchUp handlers run.
        const int32_t index = f.fingerIndex;
        const Vector2 position = f.position;
        stored.reset();
        Raise(OnTouchUp, index, position);
        return;
    }
    // The finger must be still in this very frame as well as held long enough, and must not have
    // begun to swipe.
    if (f.phase == TouchPhase::Stationary && f.gesture == GestureType::Tap && m_timeSinceStartAction >= longTapTime) {
        f.gesture = GestureType::LongTap;
        Raise(OnLongTapStart, f.fingerIndex, f.position);
    }
    // Only a tap can turn into a swipe; once a long tap has begun, moving the finger does not
    // change its gesture.
    if (f.gesture == GestureType::Tap && !FingerInTolerance(f)) {
        f.gesture = GestureType::Swipe;
        Raise(OnSwipeStart, f.fingerIndex, f.startPosition, f.position, SwipeType::None, 0.0f, Vector2 {});
    }
    if (f.gesture == GestureType::Swipe)
        Raise(OnSwipe, f.fingerIndex, f.startPosition, f.position, GetSwipe({}, f.deltaPosition), 0.0f, f.deltaPosition);
    else if (f.gesture == GestureType::LongTap)
        Raise(OnLongTap, f.fingerIndex, f.position);
    // Raised on every frame the finger is handled while down, including its first, after the
    // gesture's own events.
    Raise(OnTouchDown, f.fingerIndex, f.position);
}

bool TouchInput::FingerInTolerance(const Finger& finger) const
{
    // Comparing squares avoids a square root; a finger exactly at the tolerance still counts as
    // inside.
    return (finger.position - finger.startPosition).SqrLength() <= stationnaryTolerance * stationnaryTolerance;
}

SwipeType TouchInput::GetSwipe(Vector2 start, Vector2 end) const
{
    // After normalising, the larger component measures how closely the travel follows an axis.
    // Travel of (30, 40) becomes (0.6, 0.8), which is Up if swipeTolerance is at most 0.8 and
    // Other if it is higher. A tie between the axes is judged as horizontal.
    const Vector2 d = Platform::Normalize(end - start);
    if (std::fabs(d.y) > std::fabs(d.x)) {
        if (d.y >= swipeTolerance)
            return SwipeType::Up;
        if (-d.y >= swipeTolerance)
            return SwipeType::Down;
        return SwipeType::Other;
    }
    if (d.x >= swipeTolerance)
        return SwipeType::Right;
    if (-d.x >= swipeTolerance)
        return SwipeType::Left;
    return SwipeType::Other;
}

int TouchInput::GetTwoFinger(int startIndex) const
{
    // Passing -1 searches from slot 0, and passing the first result finds the second finger.
    for (int slot = std::max(startIndex + 1, 0); slot < MaxFinger; ++slot)
        if (m_fingers[static_cast<size_t>(slot)])
            return slot;
    return -1;
}

bool TouchInput::IsMoveAxisEqualTwoFingerAxis(const Finger& f0, const Finger& f1) const
{
    // True when the fingers move in opposite directions along the line joining them. If f0 goes
    // from (0, 0) to (-5, 0) and f1 from (100, 0) to (105, 0), the axis is (1, 0) and the cosines
    // are -1 and 1, which is a spread.
    const Vector2 axis = Platform::Normalize(f1.oldPosition - f0.oldPosition);
    const Vector2 m0 = Platform::Normalize(f0.position - f0.oldPosition);
    const Vector2 m1 = Platform::Normalize(f1.position - f1.oldPosition);
    const float c0 = Platform::Dot(m0, axis), c1 = Platform::Dot(m1, axis);
    return (c0 >= swipeTolerance && c1 <= -swipeTolerance) || (c0 <= -swipeTolerance && c1 >= swipeTolerance);
}

void TouchInput::LeaveLongTap(float now)
{
    // oldGesture is the gesture at the end of the previous pass, so this reports the end of a long
    // tap that was already running when the pair started to move.
    if (m_twoFinger.oldGesture == GestureType::LongTap) {
        Raise(OnLongTapEnd2Fingers, m_twoFinger.position);
        m_twoFinger.startTimeAction = now;
    }
}

void TouchInput::TwoFinger()
{
    TwoFingerGesture& pair = m_twoFinger;
    const float now = Now();
    if (pair.currentGesture == GestureType::None) {
        const int first = GetTwoFinger(-1);
        const int second = first < 0 ? -1 : GetTwoFinger(first);
        if (first < 0 || second < 0)
            return;
        Finger& a = *m_fingers[static_cast<size_t>(first)];
        Finger& b = *m_fingers[static_cast<size_t>(second)];
        // A finger already swiping keeps its own gesture, and no pair forms as long as it does.
        if (a.gesture == GestureType::Swipe || b.gesture == GestureType::Swipe)
            return;
        pair.finger0 = first;
        pair.finger1 = second;
        pair.startTimeAction = now;
        pair.currentGesture = GestureType::Tap;
        // Equal old and current positions make the rest of this first pass see no movement; the
        // code below runs straight on in the same frame.
        a.startPosition = a.oldPosition = a.position;
        b.startPosition = b.oldPosition = b.position;
        pair.oldFingerDistance = Platform::Distance(a.position, b.position);
        pair.startPosition = pair.position = pair.oldPosition = (a.position + b.position) * 0.5f;
        pair.deltaPosition = {};
        Raise(OnTouchStart2Fingers, pair.position);
    } else if (pair.finger0 < 0 || pair.finger1 < 0 || !m_fingers[static_cast<size_t>(pair.finger0)]
        || !m_fingers[static_cast<size_t>(pair.finger1)]) {
        return;
    }
    Finger& f0 = *m_fingers[static_cast<size_t>(pair.finger0)];
    Finger& f1 = *m_fingers[static_cast<size_t>(pair.finger1)];

    pair.timeSinceStartAction = now - pair.startTimeAction;
    pair.position = (f0.position + f1.position) * 0.5f;
    pair.deltaPosition = pair.position - pair.oldPosition;
    pair.fingerDistance = Platform::Distance(f0.position, f1.position);

    if (f0.phase == TouchPhase::Canceled || f1.phase == TouchPhase::Canceled)
        pair.currentGesture = GestureType::Cancel;

    // One lifted finger is enough to end the pair. Only a long tap or a tap has a closing event of
    // its own; after a swipe, pinch or twist just OnTouchUp2Fingers follows.
    if (f0.phase == TouchPhase::Ended || f1.phase == TouchPhase::Ended || pair.currentGesture == GestureType::Cancel) {
        if (pair.currentGesture == GestureType::LongTap) {
            Raise(OnLongTapEnd2Fingers, pair.position);
        } else if (pair.currentGesture == GestureType::Tap) {
            // Both fingers need a tap count of 2 or more, so 2 and 1 is still a simple tap.
            if (f0.tapCount >= 2 && f1.tapCount >= 2)
                Raise(OnDoubleTap2Fingers, pair.position);
            else
                Raise(OnSimpleTap2Fingers, pair.position);
        }
        // Cleared before the event, so its handlers already find the pair ended.
        pair.currentGesture = GestureType::None;
        Raise(OnTouchUp2Fingers, pair.position);
        return;
    }

    // Each finger is measured against its own start, so two fingers drifting apart around a steady
    // midpoint do not make a long tap.
    if (pair.currentGesture == GestureType::Tap && pair.timeSinceStartAction >= longTapTime && FingerInTolerance(f0)
        && FingerInTolerance(f1)) {
        pair.currentGesture = GestureType::LongTap;
        Raise(OnLongTapStart2Fingers, pair.position);
    }

    if (f0.phase == TouchPhase::Moved || f1.phase == TouchPhase::Moved) {
        const Vector2 cur = f0.position - f1.position;
        const Vector2 old = f0.oldPosition - f1.oldPosition;
        // The midpoint must leave the tolerance once; after that the swipe state itself keeps this
        // branch open. Swipe, pinch and twist are tested one after another, so one pass can raise
        // more than one of them, and the last match sets the gesture.
        if (Platform::Distance(pair.position, pair.startPosition) >= stationnaryTolerance
            || pair.currentGesture == GestureType::Swipe) {
            const SwipeType s0 = GetSwipe(f0.oldPosition, f0.position);
            const SwipeType s1 = GetSwipe(f1.oldPosition, f1.position);
            // Both fingers must head the same clear way, which separates a swipe from a pinch.
            if (s0 == s1 && s0 != SwipeType::Other) {
                LeaveLongTap(now);
                pair.currentGesture = GestureType::Swipe;
                Raise(OnSwipe2Fingers, pair.deltaPosition.Length(), s0);
            }
        }
        // Positive when the fingers spread: a gap growing from 100 to 110 gives 10. The minimum
        // length applies only to starting a pinch; afterwards any nonzero change is reported.
        const float deltaPinch = cur.Length() - old.Length();
        if ((std::fabs(deltaPinch) >= minPinchLength && IsMoveAxisEqualTwoFingerAxis(f0, f1))
            || pair.currentGesture == GestureType::Pinch) {
            LeaveLongTap(now);
            pair.currentGesture = GestureType::Pinch;
            if (deltaPinch != 0)
                Raise(OnPinch, deltaPinch);
        }
        const double oldSq = old.SqrLength(), curSq = cur.SqrLength();
        float angle = 0;
        const double denominator = std::sqrt(oldSq * curSq);
        // Skips the division when the fingers coincide, and leaves the angle at 0 when the line
        // between them has hardly changed.
        if (denominator >= 1e-15 && (old - cur).SqrLength() >= 1e-10f) {
            // Rounding can push the ratio slightly past 1, where acos has no result, hence the
            // clamp.
            const double cosine = std::clamp((double(old.x) * cur.x + double(old.y) * cur.y) / denominator, -1.0, 1.0);
            angle = static_cast<float>(std::acos(cosine) * 180.0 / 3.14159265358979323846);
        }
        if (std::fabs(angle) >= minTwistAngle || pair.currentGesture == GestureType::Twist) {
            LeaveLongTap(now);
            pair.currentGesture = GestureType::Twist;
            if (angle != 0) {
                // acos gives no direction, so the sign comes from the cross product. Turning from
                // (1, 0) to (0, 1) gives 1 and therefore +90 degrees.
                const float crossZ = old.x * cur.y - old.y * cur.x;
                angle *= crossZ >= 0 ? 1.0f : -1.0f;
            }
            // Once twisting, this is raised on each pass in which a finger moves, even with an
            // angle of 0.
            Raise(OnTwist, angle);
        }
    } else if (pair.currentGesture == GestureType::LongTap) {
        Raise(OnLongTap2Fingers, pair.position);
    }

    Raise(OnTouchDown2Fingers, pair.position);
    // The old values are replaced only after all the tests, because the next pass measures its
    // movement against them.
    f0.oldPosition = f0.position;
    f1.oldPosition = f1.position;
    pair.oldFingerDistance = pair.fingerDistance;
    pair.oldPosition = pair.position;
    pair.oldGesture = pair.currentGesture;
}

} // namespace Basalt
