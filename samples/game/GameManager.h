#pragma once
// The sample game module's manager: what a game module's entry into the launcher looks like.
//
// The launcher finds it by name: "Morrow.GameManager" is registered with the base type
// "Morrow.GameManagerBase", whose static property "Instance" answers the manager (made on first
// access) as Morrow::IGameManager*. From GotoNextPhase on it plays a tiny game: a spinning object
// ("GameWorld" with a Games.Spinner), a status line every second of game time through the
// application manager's scheduler, and, when MORROW_GAME_QUIT_AFTER_FRAMES names a positive
// number, Basalt::ApplicationMgr::Exit after that many frames of play. At the start of play it
// reads "client.config" from the streaming-assets folder on a worker thread (Basalt::Task) and
// continues on the main thread through the dispatcher, where it writes what it read. It also builds
// the play scene of InputDemo.h and logs its gestures, its joystick and, with the status line, the
// character's position.
//
// The world also holds the sample character "Hero" from "character.bundle": an animator whose
// controller switches Idle and Run by the "Speed" parameter (the manager alternates it every
// three seconds of game time) and an animator event emitter whose footstep events
// (Games.FootstepEvent) the manager's handler writes on GameLog::Simulation, with every state
// entry and exit. Beside it: the hero's timeline action, a sword on its hand bone and a mount
// with its own clips (ActionDemo.h).
//
// Effects come from a pool: the world spawns the spark of "fx.bundle" through a Basalt::ABObject
// every two seconds of game time and gives it back one second later, so from the second spark on
// the shared pool "ABObject" answers the instance it was given back ("reused" on the log).
//
// Every call is written on GameLog::Simulation ("GameManager.Init()", ...; the per-frame calls
// on their first frame only), and counted where a host or a test can read it: the static
// properties "CallCounts" (std::map<std::string, int64_t>) and "FirstCalls" (the operations in
// the order each was first called, std::vector<std::string>) of "Morrow.GameManager".
#include "framework/app/Task.h"
#include "framework/assets/ABObject.h"
#include "framework/animation/AnimatorEvent.h"
#include "framework/data/DataTable.h"
#include "launcher/IGameManager.h"
#include "samples/game/ActionDemo.h"
#include "platform/Animator.h"
#include "samples/game/InputDemo.h"
#include "samples/game/MediaDemo.h"
#include "platform/Delegate.h"
#include "platform/GameObject.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Basalt {
class AnimatorEventEmitter;
}

namespace Games {

// Turns its object about the vertical axis.
class Spinner : public Platform::Component {
public:
    float speed = 90; // degrees per second of game time
    void OnUpdate() override;
};

// A footstep of the sample character; the handler writes it.
class FootstepEvent final : public Basalt::AnimatorEvent {
public:
    std::string foot;
    void Start(Platform::GameObject* caller) override;
    int64_t started = 0;
};

// Beside the character's emitter: hears the attack's "OnAttackHit" message (a FunctionEvent
// right after its hit detection) and writes which dummies the hit detection found.
class HeroAttackLog final : public Platform::Component {
public:
    void OnAttackHit();
};

// Writes what the character's emitter reports.
class HeroEventLog final : public Basalt::IAnimatorEventHandler {
public:
    void OnStateEnter(const std::string& name) override;
    void OnStateExit(const std::string& name) override;
    bool OnEventStart(Basalt::AnimatorEvent& evt) override;
    int64_t footsteps = 0;
};

} // namespace Games

namespace Morrow {

class GameManagerBase : public IGameManager {
public:
    static constexpr const char* QUIT_AFTER_FRAMES_VARIABLE = "MORROW_GAME_QUIT_AFTER_FRAMES";

    // The manager, made on first access.
    static GameManagerBase* Instance();

protected:
    ~GameManagerBase() override = default;
};

class GameManager final : public GameManagerBase {
public:
    GameManager();
    ~GameManager() override = default;

    void Init() override;
    void DeInit() override;
    void Tick() override;
    void PhysicsTick() override;
    void LateTick() override;
    void GotoNextPhase() override;
    void RestartApp() override;
    void CheckLoading() override;
    void OnLowMemory() override;

    const std::map<std::string, int64_t>& CallCounts() const { return m_callCounts; }
    const std::vector<std::string>& FirstCalls() const { return m_firstCalls; }

private:
    // Counts the call; true the first time.
    bool Record(const char* operation);
    void Status(const Platform::UserData& userData);
    void ReadSettingsInBackground();
    void SpawnHero(Platform::GameObject* world);
    void SpawnSpark();

    std::map<std::string, int64_t> m_callCounts;
    std::vector<std::string> m_firstCalls;
    Platform::Ref<Platform::GameObject> m_world;
    Platform::Ref<Games::Spinner> m_spinner;
    Games::InputDemo m_inputDemo;
    Games::MediaDemo m_mediaDemo;
    Basalt::TaskPtr<std::string> m_settingsRead;
    Platform::Ref<Platform::Animator> m_heroAnimator;
    Platform::Ref<Basalt::AnimatorEventEmitter> m_heroEmitter;
    Games::HeroEventLog m_heroLog;
    Games::ActionDemo m_actionDemo; // the hero's action, its sword and the mount (ActionDemo.h)
    float m_speedClock = 0;
    float m_attackClock = 0;
    std::shared_ptr<Basalt::DataTable> m_items; // the demo's "Items" table, filled frames after its load
    bool m_itemsLogged = false;
    Basalt::ABObject m_spark;
    Platform::Ref<Platform::GameObject> m_lastSpark;
    float m_sparkClock = 0;
    int64_t m_sparks = 0;
    int64_t m_quitAfterFrames = 0;
    int64_t m_framesPlayed = 0;
    int m_phase = 0;
    bool m_playing = false;
    bool m_quitRequested = false;
};

} // namespace Morrow
