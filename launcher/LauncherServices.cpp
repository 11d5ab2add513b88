/*
 * Supplies the default behind each launcher hook and holds the one set of hooks in force.
 * Current() and Install() share a function-local set that starts out as Defaults(); Install()
 * first fills the empty hooks and then overwrites that set. The component, update manager and
 * agreement hooks reach their targets by name through the type registry, so those types must be
 * registered before the hooks run, not before the hooks are built.
 */
#include "launcher/LauncherServices.h"

#include "launcher/GameLog.h"
#include "launcher/PlatformModel.h"
#include "launcher/Singleton.h"
#include "framework/assets/AssetCache.h"
#include "framework/assets/AssetLoader.h"
#include "platform/ObjectTemplate.h"
#include "platform/TypeRegistry.h"
#include "platform/bundle/Assets.h"

namespace Morrow {

namespace {

// Needs an entry that also has a factory; a type known without one is treated like an unknown
// name, and the host stays unchanged.
void AddRegisteredComponent(Platform::GameObject& host, const char* typeName)
{
    if (const Platform::TypeInfo* type = Platform::TypeRegistry::Find(typeName); type && type->factory)
        host.AddComponent(*type);
    else
        GameLog::Launcher().Debug("Main.Awake() - {0} is not part of this build.", typeName);
}

// The object a registered type's static property "Instance" answers, or null.
Platform::Object* RegisteredInstance(const char* typeName)
{
    const Platform::TypeInfo* type = Platform::TypeRegistry::Find(typeName);
    const auto* property = type ? type->FindStaticProperty("Instance") : nullptr;
    if (!property)
        return nullptr;
    std::any value = (*property)();
    // The pointer form of any_cast matches the exact stored type and gives null otherwise. A
    // property that stored a Main* would therefore read as no instance; it has to store a
    // Platform::Object*.
    if (auto* object = std::any_cast<Platform::Object*>(&value))
        return *object;
    return nullptr;
}

std::optional<std::string> DefaultLoadTextAsset(const std::string& bundle, const std::string& asset)
{
    // Copied out: clearing the bundle's cache unloads the text asset itself.
    if (const Platform::TextAsset* text = Basalt::AssetLoader::LoadAsset<Platform::TextAsset>(bundle, asset, false))
        return text->Text();
    // None means no asset was loaded; an asset with empty text still answers an empty string.
    return std::nullopt;
}

std::shared_ptr<const Platform::ObjectTemplate> DefaultLoadObjectTemplate(const std::string& bundle, const std::string& asset, bool persistent)
{
    Platform::ObjectTemplate* made = Basalt::AssetLoader::LoadAsset<Platform::ObjectTemplate>(bundle, asset, persistent);
    if (!made)
        return nullptr;
    // The engine owns the template (it goes with its bundle). The answer shares nothing of that
    // ownership; it holds a Ref, which keeps the template alive once its bundle closed without
    // destroying the objects taken out of it (AssetBundle::UnloadUnusedAssets spares it).
    Platform::Ref<Platform::ObjectTemplate> held(made);
    // The deleter frees nothing. It is there for its captured Ref, which lives as long as the
    // control block shared by all copies of the answer.
    return std::shared_ptr<const Platform::ObjectTemplate>(made, [held](const Platform::ObjectTemplate*) {});
}

void DefaultStartCheck()
{
    Platform::Object* updateManager = RegisteredInstance("Morrow.UpdateManager");
    // The instance is tested first, so Invoke never gets a null object; an Invoke that answers
    // false ends in the same warning.
    if (!updateManager || !Platform::TypeRegistry::Invoke(*updateManager, "StartCheck"))
        GameLog::Launcher().Warning("Main.StartCheck() - There is no update manager; the update flow does not start.");
}

void DefaultDestroyUserAgreement()
{
    if (Platform::Object* panel = RegisteredInstance("Morrow.UserAgreement"))
        Platform::TypeRegistry::Invoke(*panel, "Destroy");
}

LauncherServices& Installed()
{
    // Built on the first call, so Current() works without any earlier Install().
    static LauncherServices services = LauncherServices::Defaults();
    return services;
}

template <class F>
void Fill(F& hook, const F& fallback)
{
    if (!hook)
        hook = fallback;
}

} // namespace

LauncherServices LauncherServices::Defaults()
{
    LauncherServices s;
    s.loadTextAsset = &DefaultLoadTextAsset;
    s.loadObjectTemplate = &DefaultLoadObjectTemplate;
    s.clearCache = [](const std::string& bundle, bool clearPersistent) { Basalt::AssetCache::ClearCache(bundle, clearPersistent); };
    s.addAssetLoader = [](Platform::GameObject& host) { AddRegisteredComponent(host, "Basalt.AssetLoader"); };
    s.addSceneManager = [](Platform::GameObject& host) { AddRegisteredComponent(host, "Basalt.SceneMgr"); };
    s.addUpdateManager = [](Platform::GameObject& host) { AddRegisteredComponent(host, "Morrow.UpdateManager"); };
    s.startCheck = &DefaultStartCheck;
    s.destroyUserAgreement = &DefaultDestroyUserAgreement;
    // Read anew on each call, so a later change of the model's Platform is seen.
    s.readPlatform = [] { return Singleton<PlatformModel>::Instance().Platform; };
    return s;
}

const LauncherServices& LauncherServices::Current() { return Installed(); }

void LauncherServices::Install(LauncherServices services)
{
    // Gaps are filled from the defaults, not from the hooks in force: installing only startCheck
    // also puts an earlier replaced loadTextAsset back to its default. A new hook needs a line
    // here and in Defaults(), or calling it while empty throws std::bad_function_call.
    const LauncherServices defaults = Defaults();
    Fill(services.loadTextAsset, defaults.loadTextAsset);
    Fill(services.loadObjectTemplate, defaults.loadObjectTemplate);
    Fill(services.clearCache, defaults.clearCache);
    Fill(services.addAssetLoader, defaults.addAssetLoader);
    Fill(services.addSceneManager, defaults.addSceneManager);
    Fill(services.addUpdateManager, defaults.addUpdateManager);
    Fill(services.startCheck, defaults.startCheck);
    Fill(services.destroyUserAgreement, defaults.destroyUserAgreement);
    Fill(services.readPlatform, defaults.readPlatform);
    // Assigned in place, so a reference obtained earlier from Current() shows the new hooks.
    Installed() = std::move(services);
}

} // namespace Morrow
