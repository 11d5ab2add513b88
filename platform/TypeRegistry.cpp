/*
 * Keeps a process-wide table of type descriptions and serves lookups by name or C++ type, calls by
 * method name, and conversion of fields to and from JSON. TypeBuilder fills an entry through Add,
 * and the lookups then walk from that entry along its base pointers. ReadTyped and WriteTyped
 * reach objects through the get and set functions stored in each FieldInfo, which call the
 * FieldCodec overloads here; Invoke reaches a method through CallWith, which uses ValueCast.
 * Adding, replacing or removing a type, or adding a method, raises one version counter, which
 * callers compare before reusing a pointer they kept.
 */
#include "platform/TypeRegistry.h"

#include "platform/Math.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>

namespace Platform {

namespace {
// byName owns the entries and byType only points at them, so an entry must leave both maps
// together.
struct Registry {
    // Stable addresses: TypeInfo::base points into this storage.
    std::map<std::string, std::unique_ptr<TypeInfo>, std::less<>> byName;
    std::unordered_map<std::type_index, TypeInfo*> byType;
    // Add stamps this on each new entry; it holds until the next SetRegisteringModule.
    std::string registeringModule;
};

Registry& Reg()
{
    // Built on first use, so a registration that runs during static initialisation still finds a
    // constructed table.
    static Registry r;
    return r;
}

// Only ever counts up from 1, so a caller can start its remembered version at 0 to force a first
// lookup.
uint64_t g_methodsVersion = 1;
} // namespace

// Method() appends to a vector, which may move the existing MethodInfos; the bump tells holders of
// such pointers to look them up again.
void Detail::NoteMethodsChanged() { ++g_methodsVersion; }

uint64_t TypeRegistry::MethodsVersion() { return g_methodsVersion; }

Transform* TransformOfObject(Object* object)
{
    auto* go = dynamic_cast<GameObject*>(object);
    return go ? &go->GetTransform() : nullptr;
}

// A field of a derived type hides one of the same name in its base. Within one type the first
// registered wins.
const FieldInfo* TypeInfo::FindField(std::string_view n) const
{
    for (const TypeInfo* t = this; t; t = t->base)
        for (const auto& f : t->fields)
            if (f.name == n)
                return &f;
    return nullptr;
}

// Matches by name alone: of two overloads registered under one name on a type, the first is found
// whatever arguments the caller has.
const MethodInfo* TypeInfo::FindMethod(std::string_view n) const
{
    for (const TypeInfo* t = this; t; t = t->base)
        for (const auto& m : t->methods)
            if (m.name == n)
                return &m;
    return nullptr;
}

const std::function<std::any()>* TypeInfo::FindStaticProperty(std::string_view n) const
{
    for (const TypeInfo* t = this; t; t = t->base)
        if (auto it = t->staticProperties.find(n); it != t->staticProperties.end())
            return &it->second;
    return nullptr;
}

std::vector<const FieldInfo*> TypeInfo::AllFields() const
{
    std::vector<const TypeInfo*> chain;
    // Inserting at the front reverses the walk: for C deriving from B deriving from A, the chain
    // ends up A, B, C.
    for (const TypeInfo* t = this; t; t = t->base)
        chain.insert(chain.begin(), t);
    std::vector<const FieldInfo*> out;
    for (const TypeInfo* t : chain)
        for (const auto& f : t->fields)
            out.push_back(&f);
    return out;
}

// Compares entry addresses, which works because Add replaces a known name in place. A type counts
// as being itself.
bool TypeInfo::IsA(const TypeInfo& other) const
{
    for (const TypeInfo* t = this; t; t = t->base)
        if (t == &other)
            return true;
    return false;
}

TypeInfo& TypeRegistry::Add(TypeInfo info)
{
    auto& r = Reg();
    ++g_methodsVersion;
    info.module = r.registeringModule;
    auto it = r.byName.find(info.name);
    if (it != r.byName.end()) {
        // Replace in place so base pointers of other types stay valid.
        *it->second = std::move(info);
        // info has been moved from by now, so the key is read from the stored entry.
        r.byType[it->second->type] = it->second.get();
        return *it->second;
    }
    auto owned = std::make_unique<TypeInfo>(std::move(info));
    // Taken before owned is moved into the map; the heap object stays put, so raw remains usable
    // afterwards.
    TypeInfo* raw = owned.get();
    r.byName.emplace(raw->name, std::move(owned));
    r.byType[raw->type] = raw;
    return *raw;
}

const TypeInfo* TypeRegistry::Find(std::string_view name)
{
    auto& r = Reg();
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second.get();
}

const TypeInfo* TypeRegistry::Find(std::type_index type)
{
    auto& r = Reg();
    auto it = r.byType.find(type);
    return it == r.byType.end() ? nullptr : it->second;
}

// Exact match on the dynamic type: an unregistered subclass of a registered type gives null, not
// its base's entry.
const TypeInfo* TypeRegistry::OfObject(const Object& object)
{
    return Find(std::type_index(typeid(object)));
}

void TypeRegistry::SetRegisteringModule(std::string module) { Reg().registeringModule = std::move(module); }

// The entries hold std::functions whose code lives in the module, so destroying them needs that
// code still loaded. An empty name matches the types registered while no module was set.
void TypeRegistry::UnregisterModule(std::string_view module)
{
    auto& r = Reg();
    ++g_methodsVersion;
    for (auto it = r.byName.begin(); it != r.byName.end();) {
        if (it->second->module == module) {
            TypeInfo* doomed = it->second.get();
            // Needs doomed->type, so it must come before the erase below frees the entry.
            r.byType.erase(doomed->type);
            // Types that stay behind lose their link to the removed base; their lookups then end
            // at themselves instead of following a dangling pointer.
            for (auto& [name, info] : r.byName)
                if (info->base == doomed)
                    info->base = nullptr;
            it = r.byName.erase(it);
        } else {
            ++it;
        }
    }
}

std::vector<std::string> TypeRegistry::Names()
{
    std::vector<std::string> out;
    for (auto& [name, info] : Reg().byName)
        out.push_back(name);
    return out;
}

bool TypeRegistry::Invoke(Object& target, std::string_view method, const std::vector<Value>& args)
{
    const TypeInfo* t = OfObject(target);
    const MethodInfo* m = t ? t->FindMethod(method) : nullptr;
    return m && Invoke(target, *m, args);
}

bool TypeRegistry::Invoke(Object& target, const MethodInfo& m, const std::vector<Value>& args)
{
    // Fewer arguments are fine, more are not: a method with two parameters accepts 0, 1 or 2
    // values and refuses 3.
    if (static_cast<int>(args.size()) > m.argumentCount)
        return false;
    try {
        // CallWith converts all the arguments before it calls the method, so a value that does not
        // fit stops the call before it has effects.
        m.invoke(target, args);
    } catch (const ArgumentMismatch&) {
        return false;
    } catch (...) {
        // current_exception keeps the original error with its type, so a caller can rethrow
        // inner() and catch it as usual.
        throw TargetInvocationException(std::current_exception());
    }
    return true;
}

std::vector<Component*> TypeRegistry::ScriptComponents(const GameObject& object)
{
    std::vector<Component*> out;
    for (const auto& c : object.Components()) {
        if (c->IsDestroyRequested() || !c->IsAlive())
            continue;
        const TypeInfo* type = OfObject(*c);
        // The point belongs to the prefix: "Platform.Camera" is skipped, while "Platformer.Hero"
        // counts as a script.
        if (type && !type->name.starts_with("Platform."))
            out.push_back(c.get());
    }
    return out;
}

// ---------------------------------------------------------------- field codecs

namespace FieldCodec {
using json = nlohmann::json;

void Write(json& out, bool v) { out = v; }
void Write(json& out, int32_t v) { out = v; }
void Write(json& out, int64_t v) { out = v; }
void Write(json& out, uint32_t v) { out = v; }
// Stored widened to double, so 0.1f appears as 0.10000000149011612 and reads back as the same
// float.
void Write(json& out, float v) { out = v; }
void Write(json& out, double v) { out = v; }
void Write(json& out, const std::string& v) { out = v; }
void Write(json& out, const Vector2& v) { out = json::array({ v.x, v.y }); }
void Write(json& out, const Vector3& v) { out = json::array({ v.x, v.y, v.z }); }
// w comes last; Read takes the four numbers in this same order.
void Write(json& out, const Quaternion& v) { out = json::array({ v.x, v.y, v.z, v.w }); }
void Write(json& out, const std::vector<std::string>& v) { out = v; }
void Write(json& out, const std::vector<float>& v) { out = v; }
void Write(json& out, const std::vector<int32_t>& v) { out = v; }
// Gives {"ref": id} for an object and JSON null for none, the two forms ResolveRef takes apart.
void WriteRef(json& out, const Object* v)
{
    if (v)
        out = json { { "ref", v->InstanceId() } };
    else
        out = nullptr;
}

bool Read(const json& in, bool& v)
{
    if (!in.is_boolean())
        return false;
    v = in.get<bool>();
    return true;
}

template <class I>
static bool ReadInt(const json& in, I& v)
{
    // Tests how the number is stored, so 3.0 is refused for an integer field even though it is
    // whole.
    if (in.is_number_integer() || in.is_number_unsigned()) {
        // Handled first, since a value above the int64_t maximum would turn negative in the signed
        // path. For example 4294967295 fits uint32_t but is refused for int32_t, whose limit is
        // 2147483647.
        if (in.is_number_unsigned()) {
            auto u = in.get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<I>::max()))
                return false;
            v = static_cast<I>(u);
            return true;
        }
        auto s = in.get<int64_t>();
        // For uint32_t the lower limit is 0, so -1 is refused here rather than wrapping round.
        if (s < static_cast<int64_t>(std::numeric_limits<I>::min()) || s > static_cast<int64_t>(std::numeric_limits<I>::max()))
            return false;
        v = static_cast<I>(s);
        return true;
    }
    return false;
}
bool Read(const json& in, int32_t& v) { return ReadInt(in, v); }
bool Read(const json& in, int64_t& v) { return ReadInt(in, v); }
bool Read(const json& in, uint32_t& v) { return ReadInt(in, v); }
bool Read(const json& in, float& v)
{
    // Integers pass too: 3 reads as 3.0f.
    if (!in.is_number())
        return false;
    // Parsed numbers are finite doubles; narrowing one beyond float's range is undefined and
    // in practice an infinity, which a JSON document cannot hold. Below the midpoint between
    // the largest float and 2^128 a number still rounds to that float (the shortest text of the
    // largest float, 3.4028235e38, lies above it).
    constexpr double ROUNDS_TO_INFINITY = 0x1.ffffffp+127;
    static_assert(ROUNDS_TO_INFINITY > static_cast<double>(std::numeric_limits<float>::max()));
    const double wide = in.get<double>();
    // Written as a negated "less than" so that NaN, for which every comparison is false, is
    // refused as well. 3.4028235e38 passes and 1e39 does not.
    if (!(std::fabs(wide) < ROUNDS_TO_INFINITY))
        return false;
    v = static_cast<float>(wide);
    return true;
}
bool Read(const json& in, double& v)
{
    if (!in.is_number())
        return false;
    v = in.get<double>();
    return true;
}
bool Read(const json& in, std::string& v)
{
    if (!in.is_string())
        return false;
    v = in.get<std::string>();
    return true;
}

// N comes from the caller's array, and the JSON array must have exactly that length. A failure may
// leave out partly filled, so callers pass a local array and assign their result only on success.
template <size_t N>
static bool ReadFloats(const json& in, float (&out)[N])
{
    if (!in.is_array() || in.size() != N)
        return false;
    for (size_t i = 0; i < N; ++i)
        if (!Read(in[i], out[i]))
            return false;
    return true;
}
bool Read(const json& in, Vector2& v)
{
    float f[2];
    if (!ReadFloats(in, f))
        return false;
    v = { f[0], f[1] };
    return true;
}
bool Read(const json& in, Vector3& v)
{
    float f[3];
    if (!ReadFloats(in, f))
        return false;
    v = { f[0], f[1], f[2] };
    return true;
}
bool Read(const json& in, Quaternion& v)
{
    float f[4];
    if (!ReadFloats(in, f))
        return false;
    v = { f[0], f[1], f[2], f[3] };
    return true;
}

// Collects into a local vector, so one unfitting element refuses the whole array and leaves v as
// it was. An empty array gives an empty vector.
template <class E>
static bool ReadVector(const json& in, std::vector<E>& v)
{
    if (!in.is_array())
        return false;
    std::vector<E> out;
    for (const auto& e : in) {
        E item {};
        if (!Read(e, item))
            return false;
        out.push_back(std::move(item));
    }
    v = std::move(out);
    return true;
}
bool Read(const json& in, std::vector<std::string>& v) { return ReadVector(in, v); }
bool Read(const json& in, std::vector<float>& v) { return ReadVector(in, v); }
bool Read(const json& in, std::vector<int32_t>& v) { return ReadVector(in, v); }

bool ResolveRef(const json& in, const RefResolver* resolver, Object*& out)
{
    out = nullptr;
    // Checked before the resolver, so a null reference can be read without one.
    if (in.is_null())
        return true;
    if (!resolver)
        return false;
    out = resolver->Resolve(in);
    return out != nullptr;
}
} // namespace FieldCodec

// ---------------------------------------------------------------- method arguments

namespace ValueCast {
// No conversion from numbers: an integer 1 does not fit a bool parameter.
bool To(const Value& v, bool& out)
{
    if (auto* b = std::get_if<bool>(&v)) {
        out = *b;
        return true;
    }
    return false;
}
bool To(const Value& v, int64_t& out)
{
    if (auto* i = std::get_if<int64_t>(&v)) {
        out = *i;
        return true;
    }
    return false;
}
// Goes through the int64_t overload, then checks the range before narrowing.
bool To(const Value& v, int32_t& out)
{
    int64_t i = 0;
    if (!To(v, i) || i < INT32_MIN || i > INT32_MAX)
        return false;
    out = static_cast<int32_t>(i);
    return true;
}
// Also takes integers, so a caller may pass 3 where a number with a fraction is expected; the
// reverse, a double for an integer, is refused.
bool To(const Value& v, double& out)
{
    if (auto* d = std::get_if<double>(&v)) {
        out = *d;
        return true;
    }
    if (auto* i = std::get_if<int64_t>(&v)) {
        out = static_cast<double>(*i);
        return true;
    }
    return false;
}
bool To(const Value& v, float& out)
{
    double d = 0;
    if (!To(v, d))
        return false;
    out = static_cast<float>(d);
    return true;
}
bool To(const Value& v, std::string& out)
{
    if (auto* s = std::get_if<std::string>(&v)) {
        out = *s;
        return true;
    }
    return false;
}
// "Nothing" becomes a null pointer. Whether the object has the parameter's class is checked
// afterwards, in CastArgument.
bool To(const Value& v, Object*& out)
{
    if (std::holds_alternative<std::monostate>(v)) {
        out = nullptr;
        return true;
    }
    if (auto* o = std::get_if<Object*>(&v)) {
        out = *o;
        return true;
    }
    return false;
}
} // namespace ValueCast

void TypeRegistry::WriteTyped(const Object& object, nlohmann::json& out)
{
    const TypeInfo* type = OfObject(object);
    if (!type) {
        out = nullptr;
        return;
    }
    out = nlohmann::json::object();
    out["$type"] = type->name;
    // Base fields come first, so where a derived type registers the same name again its value
    // overwrites the base's.
    for (const FieldInfo* field : type->AllFields())
        field->get(object, out[field->name]);
}

std::unique_ptr<Object> TypeRegistry::ReadTyped(const nlohmann::json& in, std::string_view baseName, std::string* problem)
{
    // Sets the reason only when the caller asked for one, and returns the null that each refusal
    // hands back.
    auto fail = [problem](std::string why) -> std::unique_ptr<Object> {
        if (problem)
            *problem = std::move(why);
        return nullptr;
    };
    if (!in.is_object())
        return fail("an event is not an object");
    const auto kind = in.find("$type");
    if (kind == in.end() || !kind->is_string())
        return fail("an event without \"$type\"");
    const std::string& name = kind->get_ref<const std::string&>();
    const TypeInfo* type = Find(name);
    const TypeInfo* base = Find(baseName);
    // Components are refused here too: Register gives them a factory but no construct. The base
    // type itself is accepted if it can be constructed.
    if (!type || !base || !type->IsA(*base) || !type->construct)
        return fail("\"" + name + "\" is not a registered event kind");
    std::unique_ptr<Object> made = type->construct();
    if (!made)
        return fail("\"" + name + "\" is not a registered event kind");
    for (const FieldInfo* field : type->AllFields()) {
        const auto value = in.find(field->name);
        // A field missing from the JSON keeps the value the constructor gave it.
        if (value == in.end())
            continue;
        // No resolver is passed, so a Ref field accepts only null here. On a refusal the
        // half-filled object is destroyed with made and never reaches the caller.
        if (!field->set(*made, *value, nullptr))
            return fail("\"" + name + "\": field \"" + field->name + "\" does not fit its value");
    }
    return made;
}

} // namespace Platform
