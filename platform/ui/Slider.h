#pragma once
// A value between a minimum and a maximum (progress bars, volume).
//
//     slider->onValueChanged.AddListener(Platform::Delegate<void(float)>(this, &Loading::OnProgress));
//     slider->SetValue(0.4f);                  // clamped; notifies when the value changed
//     slider->SetValueWithoutNotify(2);        // clamped to the maximum, no notification
//
// The value always lies in the range; changing the range moves a value that falls
// outside it to the nearer end, with a notification. A range given the wrong way round
// (minimum above maximum) is used as if its ends were swapped.
#include "platform/ui/Listeners.h"
#include "platform/ui/Selectable.h"

namespace Platform::Ui {

class Slider : public Selectable {
public:
    Listeners<float> onValueChanged;

    float Value() const { return m_value; }
    // Values that are not numbers are ignored.
    void SetValue(float value);
    void SetValueWithoutNotify(float value);

    float MinValue() const { return m_minValue; }
    float MaxValue() const { return m_maxValue; }
    void SetMinValue(float minValue);
    void SetMaxValue(float maxValue);

    // Where the value lies in the range, 0 to 1 (0 for an empty range).
    float NormalizedValue() const;
    void SetNormalizedValue(float fraction);

private:
    // The value clamped into the current range.
    float Clamped(float value) const;
    // Stores a value and notifies when it changed.
    void Set(float value, bool notify);

    float m_minValue = 0;
    float m_maxValue = 1;
    float m_value = 0;
};

} // namespace Platform::Ui
