/*
 * Fills the TypeRegistry with the engine's collider, character controller, mesh and renderer
 * components, giving each a stored name, a C++ base and the fields to expose by member pointer.
 */
#include "platform/WorldTypes.h"

#include "platform/CharacterController.h"
#include "platform/Mesh.h"
#include "platform/Renderer.h"
#include "platform/TypeRegistry.h"

namespace Platform {

void RegisterWorldTypes()
{
    TypeRegistry::Register<Collider, Component>("Platform.Collider").Field("center", &Collider::center);
    TypeRegistry::Register<BoxCollider, Collider>("Platform.BoxCollider").Field("size", &BoxCollider::size);
    TypeRegistry::Register<SphereCollider, Collider>("Platform.SphereCollider").Field("radius", &SphereCollider::radius);
    TypeRegistry::Register<CapsuleCollider, Collider>("Platform.CapsuleCollider")
        .Field("radius", &CapsuleCollider::radius)
        .Field("height", &CapsuleCollider::height);
    // The base is CapsuleCollider, not Component, so only slopeLimit is named here; radius and
    // height belong to the capsule's entry.
    TypeRegistry::Register<CharacterController, CapsuleCollider>("Platform.CharacterController")
        .Field("slopeLimit", &CharacterController::slopeLimit);
    TypeRegistry::Register<MeshFilter, Component>("Platform.MeshFilter");
    // Runs ahead of MeshRenderer, which names Renderer as its base.
    Renderer::RegisterBaseType();
    TypeRegistry::Register<MeshRenderer, Renderer>("Platform.MeshRenderer");
}

} // namespace Platform
