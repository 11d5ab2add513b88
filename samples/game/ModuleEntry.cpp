// The sample game module's entry point: registers its types with the host's TypeRegistry.
#include "platform/TypeRegistry.h"
#include "platform/hotcode/ModuleAbi.h"
#include "launcher/GameLog.h"
#include "samples/game/ActionDemo.h"
#include "samples/game/GameManager.h"

// Checks that the context is there and speaks the module's ABI version, then registers the game's
// types, GameManagerBase ahead of the GameManager derived from it. On a mismatch it returns before
// anything is registered.
MORROW_MODULE_ENTRY(context)
{
    // The null test comes first because the version is read through the pointer.
    if (context == nullptr || context->abiVersion != MORROW_MODULE_ABI_VERSION)
        return MORROW_MODULE_ABI_MISMATCH;
    using Platform::TypeRegistry;
    TypeRegistry::Register<Games::Spinner, Platform::Component>("Games.Spinner").Field("speed", &Games::Spinner::speed);
    // The host registers the event base; without it the character has no events to fire.
    if (TypeRegistry::Find(Basalt::AnimatorEvent::TYPE_NAME))
        TypeRegistry::Register<Games::FootstepEvent, Basalt::AnimatorEvent>("Games.FootstepEvent")
            .Field("foot", &Games::FootstepEvent::foot);
    Games::RegisterActionDemoTypes();
    TypeRegistry::Register<Games::HeroAttackLog, Platform::Component>("Games.HeroAttackLog")
        .Method("OnAttackHit", &Games::HeroAttackLog::OnAttackHit);
    // The instance is fetched when the property is read, not here. The any holds exactly an
    // IGameManager pointer, so an any_cast to another pointer type fails.
    TypeRegistry::Register<Morrow::GameManagerBase>("Morrow.GameManagerBase").StaticProperty("Instance", [] {
        return std::any(static_cast<Morrow::IGameManager*>(Morrow::GameManagerBase::Instance()));
    });
    // The downcast is unchecked: the instance must be a GameManager when a property below is read.
    auto manager = [] { return static_cast<Morrow::GameManager*>(Morrow::GameManagerBase::Instance()); };
    TypeRegistry::Register<Morrow::GameManager, Morrow::GameManagerBase>("Morrow.GameManager")
        .StaticProperty("CallCounts", [manager] { return std::any(manager()->CallCounts()); })
        .StaticProperty("FirstCalls", [manager] { return std::any(manager()->FirstCalls()); });
    Morrow::GameLog::Simulation().Info("ModuleEntry - \"{0}\" registered its types.", context->moduleName);
    return MORROW_MODULE_OK;
}
