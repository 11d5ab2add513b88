#pragma once
// Camera: the least a camera component needs until the engine layer has cameras of its own.
//
// The launcher's camera registries (MainCamera.h) keep the Camera of their scene object; the game
// code reads its fields. Nothing renders: the values are what a renderer would be given.
// Registered as "Camera" with every field below (RegisterLauncherTypes, LauncherTypes.h).
// No namespace, as the game code names engine cameras bare. To be replaced by the engine layer's
// camera once it lands; the registries then store that one.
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
