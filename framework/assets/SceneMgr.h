#pragma once
// SceneMgr — switches the game between its modes, one Scene per mode.
//
// A mode is a small integer: the position of its Scene in registration order. A switch is asked
// for by mode number and carried out at the next frame:
//
//     Basalt::SceneMgr::RegisterSecne(login);    // mode 0
//     Basalt::SceneMgr::RegisterSecne(town);     // mode 1
//     Basalt::SceneMgr::RegisterScenePreLoadEvent(Basalt::ScenePreLoadCallback(this, &Hud::OnPreLoad, "Hud.OnPreLoad"));
//     Basalt::SceneMgr::SetNextMode(1);
//     // next frame: town->Begin(); later town calls Basalt::SceneMgr::NotifySceneLoaded()
//
// The switch, when there is a current scene (a frame routine on the component):
//   1. "Scene start switch mode {n}" (Debug). A current scene whose IsUnloading answers true
//      skips to 4;
//   2. the old scene's PreUnload; the pre-unload listeners (previous mode, previous scene);
//      unless this is a reload of the same mode, a wait of SCENE_UNLOAD_DELAY (0.15 s game time);
//   3. the old scene's End; the unloaded listeners; the clean-up (non-persistent cache entries
//      cleared, ShouldDestroyOnModeSwitch's objects destroyed, unused assets released); then the
//      load: "Scene load start." (Debug), the pre-load listeners (previous mode, new mode), and
//      the new scene becomes current and Begins;
//   4. "Scene finish switch mode {n}" (Debug).
// Without a current scene (the first switch) the clean-up and the load run in the same frame and
// no pre-unload or unloaded listener fires. A new request during a switch abandons the running
// routine wherever it is and starts a new switch on the next frame. The manager is transitioning
// from the start of a switch until the new scene calls NotifySceneLoaded: "Profile Scene Load
// {n}: {seconds}" (Info), then the loaded listeners (mode, scene).
//
// Listeners: one list per event, a callback with user data; registering an equal pair (same
// callback, same user data) again is refused. Listeners fire in registration order over a copy of
// the list, so they may register or unregister meanwhile.
//
// Low memory: LowMemoryWarning(text) reads the platform's notice (a number, or a time-based
// guess: 10, or 15 within 0.5 s of the last clean-up, or 0 between 2 s and 120 s after it); a
// severity above 5 runs ClearCachesAndFreeMemory, which clears persistent entries too above 15.
// The engine's low-memory notice (the message "OnLowMemory") arrives as LowMemoryWarning("").
//
// Messages on Log::Scene() (the reset's on Log::Reset()). The state is process-wide; the component
// (on the launcher's long-lived object, which survives scene loads) drives it. Main thread only,
// except subscribing to ShouldDestroyOnModeSwitch.
#include "framework/app/EventListener.h"
#include "framework/assets/Scene.h"
#include "platform/Component.h"
#include "platform/Delegate.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Platform {
class GameObject;
}

namespace Basalt {

using ScenePreUnloadCallback = Platform::Delegate<void(int32_t prevMode, Scene* prevScene, const Platform::UserData&)>;
using SceneUnloadedCallback = Platform::Delegate<void(int32_t prevMode, Scene* prevScene, const Platform::UserData&)>;
using ScenePreLoadCallback = Platform::Delegate<void(int32_t prevMode, int32_t newMode, const Platform::UserData&)>;
using SceneLoadedCallback = Platform::Delegate<void(int32_t mode, Scene* scene, const Platform::UserData&)>;

class ScenePreUnloadListener : public EventListener<ScenePreUnloadCallback> {
public:
    using EventListener::EventListener;
    void Fire(int32_t prevMode, Scene* prevScene) const { m_callback(prevMode, prevScene, m_userData); }
};
class SceneUnloadedListener : public EventListener<SceneUnloadedCallback> {
public:
    using EventListener::EventListener;
    void Fire(int32_t prevMode, Scene* prevScene) const { m_callback(prevMode, prevScene, m_userData); }
};
class ScenePreLoadListener : public EventListener<ScenePreLoadCallback> {
public:
    using EventListener::EventListener;
    void Fire(int32_t prevMode, int32_t newMode) const { m_callback(prevMode, newMode, m_userData); }
};
class SceneLoadedListener : public EventListener<SceneLoadedCallback> {
public:
    using EventListener::EventListener;
    void Fire(int32_t mode, Scene* scene) const { m_callback(mode, scene, m_userData); }
};

// Decides whether a scene object is destroyed on a mode switch.
using ShouldDestroyPredicate = Platform::Delegate<bool(Platform::GameObject*)>;

class SceneMgr : public Platform::Component {
public:
    static constexpr float SCENE_UNLOAD_DELAY = 0.15f;
    static constexpr float SCENE_LOADED_DELAY = 0.15f; // for the game's code
    static constexpr int32_t TRIM_MEMORY_RUNNING_MODERATE = 5;
    static constexpr int32_t TRIM_MEMORY_RUNNING_LOW = 10;
    static constexpr int32_t TRIM_MEMORY_RUNNING_CRITICAL = 15;

    static SceneMgr* Get() { return s_instance; }

    // --- Modes ---------------------------------------------------------------------------------------
    // Appends the scene; its position is its mode number.
    static void RegisterSecne(std::shared_ptr<Scene> scene);
    static void RegisterScene(std::shared_ptr<Scene> scene) { RegisterSecne(std::move(scene)); }
    // Asks for a switch at the next frame and cancels a pending reload. Refused (nothing changes)
    // when the current mode is not below the number of registered scenes.
    static void SetNextMode(int32_t mode);
    // Asks for the current mode to be ended and begun again (no 0.15 s wait).
    static void ReloadMode();
    static int32_t GetMode() { return s().m_mode; }
    static int32_t GetNextMode() { return s().m_nextMode; }
    static int32_t GetPrevMode() { return s().m_prevMode; }
    static Scene* GetScene() { return s().m_scene.get(); }
    static bool IsSceneLoaded() { return s().m_sceneLoaded; }
    static bool IsTransitioning() { return s().m_transitioning; }
    // A reload is pending, or a mode above 0 other than the current one was asked for.
    static bool WillTransition();
    static bool IsModeRequested(int32_t mode);
    // Called by the new scene when its content is ready.
    static void NotifySceneLoaded();

    // --- Listeners -----------------------------------------------------------------------------------
    static bool RegisterScenePreUnloadEvent(const ScenePreUnloadCallback& callback, const Platform::UserData& userData = {});
    static bool RegisterSceneUnloadedEvent(const SceneUnloadedCallback& callback, const Platform::UserData& userData = {});
    static bool RegisterScenePreLoadEvent(const ScenePreLoadCallback& callback, const Platform::UserData& userData = {});
    static bool RegisterSceneLoadedEvent(const SceneLoadedCallback& callback, const Platform::UserData& userData = {});
    static bool UnregisterScenePreUnloadEvent(const ScenePreUnloadCallback& callback, const Platform::UserData& userData = {});
    static bool UnregisterSceneUnloadedEvent(const SceneUnloadedCallback& callback, const Platform::UserData& userData = {});
    static bool UnregisterScenePreLoadEvent(const ScenePreLoadCallback& callback, const Platform::UserData& userData = {});
    static bool UnregisterSceneLoadedEvent(const SceneLoadedCallback& callback, const Platform::UserData& userData = {});

    // When several predicates are subscribed, the answer of the last one counts. Any thread.
    static void SubscribeShouldDestroyOnModeSwitch(const ShouldDestroyPredicate& predicate);
    static bool UnsubscribeShouldDestroyOnModeSwitch(const ShouldDestroyPredicate& predicate);

    // --- Memory --------------------------------------------------------------------------------------
    static void ClearCachesAndFreeMemory(int32_t severity);
    static void LowMemoryWarning(const std::string& notice);

    // Back to the initial state: no scenes, no listeners, no predicates (tests).
    static void ResetForTests();

    // --- Component -----------------------------------------------------------------------------------
    void OnCreate() override;
    void OnUpdate() override;
    void OnPhysicsStep() override;
    void OnLateUpdate() override;
    void OnDestroy() override;
    // The engine's low-memory message, and the platform's notice with its text.
    void OnLowMemory() { LowMemoryWarning(""); }
    void OnLowMemoryNotice(std::string notice) { LowMemoryWarning(notice); }

private:
    struct State {
        int32_t m_mode = -1;
        int32_t m_nextMode = -1;
        int32_t m_prevMode = -1;
        bool m_reloadMode = false;
        std::shared_ptr<Scene> m_scene;
        bool m_sceneLoaded = false;
        bool m_transitioning = false;
        float m_lastMemoryWarning = 0;
        float m_sceneLoadStart = 0;
        std::vector<std::shared_ptr<Scene>> m_sceneList;
        std::vector<ScenePreUnloadListener> m_preUnloadListeners;
        std::vector<SceneUnloadedListener> m_unloadedListeners;
        std::vector<ScenePreLoadListener> m_preLoadListeners;
        std::vector<SceneLoadedListener> m_loadedListeners;
    };
    static State& s();

    Platform::Routine SwitchRoutine();
    static void PostUnloadCleanup();
    static void LoadMode();
    void OnReset();

    static inline SceneMgr* s_instance = nullptr;
};

} // namespace Basalt
