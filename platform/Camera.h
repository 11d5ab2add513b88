#pragma once
// Cameras: projection between the world, the viewport and the screen, and rendering.
//
//     auto* go = Platform::GameObject::Create("Main Camera");
//     go->SetTag("MainCamera");
//     auto* camera = go->AddComponent<Platform::Camera>();
//     Platform::Vector3 world = camera->ScreenToWorldPoint({ 960, 540, 10 });  // 10 units ahead
//     Platform::Ray ray = camera->ScreenPointToRay({ 960, 540 });
//     Platform::Camera::Main();                                               // the first main camera
//
// The camera looks along its transform's forward (z) with its up (y); the transform's scale
// plays no part. Its target is the screen (Device::Get() size) unless targetWidth and
// targetHeight are set; the viewport rect (fractions of the target) gives the pixel rectangle,
// and the aspect is that rectangle's width over its height.
//   viewport point   (0,0) lower left to (1,1) upper right of the viewport, z = distance along
//                    the camera's forward from its position
//   screen point     pixels of the target, y up, z as above
// Perspective: fieldOfView is the vertical angle; a screen point at distance 0 is the camera's
// own position. Orthographic: the view is 2 x orthographicSize high and aspect times that wide.
// Rays start on the near plane.
//
// Rendering (Graphics.h): after the late tick every enabled camera on an active object renders,
// in depth order (lower first, creation order among equals), into its target texture or the
// screen: clearFlags says what it clears first (SolidColor: backgroundColor and depth, Depth:
// depth only, Nothing), cullingMask which of the 32 layers it draws, allowHDR whether its image
// is kept in half floats before post-processing. Render() renders once now, also while the
// camera is disabled; RenderWithShader renders once with a replacement shader chosen by a tag
// (see Graphics.h). CopyFrom takes every setting of another camera, and its placement.
//
// Main(): the first enabled camera, in creation order, on an active object tagged
// "MainCamera"; null when there is none. AllCameras(): every enabled camera on an active
// object, in creation order. Main thread only.
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/VectorMath.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace Platform {

class RenderTexture;
class Shader;

enum class CameraClearFlags : int32_t { SolidColor = 2, Depth = 3, Nothing = 4 };

struct ViewportRect {
    float x = 0, y = 0, width = 1, height = 1;
    constexpr bool operator==(const ViewportRect&) const = default;
};

class Camera : public Component {
public:
    float fieldOfView = 60;       // vertical, degrees
    bool orthographic = false;
    float orthographicSize = 5;   // half the view's height in world units
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    float depth = 0;              // cameras with a higher depth draw over lower ones
    int32_t cullingMask = -1;     // layers drawn, one bit each
    ViewportRect rect;
    int targetWidth = 0;          // 0: the screen
    int targetHeight = 0;
    CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
    Color backgroundColor { 0.19f, 0.30f, 0.47f, 0 };
    bool allowHDR = false;
    Ref<RenderTexture> targetTexture; // none: the screen

    Camera();
    ~Camera() override;

    int PixelWidth() const;
    int PixelHeight() const;
    float Aspect() const;

    Vector3 WorldToViewportPoint(Vector3 world) const;
    Vector3 ViewportToWorldPoint(Vector3 viewport) const;
    Vector3 WorldToScreenPoint(Vector3 world) const;
    Vector3 ScreenToWorldPoint(Vector3 screen) const;
    Vector3 ScreenToViewportPoint(Vector3 screen) const;
    Vector3 ViewportToScreenPoint(Vector3 viewport) const;
    Ray ViewportPointToRay(Vector2 viewport) const;
    Ray ScreenPointToRay(Vector2 screen) const;

    void CopyFrom(const Camera& other);
    void Render();
    void RenderWithShader(Shader* shader, std::string_view replacementTag);

    static Camera* Main();
    static std::vector<Camera*> AllCameras();
};

} // namespace Platform
