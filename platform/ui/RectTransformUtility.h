#pragma once
// Screen points against user-interface rectangles.
//
//     Platform::Vector3 world;
//     if (Platform::Ui::ScreenPointToWorldPointInRectangle(*rect, touch, canvas->EventCamera(), world))
//         stick->SetWorldPosition(world);
//
// The screen point becomes a ray: through the camera (Camera::ScreenPointToRay), or without a
// camera (an overlay canvas) the line through (x, y) along the world's z axis. The answer is
// where it meets the rectangle's plane (its Transform's x-y plane through the pivot); false when
// it runs parallel to the plane or, through a camera, the plane lies behind it. Local points are
// relative to the rectangle's pivot, in its own units.
#include "platform/Math.h"

namespace Platform {
class Camera;
}

namespace Platform::Ui {

class RectTransform;

bool ScreenPointToWorldPointInRectangle(RectTransform& rect, Vector2 screen, const Camera* camera, Vector3& world);
bool ScreenPointToLocalPointInRectangle(RectTransform& rect, Vector2 screen, const Camera* camera, Vector2& local);
// The point lies inside the rectangle (edges included); false when it misses the plane.
bool RectangleContainsScreenPoint(RectTransform& rect, Vector2 screen, const Camera* camera);

} // namespace Platform::Ui
