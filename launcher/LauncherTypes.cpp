/*
 * Enters the launcher's components in the type registry, under the strings by which templates and
 * by-name calls find them. Static properties are registered as lambdas, so each read sees the
 * Instance of that moment rather than the one at registration.
 */
#include "launcher/LauncherTypes.h"
#include "launcher/UpdateManager.h"

#include "launcher/GameBasis.h"
#include "launcher/MainCamera.h"
#include "launcher/Main.h"
#include "launcher/UICamera.h"
#include "launcher/UIVFXCamera.h"
#include "platform/TypeRegistry.h"

namespace Morrow {

namespace {
template <class T>
std::any AsObject(const Platform::Ref<T>& ref)
{
    // The cast fixes the type std::any remembers: RegisteredInstance in LauncherServices.cpp asks
    // for exactly Platform::Object* and would take any other pointer type for no instance. A none
    // Ref gives an any that holds a null pointer, not an empty any.
    return std::any(static_cast<Platform::Object*>(ref.Get()));
}

template <class Registry>
void RegisterCameraRegistry(const char* name)
{
    // Registry::Instance is a Ref to the Camera, so the property answers the camera and not the
    // registry component.
    Platform::TypeRegistry::Register<Registry, Platform::Component>(name).StaticProperty("Instance",
        [] { return AsObject(Registry::Instance); });
}
} // namespace

void RegisterLauncherTypes()
{
    using Platform::TypeRegistry;
    RegisterUpdateTypes();
    // The strings are the contract with scene data and by-name callers; a C++ member can be
    // renamed freely as long as its string stays.
    TypeRegistry::Register<Main, Platform::Component>("Morrow.Main")
        .Field("btnAudioClip", &Main::btnAudioClip)
        .Field("goImgBG", &Main::goImgBG)
        .Field("tfSplashRoot", &Main::tfSplashRoot)
        .Field("IsUpdated", &Main::IsUpdated)
        .Method("OnLowMemory", &Main::OnLowMemory)
        .Method("CheckLoading", &Main::CheckLoading)
        .Method("OnSplashComplete", &Main::OnSplashComplete)
        .StaticProperty("Instance", [] { return AsObject(Main::Instance); })
        .StaticProperty("IsGaming", [] { return std::any(Main::IsGaming()); });

    TypeRegistry::Register<GameBasis, Platform::Component>("Morrow.GameBasis")
        .Field("UIGray", &GameBasis::UIGray)
        .Field("simFilter", &GameBasis::simFilter)
        .Field("btnAudioClip", &GameBasis::btnAudioClip)
        .StaticProperty("Instance", [] { return AsObject(GameBasis::Instance); });

    TypeRegistry::Register<Camera, Platform::Component>("Camera")
        .Field("fieldOfView", &Camera::fieldOfView)
        .Field("orthographic", &Camera::orthographic)
        .Field("orthographicSize", &Camera::orthographicSize)
        .Field("nearClipPlane", &Camera::nearClipPlane)
        .Field("farClipPlane", &Camera::farClipPlane)
        .Field("depth", &Camera::depth)
        .Field("cullingMask", &Camera::cullingMask)
        .Field("clearFlags", &Camera::clearFlags)
        .Field("allowHDR", &Camera::allowHDR);
    // No fields to fill: each registry takes the Camera from its own scene object in OnCreate.
    RegisterCameraRegistry<MainCamera>("MainCamera");
    RegisterCameraRegistry<UICamera>("UICamera");
    RegisterCameraRegistry<UIVFXCamera>("UIVFXCamera");

    Main::RegisterSplashHook();
}

} // namespace Morrow
