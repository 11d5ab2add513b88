#pragma once
// Registers the engine layer's world components with the TypeRegistry, so object templates and
// scenes can hold them:
//   Platform.Collider            center (base of the three below)
//   Platform.BoxCollider         size
//   Platform.SphereCollider      radius
//   Platform.CapsuleCollider     radius, height
//   Platform.CharacterController slopeLimit (a capsule)
//   Platform.MeshFilter
//   Platform.Renderer            the renderer base's fields (Renderer.h)
//   Platform.MeshRenderer        (a Platform.Renderer)
// Calling it again registers the same types again, which changes nothing. (Cameras are
// registered by their user under the name it gives them, the launcher's "Camera".)
namespace Platform {

void RegisterWorldTypes();

} // namespace Platform
