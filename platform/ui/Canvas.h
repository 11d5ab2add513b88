#pragma once
// The root of a drawn user interface: what the terminal view draws, in sorting order.
//
// Disabling the canvas component (SetEnabled(false)) hides everything below it while the
// objects stay active; the launcher shows and hides whole screens that way.
//
// Render modes say where the canvas lies in the world:
//   ScreenSpaceOverlay  over everything, one world unit per screen pixel: the canvas's
//                       rectangle covers the screen at z = 0, its pivot at the screen's centre
//   ScreenSpaceCamera   planeDistance in front of worldCamera (a Platform::Camera), facing it
//                       and scaled to fill its view; without a camera, as an overlay
//   WorldSpace          wherever its Transform puts it
// A root canvas in a screen-space mode lays itself out when a rectangle below it is asked for
// a world position (RectTransform.h): rectangle size = screen size / scaleFactor, pivot and
// anchors at the centre, and the Transform placed as above.
#include "platform/Component.h"

#include <cstdint>

namespace Platform {
class Camera;
class GameObject;
}

namespace Platform::Ui {

enum class RenderMode : int32_t { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas : public Component {
public:
    // Design units to screen pixels.
    float scaleFactor = 1;
    // Canvases with a higher order are drawn over lower ones.
    int32_t sortingOrder = 0;
    // The camera component that maps screen points into this canvas's world, or none (a
    // reference to any component; only a Platform::Camera serves as the camera).
    Ref<Component> worldCamera;
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    // Distance of a camera canvas from its camera.
    float planeDistance = 100;

    // The render mode as its number (templates); an unknown number is ignored.
    int32_t RenderModeNumber() const { return static_cast<int32_t>(renderMode); }
    void SetRenderModeNumber(int32_t mode)
    {
        if (mode >= 0 && mode <= 2)
            renderMode = static_cast<RenderMode>(mode);
    }

    // worldCamera as a camera, or null.
    Camera* GetCamera() const;
    // The camera screen points go through for this canvas: its camera in ScreenSpaceCamera
    // mode, else null (an overlay, or a world canvas without an event camera).
    Camera* EventCamera() const;
    // Places a root canvas of a screen-space mode (above); false for anything else.
    bool ApplyLayout();

    // The canvas on an object or on its nearest parent that has one.
    static Canvas* InParents(const GameObject& go);
};

} // namespace Platform::Ui
