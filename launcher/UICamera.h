#pragma once
// UICamera: registry of the camera that draws the user interface (see CameraRegistry.h).
//
//     if (Camera* camera = UICamera::Instance.Get()) use(camera->fieldOfView);
//
// Registered as "UICamera". No namespace.
#include "launcher/CameraRegistry.h"

class UICamera final : public CameraRegistry<UICamera> {};
