#pragma once
// Types by name: names, base types, factories, public fields, methods and static properties.
//
// Register a type once at start-up (a library's Register…Types function, or the game
// module's entry point):
//
//     Platform::TypeRegistry::Register<Spinner, Platform::Component>("Games.Spinner")
//         .Field("speed", &Spinner::speed)
//         .Field("target", &Spinner::target)           // Ref<GameObject> or Ref<SomeComponent>
//         .Field("radius", &Spinner::radius, Basalt::ShowAttribute("Radius"))   // annotated
//         .Method("OnLowMemory", &Spinner::OnLowMemory)
//         .Method("SetSpeed", &Spinner::SetSpeed);       // arguments: bool, int, float, text or object
//     const MethodInfo* m = TypeRegistry::Of<Spinner>()->FindMethod("SetSpeed");
//     m->argumentCount;        // 1
//     m->ParameterType(0);     // MethodParameterType::Float
//     Platform::TypeRegistry::Register<GameManager, GameManagerBase>("Morrow.GameManager");
//     Platform::TypeRegistry::Register<GameManagerBase>("Morrow.GameManagerBase")
//         .StaticProperty("Instance", [] { return std::any(GameManagerBase::Instance()); });
//
// Then look up by name: Find("Games.Spinner")->Create(*go) adds the component; fields are
// read and written as JSON values (object templates store them that way); methods are
// called by name with Values; static properties answer std::any.
// Types registered by a module are removed with UnregisterModule(module) before the
// module's code is unloaded. Main thread only.
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/Value.h"

#include <nlohmann/json_fwd.hpp>

#include <any>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <typeindex>
#include <utility>
#include <variant>
#include <vector>

namespace Platform {

class Component;
class GameObject;
class Transform;


// The transform of a scene object, or null for anything else.
Transform* TransformOfObject(Object* object);

// Resolves object references stored in JSON ({"ref": id}, see ObjectTemplate.h).
class RefResolver {
public:
    virtual ~RefResolver() = default;
    virtual Object* Resolve(const nlohmann::json& ref) const = 0;
};

// Raised by a reflective call when the called method itself raised; inner() is that error.
class TargetInvocationException : public std::exception {
public:
    explicit TargetInvocationException(std::exception_ptr inner, std::string message = "Exception has been thrown by the target of an invocation.")
        : m_inner(std::move(inner)), m_message(std::move(message)) {}
    const char* what() const noexcept override { return m_message.c_str(); }
    std::exception_ptr inner() const { return m_inner; }

private:
    std::exception_ptr m_inner;
    std::string m_message;
};

// Raised by a registered method's call when its argument does not fit the method (so nothing
// was called); a kind of std::invalid_argument.
class ArgumentMismatch : public std::invalid_argument {
public:
    ArgumentMismatch() : std::invalid_argument("argument does not fit") {}
};

// An annotation attached to a field when it is registered (editing tools read them; the
// framework's ShowAttribute is one).
struct FieldAttribute {
    virtual ~FieldAttribute() = default;
};

struct FieldInfo {
    std::string name;
    std::type_index type = typeid(void);            // the field's declared type
    std::function<void*(Object&)> address;          // where the field lives in an object
    std::function<void(const Object&, nlohmann::json&)> get;
    // False when the value does not fit the field (the field is left unchanged).
    std::function<bool(Object&, const nlohmann::json&, const RefResolver*)> set;
    std::vector<std::shared_ptr<const FieldAttribute>> attributes;

    // The first attached annotation of type A, or null.
    template <class A>
    const A* Attribute() const
    {
        for (const auto& a : attributes)
            if (const A* typed = dynamic_cast<const A*>(a.get()))
                return typed;
        return nullptr;
    }
};

// What a method parameter takes, as callers by name sort it: whole numbers are int32_t, numbers
// float, texts std::string (by value or const reference); every other type (bool, double,
// vectors, object pointers...) is Other. None stands for "no parameter at this place".
enum class MethodParameterType : int32_t { None = 0, Integer = 1, Float = 2, Text = 3, Other = 4 };

struct MethodInfo {
    std::string name;
    int argumentCount = 0;
    std::function<void(Object&, const std::vector<Value>&)> invoke;
    std::vector<MethodParameterType> parameterTypes; // one per parameter, in order

    // The type of parameter `index`, None past the last one.
    MethodParameterType ParameterType(int index) const
    {
        return index >= 0 && index < static_cast<int>(parameterTypes.size()) ? parameterTypes[static_cast<size_t>(index)]
                                                                                : MethodParameterType::None;
    }
};

struct TypeInfo {
    std::string name;            // full name with namespace, points between ("Morrow.Main")
    const TypeInfo* base = nullptr;
    std::type_index type = typeid(void);
    std::string module;          // which module registered it ("" for the host)
    std::function<Component*(GameObject&)> factory; // set for component types
    // Set for default-constructible objects that are not components (event data and the like).
    std::function<std::unique_ptr<Object>()> construct;
    std::vector<FieldInfo> fields;                  // own fields, in registration order
    std::vector<MethodInfo> methods;
    std::map<std::string, std::function<std::any()>, std::less<>> staticProperties;

    // Own or inherited members, nearest type first; null when missing.
    const FieldInfo* FindField(std::string_view name) const;
    const MethodInfo* FindMethod(std::string_view name) const;
    const std::function<std::any()>* FindStaticProperty(std::string_view name) const;
    // Every field including inherited ones, base first.
    std::vector<const FieldInfo*> AllFields() const;
    bool IsA(const TypeInfo& other) const;
    // Adds the component to the object (component types only); null otherwise.
    Component* Create(GameObject& go) const { return factory ? factory(go) : nullptr; }
};

// JSON encoding of field values. Declared for every supported field type; Ref<T> fields
// go through ResolveRef. Reading answers false when the value does not fit the type: a number
// for a float field (vectors and quaternions included) must lie within float's finite range,
// since a float cannot hold it and would write back as null (rounding to the nearest float,
// down to 0 for the tiniest numbers, is fitting); integers must be whole and within range.
namespace FieldCodec {
void Write(nlohmann::json& out, bool v);
void Write(nlohmann::json& out, int32_t v);
void Write(nlohmann::json& out, int64_t v);
void Write(nlohmann::json& out, uint32_t v);
void Write(nlohmann::json& out, float v);
void Write(nlohmann::json& out, double v);
void Write(nlohmann::json& out, const std::string& v);
void Write(nlohmann::json& out, const Vector2& v);
void Write(nlohmann::json& out, const Vector3& v);
void Write(nlohmann::json& out, const Quaternion& v);
void Write(nlohmann::json& out, const std::vector<std::string>& v);
void Write(nlohmann::json& out, const std::vector<float>& v);
void Write(nlohmann::json& out, const std::vector<int32_t>& v);
void WriteRef(nlohmann::json& out, const Object* v);
bool Read(const nlohmann::json& in, bool& v);
bool Read(const nlohmann::json& in, int32_t& v);
bool Read(const nlohmann::json& in, int64_t& v);
bool Read(const nlohmann::json& in, uint32_t& v);
bool Read(const nlohmann::json& in, float& v);
bool Read(const nlohmann::json& in, double& v);
bool Read(const nlohmann::json& in, std::string& v);
bool Read(const nlohmann::json& in, Vector2& v);
bool Read(const nlohmann::json& in, Vector3& v);
bool Read(const nlohmann::json& in, Quaternion& v);
bool Read(const nlohmann::json& in, std::vector<std::string>& v);
bool Read(const nlohmann::json& in, std::vector<float>& v);
bool Read(const nlohmann::json& in, std::vector<int32_t>& v);
// The referenced object (null for a JSON null); false when the reference cannot be resolved.
bool ResolveRef(const nlohmann::json& in, const RefResolver* resolver, Object*& out);
} // namespace FieldCodec

// Field types beyond the ones above: specialise FieldCodecFor<M> with
//     static void Write(nlohmann::json& out, const M& value);
//     static bool Read(const nlohmann::json& in, M& value);   // false: the value does not fit
// and Field() uses it (the framework codes its named variables this way).
template <class M, class = void>
struct FieldCodecFor {};
template <class M>
concept HasFieldCodec = requires(nlohmann::json& out, const nlohmann::json& in, M& value) {
    FieldCodecFor<M>::Write(out, value);
    { FieldCodecFor<M>::Read(in, value) } -> std::same_as<bool>;
};

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
    using Target = T;
};

// Converts a Value to a method argument type.
namespace ValueCast {
bool To(const Value& v, bool& out);
bool To(const Value& v, int32_t& out);
bool To(const Value& v, int64_t& out);
bool To(const Value& v, float& out);
bool To(const Value& v, double& out);
bool To(const Value& v, std::string& out);
bool To(const Value& v, Object*& out);
} // namespace ValueCast

namespace Detail {
template <class Arg>
constexpr MethodParameterType ParameterTypeOf()
{
    using Plain = std::remove_cvref_t<Arg>;
    if constexpr (std::is_same_v<Plain, int32_t>)
        return MethodParameterType::Integer;
    else if constexpr (std::is_same_v<Plain, float>)
        return MethodParameterType::Float;
    else if constexpr (std::is_same_v<Plain, std::string>)
        return MethodParameterType::Text;
    else
        return MethodParameterType::Other;
}

// One argument of a call by name; throws ArgumentMismatch when the Value does not fit.
template <class Plain>
void CastArgument(const Value& v, Plain& out)
{
    if constexpr (std::is_pointer_v<Plain> && std::is_base_of_v<Object, std::remove_cv_t<std::remove_pointer_t<Plain>>>) {
        Object* object = nullptr;
        if (!ValueCast::To(v, object))
            throw ArgumentMismatch();
        out = object ? dynamic_cast<Plain>(object) : nullptr;
        if (object && !out)
            throw ArgumentMismatch();
    } else if constexpr (requires { ValueCast::To(v, out); }) {
        if (!ValueCast::To(v, out))
            throw ArgumentMismatch();
    } else if (!std::holds_alternative<std::monostate>(v)) {
        throw ArgumentMismatch(); // no conversion: only "nothing" fits
    }
}

// Bumps TypeRegistry::MethodsVersion.
void NoteMethodsChanged();

template <class T, class... Args, size_t... I>
void CallWith(T& target, void (T::*method)(Args...), const std::vector<Value>& args, std::index_sequence<I...>)
{
    std::tuple<std::remove_cvref_t<Args>...> values {};
    ((I < args.size() ? CastArgument(args[I], std::get<I>(values)) : void()), ...);
    (target.*method)(std::get<I>(values)...);
}
} // namespace Detail

template <class T>
class TypeBuilder;

class TypeRegistry {
public:
    // Registers T under name with optional base B (which must be registered first when it
    // is a registered type; Object and Component need no registration). Registering a name
    // again replaces the earlier entry.
    template <class T, class B = void>
    static TypeBuilder<T> Register(std::string name);

    static const TypeInfo* Find(std::string_view name);
    static const TypeInfo* Find(std::type_index type);
    template <class T>
    static const TypeInfo* Of() { return Find(std::type_index(typeid(T))); }
    // The registered type of an object's dynamic type, or null.
    static const TypeInfo* OfObject(const Object& object);

    // The polymorphic JSON form lists of kinds share: {"$type": "<registered name>", fields by
    // name...}. WriteTyped writes an object of a registered type (null for any other);
    // ReadTyped makes an object of the named type, which must be registered, constructible and
    // derive from baseName, and sets the fields the object carries (others are ignored). On a
    // refusal it answers null and, when asked, why.
    static void WriteTyped(const Object& object, nlohmann::json& out);
    static std::unique_ptr<Object> ReadTyped(const nlohmann::json& in, std::string_view baseName, std::string* problem);

    // Module whose types are being registered (set by the module loader around the
    // module's entry point).
    static void SetRegisteringModule(std::string module);
    static void UnregisterModule(std::string_view module);
    static std::vector<std::string> Names();

    // Calls a method by name on an object (own or inherited). False when the type or the
    // method is unknown or the arguments do not fit; an error raised by the method itself is
    // raised again wrapped in TargetInvocationException.
    static bool Invoke(Object& target, std::string_view method, const std::vector<Value>& args = {});
    // The same with a method found before (on the target's type), for callers that call it
    // often: valid while MethodsVersion() is what it was when the method was found.
    static bool Invoke(Object& target, const MethodInfo& method, const std::vector<Value>& args = {});
    // Changes whenever a type is registered, replaced or removed, or gains a method: the
    // TypeInfo and MethodInfo pointers taken at one version stay valid while it holds.
    static uint64_t MethodsVersion();

    // The script components of a scene object, in component order: those whose type is
    // registered and is not one of the engine layer's own (names beginning "Platform."), so
    // the components whose methods can be found by name. Components being destroyed are left out.
    static std::vector<Component*> ScriptComponents(const GameObject& object);

    static TypeInfo& Add(TypeInfo info);
};

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : m_info(info) {}

    template <class M>
    TypeBuilder& Field(std::string name, M T::*member)
    {
        FieldInfo f;
        f.name = std::move(name);
        f.type = std::type_index(typeid(M));
        f.address = [member](Object& o) -> void* { return &(static_cast<T&>(o).*member); };
        f.get = [member](const Object& o, nlohmann::json& out) {
            const T& t = static_cast<const T&>(o);
            if constexpr (HasFieldCodec<M>)
                FieldCodecFor<M>::Write(out, t.*member);
            else if constexpr (IsRef<M>::value)
                FieldCodec::WriteRef(out, (t.*member).Get());
            else if constexpr (std::is_enum_v<M>)
                FieldCodec::Write(out, static_cast<int64_t>(t.*member));
            else
                FieldCodec::Write(out, t.*member);
        };
        f.set = [member](Object& o, const nlohmann::json& in, const RefResolver* r) {
            T& t = static_cast<T&>(o);
            if constexpr (HasFieldCodec<M>) {
                (void)r;
                return FieldCodecFor<M>::Read(in, t.*member);
            } else if constexpr (IsRef<M>::value) {
                Object* obj = nullptr;
                if (!FieldCodec::ResolveRef(in, r, obj))
                    return false;
                using Target = typename IsRef<M>::Target;
                Target* typed = obj ? dynamic_cast<Target*>(obj) : nullptr;
                // A reference to an object stands for its transform where a transform is asked for.
                if constexpr (std::is_same_v<Target, Transform>)
                    if (!typed && obj)
                        typed = TransformOfObject(obj);
                if (obj && !typed)
                    return false;
                t.*member = Ref<Target>(typed);
                return true;
            } else if constexpr (std::is_enum_v<M>) {
                int64_t v = 0;
                if (!FieldCodec::Read(in, v))
                    return false;
                t.*member = static_cast<M>(v);
                return true;
            } else {
                M v {};
                if (!FieldCodec::Read(in, v))
                    return false;
                t.*member = std::move(v);
                return true;
            }
        };
        m_info.fields.push_back(std::move(f));
        return *this;
    }
    // A field with an annotation (any type derived from FieldAttribute), attached as registered.
    template <class M, class A>
        requires std::is_base_of_v<FieldAttribute, A>
    TypeBuilder& Field(std::string name, M T::*member, A attribute)
    {
        Field(std::move(name), member);
        m_info.fields.back().attributes.push_back(std::make_shared<const A>(std::move(attribute)));
        return *this;
    }

    // A public method taking any number of parameters; a call by name passes as many Values as
    // it likes up to that number, and the parameters it leaves out take their type's default.
    template <class... Args>
    TypeBuilder& Method(std::string name, void (T::*method)(Args...))
    {
        MethodInfo info;
        info.name = std::move(name);
        info.argumentCount = static_cast<int>(sizeof...(Args));
        info.parameterTypes = { Detail::ParameterTypeOf<Args>()... };
        info.invoke = [method](Object& o, const std::vector<Value>& args) {
            Detail::CallWith(static_cast<T&>(o), method, args, std::index_sequence_for<Args...> {});
        };
        m_info.methods.push_back(std::move(info));
        Detail::NoteMethodsChanged();
        return *this;
    }

    TypeBuilder& StaticProperty(std::string name, std::function<std::any()> getter)
    {
        m_info.staticProperties[std::move(name)] = std::move(getter);
        return *this;
    }

    const TypeInfo& Info() const { return m_info; }

private:
    TypeInfo& m_info;
};

namespace Detail {
template <class T>
Component* CreateComponent(GameObject& go);

} // namespace Detail

} // namespace Platform

#include "platform/GameObject.h"

namespace Platform {

namespace Detail {
template <class T>
Component* CreateComponent(GameObject& go)
{
    return go.AddComponent<T>();
}
} // namespace Detail

template <class T, class B>
TypeBuilder<T> TypeRegistry::Register(std::string name)
{
    TypeInfo info;
    info.name = std::move(name);
    info.type = std::type_index(typeid(T));
    if constexpr (!std::is_void_v<B>) {
        static_assert(std::is_base_of_v<B, T>, "B must be a base of T");
        info.base = Find(std::type_index(typeid(B)));
    }
    if constexpr (std::is_base_of_v<Component, T> && std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
        info.factory = &Detail::CreateComponent<T>;
    if constexpr (std::is_base_of_v<Object, T> && !std::is_base_of_v<Component, T> && std::is_default_constructible_v<T>
                  && !std::is_abstract_v<T>)
        info.construct = [] { return std::unique_ptr<Object>(new T()); };
    return TypeBuilder<T>(Add(std::move(info)));
}

} // namespace Platform
