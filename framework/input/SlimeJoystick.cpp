/*
 * Turns press, drag and release into canvas-space axis values and move events, and passes the same
 * gesture to the optional blob and light. OnPointerDown stores the press point that OnDrag
 * subtracts, and OnPointerUp reads the axis values left by the last drag to decide whether a move
 * has to be ended.
 */
#include "framework/input/SlimeJoystick.h"

#include "framework/diagnostics/Log.h"
#include "platform/GameObject.h"

namespace Basalt {

void SlimeJoystick::OnStart()
{
    if (!m_SlimeStretchController)
        Log::Input().Error("SlimeJoyStick 中的 SlimeController 对象为空");
    if (!m_FingerLightController)
        Log::Input().Error("SlimeJoyStick 中的 FingerLight 对象为空");
    m_canvas = Platform::Ui::Canvas::InParents(GetGameObject());
    JoystickDisplay(false);
}

Platform::Vector2 SlimeJoystick::ScreenPosToCanavsPos(Platform::Vector2 pos) const
{
    const Platform::Ui::Canvas* canvas = m_canvas.Get();
    // Without a canvas, or with a zero scale that cannot be divided by, the pixel position is used
    // unchanged.
    if (!canvas || canvas->scaleFactor == 0)
        return pos;
    // At a scale factor of 2, a touch at pixel 300 becomes 150 canvas units.
    return pos * (1.0f / canvas->scaleFactor);
}

void SlimeJoystick::JoystickDisplay(bool flag)
{
    if (auto* stretch = m_SlimeStretchController.Get())
        stretch->SlimeDisplay(flag);
    if (auto* click = m_SlimeClickController.Get())
        click->SlimeDisplay(flag);
    if (auto* light = m_FingerLightController.Get())
        light->FingerLightDisplay(flag);
}

void SlimeJoystick::OnPointerDown(Platform::Vector2 p)
{
    const Platform::Vector2 c = ScreenPosToCanavsPos(p);
    if (auto* light = m_FingerLightController.Get())
        light->ShowFingerLight(c, 0, true);
    if (auto* stretch = m_SlimeStretchController.Get())
        stretch->StartController(c);
    m_startPosition = c;
}

void SlimeJoystick::OnDrag(Platform::Vector2 p)
{
    const Platform::Vector2 c = ScreenPosToCanavsPos(p);
    const Platform::Vector2 d = c - m_startPosition;
    const float distance = d.Length();
    if (distance <= m_MaxMoveRadius) {
        if (auto* light = m_FingerLightController.Get())
            light->ShowFingerLight(c, distance, true);
        if (auto* stretch = m_SlimeStretchController.Get())
            stretch->MoveController(d, distance);
    }
    m_horizontalAxis.SetValue(d.x);
    m_verticalAxis.SetValue(d.y);
    // A drag event with no offset still writes zero to both axes but raises no move events.
    if (d.x == 0 && d.y == 0)
        return;
    if (!m_moveStart) {
        // Set before the event so that a handler which releases the stick can clear it again,
        // which the next test detects.
        m_moveStart = true;
        OnMoveStartEvent();
        if (!m_moveStart)
            return; // a move-start handler released the stick
    }
    OnMoveEvent(d.x, d.y);
}

void SlimeJoystick::OnPointerUp()
{
    m_moveStart = false;
    if (auto* stretch = m_SlimeStretchController.Get())
        stretch->EndController();
    if (auto* light = m_FingerLightController.Get())
        light->ShowFingerLight({}, 0, false);
    if (m_horizontalAxis.Value() != 0 || m_verticalAxis.Value() != 0) {
        // Raised while the axes still hold the last offset; they are cleared only once the
        // handlers have run.
        OnMoveEndEvent();
        m_horizontalAxis.SetValue(0);
        m_verticalAxis.SetValue(0);
    }
}

void SlimeJoystick::CrushSlimeDock(Platform::Vector2 p)
{
    if (auto* click = m_SlimeClickController.Get())
        click->CrushPolygonAnim(ScreenPosToCanavsPos(p));
}

} // namespace Basalt
