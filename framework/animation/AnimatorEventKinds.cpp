/*
 * Registers eleven kinds of animator event with the type registry and keeps the table of menu
 * entries that goes with them. RegisterAnimatorEventKinds runs one chain per kind: Kind_ stores
 * the menu path, registers the type and hands back a builder, and the Field calls then bind stored
 * names to members. Both steps use the kind's TYPE_NAME, so the name under which the registry
 * knows a kind is also the one to pass to EventMenuAttribute::Of. The menu table is one map shared
 * by the whole process, without a lock, which is why declaring and looking up belong on one
 * thread.
 */
#include "framework/animation/AnimatorEventKinds.h"

#include "platform/TypeRegistry.h"

#include <map>

namespace Basalt {

namespace {

// std::less<> lets find() take a string_view directly, without building a std::string for each
// lookup.
std::map<std::string, EventMenuAttribute, std::less<>>& Menus()
{
    // Created on first use, so a Declare made while other statics are still being initialised
    // finds a ready map. It is not deleted, so pointers from Of stay usable while statics are
    // destroyed at exit.
    static auto* s_menus = new std::map<std::string, EventMenuAttribute, std::less<>>();
    return *s_menus;
}

template <class Kind>
Platform::TypeBuilder<Kind> Kind_(const char* menu)
{
    // The attribute's hideInMenu keeps its default of false, so a kind registered through here is
    // offered in the menu. One to be hidden needs its own Declare with true.
    EventMenuAttribute::Declare(Kind::TYPE_NAME, EventMenuAttribute(menu));
    return Platform::TypeRegistry::Register<Kind, AnimatorEvent>(Kind::TYPE_NAME);
}

} // namespace

// The pointer leads into the map itself. Map nodes do not move, so it survives later declarations
// of other kinds, and after a second Declare for the same kind it shows the new values.
const EventMenuAttribute* EventMenuAttribute::Of(std::string_view kindName)
{
    const auto& menus = Menus();
    const auto it = menus.find(kindName);
    return it == menus.end() ? nullptr : &it->second;
}

void EventMenuAttribute::Declare(std::string kindName, EventMenuAttribute attribute)
{
    // insert_or_assign makes the last declaration win; emplace would silently keep the first.
    Menus().insert_or_assign(std::move(kindName), std::move(attribute));
}

void RegisterAnimatorEventKinds()
{
    // All three value fields are registered although Start reads at most one, so the stored form
    // does not depend on paramType.
    Kind_<AnimatorParamEvent>("Animator/Parameter")
        .Field("parameter", &AnimatorParamEvent::parameter)
        .Field("paramType", &AnimatorParamEvent::paramType)
        .Field("floatParam", &AnimatorParamEvent::floatParam)
        .Field("intParam", &AnimatorParamEvent::intParam)
        .Field("boolParam", &AnimatorParamEvent::boolParam);
    // Leaves the table with the key "AudioEvent" and the path "Audio/Sound"; Of("Audio/Sound")
    // would return null.
    Kind_<AudioEvent>("Audio/Sound")
        .Field("audioClip", &AudioEvent::audioClip)
        .Field("volume", &AudioEvent::volume)
        .Field("pitch", &AudioEvent::pitch)
        .Field("duration", &AudioEvent::duration);
    Kind_<CameraParamEvent>("Camera/Framing")
        .Field("duration", &CameraParamEvent::duration)
        .Field("changeTarget", &CameraParamEvent::changeTarget)
        .Field("targetOffset", &CameraParamEvent::targetOffset)
        .Field("distance", &CameraParamEvent::distance)
        .Field("pitchAngle", &CameraParamEvent::pitchAngle)
        .Field("yawAngle", &CameraParamEvent::yawAngle)
        .Field("onlyOffsetSmooth", &CameraParamEvent::onlyOffsetSmooth)
        .Field("smoothTime", &CameraParamEvent::smoothTime);
    Kind_<CameraShakeEvent>("Camera/Shake")
        .Field("duration", &CameraShakeEvent::duration)
        .Field("frequency", &CameraShakeEvent::frequency)
        .Field("amplitude", &CameraShakeEvent::amplitude);
    Kind_<FunctionEvent>("Script/Function")
        .Field("functionName", &FunctionEvent::functionName)
        .Field("paramType", &FunctionEvent::paramType)
        .Field("intParam", &FunctionEvent::intParam)
        .Field("longParam", &FunctionEvent::longParam)
        .Field("floatParam", &FunctionEvent::floatParam)
        .Field("stringParam", &FunctionEvent::stringParam)
        .Field("boolParam", &FunctionEvent::boolParam)
        .Field("goParam", &FunctionEvent::goParam)
        .Field("emitType", &FunctionEvent::emitType);
    Kind_<HitDetectEvent>("Combat/Hit Detect")
        .Field("space", &HitDetectEvent::space)
        .Field("mount", &HitDetectEvent::mount)
        .Field("position", &HitDetectEvent::position)
        .Field("from", &HitDetectEvent::from)
        .Field("to", &HitDetectEvent::to)
        .Field("damageShape", &HitDetectEvent::damageShape)
        .Field("angle", &HitDetectEvent::angle)
        .Field("radius", &HitDetectEvent::radius)
        .Field("boxSize", &HitDetectEvent::boxSize);
    Kind_<MoveByEvent>("Motion/Move By")
        .Field("duration", &MoveByEvent::duration)
        .Field("amount", &MoveByEvent::amount)
        .Field("direction", &MoveByEvent::direction)
        .Field("orientToPath", &MoveByEvent::orientToPath)
        .Field("space", &MoveByEvent::space)
        .Field("ease", &MoveByEvent::ease)
        .Field("onStart", &MoveByEvent::onStart)
        .Field("onUpdate", &MoveByEvent::onUpdate)
        .Field("onComplete", &MoveByEvent::onComplete);
    Kind_<MoveToEvent>("Motion/Move To")
        .Field("duration", &MoveToEvent::duration)
        .Field("position", &MoveToEvent::position)
        .Field("orientToPath", &MoveToEvent::orientToPath)
        .Field("space", &MoveToEvent::space)
        .Field("ease", &MoveToEvent::ease)
        .Field("onStart", &MoveToEvent::onStart)
        .Field("onUpdate", &MoveToEvent::onUpdate)
        .Field("onComplete", &MoveToEvent::onComplete);
    // template is a C++ keyword, so the member is template_ while the registered name has no
    // underscore. The string is what stored data has to match; renaming the member alone does not
    // affect it.
    Kind_<BulletEvent>("Combat/Bullet")
        .Field("duration", &BulletEvent::duration)
        .Field("speed", &BulletEvent::speed)
        .Field("height", &BulletEvent::height)
        .Field("template", &BulletEvent::template_)
        .Field("position", &BulletEvent::position)
        .Field("mount", &BulletEvent::mount)
        .Field("ease", &BulletEvent::ease)
        .Field("targets", &BulletEvent::targets)
        .Field("targetPosition", &BulletEvent::targetPosition)
        .Field("targetMount", &BulletEvent::targetMount)
        .Field("finishEvent", &BulletEvent::finishEvent);
    Kind_<TemplateEvent>("Object/Template")
        .Field("template", &TemplateEvent::template_)
        .Field("duration", &TemplateEvent::duration)
        .Field("space", &TemplateEvent::space)
        .Field("mount", &TemplateEvent::mount)
        .Field("attach", &TemplateEvent::attach)
        .Field("scaleFlowCaller", &TemplateEvent::scaleFlowCaller)
        .Field("position", &TemplateEvent::position)
        .Field("rotation", &TemplateEvent::rotation)
        .Field("scale", &TemplateEvent::scale)
        .Field("lookAt", &TemplateEvent::lookAt);
    // TemplateEvent registers a "scale" too. The names do not clash, because each chain binds them
    // on the builder of its own kind.
    Kind_<TimeScaleEvent>("Time/Time Scale")
        .Field("scale", &TimeScaleEvent::scale)
        .Field("duration", &TimeScaleEvent::duration);
}

} // namespace Basalt
