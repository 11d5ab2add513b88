#pragma once
// Joystick: an on-screen stick on a UI canvas - a base graphic and a stick graphic.
//
//     auto* js = go->AddComponent<Basalt::Joystick>();   // go below a Platform::Ui::Canvas
//     js->m_JoystickBase = baseObject;                    // each with a Platform::Ui::RectTransform
//     js->m_Stick = stickObject;
//     js->m_JoystickShowType = Basalt::JoystickType::Dynamic;
//
// Static: the stick rests in place; a touch over the joystick's own rectangle grabs it.
// Dynamic: the joystick is hidden until a finger lands in m_JoystickActiveArea (a part of the
// canvas, by local coordinates relative to the canvas's pivot, strict comparisons); then base
// and stick appear under that point. Dragging moves the stick within m_MovementRange canvas
// units of the centre of its travel (along the axes m_JoystickMoveAxis allows); the axis
// values are the offset over the range, each clamped to [-1, 1]. With m_MoveStickBase (dynamic
// only) a drag beyond the range pulls the base along and the stick stays under the finger.
// Events: move start when the stick leaves the centre, move on every drag step with non-zero
// values, move end at release only when the values were non-zero then.
//
// Start-up (once before the first frame) finds the canvas on this object or its nearest parent,
// its event camera (the canvas's camera in ScreenSpaceCamera mode), this object's rectangle
// and those of m_JoystickBase and m_Stick. Each part that is missing is one error line on the
// Input logger, "未找到 <label> 组件", the labels being the canvas's type name, then
// "Joystick Area", "JoystickBase" and "joystick", each with the rectangle's type name; start-up
// goes on, and every step that would use a missing part skips it.
#include "framework/input/JoystickBase.h"
#include "platform/Camera.h"
#include "platform/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"

namespace Basalt {

enum class JoystickType : int32_t { Dynamic = 0, Static = 1 };
enum class ControlMovementDirection : int32_t { Horizontal = 1, Vertical = 2, Both = 3 };
enum class JoystickArea : int32_t {
    FullScreen = 0, Left = 1, Right = 2, Top = 3, Bottom = 4, TopLeft = 5, TopRight = 6, BottomLeft = 7, BottomRight = 8,
};

class Joystick : public JoystickBase {
public:
    float m_MovementRange = 50;
    ControlMovementDirection m_JoystickMoveAxis = ControlMovementDirection::Both;
    JoystickType m_JoystickShowType = JoystickType::Dynamic;
    JoystickArea m_JoystickActiveArea = JoystickArea::Left;
    bool m_MoveStickBase = false;
    Platform::Ref<Platform::GameObject> m_JoystickBase;
    Platform::Ref<Platform::GameObject> m_Stick;

    virtual void Start();
    virtual bool IsScreenPointOverAreaStaic(Platform::Vector2 screenPosition);
    virtual bool IsScreenPointOverAreaDynamic(Platform::Vector2 screenPosition);

    void EventDeactivate() override;
    void JoystickDisplay(bool flag) override;
    bool IsScreenPointOverArea(Platform::Vector2 sceenPosition) override;
    void OnPointerDown(Platform::Vector2 position) override;
    void OnDrag(Platform::Vector2 position) override;
    void OnPointerUp() override;
    void OnStart() override { Start(); }

    Platform::Ui::Canvas* CanvasCache() const { return m_canvasCache.Get(); }
    Platform::Vector2 IntermediateStickPosition() const { return m_intermediateStickPosition; }

protected:
    Platform::Ref<Platform::Ui::Canvas> m_canvasCache;
    Platform::Ref<Platform::Camera> m_currentEventCamera;
    Platform::Ref<Platform::Ui::RectTransform> m_linkedJoystickTransform;
    Platform::Ref<Platform::Ui::RectTransform> m_stickBaseTransform;
    Platform::Ref<Platform::Ui::RectTransform> m_stickTransform;
    Platform::Vector2 m_initialStickBasePosition;
    Platform::Vector2 m_initialStickPosition;
    Platform::Vector2 m_intermediateStickPosition;
    Platform::Vector2 m_oldTempAxis;
    float m_oneOverMovementRange = 1.0f / 50;

private:
    bool MoveUnder(Platform::Ui::RectTransform& rect, Platform::Vector2 screen);
};

} // namespace Basalt
