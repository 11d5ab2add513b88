#pragma once
// The root of a drawn user interface: what the terminal view draws, in sorting order.
//
// Disabling the canvas component (SetEnabled(false)) hides everything below it while the
// objects stay active; the launcher shows and hides whole screens that way.
#include "platform/Component.h"

#include <cstdint>

namespace Platform::Ui {

class Canvas : public Component {
public:
    // Design units to screen pixels.
    float scaleFactor = 1;
    // Canvases with a higher order are drawn over lower ones.
    int32_t sortingOrder = 0;
    // The camera component that maps screen points into this canvas's world, or none. Any
    // component for now: the engine layer has no camera yet.
    Ref<Component> worldCamera;
};

} // namespace Platform::Ui
