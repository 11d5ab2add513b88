#pragma once
// RegisterLauncherTypes: makes the launcher's components known by name, for the first scene
// and the splash templates, and subscribes Main's before-splash hook.
//
//     Morrow::RegisterLauncherTypes();   // once, before the first scene is loaded
//
// Registered names and their template fields:
//   Morrow.Main       btnAudioClip (a sound clip), goImgBG, tfSplashRoot (scene objects), IsUpdated;
//                     methods OnLowMemory, CheckLoading, OnSplashComplete; static Instance, IsGaming
//   Morrow.GameBasis  UIGray, simFilter, btnAudioClip; static Instance
//   Camera            fieldOfView, orthographic, orthographicSize, nearClipPlane, farClipPlane,
//                     depth, cullingMask, clearFlags (2 solid colour, 3 depth only, 4 nothing), allowHDR
//   MainCamera, UICamera, UIVFXCamera   static Instance (the camera)
// Static properties answer engine objects as Platform::Object* (none as a null pointer).
// Calling it again registers the same types again, which changes nothing.
namespace Morrow {

void RegisterLauncherTypes();

} // namespace Morrow
