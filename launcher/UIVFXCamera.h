#pragma once
// UIVFXCamera: registry of the camera that draws effects over the user interface (see CameraRegistry.h).
//
//     if (Camera* camera = UIVFXCamera::Instance.Get()) use(camera->fieldOfView);
//
// Registered as "UIVFXCamera". No namespace.
#include "launcher/CameraRegistry.h"

class UIVFXCamera final : public CameraRegistry<UIVFXCamera> {};
