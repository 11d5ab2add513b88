#pragma once
// Object templates and scenes: JSON documents of scene objects, their components and field
// values, turned into live objects through the TypeRegistry.
//
//     std::string error;
//     auto tmpl = Platform::ObjectTemplate::Parse(text, &error);   // null + error when malformed
//     Platform::GameObject* splash = tmpl->Instantiate(&splashRoot); // local placement under it
//     Platform::LoadScene(*sceneTemplate);                            // a whole first scene
//
// The document
// ------------
//     {
//       "name": "SplashBG",
//       "objects": [
//         { "id": 1, "name": "SplashBG", "parent": 0, "active": true, "tag": "Untagged", "layer": 5,
//           "position": [0, 0, 0], "rotation": [0, 0, 0], "scale": [1, 1, 1],
//           "components": [
//             { "type": "Platform.Ui.Canvas", "id": 10, "fields": { "sortingOrder": 2 } } ] },
//         { "id": 2, "name": "Logo", "parent": 1, "rotation": [0, 0, 0, 1],
//           "components": [
//             { "type": "Platform.Ui.Image", "id": 20, "fields": { "sprite": "logo", "color": [1, 1, 1, 1] } },
//             { "type": "Platform.Ui.Button", "enabled": false, "fields": { "targetGraphic": { "ref": 20 } } } ] }
//       ]
//     }
//
// - "objects" lists every scene object; "id" (a positive integer) is the template's own
//   number for it, unique among the ids of objects and components alike.
// - "parent" names the id of the parent object; 0, null or missing makes the object a root
//   of the template. A template may have several roots. Children keep document order
//   among their siblings.
// - Every other object key is optional: "name" ("GameObject"), "active" (true), "tag"
//   ("Untagged"), "layer" (0), "position" ([0,0,0]), "rotation" (Euler degrees [x,y,z] or a
//   quaternion [x,y,z,w]; identity), "scale" ([1,1,1]). Placement is local to the parent;
//   a root's placement is what it gets at the scene root (see Instantiate).
// - A component names a registered type ("type"), an optional "id" (needed only when
//   something refers to it), "enabled" (true) and "fields": field name → JSON value in the
//   encoding of FieldCodec (TypeRegistry.h). {"ref": N} refers to the object or component
//   of this template with id N (a component field that holds a scene object takes an
//   object id; one that holds a component takes that component's id); null is none.
//   {"bundle": "fx.bundle", "asset": "Spark"} refers to an asset by its bundle and asset name
//   (a texture, a material...): it is looked up when the template is instantiated, through
//   the locator that the bundle layer installs (SetAssetAddressing; it answers assets of
//   bundles that are open then), and a reference that finds nothing is skipped like any
//   other that does not fit.
// - Malformed documents are refused by Parse: text that is not JSON, text nesting arrays and
//   objects deeper than 64 levels (MAX_DOCUMENT_NESTING, platform/JsonDepth.h), a missing or
//   misshapen key of the structure above, a repeated id, a parent id that is not an object
//   of the template, a parent cycle, an object more than MAX_DEPTH (256) levels down (a root
//   is at level 1). What depends on the types registered at the time of
//   instantiation is not an error of the document: an unknown component type, a field the
//   type does not have, a value that does not fit its field (a reference to a missing id
//   or of the wrong kind included) are each reported with Console::LogWarning and skipped.
//   The warning shows a refused scalar as written, cut at 64 characters, a reference as
//   written (its texts cut the same way), and any other array or object by its kind only.
//
// Instantiation order
// -------------------
// A component's fields hold their template values, and every object its authored state,
// before the first OnCreate runs:
//   1. every object is made, inactive, and placed; the roots wait below a holder object that
//      stays inactive through steps 2 to 4;
//   2. components are added in document order (no hooks run: the objects are inactive);
//   3. fields are set and component "enabled" flags applied, references resolved against
//      the objects and components just made;
//   4. every authored "active" flag is applied, roots included (still no hooks: the holder
//      is inactive);
//   5. the roots go under the `parent` given to Instantiate, one by one in document order:
//      each root that then is active in the hierarchy runs OnCreate and OnEnable of its
//      components, object by object, parents before children (as GameObject::SetActive
//      does). An object authored inactive, or below one, runs no hooks until it is
//      activated. So a hook of one root may activate or deactivate a later root, or an
//      object below it, and that stays so: a scene's entry component can switch on a
//      background authored inactive wherever it lies in the document. A root that an earlier
//      root's hooks destroyed or moved elsewhere is left as they left it. The holder is gone
//      when Instantiate returns.
//
// ToJson writes a live hierarchy back in this format (the root becomes id 1 and a root of
// the document; objects are numbered depth-first, each followed by its components), so
// FromObject(root) and Parse(ToJson(root)) are the same template. Components of types that
// are not registered are left out with a warning; references to objects outside the
// hierarchy are written as null with a warning, except assets whose bundle and name the
// addresser knows, which are written by address. Rotations are written as quaternions.
//
// Templates are immutable once parsed and may be instantiated any number of times; each
// instantiation makes independent objects. Main thread only (it makes engine objects).
#include "platform/Math.h"
#include "platform/Object.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class GameObject;
class Transform;
struct TypeInfo;

class ObjectTemplate : public Object {
public:
    // The most levels a template's hierarchy may have (a root alone is one level).
    static constexpr size_t MAX_DEPTH = 256;

    ~ObjectTemplate() override;

    // A template from its document; null with a reason in *error (when given) for a
    // malformed one.
    static std::shared_ptr<ObjectTemplate> Parse(std::string_view jsonText, std::string* error = nullptr);
    // A template of a live hierarchy (see ToJson).
    static std::shared_ptr<ObjectTemplate> FromObject(const GameObject& root);
    // A live hierarchy as a document.
    static std::string ToJson(const GameObject& root);

    // Builds the template's objects (see "Instantiation order") and returns its first root,
    // or null for a template without objects or when there is no engine. The roots go
    // under `parent` (null: the scene root); with worldPositionStays their authored
    // placement is kept as world placement, else it becomes their local placement.
    GameObject* Instantiate(Transform* parent = nullptr, bool worldPositionStays = false) const;
    // The same, answering every root in document order.
    std::vector<GameObject*> InstantiateRoots(Transform* parent = nullptr, bool worldPositionStays = false) const;

    size_t ObjectCount() const;
    size_t RootCount() const;
    // Whether an object of the template carries a component of a type registered as `type` or
    // derived from it: the first root's own components with rootOnly, every object otherwise.
    // Types not registered now do not count.
    // The authored local placement of the first root; false (identity) without objects.
    bool RootPlacement(Vector3* position, Quaternion* rotation) const;
    bool HasComponentOf(const TypeInfo& type, bool rootOnly = false) const;

    struct Document; // the parsed document, opaque

private:
    explicit ObjectTemplate(std::unique_ptr<const Document> document);
    std::unique_ptr<const Document> m_document;
};

// Where an asset lives, as templates write it.
struct AssetAddress {
    std::string bundle;
    std::string asset;
    bool operator==(const AssetAddress&) const = default;
};
// The asset at an address, or null; and the address of an asset by its instance id, or none
// (an empty bundle name).
using AssetLocator = std::function<Object*(const AssetAddress&)>;
using AssetAddresser = std::function<AssetAddress(uint64_t instanceId)>;
// Installed by the bundle layer (platform/bundle); null functions remove them.
void SetAssetAddressing(AssetLocator locator, AssetAddresser addresser);
Object* LocateAsset(const AssetAddress& address);
AssetAddress AddressOfAsset(uint64_t instanceId);

enum class SceneLoadMode { Single, Additive };

// Instantiates every root of a scene document at the scene root and answers them. Single
// first ends the current scene (Engine::BeginSingleScene: every object not marked to
// survive scene loads is destroyed); Additive adds to the current one.
std::vector<GameObject*> LoadScene(const ObjectTemplate& scene, SceneLoadMode mode = SceneLoadMode::Single);

} // namespace Platform
