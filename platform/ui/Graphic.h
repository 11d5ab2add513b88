#pragma once
// What a visible control has in common: a tint and whether it takes pointer hits.
#include "platform/Component.h"

namespace Platform::Ui {

// Linear red, green, blue and alpha, 0 to 1. Templates write it as [r, g, b, a].
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    constexpr bool operator==(const Color&) const = default;
    static constexpr Color White() { return {}; }
    static constexpr Color Clear() { return { 0, 0, 0, 0 }; }
};

class Graphic : public Component {
public:
    Color color;
    // False: pointer hits pass through to whatever lies below.
    bool raycastTarget = true;

protected:
    Graphic() = default;
};

} // namespace Platform::Ui
