#pragma once
// A picture: a sprite by name (looked up by whoever draws it), tinted, optionally filled
// only partly (progress bars and radial timers).
#include "platform/ui/Graphic.h"

#include <string>

namespace Platform::Ui {

class Image : public Graphic {
public:
    // Name of the sprite asset; empty draws a plain rectangle of the color.
    std::string sprite;

    // The drawn fraction, 0 to 1.
    float FillAmount() const { return m_fillAmount; }
    // Clamps to [0, 1]; a value that is not a number is ignored.
    void SetFillAmount(float amount);

private:
    float m_fillAmount = 1;
};

} // namespace Platform::Ui
