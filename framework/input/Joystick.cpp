#include "framework/input/Joystick.h"

#include "framework/diagnostics/Log.h"
#include "platform/TypeRegistry.h"
#include "platform/VectorMath.h"
#include "platform/ui/RectTransformUtility.h"

#include <algorithm>
#include <string>

namespace Basalt {

namespace {

template <class T>
std::string TypeName(const char* fallback)
{
    const Platform::TypeInfo* info = Platform::TypeRegistry::Of<T>();
    return info ? info->name : std::string(fallback);
}

void NotFound(const std::string& label)
{
    Log::Input().Error("未找到 " + label + " 组件");
}

} // namespace

void Joystick::Start()
{
    using Platform::Ui::Canvas;
    using Platform::Ui::RectTransform;
    const std::string rectName = TypeName<RectTransform>("Platform.Ui.RectTransform");
    Canvas* canvas = Canvas::InParents(GetGameObject());
    m_canvasCache = canvas;
    if (!canvas)
        NotFound(TypeName<Canvas>("Platform.Ui.Canvas"));
    m_currentEventCamera = canvas ? canvas->EventCamera() : nullptr;

    m_linkedJoystickTransform = GetComponent<RectTransform>();
    if (!m_linkedJoystickTransform)
        NotFound("Joystick Area " + rectName);
    Platform::GameObject* base = m_JoystickBase.Get();
    m_stickBaseTransform = base ? base->GetComponent<RectTransform>() : nullptr;
    if (!m_stickBaseTransform)
        NotFound("JoystickBase " + rectName);
    Platform::GameObject* stick = m_Stick.Get();
    m_stickTransform = stick ? stick->GetComponent<RectTransform>() : nullptr;
    if (!m_stickTransform)
        NotFound("joystick " + rectName);

    if (RectTransform* r = m_stickBaseTransform.Get())
        m_initialStickBasePosition = r->anchoredPosition;
    if (RectTransform* r = m_stickTransform.Get())
        m_initialStickPosition = m_intermediateStickPosition = r->anchoredPosition;
    m_oneOverMovementRange = 1.0f / m_MovementRange;

    if (m_JoystickShowType == JoystickType::Dynamic)
        JoystickDisplay(false);
}

void Joystick::JoystickDisplay(bool flag)
{
    if (Platform::GameObject* base = m_JoystickBase.Get())
        base->SetActive(flag);
    if (Platform::GameObject* stick = m_Stick.Get())
        stick->SetActive(flag);
}

bool Joystick::IsScreenPointOverArea(Platform::Vector2 p)
{
    switch (m_JoystickShowType) {
    case JoystickType::Static: return IsScreenPointOverAreaStaic(p);
    case JoystickType::Dynamic: return IsScreenPointOverAreaDynamic(p);
    }
    return false;
}

bool Joystick::IsScreenPointOverAreaStaic(Platform::Vector2 p)
{
    Platform::Ui::RectTransform* area = m_linkedJoystickTransform.Get();
    return area && Platform::Ui::RectangleContainsScreenPoint(*area, p, m_currentEventCamera.Get());
}

bool Joystick::IsScreenPointOverAreaDynamic(Platform::Vector2 p)
{
    Platform::Ui::Canvas* canvas = m_canvasCache.Get();
    Platform::Ui::RectTransform* rect = canvas ? canvas->GetComponent<Platform::Ui::RectTransform>() : nullptr;
    Platform::Vector2 local;
    if (!rect || !Platform::Ui::ScreenPointToLocalPointInRectangle(*rect, p, m_currentEventCamera.Get(), local))
        return false;
    const float x = local.x, y = local.y;
    switch (m_JoystickActiveArea) {
    case JoystickArea::FullScreen: return true;
    case JoystickArea::Left: return x < 0;
    case JoystickArea::Right: return x > 0;
    case JoystickArea::Top: return y > 0;
    case JoystickArea::Bottom: return y < 0;
    case JoystickArea::TopLeft: return x < 0 && y > 0;
    case JoystickArea::TopRight: return x > 0 && y > 0;
    case JoystickArea::BottomLeft: return x < 0 && y < 0;
    case JoystickArea::BottomRight: return x > 0 && y < 0;
    }
    return false;
}

bool Joystick::MoveUnder(Platform::Ui::RectTransform& rect, Platform::Vector2 screen)
{
    Platform::Vector3 world;
    if (!Platform::Ui::ScreenPointToWorldPointInRectangle(rect, screen, m_currentEventCamera.Get(), world))
        return false;
    rect.SetWorldPosition(world);
    return true;
}

void Joystick::OnPointerDown(Platform::Vector2 p)
{
    if (!m_eventActive)
        return;
    if (m_JoystickShowType == JoystickType::Static) {
        OnDrag(p);
        return;
    }
    if (Platform::Ui::RectTransform* base = m_stickBaseTransform.Get())
        MoveUnder(*base, p);
    if (Platform::Ui::RectTransform* stick = m_stickTransform.Get()) {
        MoveUnder(*stick, p);
        m_intermediateStickPosition = stick->anchoredPosition;
    }
    JoystickDisplay(true);
}

void Joystick::OnDrag(Platform::Vector2 p)
{
    if (!m_eventActive)
        return;
    Platform::Ui::RectTransform* stick = m_stickTransform.Get();
    if (!stick)
        return;
    MoveUnder(*stick, p);
    Platform::Vector2 a = stick->anchoredPosition;
    const auto axes = static_cast<int32_t>(m_JoystickMoveAxis);
    if (!(axes & static_cast<int32_t>(ControlMovementDirection::Horizontal)))
        a.x = m_intermediateStickPosition.x;
    if (!(axes & static_cast<int32_t>(ControlMovementDirection::Vertical)))
        a.y = m_intermediateStickPosition.y;
    stick->anchoredPosition = a;

    Platform::Vector2 d = a - m_intermediateStickPosition;
    const float length = d.Length();
    if (length > m_MovementRange) {
        const Platform::Vector2 overshoot = d * ((length - m_MovementRange) / length);
        d = d * (m_MovementRange / length);
        if (m_JoystickShowType == JoystickType::Dynamic && m_MoveStickBase) {
            if (Platform::Ui::RectTransform* base = m_stickBaseTransform.Get())
                base->anchoredPosition += overshoot;
            m_intermediateStickPosition += overshoot;
        } else {
            stick->anchoredPosition = m_intermediateStickPosition + d;
        }
    }
    const float x = std::clamp(d.x * m_oneOverMovementRange, -1.0f, 1.0f);
    const float z = std::clamp(d.y * m_oneOverMovementRange, -1.0f, 1.0f);
    m_horizontalAxis.SetValue(x);
    m_verticalAxis.SetValue(z);
    if (x != 0 || z != 0) {
        if (m_oldTempAxis.SqrLength() < 1e-10f)
            OnMoveStartEvent();
        OnMoveEvent(x, z);
    }
    m_oldTempAxis = { x, z };
}

void Joystick::OnPointerUp()
{
    if (!m_eventActive)
        return;
    if (Platform::Ui::RectTransform* base = m_stickBaseTransform.Get())
        base->anchoredPosition = m_initialStickBasePosition;
    if (Platform::Ui::RectTransform* stick = m_stickTransform.Get()) {
        stick->anchoredPosition = m_initialStickPosition;
        m_intermediateStickPosition = stick->anchoredPosition;
    }
    if (m_horizontalAxis.Value() != 0 || m_verticalAxis.Value() != 0)
        OnMoveEndEvent();
    m_horizontalAxis.SetValue(0);
    m_verticalAxis.SetValue(0);
    m_oldTempAxis = {};
    if (m_JoystickShowType == JoystickType::Dynamic)
        JoystickDisplay(false);
}

void Joystick::EventDeactivate()
{
    OnPointerUp();
    m_eventActive = false;
}

} // namespace Basalt
