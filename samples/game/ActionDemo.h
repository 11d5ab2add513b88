#pragma once
// The sample game's actions, weapon and mount: what a game module builds on the action
// timeline, the attachments and the playable animation component.
//
// - Two timeline event kinds, Games.SwingEvent (a swing with a damage value) and
//   Games.ShoutEvent (a looping shout that lasts until the action is stopped), registered by
//   RegisterActionDemoTypes when the host has the timeline's event base.
// - Every four seconds of game time the hero plays the action "Slash" (a wind-up swing, the
//   swing, a shout); its finish callback writes how long it took and starts nothing.
// - A sword follows the hero's hand bone (a WeaponFollower with the bone "Hand", smoothed).
// - A mount with a PlayableAnimation plays its idle loop and every five seconds a rearing
//   one-shot that falls back to it; its clip events (hoofbeats, the rear's cry) reach the
//   mount's Games.MountVoice component by name and are written.
// Everything is written on GameLog::Simulation.
#include "framework/animation/act/ActEvent.h"
#include "platform/AnimationClip.h"
#include "platform/GameObject.h"

#include <memory>
#include <string>

namespace Basalt::Act {
class ActObject;
}

namespace Games {

class SwingEvent final : public Basalt::Act::ActEvent {
public:
    int32_t damage = 10;
    void OnTrigger() override;
    void OnStop(bool interrupt) override;
};

class ShoutEvent final : public Basalt::Act::ActEvent {
public:
    std::string words = "Ha!";
    void OnTrigger() override;
    void OnStop(bool interrupt) override;
};

// Receives the mount's clip events.
class MountVoice final : public Platform::Component {
public:
    void OnHoofbeat(int32_t hoof);
    void OnRear(const std::string& cry);
    int hoofbeats = 0;
};

class ActionDemo {
public:
    ActionDemo();
    ~ActionDemo();
    // Adds the sword, the mount and the action under world, around the hero (which may be null).
    void Spawn(Platform::GameObject* world, Platform::GameObject* hero);
    void Tick(float deltaTime);
    void Clear();

private:
    Platform::Ref<Platform::GameObject> m_hero;
    Platform::Ref<Platform::GameObject> m_sword;
    std::unique_ptr<Basalt::Act::ActObject> m_slash;
    std::unique_ptr<Platform::AnimationClip> m_mountIdle;
    std::unique_ptr<Platform::AnimationClip> m_mountRear;
    Platform::Ref<Platform::Component> m_mount;
    float m_actionClock = 0;
    float m_mountClock = 0;
};

// The kinds and the mount's voice, by name.
void RegisterActionDemoTypes();

} // namespace Games
