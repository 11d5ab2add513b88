/*
 * Carries a mode request through to a running scene. Requests only write fields of one
 * process-wide State; the component's frame update picks them up, and either loads at once or
 * starts a routine that takes the old scene down first. Both paths end in the same clean-up
 * followed by the same load, in that order. Subscribed predicates live outside State behind a
 * lock, because they may be changed from other threads. Low-memory notices share the final release
 * step but leave the modes alone.
 */
#include "framework/assets/SceneMgr.h"

#include "framework/app/ApplicationMgr.h"
#include "framework/assets/AssetCache.h"
#include "framework/diagnostics/Log.h"
#include "platform/Application.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Time.h"
#include "platform/bundle/AssetBundle.h"

#include <charconv>
#include <stdexcept>

namespace Basalt {

namespace {

// Copy-on-write list of predicates: subscription swaps the whole list under a short lock, so
// subscribers on other threads never disturb a clean-up that walks the list it started with.
struct PredicateList {
    std::mutex lock;
    std::shared_ptr<const std::vector<ShouldDestroyPredicate>> list = std::make_shared<const std::vector<ShouldDestroyPredicate>>();

    // Hands out shared ownership of the current vector, so the caller can walk it without the lock
    // even after Update has put another one in its place.
    std::shared_ptr<const std::vector<ShouldDestroyPredicate>> Snapshot()
    {
        std::lock_guard guard(lock);
        return list;
    }
    // The change runs on a private copy. When it answers false the copy is dropped and the
    // published list stays as it was; the result tells the caller which happened.
    template <class F>
    bool Update(F&& change)
    {
        std::lock_guard guard(lock);
        auto next = std::make_shared<std::vector<ShouldDestroyPredicate>>(*list);
        if (!change(*next))
            return false;
        list = std::move(next);
        return true;
    }
};

PredicateList& Predicates()
{
    static PredicateList predicates;
    return predicates;
}

// "Ask the engine to release unused assets": the engine's request, and the bundle layer's
// detached assets that nothing refers to any more.
void ReleaseUnusedAssets()
{
    Platform::Application::UnloadUnusedAssets();
    Platform::AssetBundle::UnloadUnusedAssets();
}

// Equality covers callback and user data together, so one callback may be listed twice with
// different user data.
template <class Listener, class Callback>
bool AddListener(std::vector<Listener>& list, const Callback& callback, const Platform::UserData& userData)
{
    Listener listener(callback, userData);
    for (const auto& l : list)
        if (l == listener)
            return false;
    list.push_back(std::move(listener));
    return true;
}

// Builds a temporary listener only to compare with. At most one entry goes, which is enough
// because AddListener admits no equal pair, and erase keeps the others in order.
template <class Listener, class Callback>
bool RemoveListener(std::vector<Listener>& list, const Callback& callback, const Platform::UserData& userData)
{
    Listener listener(callback, userData);
    for (auto it = list.begin(); it != list.end(); ++it)
        if (*it == listener) {
            list.erase(it);
            return true;
        }
    return false;
}

// Over a copy: listeners may register or unregister while they are called.
template <class Listener, class... A>
void Fire(const std::vector<Listener>& list, A... args)
{
    const std::vector<Listener> copy = list;
    for (const auto& l : copy)
        if (l.GetCallback().IsValid())
            l.Fire(args...);
}

// A decimal int32 with optional blanks around and an optional sign; false for anything else.
bool ReadSeverity(std::string_view text, int32_t& value)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    // std::from_chars accepts a minus sign but no plus sign, so the plus is taken off by hand.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    // Digits followed by other text, such as "12x", store 12 in value and still answer false, so
    // callers must not use value after a failure.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

float SecondsSinceStartup() { return static_cast<float>(Platform::Time::RealtimeSinceStartup()); }

} // namespace

// Built on first use and independent of the component, so scenes and listeners can be registered
// before a SceneMgr component exists.
SceneMgr::State& SceneMgr::s()
{
    static State state;
    return state;
}

// The predicates are not part of State and need their own clearing.
void SceneMgr::ResetForTests()
{
    s() = State {};
    Predicates().Update([](std::vector<ShouldDestroyPredicate>& l) {
        l.clear();
        return true;
    });
}

// ---------------------------------------------------------------- modes

void SceneMgr::RegisterSecne(std::shared_ptr<Scene> scene) { s().m_sceneList.push_back(std::move(scene)); }

void SceneMgr::SetNextMode(int32_t mode)
{
    State& st = s();
    // The cast keeps the comparison signed. The initial mode -1 would otherwise turn into a huge
    // unsigned number and the first request would be refused.
    if (st.m_mode >= static_cast<int32_t>(st.m_sceneList.size()))
        return;
    st.m_nextMode = mode;
    st.m_reloadMode = false;
}

// The flag is needed besides the number: OnUpdate drops a request whose next mode equals the
// current one unless a reload is marked.
void SceneMgr::ReloadMode()
{
    State& st = s();
    st.m_nextMode = st.m_mode;
    st.m_reloadMode = true;
}

bool SceneMgr::WillTransition()
{
    const State& st = s();
    return st.m_reloadMode || (st.m_nextMode > 0 && st.m_nextMode != st.m_mode);
}

bool SceneMgr::IsModeRequested(int32_t mode) { return mode == s().m_mode || mode == s().m_nextMode; }

void SceneMgr::NotifySceneLoaded()
{
    State& st = s();
    Log::Scene().Info("Profile Scene Load {0}: {1}", st.m_mode, SecondsSinceStartup() - st.m_sceneLoadStart);
    // Both flags are settled before the listeners run, so a listener already sees IsSceneLoaded
    // true and IsTransitioning false.
    st.m_sceneLoaded = true;
    // The full garbage collection of a managed runtime has no counterpart here: native memory is
    // given back when its owners go.
    st.m_transitioning = false;
    Fire(st.m_loadedListeners, st.m_mode, st.m_scene.get());
}

// ---------------------------------------------------------------- listeners

bool SceneMgr::RegisterScenePreUnloadEvent(const ScenePreUnloadCallback& callback, const Platform::UserData& userData)
{
    return AddListener(s().m_preUnloadListeners, callback, userData);
}
bool SceneMgr::RegisterSceneUnloadedEvent(const SceneUnloadedCallback& callback, const Platform::UserData& userData)
{
    return AddListener(s().m_unloadedListeners, callback, userData);
}
bool SceneMgr::RegisterScenePreLoadEvent(const ScenePreLoadCallback& callback, const Platform::UserData& userData)
{
    return AddListener(s().m_preLoadListeners, callback, userData);
}
bool SceneMgr::RegisterSceneLoadedEvent(const SceneLoadedCallback& callback, const Platform::UserData& userData)
{
    return AddListener(s().m_loadedListeners, callback, userData);
}
bool SceneMgr::UnregisterScenePreUnloadEvent(const ScenePreUnloadCallback& callback, const Platform::UserData& userData)
{
    return RemoveListener(s().m_preUnloadListeners, callback, userData);
}
bool SceneMgr::UnregisterSceneUnloadedEvent(const SceneUnloadedCallback& callback, const Platform::UserData& userData)
{
    return RemoveListener(s().m_unloadedListeners, callback, userData);
}
bool SceneMgr::UnregisterScenePreLoadEvent(const ScenePreLoadCallback& callback, const Platform::UserData& userData)
{
    return RemoveListener(s().m_preLoadListeners, callback, userData);
}
bool SceneMgr::UnregisterSceneLoadedEvent(const SceneLoadedCallback& callback, const Platform::UserData& userData)
{
    return RemoveListener(s().m_loadedListeners, callback, userData);
}

void SceneMgr::SubscribeShouldDestroyOnModeSwitch(const ShouldDestroyPredicate& predicate)
{
    if (!predicate.IsSet())
        return;
    Predicates().Update([&](std::vector<ShouldDestroyPredicate>& l) {
        l.push_back(predicate);
        return true;
    });
}

bool SceneMgr::UnsubscribeShouldDestroyOnModeSwitch(const ShouldDestroyPredicate& predicate)
{
    return Predicates().Update([&](std::vector<ShouldDestroyPredicate>& l) {
        // Searches from the newest entry, so with A, B, A subscribed, removing A leaves A, B. A
        // reverse iterator's base lies one element further on, hence std::next before base() to
        // erase the match itself.
        for (auto it = l.rbegin(); it != l.rend(); ++it)
            if (*it == predicate) {
                l.erase(std::next(it).base());
                return true;
            }
        return false;
    });
}

// ---------------------------------------------------------------- switching

void SceneMgr::OnUpdate()
{
    State& st = s();
    // Ticks before the request is looked at, so a switch the scene asks for in its own Tick starts
    // in this same frame.
    if (st.m_scene)
        st.m_scene->Tick();
    if (!st.m_reloadMode) {
        if (st.m_nextMode < 0)
            return;
        if (st.m_nextMode == st.m_mode) {
            st.m_nextMode = -1;
            return;
        }
    }
    st.m_transitioning = true;
    // Going from mode 1 to 2 leaves previous 1, current 2, next -1. A reload of 2 leaves previous
    // and current both 2, which is how SwitchRoutine recognises it. The request is cleared before
    // any scene code runs, so a new one made during the switch is kept for the next frame.
    st.m_prevMode = st.m_mode;
    st.m_mode = st.m_nextMode;
    st.m_nextMode = -1;
    st.m_reloadMode = false;
    if (st.m_scene) {
        // Ends a switch that is still waiting, so that two routines never take down the same
        // scene.
        StopAllRoutines();
        StartRoutine(SwitchRoutine());
    } else {
        PostUnloadCleanup();
        LoadMode();
    }
}

Platform::Routine SceneMgr::SwitchRoutine()
{
    State& st = s();
    Log::Scene().Debug("Scene start switch mode {0}", st.m_mode);
    if (!st.m_scene->IsUnloading()) {
        // Keeps the old scene alive over the wait and for the unloaded listeners, which receive
        // its pointer after m_scene has been cleared.
        std::shared_ptr<Scene> previous = st.m_scene;
        previous->PreUnload();
        Fire(st.m_preUnloadListeners, st.m_prevMode, previous.get());
        if (st.m_prevMode != st.m_mode)
            co_await Platform::Wait::Seconds(SCENE_UNLOAD_DELAY);
        previous->End();
        st.m_scene = nullptr;
        st.m_sceneLoaded = false;
        Fire(st.m_unloadedListeners, st.m_prevMode, previous.get());
        PostUnloadCleanup();
        LoadMode();
    }
    Log::Scene().Debug("Scene finish switch mode {0}", st.m_mode);
}

void SceneMgr::PostUnloadCleanup()
{
    // The engine layer has no fixed capture frame rate to switch off.
    AssetCache::ClearAllCaches(false);
    auto predicates = Predicates().Snapshot();
    Platform::Engine* engine = Platform::Engine::Current();
    // Without predicates the walk over the scene objects is skipped altogether.
    if (!predicates->empty() && engine) {
        // Weak handles: destroying a parent destroys its children, which the list also holds.
        std::vector<Platform::Ref<Platform::GameObject>> objects;
        for (Platform::GameObject* go : engine->Objects())
            if (go->ActiveInHierarchy())
                objects.emplace_back(go);
        for (const auto& ref : objects) {
            Platform::GameObject* go = ref.Get();
            if (!go || go->IsDestroyRequested())
                continue;
            // A predicate that is not valid is passed over and leaves the earlier answer standing;
            // with no valid one the object stays.
            bool destroy = false;
            for (const auto& predicate : *predicates)
                if (predicate.IsValid())
                    destroy = predicate(go);
            if (destroy)
                Platform::DestroyImmediate(go);
        }
    }
    // Comes last, so that assets held only by the cleared cache entries or the destroyed objects
    // can go too.
    ReleaseUnusedAssets();
}

void SceneMgr::LoadMode()
{
    State& st = s();
    Log::Scene().Debug("Scene load start.");
    // Taken before the pre-load listeners, so the time NotifySceneLoaded reports includes their
    // work.
    st.m_sceneLoadStart = SecondsSinceStartup();
    Fire(st.m_preLoadListeners, st.m_prevMode, st.m_mode);
    try {
        // A number without a scene is thrown and caught right here: the error is logged and there
        // is no current scene, since both callers arrive with m_scene null. The next valid request
        // then loads directly.
        if (st.m_mode < 0 || st.m_mode >= static_cast<int32_t>(st.m_sceneList.size()) || !st.m_sceneList[static_cast<size_t>(st.m_mode)])
            throw std::out_of_range("Index was out of range. Must be non-negative and less than the size of the collection. (Parameter 'index')");
        // Set before Begin, so Begin can already reach itself through GetScene or call
        // NotifySceneLoaded. If Begin throws a std::exception, the scene remains current.
        st.m_scene = st.m_sceneList[static_cast<size_t>(st.m_mode)];
        st.m_scene->Begin();
    } catch (const std::exception& e) {
        Log::Scene().Exception(e);
    }
}

// ---------------------------------------------------------------- reset and memory

void SceneMgr::OnReset()
{
    if (ApplicationMgr::IsPublic())
        Platform::Time::SetTimeScale(1);
    // A switch waiting out its delay must not resume after the scene it was ending has been ended
    // here.
    StopAllRoutines();
    State& st = s();
    st.m_mode = st.m_nextMode = st.m_prevMode = -1;
    st.m_reloadMode = false;
    std::shared_ptr<Scene> scene = st.m_scene;
    if (scene)
        scene->PreUnload();
    // Fires even without a scene; listeners then get mode -1 and a null pointer. Registered scenes
    // and listeners survive the reset.
    Fire(st.m_preUnloadListeners, -1, scene.get());
    if (scene) {
        scene->End();
        st.m_scene = nullptr;
        st.m_sceneLoaded = false;
    }
    Fire(st.m_unloadedListeners, -1, scene.get());
    PostUnloadCleanup();
    Log::Reset().Info("\tSceneMgr.OnReset() completed");
}

void SceneMgr::ClearCachesAndFreeMemory(int32_t severity)
{
    Log::Scene().Warning("Clearing Caches; this will force assets to be reloaded off disk and may be slow! {0}", severity);
    // The guesses of LowMemoryWarning stop at 15, so persistent entries go only for a numeric
    // notice above that or a direct call.
    if (severity > TRIM_MEMORY_RUNNING_CRITICAL)
        AssetCache::ClearAllCaches(true);
    ReleaseUnusedAssets();
}

void SceneMgr::LowMemoryWarning(const std::string& notice)
{
    State& st = s();
    const float now = SecondsSinceStartup();
    const float elapsed = now - st.m_lastMemoryWarning;
    int32_t severity = 0;
    if (!ReadSeverity(notice, severity)) {
        // With the last clean-up at 100 s, a notice without a number at 100.3 s gives 15, at 101 s
        // gives 10, at 150 s gives 0 and at 230 s gives 10 again. Before the first clean-up the
        // time counts from start-up.
        if (elapsed <= 2 || elapsed > 120) {
            severity = TRIM_MEMORY_RUNNING_LOW;
            if (elapsed < 0.5f)
                severity = TRIM_MEMORY_RUNNING_CRITICAL;
        } else {
            // Not redundant: a failed ReadSeverity may have left a partly read number in severity.
            severity = 0;
        }
    }
    Log::Scene().Info("receiving low memory warning {0} {1}", severity, elapsed);
    if (severity > TRIM_MEMORY_RUNNING_MODERATE) {
        ClearCachesAndFreeMemory(severity);
        // Moves only when a clean-up ran, so ignored notices do not extend the quiet period.
        st.m_lastMemoryWarning = now;
    }
}

// ---------------------------------------------------------------- component

void SceneMgr::OnCreate()
{
    s_instance = this;
    GetGameObject().MarkSurviveSceneLoad();
    if (ApplicationMgr* app = ApplicationMgr::Get())
        app->Resetting() += Platform::Delegate<void()>(this, &SceneMgr::OnReset, "SceneMgr.OnReset");
}

void SceneMgr::OnPhysicsStep()
{
    if (Scene* scene = s().m_scene.get())
        scene->PhysicsTick();
}

void SceneMgr::OnLateUpdate()
{
    if (Scene* scene = s().m_scene.get())
        scene->LateTick();
}

void SceneMgr::OnDestroy()
{
    // The delegate is built from the same object, method and name as in OnCreate, so that it
    // matches the one added there.
    if (ApplicationMgr* app = ApplicationMgr::Get())
        app->Resetting() -= Platform::Delegate<void()>(this, &SceneMgr::OnReset, "SceneMgr.OnReset");
    // A newer component may have taken the slot already, and its pointer must stay.
    if (s_instance == this)
        s_instance = nullptr;
}

} // namespace Basalt
