#pragma once
// MainCamera: registry of the camera that draws the world (see CameraRegistry.h).
//
//     if (Camera* camera = MainCamera::Instance.Get()) use(camera->fieldOfView);
//
// Registered as "MainCamera". No namespace.
#include "launcher/CameraRegistry.h"

class MainCamera final : public CameraRegistry<MainCamera> {};
