/*
 * Turns touch, swipe and keyboard input into one stick with a single owner. Bind connects the
 * gesture events, the swipe handlers pass into the touch handlers, and these call the overridable
 * pointer hooks. m_lastFingerID is the shared state: -1 when free, a finger's number while
 * touched, KeyboardID while keys drive the stick. OnUpdate polls the keyboard and raises the move
 * events itself, without the pointer hooks.
 */
#include "framework/input/JoystickBase.h"

#include "framework/input/TouchInput.h"
#include "platform/Input.h"

namespace Basalt {

namespace {
Platform::Ref<JoystickBase>& Instance()
{
    static Platform::Ref<JoystickBase> s_Instance;
    return s_Instance;
}
} // namespace

JoystickBase* JoystickBase::Get() { return Instance().Get(); }

void JoystickBase::OnCreate()
{
    m_horizontalAxis = VirtualAxis(m_HorizontalAxisName);
    m_verticalAxis = VirtualAxis(m_VerticalAxisName);
    Instance() = this;
}

void JoystickBase::OnDestroy()
{
    Bind(false);
    // An older joystick destroyed after a newer one was created must not clear the newer one's
    // registration.
    if (Instance().Get() == this)
        Instance().Reset();
}

void JoystickBase::OnEnable() { Bind(true); }
void JoystickBase::OnDisable() { Bind(false); }

void JoystickBase::Bind(bool subscribe)
{
    // Repeated calls with the same state do nothing, so OnDestroy after OnDisable does not
    // unsubscribe twice, and no handler is added twice.
    if (subscribe == m_bound)
        return;
    m_bound = subscribe;
    // Taken only when subscribing: m_ShowWhenSwipe may change while bound, and unsubscribing has
    // to address the events that were really subscribed.
    if (subscribe)
        m_boundToSwipe = m_ShowWhenSwipe;
    // Unsubscribing passes newly built handlers, so removal depends on delegates comparing equal
    // by object and method.
    auto apply = [subscribe](auto& event, const auto& handler) {
        if (subscribe)
            event.Subscribe(handler);
        else
            event.Unsubscribe(handler);
    };
    if (m_boundToSwipe) {
        apply(TouchInput::OnSwipeStart, SwipeHandler(this, &JoystickBase::SwipeStart));
        apply(TouchInput::OnSwipe, SwipeHandler(this, &JoystickBase::Swipe));
        apply(TouchInput::OnSwipeEnd, SwipeHandler(this, &JoystickBase::SwipeEnd));
    } else {
        apply(TouchInput::OnTouchStart, TouchHandler(this, &JoystickBase::TouchStart));
        apply(TouchInput::OnTouchDown, TouchHandler(this, &JoystickBase::TouchDown));
        apply(TouchInput::OnTouchUp, TouchHandler(this, &JoystickBase::TouchUp));
    }
}

void JoystickBase::SwipeStart(int32_t finger, Platform::Vector2 start, Platform::Vector2, SwipeType, float, Platform::Vector2)
{
    TouchStart(finger, start);
}

void JoystickBase::Swipe(int32_t finger, Platform::Vector2, Platform::Vector2 position, SwipeType, float, Platform::Vector2)
{
    TouchDown(finger, position);
}

void JoystickBase::SwipeEnd(int32_t finger, Platform::Vector2, Platform::Vector2 position, SwipeType, float, Platform::Vector2)
{
    TouchUp(finger, position);
}

void JoystickBase::TouchStart(int32_t finger, Platform::Vector2 position)
{
    // KeyboardID also counts as an owner, so a touch that starts while the keys own the stick is
    // ignored.
    if (m_lastFingerID == -1 && IsScreenPointOverArea(position)) {
        m_lastFingerID = finger;
        OnPointerDown(position);
    }
}

void JoystickBase::TouchDown(int32_t finger, Platform::Vector2 position)
{
    if (finger == m_lastFingerID)
        OnDrag(position);
}

void JoystickBase::TouchUp(int32_t finger, Platform::Vector2)
{
    if (finger == m_lastFingerID) {
        // Freed before the hook runs, so code inside OnPointerUp already sees the stick without an
        // owner.
        m_lastFingerID = -1;
        OnPointerUp();
    }
}

void JoystickBase::OnUpdate()
{
    // Settings written after the component was enabled (code sets fields after AddComponent)
    // take effect here: the binding follows m_ShowWhenSwipe, the axes their names.
    if (m_bound && m_boundToSwipe != m_ShowWhenSwipe) {
        Bind(false);
        Bind(true);
    }
    if (m_horizontalAxis.Name() != m_HorizontalAxisName)
        m_horizontalAxis.SetName(m_HorizontalAxisName);
    if (m_verticalAxis.Name() != m_VerticalAxisName)
        m_verticalAxis.SetName(m_VerticalAxisName);
    if (Platform::Input::IsMobilePlatform() || !m_KeyboardSimulation)
        return;
    const float x = Platform::Input::GetAxisRaw(m_horizontalAxis.Name());
    const float z = Platform::Input::GetAxisRaw(m_verticalAxis.Name());
    if (x != 0 || z != 0) {
        // From a free stick, a raw axis pair of (1, 0) raises start and then move in this frame;
        // later frames raise only move, and the first frame at (0, 0) raises end.
        if (m_lastFingerID == -1) {
            OnMoveStartEvent();
            m_lastFingerID = KeyboardID;
        }
        OnMoveEvent(x, z);
    } else if (m_lastFingerID == KeyboardID) {
        m_lastFingerID = -1;
        OnMoveEndEvent();
    }
}

void JoystickBase::EventActive() { m_eventActive = true; }
void JoystickBase::EventDeactivate() { m_eventActive = false; }
void JoystickBase::JoystickDisplay(bool) {}
bool JoystickBase::IsScreenPointOverArea(Platform::Vector2) { return true; }
void JoystickBase::OnPointerDown(Platform::Vector2) {}
void JoystickBase::OnDrag(Platform::Vector2) {}
void JoystickBase::OnPointerUp() {}

void JoystickBase::OnMoveStartEvent()
{
    if (m_eventActive)
        OnMoveStart.Invoke();
}

void JoystickBase::OnMoveEvent(float xValue, float zValue)
{
    if (m_eventActive)
        OnMove.Invoke(xValue, zValue);
}

void JoystickBase::OnMoveEndEvent()
{
    if (m_eventActive)
        OnMoveEnd.Invoke();
}

} // namespace Basalt
