// Behaviour of Image, Button, Toggle and Slider: small enough to keep together.
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toggle.h"

#include <algorithm>
#include <cmath>

namespace Platform::Ui {

void Image::SetFillAmount(float amount)
{
    // std::clamp hands a NaN straight back, because comparisons with it are false, so it is
    // stopped here and the old amount stays.
    if (!std::isnan(amount))
        m_fillAmount = std::clamp(amount, 0.0f, 1.0f);
}

void Selectable::SetPressed(bool pressed)
{
    // A press on a control that takes no input is stored as not pressed.
    m_pressed = pressed && IsInteractable();
    RefreshTint();
}

void Selectable::RefreshTint()
{
    if (transition != Transition::ColorTint)
        return;
    // Disabled is tested first, so it wins over a held press.
    if (Graphic* g = targetGraphic.Get())
        g->color = !IsInteractable() ? colors.disabledColor : m_pressed ? colors.pressedColor : colors.normalColor;
}

bool Button::Click()
{
    if (!IsInteractable())
        return false;
    onClick.Invoke();
    return true;
}

void Toggle::SetIsOn(bool on)
{
    if (m_isOn == on)
        return;
    // Stored before the listeners run, so a handler that reads IsOn() already sees the new state.
    m_isOn = on;
    onValueChanged.Invoke(on);
}

bool Toggle::Click()
{
    if (!IsInteractable())
        return false;
    SetIsOn(!m_isOn);
    return true;
}

float Slider::Clamped(float value) const
{
    // std::clamp needs its lower bound first: a minimum of 10 and a maximum of 0 still clamp into
    // 0 to 10.
    return std::clamp(value, std::min(m_minValue, m_maxValue), std::max(m_minValue, m_maxValue));
}

void Slider::Set(float value, bool notify)
{
    if (std::isnan(value))
        return;
    float v = Clamped(value);
    // Compared after clamping: at 1 in the range 0 to 1, setting 5 changes nothing and stays
    // silent.
    if (v == m_value)
        return;
    m_value = v;
    if (notify)
        onValueChanged.Invoke(v);
}

void Slider::SetValue(float value) { Set(value, true); }
void Slider::SetValueWithoutNotify(float value) { Set(value, false); }

void Slider::SetMinValue(float minValue)
{
    if (std::isnan(minValue))
        return;
    m_minValue = minValue;
    // Setting the current value again clamps it to the new range: 0.2 becomes 0.5 when the minimum
    // rises to 0.5.
    Set(m_value, true);
}

void Slider::SetMaxValue(float maxValue)
{
    if (std::isnan(maxValue))
        return;
    m_maxValue = maxValue;
    Set(m_value, true);
}

float Slider::NormalizedValue() const
{
    float lo = std::min(m_minValue, m_maxValue), hi = std::max(m_minValue, m_maxValue);
    // An empty range would divide by zero.
    return hi > lo ? (m_value - lo) / (hi - lo) : 0.0f;
}

void Slider::SetNormalizedValue(float fraction)
{
    if (std::isnan(fraction))
        return;
    float lo = std::min(m_minValue, m_maxValue), hi = std::max(m_minValue, m_maxValue);
    SetValue(lo + std::clamp(fraction, 0.0f, 1.0f) * (hi - lo));
}

} // namespace Platform::Ui
