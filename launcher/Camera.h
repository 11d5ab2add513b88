#pragma once
// Camera: the engine layer's camera (platform/Camera.h) under the bare name the game code uses.
//
// The launcher's camera registries (MainCamera.h) keep the Camera of their scene object, the touch
// effect places its effects through one (TouchEffect.h), and the game code reads its fields and
// projects through it. Registered as "Camera" with its fields (RegisterLauncherTypes,
// LauncherTypes.h). No namespace, as the game code names engine cameras bare.
#include "platform/Camera.h"

using Camera = Platform::Camera;
