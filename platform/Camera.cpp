/*
 * Converts points between world, viewport and screen space, builds picking rays and finds the
 * active cameras. Viewport space is the hub: world and screen conversions are chained through it,
 * and rays start from it. The pixel size and aspect are worked out from the current target on
 * every call, so results follow a changed target or rect at once. Constructors and destructors
 * keep a shared registry, which the camera lookups walk in order.
 */
#include "platform/Camera.h"

#include "platform/Application.h"
#include "platform/GameObject.h"
#include "platform/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Platform {

namespace {

// Every camera that exists, in creation order (construction order is creation order).
std::vector<Camera*>& Registry()
{
    static std::vector<Camera*> s_cameras;
    return s_cameras;
}

// Half the view's height at distance 1, for an angle in degrees: 60 gives tan 30°, about 0.577.
float TanHalfFov(float fov)
{
    return std::tan(fov * 0.5f * std::numbers::pi_v<float> / 180.0f);
}

} // namespace

Camera::Camera() { Registry().push_back(this); }
// Erasing keeps the others in creation order and leaves no dangling pointer for the lookups.
Camera::~Camera() { std::erase(Registry(), this); }

int Camera::PixelWidth() const
{
    const RenderTexture* t = targetTexture.Get();
    // A texture wins over a set width, and that over the screen. With 1920 pixels and a rect width
    // of 0.5 the result is 960.
    const int target = t ? t->Width() : targetWidth > 0 ? targetWidth : Device::Get().screenWidth;
    return static_cast<int>(std::lround(static_cast<float>(target) * rect.width));
}

int Camera::PixelHeight() const
{
    const RenderTexture* t = targetTexture.Get();
    const int target = t ? t->Height() : targetHeight > 0 ? targetHeight : Device::Get().screenHeight;
    return static_cast<int>(std::lround(static_cast<float>(target) * rect.height));
}

float Camera::Aspect() const
{
    const int h = PixelHeight();
    // An empty viewport counts as square, which avoids dividing by zero.
    return h > 0 ? static_cast<float>(PixelWidth()) / static_cast<float>(h) : 1.0f;
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const
{
    const Transform& t = GetTransform();
    // Undoing position and rotation gives camera space, where z is the distance ahead.
    const Vector3 local = t.Rotation().Inverse() * (world - t.Position());
    float halfH = orthographicSize;
    if (!orthographic) {
        // In the camera's own plane the perspective divide has no usable result, so the centre is
        // returned.
        if (std::fabs(local.z) < 1e-7f)
            return { 0.5f, 0.5f, local.z };
        // Behind the camera z is negative, which mirrors x and y; callers must check the returned
        // z before using them.
        halfH = local.z * TanHalfFov(fieldOfView);
    }
    const float halfW = halfH * Aspect();
    return { local.x / halfW * 0.5f + 0.5f, local.y / halfH * 0.5f + 0.5f, local.z };
}

Vector3 Camera::ViewportToWorldPoint(Vector3 viewport) const
{
    const Transform& t = GetTransform();
    const float halfH = orthographic ? orthographicSize : viewport.z * TanHalfFov(fieldOfView);
    const float halfW = halfH * Aspect();
    // Maps 0..1 to -1..1 and scales by the half extents: with orthographic size 5 and aspect 2,
    // the corner (1, 1) lies 10 right and 5 up.
    const Vector3 local { (viewport.x * 2 - 1) * halfW, (viewport.y * 2 - 1) * halfH, viewport.z };
    return t.Position() + t.Rotation() * local;
}

Vector3 Camera::ScreenToViewportPoint(Vector3 screen) const
{
    const RenderTexture* tex = targetTexture.Get();
    const int targetW = tex ? tex->Width() : targetWidth > 0 ? targetWidth : Device::Get().screenWidth;
    const int targetH = tex ? tex->Height() : targetHeight > 0 ? targetHeight : Device::Get().screenHeight;
    // At least one pixel, so an empty viewport cannot cause a division by zero.
    const float w = static_cast<float>(std::max(PixelWidth(), 1));
    const float h = static_cast<float>(std::max(PixelHeight(), 1));
    // The rect's offset is a fraction of the whole target, not of the viewport. For a 1920 target
    // with rect x and width 0.5, screen x 1440 gives (1440 - 960) / 960 = 0.5.
    return { (screen.x - rect.x * static_cast<float>(targetW)) / w,
        (screen.y - rect.y * static_cast<float>(targetH)) / h, screen.z };
}

Vector3 Camera::ViewportToScreenPoint(Vector3 viewport) const
{
    const RenderTexture* tex = targetTexture.Get();
    const int targetW = tex ? tex->Width() : targetWidth > 0 ? targetWidth : Device::Get().screenWidth;
    const int targetH = tex ? tex->Height() : targetHeight > 0 ? targetHeight : Device::Get().screenHeight;
    return { rect.x * static_cast<float>(targetW) + viewport.x * static_cast<float>(PixelWidth()),
        rect.y * static_cast<float>(targetH) + viewport.y * static_cast<float>(PixelHeight()), viewport.z };
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }
Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const { return ViewportToWorldPoint(ScreenToViewportPoint(screen)); }

Ray Camera::ViewportPointToRay(Vector2 viewport) const
{
    const Transform& t = GetTransform();
    const Vector3 origin = ViewportToWorldPoint({ viewport.x, viewport.y, nearClipPlane });
    // Orthographic rays all run along the camera's forward. Perspective rays fan out from its
    // position through the near-plane point, so the near plane must not be 0, or the two points
    // coincide and leave no direction.
    const Vector3 direction = orthographic ? Normalize(t.Rotation() * Vector3 { 0, 0, 1 }) : Normalize(origin - t.Position());
    return { origin, direction };
}

Ray Camera::ScreenPointToRay(Vector2 screen) const
{
    // The zero depth is a filler; the ray uses only x and y.
    const Vector3 v = ScreenToViewportPoint({ screen.x, screen.y, 0 });
    return ViewportPointToRay({ v.x, v.y });
}

void Camera::CopyFrom(const Camera& other)
{
    fieldOfView = other.fieldOfView;
    orthographic = other.orthographic;
    orthographicSize = other.orthographicSize;
    nearClipPlane = other.nearClipPlane;
    farClipPlane = other.farClipPlane;
    depth = other.depth;
    cullingMask = other.cullingMask;
    rect = other.rect;
    targetWidth = other.targetWidth;
    targetHeight = other.targetHeight;
    clearFlags = other.clearFlags;
    backgroundColor = other.backgroundColor;
    allowHDR = other.allowHDR;
    // Both cameras now draw into the same texture. The enabled state and the object's tag are not
    // copied.
    targetTexture = other.targetTexture;
    GetTransform().SetPosition(other.GetTransform().Position());
    GetTransform().SetRotation(other.GetTransform().Rotation());
}

Camera* Camera::Main()
{
    for (Camera* c : Registry())
        if (c->IsActiveAndEnabled() && !c->IsDestroyRequested() && c->GetGameObject().Tag() == "MainCamera")
            return c;
    return nullptr;
}

std::vector<Camera*> Camera::AllCameras()
{
    // The result is a separate list, so creating cameras while walking it is fine, but its
    // pointers do not outlive the cameras.
    std::vector<Camera*> out;
    for (Camera* c : Registry())
        if (c->IsActiveAndEnabled() && !c->IsDestroyRequested())
            out.push_back(c);
    return out;
}

} // namespace Platform
