#pragma once
// A label.
#include "platform/ui/Graphic.h"

#include <cstdint>
#include <string>

namespace Platform::Ui {

// Where the text sits in its rectangle. Stored as its number in templates.
enum class TextAnchor : int32_t {
    UpperLeft = 0,
    UpperCenter = 1,
    UpperRight = 2,
    MiddleLeft = 3,
    MiddleCenter = 4,
    MiddleRight = 5,
    LowerLeft = 6,
    LowerCenter = 7,
    LowerRight = 8,
};

class Text : public Graphic {
public:
    std::string text;
    int32_t fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
};

} // namespace Platform::Ui
