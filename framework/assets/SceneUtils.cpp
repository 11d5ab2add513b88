/*
 * Stateless helpers over the scene tree: they find objects, test ancestry, switch renderers and
 * colliders, and fit box colliders to two corners. Searches by name, substring or tag and the
 * descendant test share one depth-first Walk. Most Component overloads only turn the component
 * into its object through ObjectOf and forward to the GameObject overload, which does the null
 * check. The ResizeBoxCollider overloads differ: both kinds end in Fit, but they choose the box in
 * different ways.
 */
#include "framework/assets/SceneUtils.h"

#include "platform/Collider.h"
#include "platform/Material.h"
#include "platform/Mesh.h"
#include "platform/Renderer.h"

#include <algorithm>
#include <string>

namespace Basalt {

using Platform::Component;
using Platform::GameObject;
using Platform::Transform;

namespace {

// Null passes through as null, which is why the Component overloads can forward without a check of
// their own.
const GameObject* ObjectOf(const Component* c) { return c ? &c->GetGameObject() : nullptr; }
GameObject* ObjectOf(Component* c) { return c ? &c->GetGameObject() : nullptr; }

// Folds ASCII letters only; other bytes stay as they are, so accented letters in UTF-8 names still
// have to match exactly.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ContainsIgnoringCase(std::string_view text, std::string_view part)
{
    // An empty part matches every text, so a substring search for "" returns the start object
    // itself.
    if (part.empty())
        return true;
    if (part.size() > text.size())
        return false;
    // Both sides are folded for each comparison, without copying the strings: "hand" is found in
    // "LeftHand" at offset 4.
    auto equal = [](char a, char b) { return Lower(a) == Lower(b); };
    return std::search(text.begin(), text.end(), part.begin(), part.end(), equal) != text.end();
}

// Depth-first, the start first, active or not; the first object for which pred holds.
template <class Pred>
const Transform* Walk(const Transform* start, const Pred& pred)
{
    // The test comes before the descent, so a parent wins over its children and an earlier branch
    // over a later one. With A holding B and C, and B holding D, the order is A, B, D, C.
    if (pred(start->GetGameObject()))
        return start;
    for (const Transform* child : start->Children())
        if (const Transform* found = Walk(child, pred))
            return found;
    return nullptr;
}

// Walk works on const transforms; this removes the const again, so a caller that passed a const
// object can receive a writable one from the same tree.
GameObject* Mutable(const Transform* t) { return t ? &const_cast<Transform*>(t)->GetGameObject() : nullptr; }

} // namespace

// ---------------------------------------------------------------- finding

Transform* SceneUtils::FindChild(const Transform* object, std::string_view name)
{
    if (!object)
        return nullptr;
    // The name must match exactly, including case. The start object is tested too, so the result
    // can be the argument itself.
    return const_cast<Transform*>(Walk(object, [&](const GameObject& go) { return go.Name() == name; }));
}

GameObject* SceneUtils::FindChild(const GameObject* object, std::string_view name)
{
    return object ? Mutable(FindChild(&object->GetTransform(), name)) : nullptr;
}

GameObject* SceneUtils::FindChild(const Component* component, std::string_view name) { return FindChild(ObjectOf(component), name); }

GameObject* SceneUtils::FindChildBySubstring(const GameObject* object, std::string_view text)
{
    if (!object)
        return nullptr;
    return Mutable(Walk(&object->GetTransform(), [&](const GameObject& go) { return ContainsIgnoringCase(go.Name(), text); }));
}

GameObject* SceneUtils::FindChildBySubstring(const Component* component, std::string_view text)
{
    return FindChildBySubstring(ObjectOf(component), text);
}

GameObject* SceneUtils::FindChildByTag(const GameObject* object, std::string_view tag)
{
    if (!object)
        return nullptr;
    // The start is tested without regard to its active state, so an inactive start with the right
    // tag is still returned; below it, only objects active in the hierarchy count.
    if (object->Tag() == tag)
        return const_cast<GameObject*>(object);
    // The engine's order over active objects: an inactive object hides its subtree.
    return Mutable(Walk(&object->GetTransform(), [&](const GameObject& go) { return go.ActiveInHierarchy() && go.Tag() == tag; }));
}

GameObject* SceneUtils::FindChildByTag(const Component* component, std::string_view tag) { return FindChildByTag(ObjectOf(component), tag); }

Transform* SceneUtils::FindFirstChild(const Transform* transform)
{
    return transform ? transform->GetChild(0) : nullptr;
}

GameObject* SceneUtils::FindTopParent(const GameObject* object)
{
    if (!object)
        return nullptr;
    const Transform* t = &object->GetTransform();
    // Stops at the transform without a parent; an object that is already a root is returned
    // itself.
    while (t->Parent())
        t = t->Parent();
    return Mutable(t);
}

GameObject* SceneUtils::FindTopParent(const Component* component) { return FindTopParent(ObjectOf(component)); }

// ---------------------------------------------------------------- relations

bool SceneUtils::IsAncestorOf(const GameObject* ancestor, const GameObject* descendant)
{
    if (!ancestor || !descendant)
        return false;
    // The climb begins at the descendant itself, so an object counts as its own ancestor.
    for (const Transform* t = &descendant->GetTransform(); t; t = t->Parent())
        if (&t->GetGameObject() == ancestor)
            return true;
    return false;
}

bool SceneUtils::IsAncestorOf(const Component* ancestor, const Component* descendant)
{
    return IsAncestorOf(ObjectOf(ancestor), ObjectOf(descendant));
}

bool SceneUtils::IsDescendantOf(const GameObject* descendant, const GameObject* ancestor)
{
    if (!descendant || !ancestor)
        return false;
    // Searches downwards from the ancestor and compares addresses, again accepting the object
    // itself. It answers the same question as IsAncestorOf, but may visit the whole subtree where
    // that one only climbs the parent chain.
    return Walk(&ancestor->GetTransform(), [&](const GameObject& go) { return &go == descendant; }) != nullptr;
}

bool SceneUtils::IsDescendantOf(const GameObject* descendant, const Component* ancestor)
{
    return IsDescendantOf(descendant, ObjectOf(ancestor));
}

bool SceneUtils::IsDescendantOf(const Component* descendant, const GameObject* ancestor)
{
    return IsDescendantOf(ObjectOf(descendant), ancestor);
}

bool SceneUtils::IsDescendantOf(const Component* descendant, const Component* ancestor)
{
    return IsDescendantOf(ObjectOf(descendant), ObjectOf(ancestor));
}

// ---------------------------------------------------------------- renderers

void SceneUtils::EnableRenderers(GameObject* object, bool enable, bool includeInactive)
{
    if (!object)
        return;
    for (Platform::Renderer* r : object->GetComponentsInChildren<Platform::Renderer>(includeInactive))
        r->SetEnabled(enable);
}

void SceneUtils::EnableRenderers(Component* component, bool enable, bool includeInactive)
{
    EnableRenderers(ObjectOf(component), enable, includeInactive);
}

void SceneUtils::EnableColliders(GameObject* object, bool enable)
{
    if (!object)
        return;
    // The false leaves colliders on inactive objects as they were; EnableRenderersAndColliders
    // does reach them.
    for (Platform::Collider* c : object->GetComponentsInChildren<Platform::Collider>(false))
        c->SetEnabled(enable);
}

void SceneUtils::EnableColliders(Component* component, bool enable) { EnableColliders(ObjectOf(component), enable); }

void SceneUtils::EnableRenderersAndColliders(GameObject* object, bool enable)
{
    if (!object)
        return;
    // Switches the one collider and the one renderer that GetComponent returns for this object,
    // then recurses through all children, whether active or not.
    if (auto* c = object->GetComponent<Platform::Collider>())
        c->SetEnabled(enable);
    if (auto* r = object->GetComponent<Platform::Renderer>())
        r->SetEnabled(enable);
    for (Transform* child : object->GetTransform().Children())
        EnableRenderersAndColliders(&child->GetGameObject(), enable);
}

void SceneUtils::EnableRenderersAndColliders(Component* component, bool enable)
{
    EnableRenderersAndColliders(ObjectOf(component), enable);
}

void SceneUtils::SetRenderQueue(GameObject* object, int32_t queue)
{
    if (!object)
        return;
    // Inactive objects are included, and a renderer with no material for drawing is skipped before
    // its material is dereferenced.
    for (Platform::Renderer* r : object->GetComponentsInChildren<Platform::Renderer>(true))
        if (r->MaterialForDrawing())
            r->GetMaterial()->SetRenderQueue(queue);
}

void SceneUtils::SetRenderQueue(Component* component, int32_t queue) { SetRenderQueue(ObjectOf(component), queue); }

// ---------------------------------------------------------------- box colliders

namespace {

// Takes two opposite corners in world space, in either order; a null box is ignored, which lets
// callers pass on a failed lookup.
void Fit(Platform::BoxCollider* box, Platform::Vector3 a, Platform::Vector3 b)
{
    if (!box)
        return;
    const Transform& t = box->GetTransform();
    // The corners are brought into the box's own space because center and size are local. In a
    // rotated box, the two points therefore become the ends of a local diagonal.
    const Platform::Vector3 la = t.InverseTransformPoint(a);
    const Platform::Vector3 lb = t.InverseTransformPoint(b);
    // Sorted per axis after the conversion, since rotation or negative scale can swap the corners;
    // this keeps the size from going negative. Local corners (1,0,5) and (3,2,1) give lo (1,0,1)
    // and hi (3,2,5), hence center (2,1,3) and size (2,2,4).
    const Platform::Vector3 lo { std::min(la.x, lb.x), std::min(la.y, lb.y), std::min(la.z, lb.z) };
    const Platform::Vector3 hi { std::max(la.x, lb.x), std::max(la.y, lb.y), std::max(la.z, lb.z) };
    box->center = (lo + hi) * 0.5f;
    box->size = hi - lo;
}

// The object's first collider, when it is a box.
Platform::BoxCollider* FirstBox(GameObject* object)
{
    return object ? dynamic_cast<Platform::BoxCollider*>(object->GetComponent<Platform::Collider>()) : nullptr;
}

// Asks for a box directly, unlike FirstBox. On an object with a sphere collider followed by a box,
// this finds the box, while FirstBox yields null and nothing is resized.
Platform::BoxCollider* BoxOf(Component* component)
{
    return component ? component->GetGameObject().GetComponent<Platform::BoxCollider>() : nullptr;
}

} // namespace

void SceneUtils::ResizeBoxCollider(GameObject* object, Platform::Vector3 cornerA, Platform::Vector3 cornerB)
{
    Fit(FirstBox(object), cornerA, cornerB);
}

void SceneUtils::ResizeBoxCollider(Component* component, Platform::Vector3 cornerA, Platform::Vector3 cornerB)
{
    Fit(BoxOf(component), cornerA, cornerB);
}

void SceneUtils::ResizeBoxCollider(GameObject* object, const GameObject* cornerA, const GameObject* cornerB)
{
    // Both corner objects are needed; if either is null the collider keeps its present shape.
    if (cornerA && cornerB)
        Fit(FirstBox(object), cornerA->GetTransform().Position(), cornerB->GetTransform().Position());
}

void SceneUtils::ResizeBoxCollider(Component* component, const Component* cornerA, const Component* cornerB)
{
    if (cornerA && cornerB)
        Fit(BoxOf(component), cornerA->GetTransform().Position(), cornerB->GetTransform().Position());
}

void SceneUtils::ResizeBoxCollider(GameObject* object, const Platform::Bounds& bounds)
{
    Fit(FirstBox(object), bounds.Min(), bounds.Max());
}

void SceneUtils::ResizeBoxCollider(Component* component, const Platform::Bounds& bounds)
{
    Fit(BoxOf(component), bounds.Min(), bounds.Max());
}

void SceneUtils::ResizeBoxCollider(GameObject* object, float ax, float ay, float az, float bx, float by, float bz)
{
    Fit(FirstBox(object), { ax, ay, az }, { bx, by, bz });
}

void SceneUtils::ResizeBoxCollider(Component* component, float ax, float ay, float az, float bx, float by, float bz)
{
    Fit(BoxOf(component), { ax, ay, az }, { bx, by, bz });
}

// ---------------------------------------------------------------- helpers

Transform* SceneUtils::CreateBone(const Transform* original)
{
    if (!original)
        return nullptr;
    GameObject* bone = GameObject::Create(original->GetGameObject().Name() + "Bone");
    // The bone becomes a sibling of the original, under the same parent, and is named after it:
    // "Arm" gives "ArmBone". The original's own position, rotation and scale are not copied here.
    bone->GetTransform().SetParent(original->Parent(), false);
    return &bone->GetTransform();
}

void SceneUtils::SetHideFlags(GameObject*, int32_t) {}

} // namespace Basalt
