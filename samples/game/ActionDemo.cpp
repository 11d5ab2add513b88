/*
 * Sets up a hero's timeline action and an animated mount, then replays both from clocks that add
 * up deltaTime. Spawn builds the objects, Tick advances the action and starts each replay, and the
 * event hooks and callbacks write to the simulation log as things happen. The JSON and the clip
 * events refer to types, fields and methods by the strings that RegisterActionDemoTypes registers,
 * so a renamed string has to change in both places. Clear lets go of the action and the
 * references, after which Tick does nothing.
 */
#include "samples/game/ActionDemo.h"

#include "attachments/WeaponFollower.h"
#include "framework/animation/PlayableAnimation.h"
#include "framework/animation/act/ActObject.h"
#include "launcher/GameLog.h"
#include "platform/Animator.h"
#include "platform/Time.h"
#include "platform/TypeRegistry.h"

namespace Games {

namespace {
// The hero's action as an author writes it (animevents timeline prints and plays it).
constexpr const char* SLASH = R"({"events":[
  {"$type":"Games.SwingEvent","m_triggerTime":0.2,"m_duration":0.3,"damage":12},
  {"$type":"Games.SwingEvent","m_triggerTime":0.6,"m_duration":0.2,"m_canInterrupt":false,"damage":30},
  {"$type":"Games.ShoutEvent","m_triggerTime":0.5,"m_duration":0.5,"m_isLoop":true,"words":"Haa!"}]})";

// An event without an action logs as "?" instead of dereferencing null.
std::string Who(const Basalt::Act::ActEvent& e)
{
    const auto* act = e.ActObj();
    return act ? act->Name() : std::string("?");
}

// Used for log texts and the measured length of an action; the replay clocks in Tick use deltaTime
// instead.
float Now() { return Platform::Time::TimeSinceStart(); }
} // namespace

void SwingEvent::OnTrigger()
{
    Morrow::GameLog::Simulation().Info("{0} - swing for {1} at {2:F2} s.", Who(*this), damage, Now());
}

void SwingEvent::OnStop(bool interrupt)
{
    Morrow::GameLog::Simulation().Info("{0} - swing for {1} ends{2}.", Who(*this), damage, interrupt ? " (interrupted)" : "");
    // The last swing ends the shout with it: a hook may stop events of its own timeline.
    if (!interrupt && damage >= 30)
        if (auto* act = ActObj())
            act->StopEvents(Basalt::Act::TypesOf<ShoutEvent>());
}

void ShoutEvent::OnTrigger()
{
    Morrow::GameLog::Simulation().Info("{0} - shouts \"{1}\" at {2:F2} s.", Who(*this), words, Now());
}

void ShoutEvent::OnStop(bool interrupt)
{
    Morrow::GameLog::Simulation().Info("{0} - the shout ends{1}.", Who(*this), interrupt ? " (stopped)" : "");
}

// The count goes up before the test, so beats 1, 5, 9 and so on are logged. While only the idle
// loop runs, that is one line every two seconds.
void MountVoice::OnHoofbeat(int32_t hoof)
{
    // Every fourth beat only: the idle loop beats twice a second.
    if (++hoofbeats % 4 == 1)
        Morrow::GameLog::Simulation().Info("Mount - hoofbeat {0} (clip event, {1} so far) at {2:F2} s.", hoof, hoofbeats, Now());
}

// The cry is the stringParameter that Spawn puts on the MountRear event.
void MountVoice::OnRear(const std::string& cry)
{
    Morrow::GameLog::Simulation().Info("Mount - rears: \"{0}\" (clip event) at {1:F2} s.", cry, Now());
}

ActionDemo::ActionDemo() = default;

ActionDemo::~ActionDemo() = default;

void ActionDemo::Spawn(Platform::GameObject* world, Platform::GameObject* hero)
{
    // Returning here on a first Spawn leaves m_slash and m_mount empty, and Tick then skips both
    // halves.
    if (!Platform::TypeRegistry::Find(Basalt::Act::ActEvent::TYPE_NAME)
        || !Platform::TypeRegistry::Find(Basalt::PlayableAnimation::TYPE_NAME)) {
        Morrow::GameLog::Simulation().Warning("ActionDemo - the host lacks the timeline or the playable animation types.");
        return;
    }
    m_hero = hero;
    // Without a hero there is no sword and no action, but the mount is still set up below.
    if (hero) {
        // The hand bone the sword follows, and the sword.
        auto* hand = Platform::GameObject::Create("Hand", hero);
        hand->GetTransform().SetLocalPosition({ 0.4f, 1.2f, 0.2f });
        auto* sword = Platform::GameObject::Create("Sword", world);
        auto* follower = sword->AddComponent<WeaponFollower>();
        // Has to equal the name of the object created above, since the follower is given the bone
        // as a string.
        follower->m_followBone = "Hand";
        follower->m_followOffsetNan = { 0, 0, 0.5f };
        follower->SetFollowObject(&hero->GetTransform(), true);
        m_sword = sword;

        m_slash = std::make_unique<Basalt::Act::ActObject>();
        // The log line below reads the event list and the duration, so it has to come after Init.
        m_slash->Init("Slash", hero, SLASH);
        Morrow::GameLog::Simulation().Info("ActionDemo - the hero knows \"Slash\": {0} events, {1:F2} s.",
            m_slash->EventList().size(), m_slash->Duration());
    }

    // The mount: its clips carry their events.
    Platform::AnimationEvent beat;
    beat.time = 0.25f;
    beat.functionName = "OnHoofbeat";
    beat.intParameter = 1;
    // The copy keeps the function name. With beats at 0.25 and 0.75 in a loop of 1 second, the gap
    // is half a second across the loop's end as well.
    Platform::AnimationEvent beat2 = beat;
    beat2.time = 0.75f;
    beat2.intParameter = 2;
    Platform::AnimationEvent cry;
    cry.time = 0.4f;
    cry.functionName = "OnRear";
    cry.stringParameter = "Neigh!";
    // ActionDemo owns both clips, while the component below gets raw pointers, so the clips must
    // outlive its use of them.
    m_mountIdle = std::make_unique<Platform::AnimationClip>("MountIdle", 1.0f, true, std::vector { beat, beat2 });
    m_mountRear = std::make_unique<Platform::AnimationClip>("MountRear", 0.8f, false, std::vector { cry });
    auto* mount = Platform::GameObject::Create("Mount", world);
    mount->SetActive(false); // configured before it is created
    mount->AddComponent<Platform::Animator>();
    mount->AddComponent<MountVoice>();
    auto* pa = mount->AddComponent<Basalt::PlayableAnimation>();
    pa->m_defaultClip = m_mountIdle.get();
    pa->m_commonClips = { m_mountIdle.get(), m_mountRear.get() };
    // The lambda captures nothing, so it does not depend on this ActionDemo staying alive.
    pa->AddAnimationFinished(Basalt::AnimationCallback::Lambda([](const std::string& clip) {
        Morrow::GameLog::Simulation().Info("Mount - {0} finished at {1:F2} s.", clip, Now());
    }));
    // Comes last, so the component starts with its clips and its callback already in place.
    mount->SetActive(true);
    m_mount = pa;
}

void ActionDemo::Tick(float deltaTime)
{
    if (m_slash) {
        // Runs before a possible Play below, so a new action gets its first update in the next
        // Tick.
        m_slash->Update(deltaTime);
        m_actionClock += deltaTime;
        // The clock keeps running during the action, so a replay needs both 4 seconds gone and the
        // last run over. Resetting to 0 drops the excess: with steps of 0.3 it fires at 4.2, not
        // at 4.0.
        if (m_actionClock >= 4 && !m_slash->Enable()) {
            m_actionClock = 0;
            const float started = Now();
            // Added before Play so that the finish callback can report whether the parameter is
            // still there at the end.
            m_slash->AddParam("combo", 1);
            m_slash->Play(1, [started](Basalt::Act::ActObject& act) {
                Morrow::GameLog::Simulation().Info("{0} - done after {1:F2} s (combo parameter {2}).", act.Name(), Now() - started,
                    act.HasParam("combo") ? "still readable" : "gone");
            });
            // The reference may be empty; the action plays all the same and only this line is left
            // out.
            if (auto* sword = m_sword.Get()) {
                const Platform::Vector3 p = sword->GetTransform().Position();
                Morrow::GameLog::Simulation().Info("Hero - slashes with the sword at ({0:F2}, {1:F2}, {2:F2}).", p.x, p.y, p.z);
            }
        }
    }
    // m_mount is held as a plain Component, hence the cast. When it yields null, the mount's clock
    // stands still.
    if (auto* pa = dynamic_cast<Basalt::PlayableAnimation*>(m_mount.Get())) {
        m_mountClock += deltaTime;
        if (m_mountClock >= 5) {
            m_mountClock = 0;
            // The string has to match the name given to the clip in Spawn.
            pa->PlayAnimation("MountRear", 1, true, true, 0.1f);
        }
    }
}

// The action exists only if Spawn had a hero, hence the test; Destroy has to run before reset
// frees the object.
void ActionDemo::Clear()
{
    if (m_slash)
        m_slash->Destroy();
    m_slash.reset();
    m_mount.Reset();
    m_sword.Reset();
    m_hero.Reset();
}

void RegisterActionDemoTypes()
{
    using Platform::TypeRegistry;
    // The event kinds need their base type, so they are left out on a host without the timeline;
    // MountVoice is registered either way.
    if (TypeRegistry::Find(Basalt::Act::ActEvent::TYPE_NAME)) {
        // The field name is the JSON key: "damage":12 in SLASH takes the place of the default 10,
        // just as "words" replaces "Ha!" with "Haa!".
        TypeRegistry::Register<SwingEvent, Basalt::Act::ActEvent>("Games.SwingEvent").Field("damage", &SwingEvent::damage);
        TypeRegistry::Register<ShoutEvent, Basalt::Act::ActEvent>("Games.ShoutEvent").Field("words", &ShoutEvent::words);
    }
    TypeRegistry::Register<MountVoice, Platform::Component>("Games.MountVoice")
        .Method("OnHoofbeat", &MountVoice::OnHoofbeat)
        .Method("OnRear", &MountVoice::OnRear);
}

} // namespace Games
