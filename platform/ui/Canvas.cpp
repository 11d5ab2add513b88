/*
 * Places screen-space canvases in the world and maps screen points onto a rectangle's plane.
 * ApplyLayout sizes the canvas from the device screen and puts it either in front of its camera or
 * at the screen's centre, where world units are pixels. The hit test builds on the local
 * conversion, which builds on the world one. The camera passed to them picks the path: a ray from
 * that camera, or with null a line along z.
 */
#include "platform/ui/Canvas.h"

#include "platform/Application.h"
#include "platform/Camera.h"
#include "platform/GameObject.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/RectTransformUtility.h"

#include <cmath>
#include <numbers>

namespace Platform::Ui {

Camera* Canvas::GetCamera() const { return dynamic_cast<Camera*>(worldCamera.Get()); }

Camera* Canvas::EventCamera() const
{
    return renderMode == RenderMode::ScreenSpaceCamera ? GetCamera() : nullptr;
}

bool Canvas::ApplyLayout()
{
    if (renderMode == RenderMode::WorldSpace)
        return false;
    Transform& t = GetTransform();
    if (t.Parent() && t.Parent()->GetGameObject().GetComponent<RectTransform>())
        return false; // a nested canvas follows its parent's layout
    RectTransform* rect = GetComponent<RectTransform>();
    const DeviceInfo& device = Device::Get();
    const float scale = scaleFactor > 0 ? scaleFactor : 1;
    const float width = static_cast<float>(device.screenWidth), height = static_cast<float>(device.screenHeight);
    if (rect) {
        rect->anchorMin = rect->anchorMax = rect->pivot = { 0.5f, 0.5f };
        // A 1920 x 1080 screen with scale 2 gives a 960 x 540 rectangle; in overlay placement the
        // Transform's scale of 2 brings it back to full screen size.
        rect->sizeDelta = { width / scale, height / scale };
        rect->anchoredPosition = {};
    }
    const Camera* camera = GetCamera();
    if (renderMode == RenderMode::ScreenSpaceCamera && camera) {
        const Transform& view = camera->GetTransform();
        const Quaternion rotation = view.Rotation();
        // World height visible at planeDistance. orthographicSize is half the height; in
        // perspective, 60 degrees at distance 100 gives 2 * 100 * tan(30°), about 115.5.
        const float viewHeight = camera->orthographic
            ? 2 * camera->orthographicSize
            : 2 * planeDistance * std::tan(camera->fieldOfView * 0.5f * std::numbers::pi_v<float> / 180.0f);
        // World units per design unit: 115.5 over a design height of 540 is about 0.214. The check
        // avoids dividing by a zero screen height.
        const float unit = height > 0 ? viewHeight / (height / scale) : 1;
        t.SetPosition(view.Position() + rotation * Vector3 { 0, 0, planeDistance });
        t.SetRotation(rotation);
        t.SetLocalScale({ unit, unit, unit });
        return true;
    }
    t.SetPosition({ width / 2, height / 2, 0 });
    t.SetRotation(Quaternion::Identity());
    t.SetLocalScale({ scale, scale, scale });
    return true;
}

Canvas* Canvas::InParents(const GameObject& go)
{
    for (const Transform* t = &go.GetTransform(); t; t = t->Parent())
        if (Canvas* c = t->GetGameObject().GetComponent<Canvas>())
            return c;
    return nullptr;
}

bool ScreenPointToWorldPointInRectangle(RectTransform& rect, Vector2 screen, const Camera* camera, Vector3& world)
{
    // Asking for the world position is what lays out a root canvas (Canvas.h), so it comes before
    // the rotation is read.
    const Vector3 pivot = rect.WorldPosition();
    const Vector3 normal = Normalize(rect.GetTransform().Rotation() * Vector3 { 0, 0, 1 });
    float distance = 0;
    if (camera) {
        const Ray ray = camera->ScreenPointToRay(screen);
        if (!IntersectPlane(ray, pivot, normal, distance))
            return false;
        world = ray.GetPoint(distance);
        return true;
    }
    // No camera: the line along z through the screen point, either way.
    const Ray line { { screen.x, screen.y, 0 }, { 0, 0, 1 } };
    const float denominator = Dot(line.direction, normal);
    // A rectangle seen edge-on has no single crossing point, and dividing by a value this small
    // would throw the result far off.
    if (std::fabs(denominator) < 1e-6f)
        return false;
    // May be negative, which reaches planes behind z = 0. With normal (0, 0, 1) and a pivot at z =
    // 5 the distance is 5.
    distance = Dot(pivot - line.origin, normal) / denominator;
    world = line.GetPoint(distance);
    return true;
}

bool ScreenPointToLocalPointInRectangle(RectTransform& rect, Vector2 screen, const Camera* camera, Vector2& local)
{
    Vector3 world;
    if (!ScreenPointToWorldPointInRectangle(rect, screen, camera, world))
        return false;
    const Vector3 p = rect.GetTransform().InverseTransformPoint(world);
    local = { p.x, p.y };
    return true;
}

bool RectangleContainsScreenPoint(RectTransform& rect, Vector2 screen, const Camera* camera)
{
    Vector2 local;
    // The conversion must come first: local is filled only when it succeeds, and a failed one
    // counts as outside.
    return ScreenPointToLocalPointInRectangle(rect, screen, camera, local) && rect.GetRect().Contains(local);
}

} // namespace Platform::Ui
