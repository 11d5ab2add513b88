#pragma once
// JoystickBase: the part of an on-screen stick that binds to touch gestures, decides which
// finger owns the stick, simulates the stick from the keyboard and raises the movement events.
//
//     auto* stick = Basalt::JoystickBase::Get();                    // the last joystick created
//     stick->OnMove += Basalt::MoveHandler::Bind(owner, [](float x, float z) { ... });
//
// Touch binding (made when the component is enabled, removed when it is disabled):
//   m_ShowWhenSwipe on   the stick engages only once a finger swipes (TouchInput's swipe
//                        events), at the point where that finger first touched, when that point
//                        is over the area (IsScreenPointOverArea) and no one owns the stick
//   m_ShowWhenSwipe off  the touch events: engage at touch start, drag at touch down, release
//                        at touch up
// The owning finger alone drags and releases it: a second finger cannot take over.
// Keyboard simulation (each frame; not on a mobile platform, nor with m_KeyboardSimulation off):
// the raw named axes m_HorizontalAxisName and m_VerticalAxisName; while either is non-zero the
// keyboard raises move (x, z) - also while a finger owns the stick - after taking ownership as
// KeyboardID with a move start when no one owned it; when both are zero again and the keyboard
// owns the stick, it lets go with a move end.
// OnMoveStartEvent, OnMoveEvent and OnMoveEndEvent raise their event only while the stick is
// active (EventActive / EventDeactivate). In this base, the visual hooks do nothing and every
// point is over the area; Joystick and SlimeJoystick fill them in.
//
// Settings changed after the component was enabled take effect at its next frame.
//
// The movement events are per instance and swap their handler lists atomically, so any thread
// may subscribe. Everything else is main thread only.
#include "framework/input/VirtualAxis.h"
#include "platform/Component.h"
#include "platform/Delegate.h"
#include "platform/Math.h"

#include <cstdint>
#include <string>

namespace Basalt {

enum class SwipeType : int32_t;

using MoveStartHandler = Platform::Delegate<void()>;
using MoveHandler = Platform::Delegate<void(float xAxisValue, float zAxisValue)>;
using MoveEndHandler = Platform::Delegate<void()>;

class JoystickBase : public Platform::Component {
public:
    static constexpr int32_t KeyboardID = 256;

    Platform::Event<> OnMoveStart;
    Platform::Event<float, float> OnMove;
    Platform::Event<> OnMoveEnd;

    std::string m_HorizontalAxisName = "Horizontal";
    std::string m_VerticalAxisName = "Vertical";
    bool m_ShowWhenSwipe = true;
    bool m_KeyboardSimulation = true;

    // The joystick created last (none once it is destroyed).
    static JoystickBase* Get();

    int32_t LastFingerID() const { return m_lastFingerID; }
    bool IsEventActive() const { return m_eventActive; }
    float HorizontalValue() const { return m_horizontalAxis.Value(); }
    float VerticalValue() const { return m_verticalAxis.Value(); }

    virtual void EventActive();
    virtual void EventDeactivate();
    virtual void JoystickDisplay(bool flag);
    virtual bool IsScreenPointOverArea(Platform::Vector2 sceenPosition);
    virtual void OnMoveStartEvent();
    virtual void OnMoveEvent(float xValue, float zValue);
    virtual void OnMoveEndEvent();
    virtual void OnPointerDown(Platform::Vector2 position);
    virtual void OnDrag(Platform::Vector2 position);
    virtual void OnPointerUp();

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;
    void OnDestroy() override;

protected:
    bool m_eventActive = true;
    int32_t m_lastFingerID = -1;
    VirtualAxis m_horizontalAxis { "Horizontal" };
    VirtualAxis m_verticalAxis { "Vertical" };

private:
    void Bind(bool subscribe);
    void SwipeStart(int32_t finger, Platform::Vector2 start, Platform::Vector2 position, SwipeType, float, Platform::Vector2);
    void Swipe(int32_t finger, Platform::Vector2 start, Platform::Vector2 position, SwipeType, float, Platform::Vector2);
    void SwipeEnd(int32_t finger, Platform::Vector2 start, Platform::Vector2 position, SwipeType, float, Platform::Vector2);
    void TouchStart(int32_t finger, Platform::Vector2 position);
    void TouchDown(int32_t finger, Platform::Vector2 position);
    void TouchUp(int32_t finger, Platform::Vector2 position);

    bool m_boundToSwipe = false;
    bool m_bound = false;
};

} // namespace Basalt
