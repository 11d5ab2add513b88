/*
 * Plays the sample game from the launcher's calls and writes on the log what happens.
 * GotoNextPhase builds the world; from then on Tick advances the clocks that move the hero between
 * Idle and Run, trigger attacks and spawn sparks, while Status keeps itself going through the
 * scheduler. Scene objects are held in Ref handles that are tested before use, so without a hero
 * or a world the steps that need it are skipped. The hero's emitter reports to a HeroEventLog
 * inside the manager, and DeInit has to unhook it before the handles are dropped.
 */
#include "samples/game/GameManager.h"

#include "framework/animation/AnimatorEventEmitter.h"
#include "framework/animation/Variables.h"
#include "framework/app/ApplicationMgr.h"
#include "framework/files/FileUtils.h"
#include "framework/media/AudioBase.h"
#include "framework/core/GeneralUtils.h"
#include "framework/diagnostics/ingame/ErrorReporter.h"
#include "framework/diagnostics/ingame/SceneConsole.h"
#include "framework/diagnostics/ingame/SceneDebugger.h"
#include "launcher/GameLog.h"
#include "platform/Application.h"
#include "platform/AnimationClip.h"
#include "platform/AnimatorController.h"
#include "platform/Time.h"
#include "platform/TypeRegistry.h"
#include "platform/bundle/AssetBundle.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace Games {

// Scaling by the frame's time makes the turn independent of the frame rate: at 90 degrees per
// second, a frame of 0.02 s turns the object by 1.8 degrees.
void Spinner::OnUpdate() { GetTransform().Rotate({ 0, speed * Platform::Time::DeltaTime(), 0 }); }

// Counts the start and writes nothing; the log line comes from HeroEventLog::OnEventStart, which
// recognises this type by a cast.
void FootstepEvent::Start(Platform::GameObject*) { ++started; }

void HeroEventLog::OnStateEnter(const std::string& name)
{
    Morrow::GameLog::Simulation().Info("Hero - enters {0} at {1:F2} s.", name, Platform::Time::TimeSinceStart());
}

void HeroEventLog::OnStateExit(const std::string& name)
{
    Morrow::GameLog::Simulation().Info("Hero - leaves {0} at {1:F2} s.", name, Platform::Time::TimeSinceStart());
}

bool HeroEventLog::OnEventStart(Basalt::AnimatorEvent& evt)
{
    // The event does not say which emitter fired it, so the static current is asked; without an
    // emitter or a firing state the line shows "?" for the state.
    const auto* emitter = Basalt::AnimatorEventEmitter::current;
    const auto state = emitter ? emitter->firingStateName() : std::nullopt;
    const std::string stateName = state ? std::string(*state) : std::string("?");
    if (const auto* step = dynamic_cast<FootstepEvent*>(&evt)) {
        ++footsteps;
        Morrow::GameLog::Simulation().Info("Hero - footstep ({0}) in {1} at {2:F2} s.", step->foot, stateName,
            Platform::Time::TimeSinceStart());
    } else {
        Morrow::GameLog::Simulation().Info("Hero - {0} in {1} at {2:F2} s.", evt.KindName(), stateName, Platform::Time::TimeSinceStart());
    }
    return true;
}

void HeroAttackLog::OnAttackHit()
{
    const auto* emitter = GetComponent<Basalt::AnimatorEventEmitter>();
    // A missing emitter, variable table or "Struck" variable leaves this null, and the log line
    // then reads 0 and "nothing".
    const auto struck = emitter && emitter->variables() ? emitter->variables()->GetVariable<Basalt::VarSceneObjects>("Struck") : nullptr;
    std::string names;
    // Null entries get no name but are still in Count(): of two entries with one null, the line
    // gives 2 and a single name.
    for (int i = 0; struck && i < struck->Count(); ++i)
        if (const Platform::GameObject* go = struck->At(i))
            names += (names.empty() ? "" : ", ") + go->Name();
    Morrow::GameLog::Simulation().Info("Hero - the attack strikes {0}: {1} (time scale {2:F1}).", struck ? struck->Count() : 0,
        names.empty() ? std::string("nothing") : names, Platform::Time::TimeScale());
    // The swing of the attack's AudioEvent, played through the sound manager just before.
    const auto* swing = GetComponent<Basalt::AudioBase>();
    const Platform::AudioSource* source = swing ? swing->AudioSource() : nullptr;
    if (source && source->clip)
        Morrow::GameLog::Simulation().Info("Hero - the swing sounds ({0}, {1:F2} s, pitch {2:F1}, on {3}).", source->clip->Name(),
            source->clip->Length(), source->pitch, source->GetGameObject().Name());
    else
        Morrow::GameLog::Simulation().Info("Hero - no swing sound.");
}

} // namespace Games

namespace Morrow {

namespace {
// Holds the derived type because the destructor of GameManagerBase is protected, so a unique_ptr
// to the base could not delete it.
std::unique_ptr<GameManager> s_instance;
constexpr float STATUS_SECONDS = 1;
constexpr const char* SETTINGS_FILE = "client.config";

// Runs on a worker thread: touches no engine object.
std::string ReadWholeFile(const std::string& path)
{
    // Binary mode keeps the bytes as they are on disk. A file that does not open throws, and the
    // continuation in ReadSettingsInBackground meets that as a faulted task.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

GameManagerBase* GameManagerBase::Instance()
{
    if (!s_instance)
        s_instance = std::make_unique<GameManager>();
    return s_instance.get();
}

GameManager::GameManager()
{
    // Without the variable the limit stays 0, which Tick takes as no limit.
    if (const char* frames = std::getenv(QUIT_AFTER_FRAMES_VARIABLE))
        m_quitAfterFrames = Basalt::GeneralUtils::ForceLong(frames);
}

bool GameManager::Record(const char* operation)
{
    // A new name starts at 0 and the postfix ++ tests the count before this call: the first call
    // sees 0 and goes on, the second sees 1 and returns false, already counted as 2.
    if (m_callCounts[operation]++ > 0)
        return false;
    m_firstCalls.emplace_back(operation);
    return true;
}

void GameManager::Init()
{
    Record("Init");
    GameLog::Simulation().Info("GameManager.Init() - the sample game starts.");
}

// The emitter holds a plain pointer to m_heroLog, so it loses its handler while its handle can
// still reach it. Once m_playing is false, Tick returns after counting the call, and a further
// GotoNextPhase would build the world again.
void GameManager::DeInit()
{
    Record("DeInit");
    GameLog::Simulation().Info("GameManager.DeInit() - {0} frames played.", m_framesPlayed);
    // The engine owns the world object and destroys it with everything else; the manager only
    // lets go of it.
    if (auto* emitter = m_heroEmitter.Get())
        emitter->set_handler(nullptr);
    m_heroEmitter.Reset();
    m_actionDemo.Clear();
    m_heroAnimator.Reset();
    m_inputDemo.Stop();
    m_mediaDemo.Stop();
    m_spark.Destroy();
    m_lastSpark.Reset();
    m_world.Reset();
    m_spinner.Reset();
    m_playing = false;
    // The worker only reads a file; let it end before the game lets go of it.
    if (m_settingsRead)
        m_settingsRead->Wait();
    m_settingsRead.reset();
}

// While m_playing is set, a further call just raises m_phase and logs it, which keeps the game to
// one world, one status chain and one settings read.
void GameManager::GotoNextPhase()
{
    Record("GotoNextPhase");
    ++m_phase;
    GameLog::Simulation().Info("GameManager.GotoNextPhase() - phase {0}.", m_phase);
    if (m_playing)
        return;
    m_playing = true;
    Platform::GameObject* world = Platform::GameObject::Create("GameWorld");
    world->MarkSurviveSceneLoad();
    m_world = world;
    // Uncaught errors go to the report server of the settings ("Application.ReportAddress");
    // an internal build also gets the on-screen console and the debug panel.
    world->AddComponent<Basalt::ErrorReporter>();
    if (Basalt::ApplicationMgr::IsInternal()) {
        world->AddComponent<Basalt::SceneConsole>();
        world->AddComponent<Basalt::SceneDebugger>();
    }
    // Has to come before the scheduling below: the status callback is bound to this component, and
    // Status reads its angle.
    m_spinner = world->AddComponent<Games::Spinner>();
    SpawnHero(world);
    m_spark.assetPath = "fx.bundle,Spark";
    m_spark.Load(); // asynchronous: the first spark waits for it
    // Relies on SpawnHero having run. If that gave up, m_heroAnimator is empty and the action demo
    // is handed null for the hero.
    m_actionDemo.Spawn(world, m_heroAnimator ? &m_heroAnimator.Get()->GetGameObject() : nullptr);
    if (auto* app = Basalt::ApplicationMgr::Get())
        app->ScheduleCallback(STATUS_SECONDS, false,
            Basalt::ScheduledCallback::Bind(m_spinner.Get(), [this](const Platform::UserData& u) { Status(u); }, "GameManager.Status"));
    ReadSettingsInBackground();
    // A data table from the demo content: the table comes back at once and fills when its text
    // asset has arrived (logged from Tick).
    m_items = Basalt::DataTable::Load("data.bundle", "Items");
    m_inputDemo.Start();
    m_mediaDemo.Start(world);
}

void GameManager::ReadSettingsInBackground()
{
    // The folder getters may be called from any thread; here the path is made on the main thread.
    const std::string path = Platform::Application::StreamingAssetsPath() + "/" + SETTINGS_FILE;
    // The lambda copies the path because this function may have returned before the worker opens
    // the file. The task is kept so that DeInit can wait for it.
    m_settingsRead = Basalt::Task<std::string>::Run([path] { return ReadWholeFile(path); });
    // Back on the main thread (a dispatcher drain), where engine objects and loggers belong.
    m_settingsRead->ContinueInMainThreadWith([this](const Basalt::TaskPtr<std::string>& read) {
        if (read->isFaulted()) {
            GameLog::Simulation().Warning("GameManager - reading {0} on a worker failed: {1}", SETTINGS_FILE, read->exception()->ToString());
            return;
        }
        GameLog::Simulation().Info("GameManager - read {0} on a worker thread ({1} bytes), continued on the main thread at frame {2}.",
            SETTINGS_FILE, read->Result().size(), Platform::Time::FrameCount());
    });
}

// Opens the bundle, loads what the hero needs and only then creates objects. Both early returns
// come before the first object is made, so a failure leaves no half-built hero, and the empty
// m_heroAnimator makes Tick skip the animation.
void GameManager::SpawnHero(Platform::GameObject* world)
{
    const std::string bundleName = "character.bundle";
    Platform::AssetBundle* bundle = Platform::AssetBundle::FindLoaded(bundleName);
    if (!bundle) {
        const Platform::BundleOpen open
            = Platform::AssetBundle::LoadFromFile(Basalt::FileUtils::GetAssetPath(Basalt::FileUtils::PlatformName() + "/" + bundleName));
        if (!open) {
            GameLog::Simulation().Warning("GameManager.SpawnHero() - no {0}: {1}", bundleName, open.error);
            return;
        }
        bundle = open.bundle;
    }
    auto* controller = bundle->LoadAsset<Platform::AnimatorController>("Hero");
    auto* idle = bundle->LoadAsset<Platform::AnimationClip>("HeroIdle");
    auto* run = bundle->LoadAsset<Platform::AnimationClip>("HeroRun");
    auto* attack = bundle->LoadAsset<Platform::AnimationClip>("HeroAttack");
    auto* events = bundle->LoadAsset<Basalt::AnimatorEventAsset>("HeroEvents");
    if (!controller || !idle || !run || !attack || !events || !Platform::TypeRegistry::Find(Basalt::AnimatorEventEmitter::TYPE_NAME)) {
        GameLog::Simulation().Warning("GameManager.SpawnHero() - {0} lacks the character's assets, or the host lacks the animation types.", bundleName);
        return;
    }
    Platform::GameObject* hero = Platform::GameObject::Create("Hero", world);
    auto* animator = hero->AddComponent<Platform::Animator>();
    animator->SetController(*controller, { idle, run, attack });
    auto* emitter = hero->AddComponent<Basalt::AnimatorEventEmitter>();
    emitter->dataSource = events;
    emitter->set_handler(&m_heroLog);
    emitter->LoadData(false);
    hero->AddComponent<Games::HeroAttackLog>();
    // The hand the attack's spark sits on and its projectiles leave from.
    Platform::GameObject::Create("Hand", hero)->GetTransform().SetLocalPosition({ 0.4f, 1.2f, 0.3f });
    // Three training dummies: two within the attack's fan, one behind the hero. The attack's hit
    // detection reads them from the shared variable "Dummies" and writes "Struck".
    if (const auto dummies = emitter->variables() ? emitter->variables()->GetVariable<Basalt::VarSceneObjects>("Dummies") : nullptr) {
        // Offsets from the hero along the world's axes: "Dummy Aside" at (1.5, 0, 1.5) stands 45
        // degrees off the +z direction, about 2.1 units away.
        const std::pair<const char*, Platform::Vector3> placed[] = {
            { "Dummy Ahead", { 0, 0, 2 } }, { "Dummy Aside", { 1.5f, 0, 1.5f } }, { "Dummy Behind", { 0, 0, -2 } } };
        for (const auto& [name, at] : placed) {
            // A child of the world and not of the hero, so the dummies stay where they are when
            // the hero moves.
            Platform::GameObject* dummy = Platform::GameObject::Create(name, world);
            dummy->GetTransform().SetPosition(hero->GetTransform().Position() + at);
            dummies->Add(dummy);
        }
    }
    // Stored once the hero is complete, because Tick drives the animator as soon as this handle is
    // set.
    m_heroAnimator = animator;
    m_heroEmitter = emitter;
    GameLog::Simulation().Info("GameManager - the hero stands in {0} with {1} event states.", bundleName, emitter->states().Count());
}

void GameManager::SpawnSpark()
{
    Platform::GameObject* world = m_world.Get();
    if (!world || !m_spark.GetObject())
        return;
    // Successive sparks stand at x = -1, 0, 1 and then -1 again, as the count 0, 1, 2, 3 leaves
    // the remainders 0, 1, 2, 0.
    const float x = static_cast<float>(m_sparks % 3) - 1;
    Platform::Transform* spark = m_spark.Instance({ x, 0, 2 }, Platform::Quaternion::Identity(), &world->GetTransform());
    if (!spark)
        return;
    // Raised after the instance is known to exist, so a failed spawn uses up neither a number nor
    // a place in the row.
    ++m_sparks;
    // Must be worked out before m_lastSpark is overwritten; the same object as last time means the
    // pool gave the earlier instance out again.
    const bool reused = m_lastSpark.Get() == &spark->GetGameObject();
    m_lastSpark = &spark->GetGameObject();
    GameLog::Simulation().Info("GameManager - spark {0} spawned from the pool{1} at {2:F2} s.", m_sparks, reused ? " (reused)" : "",
        Platform::Time::TimeSinceStart());
    // The delay is shorter than the two seconds Tick leaves between sparks, so the instance is due
    // back before the next spawn asks for one.
    m_spark.Uninstance(spark, 1.0f); // back into the pool after a second of game time
}

void GameManager::Status(const Platform::UserData& userData)
{
    // A vanished spinner ends the chain: returning here skips the rescheduling at the end, and it
    // takes a new GotoNextPhase to start it again.
    Games::Spinner* spinner = m_spinner.Get();
    if (!spinner)
        return;
    GameLog::Simulation().Info("GameManager - {0} frames played, spinner at {1:F0} degrees.", m_framesPlayed,
        spinner->GetTransform().LocalEulerAngles().y);
    if (const std::string at = m_inputDemo.CharacterPosition(); !at.empty())
        GameLog::Simulation().Info("GameManager - character at {0}.", at);
    // Rescheduled from inside the callback: the scheduler calls it in a later pass, not this one.
    if (auto* app = Basalt::ApplicationMgr::Get())
        app->ScheduleCallback(STATUS_SECONDS, false,
            Basalt::ScheduledCallback::Bind(spinner, [this](const Platform::UserData& u) { Status(u); }, "GameManager.Status"),
            userData);
}

void GameManager::Tick()
{
    if (Record("Tick"))
        GameLog::Simulation().Info("GameManager.Tick() - first frame.");
    if (!m_playing)
        return;
    // Counts frames of play, not calls of Tick: those before GotoNextPhase or after DeInit have
    // returned above.
    ++m_framesPlayed;
    m_mediaDemo.Tick(Platform::Time::DeltaTime());
    // Polled each frame until the table has records. The flag is set before the lookup, so a table
    // without a record 1 is not tried again.
    if (m_items && !m_itemsLogged && !m_items->Records().empty()) {
        m_itemsLogged = true;
        if (const Basalt::Record* sword = m_items->GetRecord(1))
            GameLog::Simulation().Info("GameManager - table {0}: {1} records; record 1 is {2}, damage {3}, drops {4}.", m_items->ToString(),
                m_items->Records().size(), sword->GetString("NAME").value_or("?"), sword->GetInt("DAMAGE"),
                Basalt::FieldValueText(sword->GetField("DROPS") ? sword->GetField("DROPS")->m_value : Basalt::FieldValue {}));
    }
    if (auto* animator = m_heroAnimator.Get()) {
        // Idle and Run by turns: three seconds each.
        m_speedClock += Platform::Time::DeltaTime();
        // Counts whole three-second spans and runs in the odd ones: 2.9 s gives 0 and Idle, 3.5 s
        // gives 1 and Run, 6.2 s gives 2 and Idle again.
        const bool running = static_cast<int64_t>(m_speedClock / 3.0f) % 2 == 1;
        // Compares what the animator has with what is wanted, so "Speed" is written on a change
        // and not on each frame. The threshold 0.1 lies between the two values written, 0 and 2.5.
        if ((animator->GetFloat("Speed") > 0.1f) != running)
            animator->SetFloat("Speed", running ? 2.5f : 0.0f);
        // An attack every four seconds of real time (the attack slows the game's time briefly).
        m_attackClock += Platform::Time::UnscaledDeltaTime();
        if (m_attackClock >= 4) {
            // Subtracting keeps the overshoot, so the rhythm does not drift: 4.1 s leaves 0.1 s
            // towards the next attack. The test runs once a frame, so a long frame triggers at
            // most one.
            m_attackClock -= 4;
            animator->SetTrigger("Attack");
        }
    }
    m_sparkClock += Platform::Time::DeltaTime();
    // The clock runs on while the asset loads, so one that arrives after five seconds gives a
    // spark in that same frame. Setting the clock to 0 drops the overshoot, unlike the attack
    // clock.
    if (m_sparkClock >= 2.0f && m_spark.GetObject()) {
        m_sparkClock = 0;
        SpawnSpark();
    }
    m_actionDemo.Tick(Platform::Time::DeltaTime());
    // With a limit of 300, the 300th frame of play asks for the exit. Tick may still be called
    // after that, and m_quitRequested keeps it to one request.
    if (m_quitAfterFrames > 0 && m_framesPlayed >= m_quitAfterFrames && !m_quitRequested) {
        m_quitRequested = true;
        GameLog::Simulation().Info("GameManager.Tick() - {0} frames played; the sample game ends.", m_framesPlayed);
        if (auto* app = Basalt::ApplicationMgr::Get())
            app->Exit();
        else
            Platform::Application::Quit();
    }
}

void GameManager::PhysicsTick()
{
    if (Record("PhysicsTick"))
        GameLog::Simulation().Info("GameManager.PhysicsTick() - first physics step.");
}

void GameManager::LateTick()
{
    if (Record("LateTick"))
        GameLog::Simulation().Info("GameManager.LateTick() - first late tick.");
}

void GameManager::RestartApp()
{
    Record("RestartApp");
    GameLog::Simulation().Info("GameManager.RestartApp() - a new game module is waiting.");
}

// Ignores the result of Record, unlike the per-frame calls, and so writes its line on each call.
void GameManager::CheckLoading()
{
    Record("CheckLoading");
    GameLog::Simulation().Warning("GameManager.CheckLoading() - the loading screen stands still.");
}

void GameManager::OnLowMemory()
{
    Record("OnLowMemory");
    GameLog::Simulation().Warning("GameManager.OnLowMemory() - low memory.");
}

} // namespace Morrow
