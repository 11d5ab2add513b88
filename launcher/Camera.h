#pragma once
// Camera: the camera component of the launcher's scenes.
//
// The engine layer renders nothing and has no camera of its own, so this one is the values a
// renderer would be given; the launcher's camera registries (MainCamera.h) keep the Camera of
// their scene object, the touch effect places its effects through one (TouchEffect.h), and the
// game code reads its fields. Registered as "Camera" with every field below
// (RegisterLauncherTypes, LauncherTypes.h). No namespace, as the game code names engine cameras
// bare.
#include "platform/Component.h"

class Camera : public Platform::Component {
public:
    float fieldOfView = 60;       // vertical, degrees
    bool orthographic = false;
    float orthographicSize = 5;   // half the view's height in world units
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    float depth = 0;              // cameras with a higher depth draw over lower ones
    int32_t cullingMask = -1;     // layers drawn, one bit each
};
