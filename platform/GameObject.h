#pragma once
// Scene objects and their transforms.
//
//     auto* root = Platform::GameObject::Create("Root");
//     auto* child = Platform::GameObject::Create("Child", root);
//     child->GetTransform().SetLocalPosition({ 1, 0, 0 });
//     auto* c = child->AddComponent<MyComponent>();
//     root->GetTransform().Find("Child") == &child->GetTransform();
//     Platform::Destroy(root);                 // carried out at the end of the frame
//
// Every scene object is owned by the current engine and has exactly one Transform,
// its first component. Destroying an object destroys its children and components.
// An inactive object (itself or through a parent) runs no per-frame hooks.
// Objects belong to the scene that was current when they were made; loading a single
// scene destroys every object not marked to survive scene loads.
// Hidden objects (HideFlags::HideAndDontSave: an engine helper such as an effects camera) are
// left out of Engine::Objects(), RootObjects() and Find, never written into a template (as a
// child of what is saved), and survive scene loads; they go with their engine or Destroy.
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/Value.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class Engine;

enum class HideFlags : uint8_t {
    None = 0,
    HideInHierarchy = 1, // not listed
    DontSave = 2,        // never saved, kept through scene loads
    HideAndDontSave = 3,
};

class Transform final : public Component {
public:
    Transform* Parent() const { return m_parent; }
    // Re-parents; with worldPositionStays the world placement is kept, else the local one.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int ChildCount() const { return static_cast<int>(m_children.size()); }
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& Children() const { return m_children; }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    // A descendant by a '/'-separated path of names ("Panel/Button"), or null.
    Transform* Find(std::string_view path) const;
    Transform* Root();

    Vector3 LocalPosition() const { return m_localPosition; }
    void SetLocalPosition(Vector3 p) { m_localPosition = p; }
    Quaternion LocalRotation() const { return m_localRotation; }
    void SetLocalRotation(Quaternion q) { m_localRotation = q; }
    Vector3 LocalEulerAngles() const { return m_localRotation.EulerAngles(); }
    void SetLocalEulerAngles(Vector3 deg) { m_localRotation = Quaternion::Euler(deg); }
    Vector3 LocalScale() const { return m_localScale; }
    void SetLocalScale(Vector3 s) { m_localScale = s; }

    Vector3 Position() const;
    void SetPosition(Vector3 world);
    Quaternion Rotation() const;
    void SetRotation(Quaternion world);
    Vector3 EulerAngles() const { return Rotation().EulerAngles(); }
    void SetEulerAngles(Vector3 deg) { SetRotation(Quaternion::Euler(deg)); }
    // World scale, ignoring rotation skew.
    Vector3 LossyScale() const;
    void Translate(Vector3 delta) { SetPosition(Position() + delta); }
    void Rotate(Vector3 eulerDeg) { m_localRotation = m_localRotation * Quaternion::Euler(eulerDeg); }

    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;
    // Vectors: rotation and scale, no position. Directions: rotation only.
    Vector3 TransformVector(Vector3 local) const;
    Vector3 InverseTransformVector(Vector3 world) const;
    Vector3 TransformDirection(Vector3 local) const { return Rotation() * local; }
    Vector3 InverseTransformDirection(Vector3 world) const { return Rotation().Inverse() * world; }

    // This transform and every one below it, parents before their children and children in
    // order; with activeOnly, objects inactive in the hierarchy (and so everything below them)
    // are left out. Objects being destroyed are left out.
    std::vector<Transform*> Hierarchy(bool activeOnly = false);
    // A direct child by name, or a descendant when the name holds '/' (as Find); null when missing.
    Transform* FindChild(std::string_view nameOrPath) const { return Find(nameOrPath); }

private:
    friend class GameObject;
    friend class Engine;
    Transform* m_parent = nullptr;
    std::vector<Transform*> m_children;
    Vector3 m_localPosition;
    Quaternion m_localRotation;
    Vector3 m_localScale = Vector3::One();
};

class GameObject final : public Object {
public:
    // A new active object under parent (or at the root) in the current engine.
    static GameObject* Create(std::string name = "GameObject", GameObject* parent = nullptr);
    // The first object with this name at the root of the hierarchy or below, active only.
    static GameObject* Find(std::string_view name);

    Transform& GetTransform() const { return *m_transform; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args)
    {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::unique_ptr<T>(new T(std::forward<Args>(args)...));
        T* raw = c.get();
        Attach(std::move(c), Component::HooksOf<T>());
        return raw;
    }
    // Adds a component made by a registered type's factory, or null for a type without one.
    Component* AddComponent(const TypeInfo& type);

    template <class T>
    T* GetComponent() const
    {
        for (const auto& c : m_components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyRequested())
                return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const
    {
        std::vector<T*> out;
        for (const auto& c : m_components)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyRequested())
                out.push_back(t);
        return out;
    }
    // This object's component of type T or the first one found depth-first below it.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const
    {
        if (includeInactive || m_activeInHierarchy)
            if (T* t = GetComponent<T>())
                return t;
        for (Transform* child : m_transform->Children())
            if (T* t = child->GetGameObject().GetComponentInChildren<T>(includeInactive))
                return t;
        return nullptr;
    }
    // Every component of type T on this object and below it, depth-first (parents before
    // children, children in order), each object's own in their order; objects inactive in the
    // hierarchy only with includeInactive.
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const
    {
        std::vector<T*> out;
        CollectInChildren(out, includeInactive);
        return out;
    }
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const
    {
        if (includeInactive || m_activeInHierarchy)
            for (const auto& c : m_components)
                if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyRequested())
                    out.push_back(t);
        for (Transform* child : m_transform->Children())
            child->GetGameObject().CollectInChildren(out, includeInactive);
    }
    // This object's component of type T or that of its nearest parent that has one; objects
    // inactive in the hierarchy only with includeInactive.
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const
    {
        for (const Transform* t = m_transform; t; t = t->Parent()) {
            const GameObject& go = t->GetGameObject();
            if (includeInactive || go.m_activeInHierarchy)
                if (T* found = go.GetComponent<T>())
                    return found;
        }
        return nullptr;
    }
    std::span<const std::unique_ptr<Component>> Components() const { return m_components; }

    bool ActiveSelf() const { return m_activeSelf; }
    bool ActiveInHierarchy() const { return m_activeInHierarchy; }
    void SetActive(bool active);

    const std::string& Tag() const { return m_tag; }
    void SetTag(std::string tag) { m_tag = std::move(tag); }
    int Layer() const { return m_layer; }
    void SetLayer(int layer) { m_layer = layer; }

    HideFlags GetHideFlags() const { return m_hideFlags; }
    void SetHideFlags(HideFlags flags) { m_hideFlags = flags; }
    bool IsHidden() const { return (static_cast<uint8_t>(m_hideFlags) & 1) != 0; }
    bool IsNeverSaved() const { return (static_cast<uint8_t>(m_hideFlags) & 2) != 0; }

    // Marks the object's root to survive single scene loads (or, with false, to go with the
    // scene again).
    void MarkSurviveSceneLoad(bool survive = true);
    bool SurvivesSceneLoad() const;
    int Scene() const { return m_scene; }

    // Messages by name, through the registered methods of the components' types (own or
    // inherited). Without an argument a message reaches the methods of that name taking none;
    // with one, those taking one that the argument fits (an object argument fits a method
    // taking a pointer to its kind, or to Object) and those taking none. Each answers how many
    // components received it; none receiving is not an error. An error raised by a receiver
    // goes to the console's exception channel and the delivery goes on. Receivers may change
    // the hierarchy: the objects to reach are taken before the first call, and one destroyed
    // meanwhile is passed over.
    int SendMessage(std::string_view method);
    int SendMessage(std::string_view method, const Value& argument);
    // This object and all its descendants, depth-first (this object, then each child's subtree).
    int BroadcastMessage(std::string_view method);
    int BroadcastMessage(std::string_view method, const Value& argument);
    // This object and all its ancestors, nearest first.
    int SendMessageUpwards(std::string_view method);
    int SendMessageUpwards(std::string_view method, const Value& argument);

    // The first active object with this tag, in creation order, or null.
    static GameObject* FindWithTag(std::string_view tag);

private:
    friend class Engine;
    friend class Transform;
    explicit GameObject(std::string name);
    void Attach(std::unique_ptr<Component> component, uint32_t hooks);
    void UpdateActiveInHierarchy(bool parentActive);
    int Deliver(std::string_view method, const Value* argument);

    Transform* m_transform = nullptr;
    std::vector<std::unique_ptr<Component>> m_components;
    std::string m_tag = "Untagged";
    int m_layer = 0;
    int m_scene = 0;
    bool m_activeSelf = true;
    bool m_activeInHierarchy = true;
    bool m_surviveSceneLoad = false;
    HideFlags m_hideFlags = HideFlags::None;
    size_t m_engineIndex = 0;
};

template <class T>
T* Component::GetComponent() const
{
    return m_gameObject ? m_gameObject->GetComponent<T>() : nullptr;
}

// Destroys a scene object (with its children) or a component at the end of the current
// frame, or once `delay` scaled seconds have passed. Repeated requests keep the earliest.
void Destroy(Object* object, float delay = 0);
// Destroys at once. Not from inside the object's own hooks.
void DestroyImmediate(Object* object);

} // namespace Platform
