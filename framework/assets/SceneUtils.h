#pragma once
// SceneUtils — helpers over the scene hierarchy: finding objects by name, name fragment or tag,
// walking parents and children, switching renderers and colliders, fitting a box collider to two
// corners, and making a helper "bone" object.
//
//     Platform::Transform* mount = Basalt::SceneUtils::FindChild(&character->GetTransform(), "RightHand");
//     auto* hud = Basalt::SceneUtils::FindComponentInParents<Hud>(button);
//     Basalt::SceneUtils::EnableRenderers(door, false, true);      // inactive objects too
//     Basalt::SceneUtils::ResizeBoxCollider(trigger, cornerA, cornerB);
//
// Walk orders:
//   - FindChild, FindChildBySubstring, IsDescendantOf: depth-first, the start object first, then
//     its children in order, each with its whole subtree before the next — active or not.
//   - FindChildByTag and the component searches go the engine's way (GameObject.h): the same
//     order, skipping objects inactive in the hierarchy unless said otherwise. FindChildByTag
//     takes the start object itself whatever its state.
//   - FindComponentInParents walks up from the start's parent, nearest first;
//     FindComponentInThisOrParents from the start itself.
// Names compare exactly (FindChild) or as a fragment ignoring letter case (FindChildBySubstring:
// DOOR finds BackDoor1). Overloads that take a component work on the component's scene object; a
// missing start answers none, false or an empty list. Renderers and colliders are switched by
// their component's enabled flag (a disabled collider takes no part in collisions). SetHideFlags
// does nothing (the engine layer has no editor flags). Main thread only.
#include "platform/Component.h"
#include "platform/GameObject.h"
#include "platform/Math.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace Platform {
class BoxCollider;
class Collider;
struct Bounds;
} // namespace Platform

namespace Basalt {

class SceneUtils final {
public:
    SceneUtils() = delete;

    // --- Finding ------------------------------------------------------------------------------------
    static Platform::GameObject* FindChild(const Platform::GameObject* object, std::string_view name);
    static Platform::Transform* FindChild(const Platform::Transform* object, std::string_view name);
    static Platform::GameObject* FindChild(const Platform::Component* component, std::string_view name);
    static Platform::GameObject* FindChildBySubstring(const Platform::GameObject* object, std::string_view text);
    static Platform::GameObject* FindChildBySubstring(const Platform::Component* component, std::string_view text);
    static Platform::GameObject* FindChildByTag(const Platform::GameObject* object, std::string_view tag);
    static Platform::GameObject* FindChildByTag(const Platform::Component* component, std::string_view tag);
    static Platform::Transform* FindFirstChild(const Platform::Transform* transform);
    static Platform::GameObject* FindTopParent(const Platform::GameObject* object);
    static Platform::GameObject* FindTopParent(const Platform::Component* component);

    // --- Relations ----------------------------------------------------------------------------------
    // True when ancestor is descendant or one of its parents.
    static bool IsAncestorOf(const Platform::GameObject* ancestor, const Platform::GameObject* descendant);
    static bool IsAncestorOf(const Platform::Component* ancestor, const Platform::Component* descendant);
    // True when they are the same or descendant lies in ancestor's subtree.
    static bool IsDescendantOf(const Platform::GameObject* descendant, const Platform::GameObject* ancestor);
    static bool IsDescendantOf(const Platform::GameObject* descendant, const Platform::Component* ancestor);
    static bool IsDescendantOf(const Platform::Component* descendant, const Platform::GameObject* ancestor);
    static bool IsDescendantOf(const Platform::Component* descendant, const Platform::Component* ancestor);

    // --- Components ---------------------------------------------------------------------------------
    template <class T>
    static T* FindComponentInParents(const Platform::GameObject* start)
    {
        if (!start)
            return nullptr;
        for (const Platform::Transform* t = start->GetTransform().Parent(); t; t = t->Parent())
            if (T* found = t->GetGameObject().GetComponent<T>())
                return found;
        return nullptr;
    }
    template <class T>
    static T* FindComponentInParents(const Platform::Component* start)
    {
        return start ? FindComponentInParents<T>(&start->GetGameObject()) : nullptr;
    }
    template <class T>
    static T* FindComponentInThisOrParents(const Platform::GameObject* start)
    {
        if (!start)
            return nullptr;
        if (T* own = start->GetComponent<T>())
            return own;
        return FindComponentInParents<T>(start);
    }
    template <class T>
    static T* FindComponentInThisOrParents(const Platform::Component* start)
    {
        return start ? FindComponentInThisOrParents<T>(&start->GetGameObject()) : nullptr;
    }
    // For each child in order, the first T in its subtree (active objects); the start itself is
    // not searched.
    template <class T>
    static T* GetComponentInChildrenOnly(const Platform::GameObject* start)
    {
        if (!start)
            return nullptr;
        for (const Platform::Transform* child : start->GetTransform().Children())
            if (T* found = child->GetGameObject().GetComponentInChildren<T>())
                return found;
        return nullptr;
    }
    template <class T>
    static T* GetComponentInChildrenOnly(const Platform::Component* start)
    {
        return start ? GetComponentInChildrenOnly<T>(&start->GetGameObject()) : nullptr;
    }
    template <class T>
    static std::vector<T*> GetComponentsInChildrenOnly(const Platform::GameObject* start, bool includeInactive = false)
    {
        std::vector<T*> out;
        if (start)
            for (const Platform::Transform* child : start->GetTransform().Children())
                child->GetGameObject().CollectInChildren(out, includeInactive);
        return out;
    }
    template <class T>
    static std::vector<T*> GetComponentsInChildrenOnly(const Platform::Component* start, bool includeInactive = false)
    {
        return start ? GetComponentsInChildrenOnly<T>(&start->GetGameObject(), includeInactive) : std::vector<T*> {};
    }

    // --- Renderers and colliders ----------------------------------------------------------------------
    // Every renderer of the object and below (inactive objects only with includeInactive).
    static void EnableRenderers(Platform::GameObject* object, bool enable, bool includeInactive = false);
    static void EnableRenderers(Platform::Component* component, bool enable, bool includeInactive = false);
    // Every collider on active objects of the subtree.
    static void EnableColliders(Platform::GameObject* object, bool enable);
    static void EnableColliders(Platform::Component* component, bool enable);
    // The whole subtree, active or not: the first collider and the first renderer of each object.
    static void EnableRenderersAndColliders(Platform::GameObject* object, bool enable);
    static void EnableRenderersAndColliders(Platform::Component* component, bool enable);
    // The render queue of every renderer of the subtree (inactive objects too) that has a
    // material, written through the renderer: its own copy changes, the shared material does not.
    static void SetRenderQueue(Platform::GameObject* object, int32_t queue);
    static void SetRenderQueue(Platform::Component* component, int32_t queue);

    // Fits a box collider to two world-space corners: both go into the local space of the
    // collider's object, the centre becomes the per-axis midpoint and the size the per-axis
    // extent. With an object, its first collider (nothing when that is not a box); with a
    // component, the box collider of its object.
    static void ResizeBoxCollider(Platform::GameObject* object, Platform::Vector3 cornerA, Platform::Vector3 cornerB);
    static void ResizeBoxCollider(Platform::Component* component, Platform::Vector3 cornerA, Platform::Vector3 cornerB);
    static void ResizeBoxCollider(Platform::GameObject* object, const Platform::GameObject* cornerA, const Platform::GameObject* cornerB);
    static void ResizeBoxCollider(Platform::Component* component, const Platform::Component* cornerA, const Platform::Component* cornerB);
    static void ResizeBoxCollider(Platform::GameObject* object, const Platform::Bounds& bounds);
    static void ResizeBoxCollider(Platform::Component* component, const Platform::Bounds& bounds);
    static void ResizeBoxCollider(Platform::GameObject* object, float ax, float ay, float az, float bx, float by, float bz);
    static void ResizeBoxCollider(Platform::Component* component, float ax, float ay, float az, float bx, float by, float bz);

    // --- Helpers ------------------------------------------------------------------------------------
    // A new empty object named "<template's name>Bone" under the template's parent (at its local
    // origin); answers its transform.
    static Platform::Transform* CreateBone(const Platform::Transform* original);
    static void SetHideFlags(Platform::GameObject* object, int32_t flags);
};

} // namespace Basalt
