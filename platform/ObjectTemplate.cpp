/*
 * Turns a JSON document into a reusable description of an object hierarchy, builds live objects
 * from it and writes a live hierarchy back as such a document. Parsing validates the structure
 * once and stores objects with parent indices and a list of roots, so instantiation can rely on
 * unique ids, existing parents and bounded depth. Instantiation builds everything inactive under a
 * temporary holder, fills in fields when all reference targets exist, and then releases the roots,
 * which is when creation hooks run. Writing numbers the hierarchy before it emits anything, so
 * references can point forwards. References to assets outside a document go through a pair of
 * process-wide hooks.
 */
#include "platform/ObjectTemplate.h"

#include "platform/Console.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/JsonDepth.h"
#include "platform/TypeRegistry.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace Platform {

using json = nlohmann::json;

namespace {

// The largest size_t value, which cannot be the index of an element in the objects vector.
constexpr size_t NO_PARENT = static_cast<size_t>(-1);

// The engine walks a hierarchy recursively (activation, destruction, writing one back), so a
// template from outside must not make one as deep as its object count.
constexpr size_t MAX_DEPTH = ObjectTemplate::MAX_DEPTH;

// The type stays a name and the fields stay JSON until instantiation, so a document parses even if
// it names component types that are not registered.
struct ComponentDesc {
    std::string type;
    int64_t id = 0; // 0: not referable
    bool enabled = true;
    json fields = json::object();
};

// The initial values are the format's defaults: a key missing from the document leaves its member
// as it is here. A parentId of 0 means a root, which cannot clash with an object because ids have
// to be positive.
struct ObjectDesc {
    int64_t id = 0;
    int64_t parentId = 0;
    std::string name = "GameObject";
    bool active = true;
    std::string tag = "Untagged";
    int32_t layer = 0;
    Vector3 position;
    Quaternion rotation;
    Vector3 scale = Vector3::One();
    std::vector<ComponentDesc> components;
};

} // namespace

// parentIndex runs parallel to objects. Objects keep document order, so a child may come before
// its parent and code that walks them must not assume the parent was handled first.
struct ObjectTemplate::Document {
    std::string name;
    std::vector<ObjectDesc> objects;
    std::vector<size_t> parentIndex; // per object: index of its parent, or NO_PARENT
    std::vector<size_t> roots;       // indices, document order
};

namespace {

// ---------------------------------------------------------------- parsing

class Parser {
public:
    // Serves a single parse. The error pointer may be null, in which case a failure shows only as
    // the null result.
    explicit Parser(std::string* error) : m_error(error) {}

    // Stops at the first error and answers null with its message stored. Each object is read by
    // itself first; whatever depends on other objects waits for Link.
    std::unique_ptr<ObjectTemplate::Document> Run(std::string_view text)
    {
        // Checked before parsing: the field values are copied into the template and printed
        // in warnings, and both walk a value once per level of nesting.
        if (JsonNestingDepth(text, MAX_DOCUMENT_NESTING) > MAX_DOCUMENT_NESTING)
            return Fail("the document nests arrays and objects deeper than " + std::to_string(MAX_DOCUMENT_NESTING)
                + " levels");
        json root;
        try {
            root = json::parse(text.begin(), text.end());
        } catch (const json::parse_error& e) {
            return Fail(std::string("not a JSON document: ") + e.what());
        }
        if (!root.is_object())
            return Fail("the document is not a JSON object");
        auto doc = std::make_unique<ObjectTemplate::Document>();
        WarnUnknownKeys(root, { "name", "objects" }, "the document");
        // The same pattern is used for the optional keys further down: a missing key keeps the
        // default, while a key that is there with an unsuitable value fails the whole document.
        if (auto it = root.find("name"); it != root.end() && !FieldCodec::Read(*it, doc->name))
            return Fail("\"name\" is not a text");
        auto objects = root.find("objects");
        if (objects == root.end() || !objects->is_array())
            return Fail("\"objects\" is missing or not an array");

        // One set for objects and components alike, because a field reference names either of them
        // by the same kind of number.
        std::unordered_set<int64_t> ids;
        for (size_t i = 0; i < objects->size(); ++i) {
            ObjectDesc o;
            if (!ReadObject((*objects)[i], i, o, ids))
                return nullptr;
            doc->objects.push_back(std::move(o));
        }
        if (!Link(*doc))
            return nullptr;
        return doc;
    }

private:
    // The nullptr_t result lets a caller write return Fail(...) from a function that answers a
    // unique_ptr.
    std::nullptr_t Fail(std::string message)
    {
        if (m_error)
            *m_error = std::move(message);
        return nullptr;
    }
    bool FailObject(size_t index, const std::string& message)
    {
        Fail("objects[" + std::to_string(index) + "]: " + message);
        return false;
    }

    static bool ReadId(const json& v, int64_t& out)
    {
        // Zero is refused because it stands for "no parent" and "not referable" in the parsed
        // structures.
        return FieldCodec::Read(v, out) && out > 0;
    }

    // Keys outside the format are most likely misspelt ones; they are not errors, so that
    // a newer writer's additions do not break an older reader.
    void WarnUnknownKeys(const json& object, std::initializer_list<std::string_view> known, const std::string& where)
    {
        for (const auto& [key, value] : object.items()) {
            bool found = false;
            for (std::string_view k : known)
                found = found || k == key;
            if (!found)
                Console::LogWarning("ObjectTemplate: " + where + ": unknown key \"" + key + "\" ignored");
        }
    }

    bool ReadObject(const json& v, size_t index, ObjectDesc& o, std::unordered_set<int64_t>& ids)
    {
        if (!v.is_object())
            return FailObject(index, "not a JSON object");
        auto id = v.find("id");
        if (id == v.end() || !ReadId(*id, o.id))
            return FailObject(index, "\"id\" is missing or not a positive integer");
        // insert reports false in second when the id is present already, so the test and the
        // registration are one step.
        if (!ids.insert(o.id).second)
            return FailObject(index, "duplicate id " + std::to_string(o.id));
        const std::string where = "objects[" + std::to_string(index) + "] (id " + std::to_string(o.id) + ")";
        WarnUnknownKeys(v, { "id", "name", "parent", "active", "tag", "layer", "position", "rotation", "scale", "components" }, where);

        // Answers false through FailObject, so each check below can report and leave in one
        // statement.
        auto bad = [&](const char* key, const char* what) {
            return FailObject(index, std::string("\"") + key + "\" is not " + what);
        };
        // A missing parent, null and 0 all make a root. Whether another id exists is left to Link,
        // since the parent may stand later in the array.
        if (auto it = v.find("parent"); it != v.end() && !it->is_null()) {
            if (!FieldCodec::Read(*it, o.parentId) || o.parentId < 0)
                return bad("parent", "an object id");
        }
        if (auto it = v.find("name"); it != v.end() && !FieldCodec::Read(*it, o.name))
            return bad("name", "a text");
        if (auto it = v.find("active"); it != v.end() && !FieldCodec::Read(*it, o.active))
            return bad("active", "true or false");
        if (auto it = v.find("tag"); it != v.end() && !FieldCodec::Read(*it, o.tag))
            return bad("tag", "a text");
        if (auto it = v.find("layer"); it != v.end() && !FieldCodec::Read(*it, o.layer))
            return bad("layer", "a 32-bit integer");
        if (auto it = v.find("position"); it != v.end() && !FieldCodec::Read(*it, o.position))
            return bad("position", "3 numbers");
        if (auto it = v.find("scale"); it != v.end() && !FieldCodec::Read(*it, o.scale))
            return bad("scale", "3 numbers");
        if (auto it = v.find("rotation"); it != v.end()) {
            Vector3 euler;
            Quaternion q;
            // Three numbers are tried first and taken as Euler angles; only a value that is not a
            // Vector3 is tried as a quaternion.
            if (FieldCodec::Read(*it, euler)) {
                o.rotation = Quaternion::Euler(euler);
            } else if (FieldCodec::Read(*it, q)) {
                float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
                // The negated comparison also catches NaN, which would pass a plain len <= 0 test.
                // The second test catches a length that overflowed to infinity, where the division
                // would give zeros.
                if (!(len > 0) || !std::isfinite(len))
                    return bad("rotation", "a rotation (a zero quaternion)");
                // Unit quaternions are kept bit for bit, so that a written template reads back the same.
                if (std::fabs(len - 1) > 1e-5f)
                    q = { q.x / len, q.y / len, q.z / len, q.w / len };
                o.rotation = q;
            } else {
                return bad("rotation", "3 Euler angles or 4 quaternion numbers");
            }
        }
        if (auto it = v.find("components"); it != v.end()) {
            if (!it->is_array())
                return bad("components", "an array");
            for (size_t c = 0; c < it->size(); ++c) {
                ComponentDesc cd;
                if (!ReadComponent((*it)[c], index, c, where, cd, ids))
                    return false;
                o.components.push_back(std::move(cd));
            }
        }
        return true;
    }

    // Unlike an object, a component may do without an id; it then cannot be the target of a
    // reference. An unregistered type name is no error here and is only reported when the template
    // is instantiated.
    bool ReadComponent(const json& v, size_t index, size_t c, const std::string& objectWhere, ComponentDesc& cd,
        std::unordered_set<int64_t>& ids)
    {
        const std::string where = "components[" + std::to_string(c) + "]";
        if (!v.is_object())
            return FailObject(index, where + " is not a JSON object");
        WarnUnknownKeys(v, { "type", "id", "enabled", "fields" }, objectWhere + " " + where);
        auto type = v.find("type");
        if (type == v.end() || !FieldCodec::Read(*type, cd.type) || cd.type.empty())
            return FailObject(index, where + ": \"type\" is missing or not a type name");
        if (auto it = v.find("id"); it != v.end() && !it->is_null()) {
            if (!ReadId(*it, cd.id))
                return FailObject(index, where + ": \"id\" is not a positive integer");
            if (!ids.insert(cd.id).second)
                return FailObject(index, where + ": duplicate id " + std::to_string(cd.id));
        }
        if (auto it = v.find("enabled"); it != v.end() && !FieldCodec::Read(*it, cd.enabled))
            return FailObject(index, where + ": \"enabled\" is not true or false");
        if (auto it = v.find("fields"); it != v.end()) {
            if (!it->is_object())
                return FailObject(index, where + ": \"fields\" is not a JSON object");
            cd.fields = *it;
        }
        return true;
    }

    // Parents by index, roots, and the checks that need every object.
    bool Link(ObjectTemplate::Document& doc)
    {
        // The ids were checked for duplicates while reading, so each emplace adds an entry and no
        // object is hidden by another.
        std::unordered_map<int64_t, size_t> indexOf;
        for (size_t i = 0; i < doc.objects.size(); ++i)
            indexOf.emplace(doc.objects[i].id, i);
        doc.parentIndex.assign(doc.objects.size(), NO_PARENT);
        for (size_t i = 0; i < doc.objects.size(); ++i) {
            int64_t p = doc.objects[i].parentId;
            if (p == 0) {
                doc.roots.push_back(i);
                continue;
            }
            // An object naming itself as parent passes this lookup; the walk below reports it as a
            // cycle of one.
            auto it = indexOf.find(p);
            if (it == indexOf.end())
                return FailObject(i, "parent " + std::to_string(p) + " is not an object of the template");
            doc.parentIndex[i] = it->second;
        }
        // Every object's depth (a root is at 1), each chain walked once: the walk up from an
        // object stops at a root or at an object whose depth is known, and meeting an object of
        // the walk itself again is a cycle.
        enum : char { UNKNOWN, ON_WALK, KNOWN };
        // With C below B, B below A and A a root, stored in the order C, B, A, the first walk
        // collects all three and gives A depth 1, B 2 and C 3. The walks for B and A then end at
        // once, because their depths are known.
        std::vector<char> state(doc.objects.size(), UNKNOWN);
        std::vector<size_t> depth(doc.objects.size(), 0);
        std::vector<size_t> walk;
        for (size_t i = 0; i < doc.objects.size(); ++i) {
            walk.clear();
            size_t at = i;
            for (; at != NO_PARENT && state[at] != KNOWN; at = doc.parentIndex[at]) {
                // A finished walk turns its entries to KNOWN, so an ON_WALK mark can only come
                // from the walk in progress.
                if (state[at] == ON_WALK)
                    return FailObject(i, "its parents form a cycle (id " + std::to_string(doc.objects[i].id) + ")");
                state[at] = ON_WALK;
                walk.push_back(at);
            }
            size_t d = at == NO_PARENT ? 0 : depth[at];
            // Backwards, because the walk collected the objects from the bottom up and a depth is
            // one more than that of the parent.
            for (auto it = walk.rbegin(); it != walk.rend(); ++it) {
                // An object at exactly MAX_DEPTH is accepted. The error names the object that
                // crosses the limit, which need not be the one the walk started from.
                if (++d > MAX_DEPTH)
                    return FailObject(*it, "lies deeper than " + std::to_string(MAX_DEPTH) + " levels of parents");
                depth[*it] = d;
                state[*it] = KNOWN;
            }
        }
        return true;
    }

    std::string* m_error;
};

// ---------------------------------------------------------------- asset addresses

struct Addressing {
    // Either hook may be empty; LocateAsset and AddressOfAsset test for that before calling.
    AssetLocator locator;
    AssetAddresser addresser;
};

Addressing& AddressingHooks()
{
    static Addressing hooks;
    return hooks;
}

// {"bundle": text, "asset": text}
bool ReadAddress(const json& v, AssetAddress& out)
{
    // Exactly two members are required, so that a larger record which happens to have these keys
    // is not taken for an address. On false, out may already hold the bundle text, so callers use
    // it only on true.
    if (!v.is_object() || v.size() != 2)
        return false;
    auto b = v.find("bundle");
    auto a = v.find("asset");
    return b != v.end() && a != v.end() && FieldCodec::Read(*b, out.bundle) && FieldCodec::Read(*a, out.asset);
}

// ---------------------------------------------------------------- instantiation

class IdResolver final : public RefResolver {
public:
    // Holds the objects and components of one instantiation under their document ids. The pointers
    // are plain and not owned.
    std::unordered_map<int64_t, Object*> objects;

    // Understands an asset address and {"ref": id}. The two cannot be confused, as one needs two
    // members and the other exactly one. Anything else, and an id that is not in the map, gives
    // null.
    Object* Resolve(const json& ref) const override
    {
        if (AssetAddress address; ReadAddress(ref, address))
            return LocateAsset(address);
        if (!ref.is_object() || ref.size() != 1)
            return nullptr;
        auto it = ref.find("ref");
        int64_t id = 0;
        if (it == ref.end() || !FieldCodec::Read(*it, id))
            return nullptr;
        auto found = objects.find(id);
        return found == objects.end() ? nullptr : found->second;
    }
};

// Links a created component to the data it came from. desc and owner point into the template's
// document, so an entry is only good while the template lives.
struct Made {
    Component* component;
    const TypeInfo* type;
    const ComponentDesc* desc;
    const ObjectDesc* owner;
};

std::string Describe(const ObjectTemplate& t, const ObjectDesc& o)
{
    return "ObjectTemplate '" + t.Name() + "': object '" + o.name + "' (id " + std::to_string(o.id) + ")";
}

// A refused field value for a warning: a scalar as written (cut short), a structure by its kind
// only (but for a reference), so that a long text or a large structure does not flood the log.
std::string DescribeValue(const json& value)
{
    // References are the values most likely to go wrong: shown as written.
    if (const auto ref = value.find("ref"); value.is_object() && value.size() == 1 && ref != value.end() && !ref->is_structured())
        return "{\"ref\":" + DescribeValue(*ref) + "}";
    // The parts are described by the same function, so long bundle or asset names are shortened
    // too.
    if (AssetAddress address; ReadAddress(value, address))
        return "{\"bundle\":" + DescribeValue(address.bundle) + ",\"asset\":" + DescribeValue(address.asset) + "}";
    if (value.is_structured())
        return std::string("a JSON ") + value.type_name();
    // ASCII-only, so that the cut cannot split a character (and a text cut mid-character
    // still prints).
    const json shown = value.is_string() ? json(value.get_ref<const std::string&>().substr(0, 64)) : value;
    // The replace handler puts a substitute character where the text is not valid UTF-8; the
    // default handler would throw while a warning is being printed.
    std::string text = shown.dump(-1, ' ', true, json::error_handler_t::replace);
    // A plain text of 70 characters is first cut to 64, prints as 66 with its quotes, and ends as
    // 60 characters plus " ...", which is 64 again.
    if (text.size() > 64)
        text = text.substr(0, 60) + " ...";
    return text;
}

void SetFields(const ObjectTemplate& t, const Made& m, const IdResolver& resolver)
{
    const json& fields = m.desc->fields;
    // Registration order, not document order: a type may rely on some fields being set
    // before others (a slider's range before its value).
    for (const FieldInfo* f : m.type->AllFields()) {
        auto it = fields.find(f->name);
        // A field the document does not mention keeps the value the component was constructed
        // with.
        if (it == fields.end())
            continue;
        // The resolver goes along so that a field holding references can turn document ids into
        // the objects just made. A refused value costs only this field; the rest are still set.
        if (!f->set(*m.component, *it, &resolver))
            Console::LogWarning(Describe(t, *m.owner) + ": " + m.type->name + "." + f->name + " does not take "
                + DescribeValue(*it) + "; field skipped");
    }
    // A second pass from the document's side, because the loop above goes by the type's fields and
    // would pass over a misspelt key in silence.
    for (const auto& [key, value] : fields.items())
        if (!m.type->FindField(key))
            Console::LogWarning(Describe(t, *m.owner) + ": " + m.type->name + " has no field \"" + key + "\"; skipped");
}

} // namespace

// The base class is initialised before the members, so the name is read from the document before
// the pointer is moved away.
ObjectTemplate::ObjectTemplate(std::unique_ptr<const Document> document)
    : Object(document->name), m_document(std::move(document))
{
}

// Defined after Document is complete, since unique_ptr needs the full type to delete it.
ObjectTemplate::~ObjectTemplate() = default;

// Answers null when the text is refused, with the reason in error if one was passed. A template is
// made only from a document that passed all checks, so its methods do not check the structure
// again.
std::shared_ptr<ObjectTemplate> ObjectTemplate::Parse(std::string_view jsonText, std::string* error)
{
    auto doc = Parser(error).Run(jsonText);
    if (!doc)
        return nullptr;
    return std::shared_ptr<ObjectTemplate>(new ObjectTemplate(std::move(doc)));
}

size_t ObjectTemplate::ObjectCount() const { return m_document->objects.size(); }
size_t ObjectTemplate::RootCount() const { return m_document->roots.size(); }

// Looks at the first root only. Both pointers are written without a null test, also in the false
// case. A template with objects has at least one root, because a set of parents without a root
// would contain a cycle.
bool ObjectTemplate::RootPlacement(Vector3* position, Quaternion* rotation) const
{
    const Document& doc = *m_document;
    if (doc.roots.empty()) {
        *position = Vector3::Zero();
        *rotation = Quaternion::Identity();
        return false;
    }
    const ObjectDesc& root = doc.objects[doc.roots.front()];
    *position = root.position;
    *rotation = root.rotation;
    return true;
}

bool ObjectTemplate::HasComponentOf(const TypeInfo& type, bool rootOnly) const
{
    const Document& doc = *m_document;
    auto carries = [&](const ObjectDesc& o) {
        // Component types that are not registered count as not matching, in line with
        // instantiation, which leaves them out.
        for (const ComponentDesc& cd : o.components)
            if (const TypeInfo* t = TypeRegistry::Find(cd.type); t && t->IsA(type))
                return true;
        return false;
    };
    // rootOnly means the first root, the one whose object Instantiate normally answers, and not
    // each root of the template.
    if (rootOnly)
        return !doc.roots.empty() && carries(doc.objects[doc.roots.front()]);
    for (const ObjectDesc& o : doc.objects)
        if (carries(o))
            return true;
    return false;
}

// All roots are built, not just the one answered. If hooks destroyed the first root, this is the
// next one that survived, and null if none did.
GameObject* ObjectTemplate::Instantiate(Transform* parent, bool worldPositionStays) const
{
    auto roots = InstantiateRoots(parent, worldPositionStays);
    return roots.empty() ? nullptr : roots.front();
}

std::vector<GameObject*> ObjectTemplate::InstantiateRoots(Transform* parent, bool worldPositionStays) const
{
    if (!Engine::Current()) {
        Console::LogError("ObjectTemplate '" + Name() + "': no engine to instantiate in");
        return {};
    }
    const Document& doc = *m_document;
    const size_t n = doc.objects.size();
    IdResolver resolver;

    // 1. Objects, inactive, so that nothing below runs a hook. The roots wait under a holder
    //    that stays inactive until every object carries its authored state: a creation hook
    //    of one root may activate or deactivate a later root, and that must not be undone
    //    by the later root's own flag being applied after the hook ran.
    std::vector<GameObject*> made(n);
    // All objects are created before any is parented, since a parent may come later in the
    // document than its child.
    for (size_t i = 0; i < n; ++i) {
        const ObjectDesc& o = doc.objects[i];
        GameObject* go = GameObject::Create(o.name);
        go->SetActive(false);
        go->SetTag(o.tag);
        go->SetLayer(o.layer);
        made[i] = go;
        // Objects and components share this map; their ids do not collide because the parser kept
        // them in one set.
        resolver.objects[o.id] = go;
    }
    GameObject* holder = GameObject::Create("ObjectTemplate '" + Name() + "' (instantiating)");
    holder->SetActive(false);
    Transform& waiting = holder->GetTransform();
    for (size_t i = 0; i < n; ++i) {
        const ObjectDesc& o = doc.objects[i];
        Transform& t = made[i]->GetTransform();
        // Roots go under the holder and the others under their own parent. Parenting comes before
        // the local placement is set, so the values apply relative to the final parent.
        t.SetParent(doc.parentIndex[i] != NO_PARENT ? &made[doc.parentIndex[i]]->GetTransform() : &waiting, false);
        t.SetLocalPosition(o.position);
        t.SetLocalRotation(o.rotation);
        t.SetLocalScale(o.scale);
    }

    // 2. Components, in document order.
    std::vector<Made> components;
    for (size_t i = 0; i < n; ++i) {
        const ObjectDesc& o = doc.objects[i];
        for (const ComponentDesc& cd : o.components) {
            const TypeInfo* type = TypeRegistry::Find(cd.type);
            if (!type) {
                Console::LogWarning(Describe(*this, o) + ": unknown component type '" + cd.type + "'; skipped");
                continue;
            }
            // A null result leaves the component out but keeps its object. References to the id of
            // a skipped component then resolve to null.
            Component* c = made[i]->AddComponent(*type);
            if (!c) {
                Console::LogWarning(Describe(*this, o) + ": '" + cd.type + "' is not a component type that can be created; skipped");
                continue;
            }
            if (cd.id != 0)
                resolver.objects[cd.id] = c;
            // Collected here, filled in later: a field may refer to a component that this loop has
            // not created yet.
            components.push_back({ c, type, &cd, &o });
        }
    }

    // 3. Fields, now that every reference target exists.
    for (const Made& m : components) {
        SetFields(*this, m, resolver);
        // The flag is applied after the fields and only when it is false, so an enabled component
        // keeps the state it was created with.
        if (!m.desc->enabled)
            m.component->SetEnabled(false);
    }

    // 4. Every authored active flag, roots included: still below the holder, so no hook runs.
    for (size_t i = 0; i < n; ++i)
        made[i]->SetActive(doc.objects[i].active);

    // 5. The roots leave the holder in document order; each that is then active in the
    //    hierarchy creates its subtree. The holder sits at the origin unrotated and unscaled,
    //    so a root's placement under it is its authored one.
    std::vector<Ref<GameObject>> roots;
    // Held as Refs and not as plain pointers, because the hooks of one root can destroy another
    // before its turn.
    for (size_t r : doc.roots)
        roots.emplace_back(made[r]);
    for (const Ref<GameObject>& ref : roots) {
        GameObject* root = ref.Get(); // an earlier root's hooks may have destroyed it ...
        if (root && root->GetTransform().Parent() == &waiting) // ... or placed it elsewhere
            root->GetTransform().SetParent(parent, worldPositionStays);
    }
    // Nothing of the template is left below it, unless a hook put it there.
    for (Transform* stray : std::vector<Transform*>(waiting.Children()))
        stray->SetParent(nullptr, true);
    // Strays are moved to the scene root first because destroying the holder would take its
    // children with it. The immediate form makes sure the helper object is gone when the caller
    // gets the roots.
    DestroyImmediate(holder);

    std::vector<GameObject*> out;
    // Roots that were destroyed during the release are left out, so the result can be shorter than
    // RootCount and its indices need not match the document's roots.
    for (const auto& r : roots)
        if (GameObject* root = r.Get())
            out.push_back(root);
    return out;
}

// ---------------------------------------------------------------- writing

namespace {

// Works in two passes over the same hierarchy. Number gives out document ids and Write emits the
// objects. Both must skip the same children and components, or Write would look up an id that was
// not given out and at() would throw.
class Writer {
public:
    explicit Writer(const GameObject& root) : m_root(root) {}

    std::string Run()
    {
        // Has to finish before Write starts, so that a reference to an object further down already
        // has its document id.
        Number(m_root);
        json objects = json::array();
        Write(m_root, 0, objects);
        json doc = { { "name", m_root.Name() }, { "objects", std::move(objects) } };
        return doc.dump(2);
    }

private:
    static bool Writable(const Component& c)
    {
        // Transforms are left out because the object entry itself carries position, rotation and
        // scale. For the same reason they get no id, and a reference to one is written as null.
        return c.IsAlive() && !c.IsDestroyRequested() && !dynamic_cast<const Transform*>(&c);
    }

    // Depth-first, each object followed by its registered components.
    void Number(const GameObject& go)
    {
        // A root with one registered component and one child gets 1 for itself, 2 for the
        // component and 3 for the child. Starting at 1 keeps 0 free for "no parent".
        m_ids[go.InstanceId()] = m_next++;
        for (const auto& c : go.Components())
            if (Writable(*c) && TypeRegistry::OfObject(*c))
                m_ids[c->InstanceId()] = m_next++;
        for (Transform* child : go.GetTransform().Children())
            if (!child->GetGameObject().IsDestroyRequested() && !child->GetGameObject().IsNeverSaved())
                Number(child->GetGameObject());
    }

    void Write(const GameObject& go, int64_t parentId, json& out)
    {
        const Transform& t = go.GetTransform();
        const int64_t id = m_ids.at(go.InstanceId());
        // The root is written with parent 0, which the parser reads as a root, even if the live
        // object has a parent of its own.
        json o = { { "id", id }, { "name", go.Name() }, { "parent", parentId }, { "active", go.ActiveSelf() },
            { "tag", go.Tag() }, { "layer", go.Layer() } };
        FieldCodec::Write(o["position"], t.LocalPosition());
        FieldCodec::Write(o["rotation"], t.LocalRotation());
        FieldCodec::Write(o["scale"], t.LocalScale());
        json components = json::array();
        for (const auto& c : go.Components()) {
            if (!Writable(*c))
                continue;
            const TypeInfo* type = TypeRegistry::OfObject(*c);
            if (!type) {
                Console::LogWarning("ObjectTemplate::ToJson: a component of '" + go.Name() + "' is of an unregistered type ("
                    + Detail::DemangledName(typeid(*c)) + "); left out");
                continue;
            }
            json fields = json::object();
            for (const FieldInfo* f : type->AllFields()) {
                json v;
                f->get(*c, v);
                // Done on the finished value of each field, since the getter can only write
                // instance ids, which mean nothing once the document is read back.
                RewriteRefs(v, go, type->name + "." + f->name);
                fields[f->name] = std::move(v);
            }
            components.push_back({ { "type", type->name }, { "id", m_ids.at(c->InstanceId()) }, { "enabled", c->Enabled() },
                { "fields", std::move(fields) } });
        }
        o["components"] = std::move(components);
        // The object is appended before its children are visited, so parents precede children in a
        // written document.
        out.push_back(std::move(o));
        for (Transform* child : t.Children())
            if (!child->GetGameObject().IsDestroyRequested() && !child->GetGameObject().IsNeverSaved())
                Write(child->GetGameObject(), id, out);
    }

    // FieldCodec writes references as {"ref": instance id}; the document holds its own ids.
    // References may sit inside arrays and records of a field's value.
    void RewriteRefs(json& v, const GameObject& owner, const std::string& field)
    {
        if (v.is_array()) {
            for (auto& e : v)
                RewriteRefs(e, owner, field);
            return;
        }
        if (!v.is_object())
            return;
        // Only an object whose single member is "ref" counts as a reference. Any other object is a
        // record whose members are searched in turn.
        if (v.size() != 1 || !v.contains("ref")) {
            for (auto& [key, e] : v.items())
                RewriteRefs(e, owner, field);
            return;
        }
        // Stays 0 if the reference is not an integer; AddressOfAsset answers an empty address for
        // 0, so such a value normally ends as null.
        uint64_t instance = 0;
        const json& ref = v["ref"];
        if (ref.is_number_unsigned() || ref.is_number_integer())
            instance = ref.get<uint64_t>();
        // Things inside the hierarchy come first and become document ids. Otherwise an asset
        // address is tried, recognised by a non-empty bundle, and what has neither is written as
        // null with a warning.
        if (auto it = m_ids.find(instance); it != m_ids.end()) {
            v["ref"] = it->second;
        } else if (AssetAddress address = AddressById(instance); !address.bundle.empty()) {
            v = json { { "bundle", address.bundle }, { "asset", address.asset } };
        } else {
            Console::LogWarning("ObjectTemplate::ToJson: " + field + " of '" + owner.Name()
                + "' refers to an object outside the hierarchy (or a transform); written as null");
            v = nullptr;
        }
    }

    // Field values hold only the instance id of what they refer to.
    static AssetAddress AddressById(uint64_t instance) { return AddressOfAsset(instance); }

    // Only referenced, so the root has to outlive the writer. The counter is not reset, which
    // makes a writer good for one Run.
    const GameObject& m_root;
    // From live instance id to document id, for objects and components together.
    std::unordered_map<uint64_t, int64_t> m_ids;
    int64_t m_next = 1;
};

} // namespace

std::string ObjectTemplate::ToJson(const GameObject& root)
{
    return Writer(root).Run();
}

// Takes the detour through JSON text, so the copy obeys the same rules as a loaded document. A
// hierarchy deeper than MAX_DEPTH can be written but is refused on reading; that gives an error on
// the console and null.
std::shared_ptr<ObjectTemplate> ObjectTemplate::FromObject(const GameObject& root)
{
    std::string error;
    auto t = Parse(ToJson(root), &error);
    if (!t)
        Console::LogError("ObjectTemplate::FromObject '" + root.Name() + "': " + error);
    return t;
}

// ---------------------------------------------------------------- asset addresses

void SetAssetAddressing(AssetLocator locator, AssetAddresser addresser)
{
    // Replaces both hooks together; passing an empty function switches that direction off.
    AddressingHooks() = { std::move(locator), std::move(addresser) };
}

Object* LocateAsset(const AssetAddress& address)
{
    const auto& hooks = AddressingHooks();
    // Without a locator an asset reference resolves to null, just as an unknown id does.
    return hooks.locator ? hooks.locator(address) : nullptr;
}

AssetAddress AddressOfAsset(uint64_t instanceId)
{
    const auto& hooks = AddressingHooks();
    // Id 0 is answered here with an empty address and does not reach the hook. An empty bundle is
    // the sign for "not an asset" that the writer tests.
    return hooks.addresser && instanceId != 0 ? hooks.addresser(instanceId) : AssetAddress {};
}

// ---------------------------------------------------------------- scenes

std::vector<GameObject*> LoadScene(const ObjectTemplate& scene, SceneLoadMode mode)
{
    // Checked before the mode is looked at, because the single-scene step needs the engine.
    Engine* engine = Engine::Current();
    if (!engine) {
        Console::LogError("LoadScene '" + scene.Name() + "': no engine");
        return {};
    }
    // Runs before anything of the new scene is made, so the new objects do not exist yet when the
    // engine begins the single scene. Other modes add the roots to what is already there.
    if (mode == SceneLoadMode::Single)
        engine->BeginSingleScene();
    return scene.InstantiateRoots();
}

} // namespace Platform
