#pragma once
// Components: behaviour attached to a scene object.
//
// Derive from Component and override the hooks you need; the engine calls only the
// hooks a type overrides (it checks at AddComponent time), so an empty hook costs
// nothing per frame.
//
//     class Spinner : public Platform::Component {
//     public:
//         float speed = 90;
//         void OnUpdate() override { GetTransform().Rotate({ 0, speed * Platform::Time::DeltaTime(), 0 }); }
//     };
//     auto* s = go->AddComponent<Spinner>();
//
// Hook order and timing are listed in Engine.h. Hooks are public so the engine can
// detect overrides; nothing but the engine calls them.
#include "platform/Object.h"
#include "platform/Routine.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace Platform {

class GameObject;
class RenderTexture;
class Transform;
struct TypeInfo;

class Component : public Object {
public:
    GameObject& GetGameObject() const { return *m_gameObject; }
    Transform& GetTransform() const;

    // A disabled component receives no per-frame hooks; its routines keep running.
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    // Enabled, and its scene object is active in the hierarchy.
    bool IsActiveAndEnabled() const;

    // Frame routines hosted by this component (see Routine.h). They end when it is destroyed.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(const RoutineHandle& routine);
    void StopAllRoutines();

    template <class T>
    T* GetComponent() const;

    // The registered type of this component, or null when its type was never registered.
    const TypeInfo* GetTypeInfo() const;

    // Lifecycle hooks (see Engine.h for when each runs).
    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnStart() {}
    virtual void OnUpdate() {}
    virtual void OnPhysicsStep() {}
    virtual void OnLateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnFocusChanged(bool /*focused*/) {}
    virtual void OnPauseChanged(bool /*paused*/) {}
    virtual void OnQuit() {}
    // Immediate-mode drawing (Gui.h), once per frame after every late tick.
    virtual void OnGUI() {}
    // A pointer (the mouse, or the first touch) went down on this object's collider, and
    // later up over the same object (Collider.h); right after the frame's input step.
    virtual void OnPointerPressed() {}
    virtual void OnPointerReleasedOver() {}
    // Rendering (Render.h), for components on a camera's object: before the camera draws, and
    // after it drew, with its image (source) to post-process into destination.
    virtual void OnPreRender() {}
    virtual void OnRenderImage(RenderTexture* /*source*/, RenderTexture* /*destination*/) {}

    // Components come from size-class pools so that the components a frame walks lie
    // close together in memory. Main thread only, like every engine object.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    enum Hook : uint32_t { HOOK_UPDATE = 1, HOOK_PHYSICS = 2, HOOK_LATE = 4, HOOK_APP = 8, HOOK_GUI = 16, HOOK_IMAGE = 32 };
    // Whether this component's type overrides OnRenderImage.
    bool HasImageHook() const { return (m_hooks & HOOK_IMAGE) != 0; }
    template <class T>
    static constexpr uint32_t HooksOf();

protected:
    Component() = default;

private:
    friend class Engine;
    friend class GameObject;
    // Small on purpose (see ComponentPool.cpp): a component with a few fields of its
    // own fits one cache line.
    bool m_enabled = true;
    bool m_created = false;
    bool m_started = false;
    bool m_live = false; // enabled and active
    uint8_t m_hooks = 0;
    int32_t m_slots[3] = { -1, -1, -1 };
    GameObject* m_gameObject = nullptr;
};

template <class T>
constexpr uint32_t Component::HooksOf()
{
    uint32_t h = 0;
    if constexpr (!std::is_same_v<decltype(&T::OnUpdate), void (Component::*)()>)
        h |= HOOK_UPDATE;
    if constexpr (!std::is_same_v<decltype(&T::OnPhysicsStep), void (Component::*)()>)
        h |= HOOK_PHYSICS;
    if constexpr (!std::is_same_v<decltype(&T::OnLateUpdate), void (Component::*)()>)
        h |= HOOK_LATE;
    if constexpr (!std::is_same_v<decltype(&T::OnFocusChanged), void (Component::*)(bool)>
        || !std::is_same_v<decltype(&T::OnPauseChanged), void (Component::*)(bool)>
        || !std::is_same_v<decltype(&T::OnQuit), void (Component::*)()>)
        h |= HOOK_APP;
    if constexpr (!std::is_same_v<decltype(&T::OnGUI), void (Component::*)()>)
        h |= HOOK_GUI;
    if constexpr (!std::is_same_v<decltype(&T::OnRenderImage), void (Component::*)(RenderTexture*, RenderTexture*)>)
        h |= HOOK_IMAGE;
    return h;
}

} // namespace Platform
