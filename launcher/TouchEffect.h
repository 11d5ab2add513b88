#pragma once
// TouchEffect: a short effect where a touch ends, once the game has taken over.
//
// After all per-frame updates, every touch of this frame (Platform::Input, sampled at the start
// of the frame) whose phase is Ended spawns the effect at its screen position (SpawnEffect).
// SpawnEffect plays only when the entry component exists and
// has handed over (Main::IsUpdated); before that a touch spawns nothing. The effect is the object
// template EFFECT_NAME of EFFECT_BUNDLE, loaded persistent on first use (a scene switch's cache
// clear leaves it alone) and kept until ClearEffect; each one
// is instantiated under this object, placed at the camera's screen-to-world point of (x, y, 0)
// with z set to 0, and destroyed desTime seconds (scaled) later. A missing template is reported
// on the Launcher log and nothing spawns.
//
// The camera is the cached one while it lives, else the worldCamera of the Canvas on this object
// (when that is a Camera component), cached. Screen to world is the camera's ScreenToWorldPoint at
// distance 0 (Platform::Camera): for an orthographic camera the point of its view plane under the
// screen point, for a perspective camera its own position; without a camera the screen point
// itself (a canvas in screen space, one unit per pixel).
//
// Template fields (registered as "Morrow.TouchEffect", LauncherUiTypes.cpp): desTime.
// Main thread only.
#include "launcher/Camera.h"
#include "platform/Component.h"
#include "platform/Input.h"
#include "platform/Math.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace Platform {
class ObjectTemplate;
}

namespace Morrow {

using TouchPhase = Platform::TouchPhase;
// One touch of the frame: id, position (screen pixels, y up), phase and the rest (Input.h).
using TouchPoint = Platform::Touch;

class TouchEffect : public Platform::Component {
public:
    static constexpr std::string_view EFFECT_BUNDLE = "panel.bundle";
    static constexpr std::string_view EFFECT_NAME = "新点击特效2";

    static inline Platform::Ref<TouchEffect> instance;

    float desTime = 0.4f;
    std::shared_ptr<const Platform::ObjectTemplate> m_effect;
    Platform::Ref<::Camera> _camera;
    std::vector<TouchPoint> _cacheTouches;

    ::Camera* Camera();
    void SpawnEffect(Platform::Vector2 pos);
    void ClearEffect();

    // Where a screen point lies in the world for this camera (see above); z of the result is 0.
    static Platform::Vector3 ScreenToWorld(const ::Camera* camera, Platform::Vector2 screen);

    void OnCreate() override;
    void OnLateUpdate() override;
    void OnDestroy() override;
};

} // namespace Morrow
