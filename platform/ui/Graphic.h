#pragma once
// What a visible control has in common: a tint and whether it takes pointer hits.
#include "platform/Component.h"
#include "platform/Math.h"

namespace Platform::Ui {

// The engine's colour (Math.h): linear red, green, blue and alpha, 0 to 1.
using Platform::Color;

class Graphic : public Component {
public:
    Color color;
    // False: pointer hits pass through to whatever lies below.
    bool raycastTarget = true;

protected:
    Graphic() = default;
};

} // namespace Platform::Ui
