/*
 * Gives typed variables their text form, orders them by name, and manages the object list and
 * owner choice that some of them hold. Plain values are formatted directly, while the object
 * variables share one helper that prints a live object's name and type. The object list is created
 * by the first Add, so the methods that read it treat a missing list as empty. Copying an owner
 * choice builds a new object variable from the source's.
 */
#include "framework/animation/NamedVariable.h"

#include "framework/core/SafeFormat.h"
#include "platform/Delegate.h"

#include <typeinfo>

namespace Basalt {

namespace {

std::string TypeNameWithoutNamespace(const std::type_info& type)
{
    std::string name = Platform::Detail::DemangledName(type);
    // Searching back from the first '<' leaves scopes inside template arguments alone:
    // A::Box<B::C> becomes Box<B::C>. Without a '<', find gives npos and the whole name is
    // searched.
    const size_t lastScope = name.rfind("::", name.find('<'));
    if (lastScope != std::string::npos)
        name.erase(0, lastScope + 2);
    return name;
}

// "{name} ({type})" of a live object; the empty text for none.
template <class T> std::string ObjectText(const Platform::Ref<T>& reference)
{
    const T* object = reference.Get();
    if (object == nullptr)
        return {};
    return SafeFormat("{0} ({1})", object->Name(), TypeNameWithoutNamespace(typeid(*object)));
}

} // namespace

int NamedVariable::CompareTo(const NamedVariable* other) const
{
    if (other == nullptr)
        return 0;
    // compare may return any positive or negative number, so the result is reduced to -1, 0 or 1.
    const int order = name.compare(other->name);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

std::string VarBool::ToString() const
{
    return value ? "True" : "False";
}
std::string VarInt::ToString() const
{
    return SafeFormat("{0}", value);
}
std::string VarFloat::ToString() const
{
    return SafeFormat("{0}", value);
}
std::string VarString::ToString() const
{
    return value.value_or(std::string());
}
std::string VarVector2::ToString() const
{
    return SafeFormat("({0:F2}, {1:F2})", value.x, value.y);
}
std::string VarVector3::ToString() const
{
    return SafeFormat("({0:F2}, {1:F2}, {2:F2})", value.x, value.y, value.z);
}
std::string VarQuaternion::ToString() const
{
    return SafeFormat("({0:F5}, {1:F5}, {2:F5}, {3:F5})", value.x, value.y, value.z, value.w);
}
std::string VarColor::ToString() const
{
    return SafeFormat("({0:F3}, {1:F3}, {2:F3}, {3:F3})", value.r, value.g, value.b, value.a);
}
std::string VarRect::ToString() const
{
    return SafeFormat(
        "(x:{0:F2}, y:{1:F2}, width:{2:F2}, height:{3:F2})", value.x, value.y, value.width, value.height);
}
std::string VarMaterial::ToString() const
{
    return ObjectText(value);
}
std::string VarTexture::ToString() const
{
    return ObjectText(value);
}
std::string VarObject::ToString() const
{
    return ObjectText(value);
}
std::string VarSceneObject::ToString() const
{
    return ObjectText(value);
}

std::string VarSceneObjects::ToString() const
{
    if (!value)
        return {};
    std::string text = "[";
    for (size_t i = 0; i < value->size(); ++i) {
        if (i > 0)
            text += ", ";
        const std::string item = ObjectText((*value)[i]);
        // ObjectText is empty only for a missing object, so such a slot shows as null and keeps
        // its place, as in [Door (GameObject), null].
        text += item.empty() ? "null" : item;
    }
    text += ']';
    return text;
}

int VarSceneObjects::Count() const
{
    return value ? static_cast<int>(value->size()) : 0;
}

Platform::GameObject* VarSceneObjects::At(int index) const
{
    // The sign is tested before the cast, which would turn -1 into a huge index. A slot without a
    // live object also gives null, so compare the index with Count to tell the two apart.
    if (index < 0 || !value || static_cast<size_t>(index) >= value->size())
        return nullptr;
    return (*value)[static_cast<size_t>(index)].Get();
}

void VarSceneObjects::Add(Platform::GameObject* sceneObject)
{
    if (!value)
        value = std::make_shared<SceneObjectList>();
    value->emplace_back(sceneObject);
}

void VarSceneObjects::Clear()
{
    // Empties the list in place, so value stays set and ToString then gives [] instead of the
    // empty text.
    if (value)
        value->clear();
}

VarOwnerDefault::VarOwnerDefault(const VarOwnerDefault* source)
{
    if (source == nullptr) {
        ownerOption = OwnerDefaultOption::UseOwner;
        sceneObject = nullptr;
        return;
    }
    ownerOption = source->ownerOption;
    // A new variable is made even when the source has none, so sceneObject is null here only after
    // a null source.
    sceneObject = std::make_shared<VarSceneObjects>(source->sceneObject.get());
}

VarOwnerDefault& VarOwnerDefault::operator=(const VarOwnerDefault& source)
{
    if (this != &source) {
        ownerOption = source.ownerOption;
        sceneObject = std::make_shared<VarSceneObjects>(source.sceneObject.get());
    }
    return *this;
}

} // namespace Basalt
