#pragma once
// The enumerations the animator event kinds share, and their authoring attribute.
//
//     auto* menu = Basalt::EventMenuAttribute::Of("HitDetectEvent");   // authoring tools only
//     if (menu && !menu->HideInMenu) AddMenuItem(menu->path);
//
// All enumerations are 32-bit and stored by number; a number outside the names is kept as it
// is and each kind says what it does with one.
//
// EventMenuAttribute(path, hideInMenu): under which menu path the authoring tools offer a kind,
// and whether to leave it out of that menu. Nothing reads it at run time; the kinds of this
// library declare theirs when they are registered (RegisterAnimatorEventKinds), and a game's
// own kind may declare one with Declare. Main thread only, like registration.
#include <cstdint>
#include <string>
#include <string_view>

namespace Basalt {

enum class AnimationEventParamTypes : int32_t {
    None = 0,
    Int32 = 1,
    Long = 2,
    Float = 3,
    String = 4,
    Boolean = 5,
    SceneObject = 6,
};

enum class AnimationEventEmitTypes : int32_t {
    Default = 0,
    Upwards = 1,
    Broadcast = 2,
};

enum class DamageShape : int32_t {
    Fan = 0,
    Line = 1,
    Point = 2,
    Box = 3,
    Sphere = 4,
};

// TemplateEvent::Space, also used by HitDetectEvent's mount.
enum class TemplateEventSpace : int32_t {
    World = 0,
    Scene = 1,
    Self = 2,
    Follow = 3,
};

// MoveByEvent::Space.
enum class MoveByEventSpace : int32_t {
    World = 0,
    Self = 1,
    OwnerForward = 2,
    OwnerCenter = 3,
    OwnerCenter2D = 4,
    Direction = 5,
};

class EventMenuAttribute {
public:
    EventMenuAttribute(std::string path, bool hideInMenu = false)
        : m_path(std::move(path))
        , m_hideInMenu(hideInMenu)
    { }
    const std::string& path() const { return m_path; }
    bool HideInMenu() const { return m_hideInMenu; }

    // The attribute declared for a kind (by its registered name), or null.
    static const EventMenuAttribute* Of(std::string_view kindName);
    // Declares (or replaces) a kind's attribute.
    static void Declare(std::string kindName, EventMenuAttribute attribute);

private:
    std::string m_path;
    bool m_hideInMenu = false;
};

} // namespace Basalt
