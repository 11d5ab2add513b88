#pragma once

// Named variables: typed values with a name, shared by the events of an animator event emitter.
//
//   auto speed = std::make_shared<Basalt::VarFloat>("speed");
//   speed->value = 2.5f;
//   float raw = *speed;                                 // variable -> raw value
//   Basalt::VarFloat literal = 1.5f;                    // raw value -> variable (empty name)
//   float safe = Basalt::VarFloat::ValueOf(nullptr);    // a variable that is none -> 0
//
// Every kind derives from NamedVariable (useVariable, name) and adds one field, value:
//
//   kind             value                          new variable     ValueOf(none)
//   VarBool          bool                           false            false
//   VarInt           int32_t                        0                0
//   VarFloat         float                          0                0
//   VarString        text or none                   none             empty text
//   VarVector2       Platform::Vector2              zero             zero
//   VarVector3       Platform::Vector3              zero             zero
//   VarQuaternion    Platform::Quaternion           identity         identity
//   VarColor         Color (r, g, b, a)             (0, 0, 0, 0)     white (1, 1, 1, 1)
//   VarRect          Rect (x, y, width, height)     all 0            all 0
//   VarMaterial      engine object reference        none             none
//   VarTexture       engine object reference        none             none
//   VarObject        engine object reference        none             none
//   VarSceneObject   scene object reference         none             none
//   VarSceneObjects  shared list of scene objects   new empty list   (no raw conversion)
//
// When useVariable is set, an event field holding this variable is replaced at load by the
// emitter's variable of the same name and kind, so events share one object and see each other's
// changes. Each kind can be made empty, with a name, or as a copy of another variable of its kind
// given as a pointer that may be null (then the value keeps the kind's default). A copy of a
// VarSceneObjects shares the source's list. The raw-value conversions are implicit except for
// VarString: text -> VarString is VarString::From(text), VarString -> text is written out
// (static_cast<std::string>) or VarString::ValueOf(variable).
//
// ToString() gives the value's text form; CompareTo orders variables by name (ordinal).
// Main thread, like the engine objects the references point at.

#include "platform/GameObject.h"
#include "platform/Math.h"
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Basalt {

// Colour and rectangle values of the framework's own. The engine layer's Ui::Color and Ui::Rect
// belong to its user-interface controls (a Ui::Rect lies relative to a pivot); named variables
// are plain data and do not depend on the controls.
struct Color {
    float r = 0, g = 0, b = 0, a = 0;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1)
        : r(r_)
        , g(g_)
        , b(b_)
        , a(a_)
    { }
    static constexpr Color White() { return { 1, 1, 1, 1 }; }
    constexpr bool operator==(const Color&) const = default;
};

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w_, float h_)
        : x(x_)
        , y(y_)
        , width(w_)
        , height(h_)
    { }
    constexpr bool operator==(const Rect&) const = default;
};

// Names the kinds for the authoring tools; not read at run time.
enum class VariableType : int32_t {
    Unknown = -1,
    Float = 0,
    Int = 1,
    Bool = 2,
    SceneObject = 3,
    String = 4,
    Vector2 = 5,
    Vector3 = 6,
    Color = 7,
    Rect = 8,
    Material = 9,
    Texture = 10,
    Quaternion = 11,
    Object = 12,
};

enum class OwnerDefaultOption : int32_t { UseOwner = 0, SpecifySceneObject = 1 };

class NamedVariable {
public:
    bool useVariable = false;
    std::string name;

    virtual ~NamedVariable() = default;

    virtual std::string ToString() const = 0;
    // The kind's class name ("VarFloat"): the stored form keeps it.
    virtual std::string_view KindName() const = 0;
    virtual VariableType Type() const = 0;

    // Ordinal comparison of the names (negative, 0, positive); 0 for none.
    int CompareTo(const NamedVariable* other) const;

protected:
    NamedVariable() = default;
    explicit NamedVariable(std::string variableName)
        : name(std::move(variableName))
    { }
    NamedVariable(const NamedVariable&) = default;
    NamedVariable& operator=(const NamedVariable&) = default;
};

// What every kind has in common; Self supplies NewValue() and NoneValue().
template <class Self, class T> class VarOf : public NamedVariable {
public:
    using ValueType = T;
    T value;

    VarOf()
        : value(Self::NewValue())
    { }
    explicit VarOf(std::string variableName)
        : NamedVariable(std::move(variableName))
        , value(Self::NewValue())
    { }
    explicit VarOf(const char* variableName)
        : VarOf(std::string(variableName ? variableName : ""))
    { }
    // A copy of source; from none the base fields and the value keep their defaults.
    explicit VarOf(const Self* source)
        : value(Self::NewValue())
    {
        if (source) {
            useVariable = source->useVariable;
            name = source->name;
            value = source->value;
        }
    }

    // raw value -> variable: empty name, useVariable false.
    static Self From(T raw)
    {
        Self variable;
        variable.value = std::move(raw);
        return variable;
    }
    // variable -> raw value; the kind's fallback for none.
    static T ValueOf(const Self* variable) { return variable ? variable->value : Self::NoneValue(); }

    std::string_view KindName() const override { return Self::KIND_NAME; }
    VariableType Type() const override { return Self::TYPE; }
};

// The members every kind repeats word for word; each kind adds its conversions and defaults.
#define BASALT_VAR_KIND_COMMON(Kind, Authoring)                                                              \
    static constexpr std::string_view KIND_NAME = #Kind;                                                     \
    static constexpr VariableType TYPE = VariableType::Authoring;                                            \
    using VarOf::VarOf;                                                                                      \
    Kind() = default;                                                                                        \
    std::string ToString() const override;

class VarBool final : public VarOf<VarBool, bool> {
public:
    BASALT_VAR_KIND_COMMON(VarBool, Bool)
    VarBool(bool raw) { value = raw; }
    operator bool() const { return value; }
    static bool NewValue() { return false; }
    static bool NoneValue() { return false; }
};

class VarInt final : public VarOf<VarInt, int32_t> {
public:
    BASALT_VAR_KIND_COMMON(VarInt, Int)
    VarInt(int32_t raw) { value = raw; }
    operator int32_t() const { return value; }
    static int32_t NewValue() { return 0; }
    static int32_t NoneValue() { return 0; }
};

class VarFloat final : public VarOf<VarFloat, float> {
public:
    BASALT_VAR_KIND_COMMON(VarFloat, Float)
    VarFloat(float raw) { value = raw; }
    operator float() const { return value; }
    static float NewValue() { return 0; }
    static float NoneValue() { return 0; }
};

class VarString final : public VarOf<VarString, std::optional<std::string>> {
public:
    BASALT_VAR_KIND_COMMON(VarString, String)
    // Text conversions are explicit: a text given to a constructor is the name.
    explicit operator std::string() const { return value.value_or(std::string()); }
    static VarString From(std::string raw)
    {
        VarString variable;
        variable.value = std::move(raw);
        return variable;
    }
    static std::string ValueOf(const VarString* variable)
    {
        return variable ? variable->value.value_or(std::string()) : std::string();
    }
    static std::optional<std::string> NewValue() { return std::nullopt; }
    static std::optional<std::string> NoneValue() { return std::string(); }
};

class VarVector2 final : public VarOf<VarVector2, Platform::Vector2> {
public:
    BASALT_VAR_KIND_COMMON(VarVector2, Vector2)
    VarVector2(Platform::Vector2 raw) { value = raw; }
    operator Platform::Vector2() const { return value; }
    static Platform::Vector2 NewValue() { return {}; }
    static Platform::Vector2 NoneValue() { return {}; }
};

class VarVector3 final : public VarOf<VarVector3, Platform::Vector3> {
public:
    BASALT_VAR_KIND_COMMON(VarVector3, Vector3)
    VarVector3(Platform::Vector3 raw) { value = raw; }
    operator Platform::Vector3() const { return value; }
    static Platform::Vector3 NewValue() { return {}; }
    static Platform::Vector3 NoneValue() { return {}; }
};

class VarQuaternion final : public VarOf<VarQuaternion, Platform::Quaternion> {
public:
    BASALT_VAR_KIND_COMMON(VarQuaternion, Quaternion)
    VarQuaternion(Platform::Quaternion raw) { value = raw; }
    operator Platform::Quaternion() const { return value; }
    static Platform::Quaternion NewValue() { return Platform::Quaternion::Identity(); }
    static Platform::Quaternion NoneValue() { return Platform::Quaternion::Identity(); }
};

class VarColor final : public VarOf<VarColor, Color> {
public:
    BASALT_VAR_KIND_COMMON(VarColor, Color)
    VarColor(Color raw) { value = raw; }
    operator Color() const { return value; }
    static Color NewValue() { return { 0, 0, 0, 0 }; }
    static Color NoneValue() { return Color::White(); }
};

class VarRect final : public VarOf<VarRect, Rect> {
public:
    BASALT_VAR_KIND_COMMON(VarRect, Rect)
    VarRect(Rect raw) { value = raw; }
    operator Rect() const { return value; }
    static Rect NewValue() { return {}; }
    static Rect NoneValue() { return {}; }
};

// Materials and textures are engine objects the engine layer does not type yet; until it does,
// these hold a reference to any engine object.
class VarMaterial final : public VarOf<VarMaterial, Platform::Ref<Platform::Object>> {
public:
    BASALT_VAR_KIND_COMMON(VarMaterial, Material)
    VarMaterial(Platform::Ref<Platform::Object> raw) { value = std::move(raw); }
    operator Platform::Ref<Platform::Object>() const { return value; }
    static Platform::Ref<Platform::Object> NewValue() { return {}; }
    static Platform::Ref<Platform::Object> NoneValue() { return {}; }
};

class VarTexture final : public VarOf<VarTexture, Platform::Ref<Platform::Object>> {
public:
    BASALT_VAR_KIND_COMMON(VarTexture, Texture)
    VarTexture(Platform::Ref<Platform::Object> raw) { value = std::move(raw); }
    operator Platform::Ref<Platform::Object>() const { return value; }
    static Platform::Ref<Platform::Object> NewValue() { return {}; }
    static Platform::Ref<Platform::Object> NoneValue() { return {}; }
};

class VarObject final : public VarOf<VarObject, Platform::Ref<Platform::Object>> {
public:
    BASALT_VAR_KIND_COMMON(VarObject, Object)
    VarObject(Platform::Ref<Platform::Object> raw) { value = std::move(raw); }
    operator Platform::Ref<Platform::Object>() const { return value; }
    static Platform::Ref<Platform::Object> NewValue() { return {}; }
    static Platform::Ref<Platform::Object> NoneValue() { return {}; }
};

class VarSceneObject final : public VarOf<VarSceneObject, Platform::Ref<Platform::GameObject>> {
public:
    BASALT_VAR_KIND_COMMON(VarSceneObject, SceneObject)
    VarSceneObject(Platform::Ref<Platform::GameObject> raw) { value = std::move(raw); }
    operator Platform::Ref<Platform::GameObject>() const { return value; }
    static Platform::Ref<Platform::GameObject> NewValue() { return {}; }
    static Platform::Ref<Platform::GameObject> NoneValue() { return {}; }
};

using SceneObjectList = std::vector<Platform::Ref<Platform::GameObject>>;

// A list of scene objects that copies share (an event fills it, others read it).
class VarSceneObjects final : public VarOf<VarSceneObjects, std::shared_ptr<SceneObjectList>> {
public:
    BASALT_VAR_KIND_COMMON(VarSceneObjects, Unknown)
    static std::shared_ptr<SceneObjectList> NewValue() { return std::make_shared<SceneObjectList>(); }
    static std::shared_ptr<SceneObjectList> NoneValue() { return nullptr; }

    // 0 when there is no list.
    int Count() const;
    // None for a negative index, no list, an index at or beyond the size, or a destroyed object.
    Platform::GameObject* At(int index) const;
    // Creates the list when there is none.
    void Add(Platform::GameObject* sceneObject);
    void Clear();
};

#undef BASALT_VAR_KIND_COMMON

// On which scene objects an event acts: the emitter's own (UseOwner) or each one in the list.
class VarOwnerDefault {
public:
    OwnerDefaultOption ownerOption = OwnerDefaultOption::UseOwner;
    std::shared_ptr<VarSceneObjects> sceneObject = std::make_shared<VarSceneObjects>();

    VarOwnerDefault() = default;
    // Takes ownerOption and a new VarSceneObjects copied from the source's (sharing its list).
    // From none: UseOwner and no scene-object variable.
    explicit VarOwnerDefault(const VarOwnerDefault* source);
    VarOwnerDefault(const VarOwnerDefault& source)
        : VarOwnerDefault(&source)
    { }
    VarOwnerDefault& operator=(const VarOwnerDefault& source);
};

} // namespace Basalt
