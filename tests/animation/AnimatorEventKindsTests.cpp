// The animator event kinds, each fired by a real emitter on a real animator (frame by frame on a
// manual clock) with the real camera, tweens, scheduler and messages; the easing library against
// reference formulas written out here; the kinds' stored form through the authors' tool.
#include "assets/AssetsFixture.h"
#include "framework/animation/AnimatorEventEmitter.h"
#include "framework/animation/AnimatorEventKinds.h"
#include "framework/animation/EasingCurve.h"
#include "framework/app/ApplicationMgr.h"
#include "framework/assets/ABObject.h"
#include "framework/assets/AssetTypes.h"
#include "framework/diagnostics/Log.h"
#include "framework/media/SoundManager.h"
#include "platform/AnimationClip.h"
#include "platform/AnimatorController.h"
#include "platform/Application.h"
#include "platform/Audio.h"
#include "platform/Camera.h"
#include "platform/Collider.h"
#include "platform/Console.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Time.h"
#include "platform/Tween.h"
#include "platform/VectorMath.h"
#include "platform/Wav.h"
#include "support/TempDir.h"
#include "tools/animevents/AnimEventsTool.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using nlohmann::json;
using Platform::Vector3;

namespace {

// The engine makes Ear components through AddComponent, so they get no reference to the fixture;
// this pointer leads them to the running fixture's heard list. SetUp must set it before a message
// can arrive, and TearDown clears it so that it does not outlive the list.
std::vector<std::string>* g_heard = nullptr;

// Hears messages by name and writes "<object> <method> <argument>".
class Ear final : public Platform::Component {
public:
    // Writes through g_heard without a null check, so an Ear may be sent messages only between a
    // fixture's SetUp and TearDown. The object's name comes first, which lets a test tell which of
    // several ears was reached and in what order.
    void Say(const std::string& what) { g_heard->push_back(GetGameObject().Name() + " " + what); }
    void OnNone() { Say("OnNone"); }
    void OnInt(int32_t v) { Say("OnInt " + std::to_string(v)); }
    void OnLong(int64_t v) { Say("OnLong " + std::to_string(v)); }
    // std::to_string gives six decimals, so 2.5 becomes "2.500000" and the first four characters
    // leave "2.50". The cut suits only short positive values; -12.5 would end up as "-12.".
    void OnFloat(float v) { Say("OnFloat " + std::to_string(v).substr(0, 4)); }
    void OnText(std::string v) { Say("OnText [" + v + "]"); }
    void OnBool(bool v) { Say(std::string("OnBool ") + (v ? "true" : "false")); }
    // A null object is a legal argument here and is heard as "none". Began, Stepped and Ended
    // below read the name straight away and so need a real object.
    void OnObject(Platform::GameObject* v) { Say("OnObject " + (v ? v->Name() : std::string("none"))); }
    void Began(Platform::GameObject* v) { Say("Began " + v->Name()); }
    void Stepped(Platform::GameObject* v) { Say("Stepped " + v->Name()); }
    void Ended(Platform::GameObject* v) { Say("Ended " + v->Name()); }
};

// One layer, Base, starts in Loop, which makes "Base.Loop" the full path that the Load helpers
// hash. The parameters cover the four types that AnimatorParamEvent can set, and none has a
// default value, so the tests can see a change from the initial state.
constexpr const char* CONTROLLER = R"({
  "parameters": [ { "name": "Speed", "type": "Float" }, { "name": "Count", "type": "Int" },
                  { "name": "Flag", "type": "Bool" }, { "name": "Go", "type": "Trigger" } ],
  "layers": [ { "name": "Base", "defaultState": "Loop",
                "states": [ { "name": "Loop", "clip": "Loop" }, { "name": "Still" } ] } ]
})";

// Fixture for the kinds that need no assets: one hero with an animator and an emitter, driven by a
// manual clock. hero, animator and emitter are plain pointers to objects living in the engine, so
// they dangle once the engine is reset. A test typically loads events through Load or LoadOne,
// steps with Frame, and then looks at the scene, at heard or at Logged().
class EventKinds : public ::testing::Test {
public:
    TestSupport::TempDir dir;
    // Time moves only by what Frame adds, so waits and tweens can be checked at exact multiples of
    // 0.125 s.
    Platform::ManualClock clock;
    std::unique_ptr<Platform::Engine> engine;
    std::unique_ptr<Platform::AnimatorController> controller;
    // One second long and looping, so at a time scale of 1 the normalized time equals the seconds
    // played, and an event comes round again every eight frames of 0.125 s.
    Platform::AnimationClip loopClip { "Loop", 1.0f, true };
    std::unique_ptr<Basalt::AnimatorEventAsset> asset = std::make_unique<Basalt::AnimatorEventAsset>("HeroEvents");
    Platform::GameObject* hero = nullptr;
    Platform::Animator* animator = nullptr;
    Basalt::AnimatorEventEmitter* emitter = nullptr;
    std::vector<std::string> heard;

    void SetUp() override
    {
        // The path and the config file must be in place before Log::Load. Console printing is
        // switched on for the AnimatorEvent logger because Logged() reads its lines back from the
        // console's recent messages.
        Platform::Application::SetPersistentDataPath(dir / "persistent");
        dir.Write("persistent/log.config", "[AnimatorEvent]\nConsolePrinting = on\n");
        Basalt::Log::ResetFilesForTests();
        Basalt::Log::Load();
        Platform::Console::ClearRecent();
        Platform::Tween::ResetForTests();
        // The engine has to exist before the first GameObject is created, and it takes its time
        // from the fixture's clock. The types are registered next, before any event data is
        // parsed.
        engine = std::make_unique<Platform::Engine>(Platform::EngineDesc { .clock = &clock });
        Basalt::RegisterAnimationTypes();
        // The strings registered here are the names that events carry in functionName, onStart,
        // onUpdate and onComplete; a name missing from this list would reach no Ear method.
        Platform::TypeRegistry::Register<Ear, Platform::Component>("Tests.Ear")
            .Method("OnNone", &Ear::OnNone)
            .Method("OnInt", &Ear::OnInt)
            .Method("OnLong", &Ear::OnLong)
            .Method("OnFloat", &Ear::OnFloat)
            .Method("OnText", &Ear::OnText)
            .Method("OnBool", &Ear::OnBool)
            .Method("OnObject", &Ear::OnObject)
            .Method("Began", &Ear::Began)
            .Method("Stepped", &Ear::Stepped)
            .Method("Ended", &Ear::Ended);
        g_heard = &heard;
        controller = Platform::AnimatorController::Parse("Hero", CONTROLLER);
        // A fatal failure in SetUp makes the test framework skip the test body, though TearDown
        // still runs; everything TearDown touches must therefore cope with a half-built fixture.
        ASSERT_TRUE(controller);
        hero = Platform::GameObject::Create("Hero");
        animator = hero->AddComponent<Platform::Animator>();
        // The clip handed over bears the name "Loop", the clip that the state of that name asks
        // for in CONTROLLER.
        animator->SetController(*controller, { &loopClip });
        emitter = hero->AddComponent<Basalt::AnimatorEventEmitter>();
        asset->variableJson = R"({"variables":[]})";
    }
    void TearDown() override
    {
        // The time scale is global and some tests leave it changed or have a reset pending, so it
        // is put back to 1 before the next test can start in slow motion.
        Platform::Time::SetTimeScale(1);
        // The engine goes while the controller, the clip, the asset and the heard list are still
        // alive, so nothing that is torn down with the scene can reach a destroyed member. The
        // tweens, the log files and the data path are process-wide and are reset after it.
        engine.reset();
        Platform::Tween::ResetForTests();
        g_heard = nullptr;
        Basalt::Log::ResetFilesForTests();
        Platform::Application::SetPersistentDataPath("");
    }

    // Loads one state, Base.Loop (a looping clip of 1 s), holding these events, and answers them.
    // Unless given a normalizedTime, they are placed half a frame of 0.125 s ahead of where the
    // state plays now: they fire in the next frame and again a loop later.
    std::vector<std::shared_ptr<Basalt::AnimatorEvent>> Load(std::vector<json> events, std::string variables = R"({"variables":[]})")
    {
        // Takes the fraction of the current loop and adds half a frame. With the state at 1.25
        // this gives 0.25 + 0.0625 = 0.3125, which the step to 1.375 passes over. Staying off the
        // frame boundaries means that rounding cannot shift a firing by one frame. The outer fmod
        // wraps a result beyond the loop's end, so 0.95 becomes 0.0125.
        const float now = animator->GetCurrentAnimatorStateInfo(0).normalizedTime;
        const float ahead = std::fmod(now - std::trunc(now) + 0.0625f, 1.0f);
        for (json& e : events)
            if (!e.contains("normalizedTime"))
                e["normalizedTime"] = ahead;
        // The hash is taken from the full path, layer name and state name joined by a dot; the
        // plain name "Loop" would give another number that the playing state does not match.
        const json state = { { "name", "Loop" }, { "index", 0 }, { "layer", 0 },
                             { "stateNameHash", Platform::Animator::StringToHash("Base.Loop") }, { "events", events } };
        // Both stored texts are replaced before LoadData, so each call to Load starts the emitter
        // afresh with only the events passed in. Earlier events are no longer fired, although a
        // test may still hold them.
        asset->stateJson = json { { "states", json::array({ state }) } }.dump();
        asset->variableJson = std::move(variables);
        emitter->dataSource = asset.get();
        EXPECT_TRUE(emitter->LoadData(true));
        std::vector<std::shared_ptr<Basalt::AnimatorEvent>> loaded;
        // Checks for an empty state list and for a state without events, so a failed load yields
        // an empty vector and a test failure instead of a crash. The vector holds shared pointers,
        // so a change made through them, such as isEnable = false, acts on the very events that
        // the emitter fires.
        if (emitter->states().Count() > 0 && emitter->states()[0]->events)
            loaded = *emitter->states()[0]->events;
        return loaded;
    }
    template <class Kind>
    std::shared_ptr<Kind> LoadOne(json event)
    {
        // The type comes from the Kind's own TYPE_NAME, so callers write only the fields. If the
        // loaded event is of another class the cast gives null, as does an empty load.
        event["$type"] = Kind::TYPE_NAME;
        auto events = Load({ event });
        EXPECT_EQ(events.size(), 1u);
        return events.empty() ? nullptr : std::dynamic_pointer_cast<Kind>(events[0]);
    }
    // Makes the event act on these objects instead of the emitter's own.
    static void ActOn(Basalt::AnimatorEvent& evt, std::vector<Platform::GameObject*> objects)
    {
        // Replaces the owner's list with a new one, so the event acts on exactly these objects.
        // The emitter still belongs to the hero, which is how tests tell the object acted on from
        // the launcher.
        evt.owner.ownerOption = Basalt::OwnerDefaultOption::SpecifySceneObject;
        evt.owner.sceneObject = std::make_shared<Basalt::VarSceneObjects>();
        for (auto* go : objects)
            evt.owner.sceneObject->Add(go);
    }
    void Frame(double dt = 0.125)
    {
        // The clock moves first so that the step sees the new time; stepping first would make
        // every firing and every deadline appear one frame late.
        clock.Advance(dt);
        engine->Step();
    }
    void Frames(int n, double dt = 0.125)
    {
        for (int i = 0; i < n; ++i)
            Frame(dt);
    }
    // Returns the recent console messages from any logger, oldest cleared only by SetUp or
    // ClearRecent. A test that expects an exact list must therefore account for each line since
    // then.
    static std::vector<std::string> Logged()
    {
        std::vector<std::string> texts;
        for (const auto& m : Platform::Console::Recent())
            texts.push_back(m.message);
        return texts;
    }
    Platform::GameObject* Object(const std::string& name, Vector3 at, Platform::GameObject* parent = nullptr)
    {
        auto* go = Platform::GameObject::Create(name, parent);
        // The position is set after parenting and is a world position, so an object under a moved
        // parent still ends up at the point given.
        go->GetTransform().SetPosition(at);
        return go;
    }
};

// ---------------------------------------------------------------- AnimatorParamEvent

TEST_F(EventKinds, AnimatorParamEventSetsByTheAnimatorsTypeNumbers)
{
    // One row for each kind of parameter: the number stored in the event, the parameter's name,
    // and a probe that tells whether the value has arrived.
    struct Case {
        int paramType;
        const char* parameter;
        std::function<bool(const Platform::Animator&)> changed;
    };
    // The numbers follow the animator's own parameter types: 1 float, 3 int, 4 bool, 9 trigger.
    // The trigger is read through the raw parameter's boolValue, which shows it as set without
    // needing a transition to use it.
    const Case cases[] = {
        { 1, "Speed", [](const Platform::Animator& a) { return a.GetFloat("Speed") == 2.5f; } },
        { 3, "Count", [](const Platform::Animator& a) { return a.GetInteger("Count") == 4; } },
        { 4, "Flag", [](const Platform::Animator& a) { return a.GetBool("Flag"); } },
        { 9, "Go", [](const Platform::Animator& a) { return a.FindParameter("Go")->boolValue; } },
    };
    // Another number does nothing, whatever the name.
    std::vector<json> others;
    // Four events with the same firing time, one for each parameter, all with the number 2, which
    // none of the four types has. Each carries usable values in every field, so an unchanged
    // parameter can be put down to the number alone.
    for (const char* name : { "Speed", "Count", "Flag", "Go" })
        others.push_back({ { "$type", "AnimatorParamEvent" }, { "parameter", name }, { "paramType", 2 }, { "floatParam", 2.5 },
                           { "intParam", 4 }, { "boolParam", true } });
    Load(others);
    Frame();
    for (const Case& c : cases)
        EXPECT_FALSE(c.changed(*animator)) << c.parameter;
    for (const Case& c : cases) {
        // Every event carries all three values, so a case also shows that the number picks the
        // right one. The check before the frame proves that loading alone sets nothing; it holds
        // because each case uses a parameter that no earlier case has touched.
        LoadOne<Basalt::AnimatorParamEvent>({ { "parameter", c.parameter }, { "paramType", c.paramType }, { "floatParam", 2.5 },
            { "intParam", 4 }, { "boolParam", true } });
        EXPECT_FALSE(c.changed(*animator)) << c.paramType;
        Frame();
        EXPECT_TRUE(c.changed(*animator)) << c.paramType;
    }
    // Neither the unknown number nor the four valid ones write a line, so the list is still empty
    // and the next check can demand exactly one message.
    EXPECT_TRUE(Logged().empty());

    // A caller without an animator.
    auto* crate = Object("Crate", {});
    // The event fires from the hero's emitter but acts on the crate, which has no Animator. The
    // message names the crate, not the hero, and no other line follows.
    auto evt = LoadOne<Basalt::AnimatorParamEvent>({ { "parameter", "Speed" }, { "paramType", 1 } });
    ActOn(*evt, { crate });
    Frame();
    EXPECT_THAT(Logged(), ElementsAre(HasSubstr("AnimatorParamEvent - not find Animator. at Crate")));
}

// ---------------------------------------------------------------- the camera kinds

class CameraKinds : public EventKinds {
public:
    // Adds a tagged main camera that follows the hero. The camera kinds are given no camera in
    // their data and must find this one in the scene.
    Platform::GameObject* cameraObject = nullptr;
    Basalt::ThirdPersonCamera* follow = nullptr;

    void SetUp() override
    {
        EventKinds::SetUp();
        cameraObject = Platform::GameObject::Create("Main Camera");
        cameraObject->SetTag("MainCamera");
        cameraObject->AddComponent<Platform::Camera>();
        follow = cameraObject->AddComponent<Basalt::ThirdPersonCamera>();
        follow->SetTargetTransform(&hero->GetTransform());
    }
    std::vector<float> Framing() const
    {
        // The order here is the one used by the expected vectors: offset x, offset y, distance,
        // pitch, yaw, smooth time. The offset's z is not part of it, so a change to z would go
        // unnoticed.
        return { follow->targetOffset.x, follow->targetOffset.y, follow->distance, follow->pitchAngle, follow->yawAngle, follow->smoothTime };
    }
};

// Each value differs from the camera's own at the start, except the offset's x, so both the change
// and the return show. CameraParamEvent takes all six in one firing.
const json FRAMING = { { "duration", 0.5 }, { "targetOffset", { 0, 1, 0 } }, { "distance", 4 }, { "pitchAngle", 10 },
                       { "yawAngle", 0 }, { "smoothTime", 0.1 } };

TEST_F(CameraKinds, CameraParamEventRestoresAfterItsDurationAndAtOnceOnStop)
{
    // The first vector is the framing that a ThirdPersonCamera starts with and the second is
    // FRAMING in Framing()'s order.
    const std::vector<float> original { 0, 0, 7, 30, -90, 0.3f };
    const std::vector<float> event { 0, 1, 4, 10, 0, 0.1f };
    auto evt = LoadOne<Basalt::CameraParamEvent>(FRAMING);
    EXPECT_EQ(Framing(), original);
    Frame(); // 0.125: fires
    EXPECT_EQ(Framing(), event);
    EXPECT_TRUE(evt->RestorePending());
    Frames(3); // 0.5: 0.375 s of the 0.5 waited
    EXPECT_EQ(Framing(), event);
    Frame(); // 0.625
    EXPECT_EQ(Framing(), original);
    EXPECT_FALSE(evt->RestorePending());

    // The time goes from 0.625 to 1.125. The event sits at 0.0625 of the loop, so it is passed
    // again between 1.0 and 1.125 and the camera is changed anew.
    Frames(4); // 1.125: the next loop fires it again
    EXPECT_EQ(Framing(), event);
    evt->Stop();
    EXPECT_EQ(Framing(), original) << "Stop restores at once";
    EXPECT_FALSE(evt->RestorePending());
    Frames(4);
    EXPECT_EQ(Framing(), original) << "and the stopped routine does not restore again";
    // Set after the first Stop has already restored the framing. If the saved values were still
    // held, the second Stop would write the old distance of 7 over this 12.
    follow->distance = 12; // the game's own change, with nothing of this event's pending
    evt->Stop();
    EXPECT_EQ(follow->distance, 12) << "nothing to undo";
}

TEST_F(CameraKinds, CameraParamEventFiredAgainWhilePendingKeepsTheFirstSavedFraming)
{
    // A copy, because FRAMING is shared by the tests. The timeline depends on 1.5 s being longer
    // than one loop of 1 s but shorter than two.
    json framing = FRAMING;
    framing["duration"] = 1.5; // longer than a loop: the next firing comes while the restore waits
    auto evt = LoadOne<Basalt::CameraParamEvent>(framing);
    Frame();                                  // 0.125: fires, restore due at 1.625
    // At the second firing the camera already shows the event's own framing. Saving it again would
    // make the later restore put back the distance 4 instead of the original 7.
    Frames(8);                                // 1.125: fires again, restore now due at 2.625
    EXPECT_EQ(follow->distance, 4);
    // Switched off at 1.125, ahead of the firing that would follow at 2.0625 and push the deadline
    // back once more.
    evt->isEnable = false;                    // no third firing
    Frames(5);                                // 1.75: past the first deadline
    EXPECT_EQ(follow->distance, 4) << "the wait started again";
    Frames(7);                                // 2.625
    EXPECT_EQ(Framing(), (std::vector<float> { 0, 0, 7, 30, -90, 0.3f })) << "back to the framing before the first firing";
    // Two more seconds, enough for a leftover first restore or a further firing to show itself;
    // the distance must stay at the original value.
    Frames(16);
    EXPECT_EQ(follow->distance, 7);
}

TEST_F(CameraKinds, CameraKindsFindTheirCameraOrDoNothing)
{
    // Shake finds its camera by the tag, the framing event on the main camera.
    LoadOne<Basalt::CameraShakeEvent>({ { "duration", 0.5 }, { "frequency", 0 }, { "amplitude", { 1, 0, 0 } } });
    // Loading the event does not shake; the offset is still zero until the emitter has fired.
    EXPECT_EQ(follow->LastShake(), Vector3 {});
    // The first frame fires the event and the shake is then read after the second. Only the length
    // is compared, because which side comes first is not part of the rule; the next frame must
    // give the exact opposite.
    Frames(2);
    const Vector3 first = follow->LastShake();
    EXPECT_NEAR(first.Length(), 1, 1e-4f);
    Frame();
    EXPECT_TRUE(Platform::ApproxEqual(follow->LastShake(), -first)) << "every frame the other side";

    // A camera that is neither tagged nor the main camera: neither kind finds it.
    Platform::DestroyImmediate(cameraObject);
    // The old camera is destroyed at once, so follow and cameraObject dangle from here on and the
    // test reads the new camera through other. It has the right component but no tag, which is
    // what both kinds look for.
    auto* untagged = Platform::GameObject::Create("Other Camera");
    untagged->AddComponent<Platform::Camera>();
    auto* other = untagged->AddComponent<Basalt::ThirdPersonCamera>();
    other->SetTargetTransform(&hero->GetTransform());
    Load({ json { { "$type", "CameraShakeEvent" }, { "amplitude", { 1, 1, 1 } } }, json { { "$type", "CameraParamEvent" }, { "distance", 2 } } });
    Frames(3);
    // Zero shake and the initial distance of 7 show that both events left the camera alone; the
    // empty log shows that a missing camera is not reported as an error.
    EXPECT_EQ(other->LastShake(), Vector3 {});
    EXPECT_EQ(other->distance, 7);
    EXPECT_TRUE(Logged().empty());
}

// ---------------------------------------------------------------- FunctionEvent

TEST_F(EventKinds, FunctionEventScopesTimesParameterKinds)
{
    // The tree is Rig, then Hero, then Blade, and those three can hear. Target stands apart
    // without an Ear and serves only as the argument of OnObject.
    auto* rig = Object("Rig", {});
    hero->GetTransform().SetParent(&rig->GetTransform());
    auto* blade = Object("Blade", {}, hero);
    auto* target = Object("Target", {});
    for (auto* go : { rig, hero, blade })
        go->AddComponent<Ear>();
    // One row for each kind of argument: the number, the method that takes it, the field that
    // carries it, and the text the Ear should write.
    struct Param {
        int type;
        const char* method;
        json fields;
        const char* heard;
    };
    // The long value, 1 << 40, does not fit into 32 bits, so a cut to int would be heard as
    // another number. The two rows of type 4 tell a given text from a null one, which arrives as
    // an empty string and not as a missing message.
    const Param params[] = {
        { 0, "OnNone", json::object(), "OnNone" },
        { 1, "OnInt", { { "intParam", -7 } }, "OnInt -7" },
        { 2, "OnLong", { { "longParam", 1LL << 40 } }, "OnLong 1099511627776" },
        { 3, "OnFloat", { { "floatParam", 2.5 } }, "OnFloat 2.50" },
        { 4, "OnText", { { "stringParam", "left" } }, "OnText [left]" },
        { 4, "OnText", { { "stringParam", nullptr } }, "OnText []" }, // no text: the empty text
        { 5, "OnBool", { { "boolParam", true } }, "OnBool true" },
        { 6, "OnObject", json::object(), "OnObject Target" },
    };
    // Which objects a number reaches, in the order in which they hear.
    struct Scope {
        int emitType;
        std::vector<std::string> reached;
    };
    // 0 reaches the caller alone, 1 the caller and then its parent, 2 the caller and then its
    // child. The number 7 stands for no scope and behaves like 0.
    const Scope scopes[] = {
        { 0, { "Hero" } }, { 1, { "Hero", "Rig" } }, { 2, { "Hero", "Blade" } }, { 7, { "Hero" } },
    };
    // All pairs of scope and argument are run, 4 times 8, with one event and one frame for each.
    // LoadOne places the event just ahead of the present position every time, so a single frame
    // fires it once.
    for (const Scope& scope : scopes)
        for (const Param& p : params) {
            json fields = p.fields;
            fields["functionName"] = p.method;
            fields["paramType"] = p.type;
            fields["emitType"] = scope.emitType;
            auto evt = LoadOne<Basalt::FunctionEvent>(fields);
            // The target is an object in the scene, so it is set on the loaded event and not in
            // its JSON. It is set for all argument kinds, yet only type 6 may pass it on.
            evt->goParam->value = target;
            heard.clear();
            Frame();
            std::vector<std::string> expected;
            for (const std::string& name : scope.reached)
                expected.push_back(name + " " + p.heard);
            EXPECT_EQ(heard, expected) << "emitType " << scope.emitType << " paramType " << p.type;
        }
    // A number beyond the parameter kinds carries none.
    auto none = LoadOne<Basalt::FunctionEvent>({ { "functionName", "OnObject" }, { "paramType", 9 } });
    heard.clear();
    Frame();
    EXPECT_THAT(heard, ElementsAre("Hero OnObject none"));
    EXPECT_TRUE(Logged().empty()) << "objects without a receiver are no error";

    // An empty name sends nothing. The message ends in the emitter's object and the playing state,
    // "Hero: Loop", which is the emitter context that the event has while it fires.
    LoadOne<Basalt::FunctionEvent>({ { "functionName", "" }, { "paramType", 1 } });
    heard.clear();
    Frame();
    EXPECT_TRUE(heard.empty());
    EXPECT_THAT(Logged(), ElementsAre(HasSubstr("FunctionEvent - Function name is null. at Hero: Loop")));
}

// ---------------------------------------------------------------- HitDetectEvent

TEST_F(EventKinds, HitDetectEventShapes)
{
    // A shape with its sizes, the place of the one candidate, and whether it should be taken. The
    // hero stands at the origin looking along +z.
    struct Case {
        const char* what;
        json fields;
        Vector3 candidate;
        bool taken;
    };
    // 90 degrees means 45 to either side. The point (1, 0, 2) lies 26.6 degrees off and 2.24 away,
    // so it is inside; (3, 0, 2) lies 56.3 degrees off and is also farther than 3.
    const json fan = { { "damageShape", 0 }, { "angle", 90 }, { "radius", 3 } };
    // Takes base by value, so the overlay changes a copy and fan keeps its own values for the
    // other rows.
    auto with = [](json base, json more) {
        for (auto& [k, v] : more.items())
            base[k] = v;
        return base;
    };
    // For the box sizes below, a line of (2, 1, 4) reaches 1 to each side and from 0 to 4 ahead,
    // with height ignored, while a box of (2, 2, 4) is centred and reaches 1 aside, 1 up and down
    // and 2 forward and back. So z = -1.9 is inside the box, but z = -0.5 is already behind the
    // line. The moved fan has its centre at z = 1, so a candidate at 2.4 is 1.4 away and within
    // the radius of 1.5.
    const Case cases[] = {
        { "fan: 2 ahead, 1 aside", fan, { 1, 0, 2 }, true },
        { "fan: 2 ahead, 3 aside", fan, { 3, 0, 2 }, false },
        { "fan: 4 ahead", fan, { 0, 0, 4 }, false },
        { "fan: height plays no part", fan, { 1, 9, 2 }, true },
        { "fan: behind", fan, { 0, 0, -1 }, false },
        { "fan: at the centre", fan, { 0, 0, 0 }, true },
        { "fan: angle 0", with(fan, { { "angle", 0 } }), { 0, 0, 1 }, false },
        { "fan: angle 360 behind", with(fan, { { "angle", 360 } }), { 0, 0, -2 }, true },
        { "fan: angle 360 too far", with(fan, { { "angle", 360 } }), { 0, 0, -3.5f }, false },
        { "fan: moved by position", with(fan, { { "angle", 360 }, { "radius", 1.5 }, { "position", { 0, 0, 1 } } }), { 0, 0, 2.4f }, true },
        { "line: inside", { { "damageShape", 1 }, { "boxSize", { 2, 1, 4 } } }, { 0.5f, 7, 3 }, true },
        { "line: behind", { { "damageShape", 1 }, { "boxSize", { 2, 1, 4 } } }, { 0, 0, -0.5f }, false },
        { "line: beyond", { { "damageShape", 1 }, { "boxSize", { 2, 1, 4 } } }, { 0, 0, 4.5f }, false },
        { "line: aside", { { "damageShape", 1 }, { "boxSize", { 2, 1, 4 } } }, { 1.5f, 0, 1 }, false },
        { "box: inside", { { "damageShape", 3 }, { "boxSize", { 2, 2, 4 } } }, { 0.5f, 0.5f, 1.5f }, true },
        { "box: centred, behind", { { "damageShape", 3 }, { "boxSize", { 2, 2, 4 } } }, { 0, 0, -1.9f }, true },
        { "box: too high", { { "damageShape", 3 }, { "boxSize", { 2, 2, 4 } } }, { 0, 1.5f, 0 }, false },
        { "box: beyond", { { "damageShape", 3 }, { "boxSize", { 2, 2, 4 } } }, { 0, 0, 2.1f }, false },
        { "sphere: inside", { { "damageShape", 4 }, { "radius", 2 } }, { 1, 1, 1 }, true },
        { "sphere: outside", { { "damageShape", 4 }, { "radius", 2 } }, { 0, 0, 2.1f }, false },
        { "point", { { "damageShape", 2 }, { "radius", 9 }, { "angle", 360 } }, { 0, 0, 0 }, false },
        { "another number", { { "damageShape", 9 }, { "radius", 9 } }, { 0, 0, 0 }, false },
    };
    auto* candidate = Object("Enemy", {});
    // Far outside every shape. It is among the candidates in each case, which shows that the list
    // is filtered and not simply copied.
    auto* bystander = Object("Bystander", { 50, 0, 50 });
    for (const Case& c : cases) {
        auto hit = LoadOne<Basalt::HitDetectEvent>(c.fields);
        candidate->GetTransform().SetPosition(c.candidate);
        hit->from->Add(candidate);
        hit->from->Add(bystander);
        // The result list is filled beforehand, so a detection that only appended would give a
        // count of 2 on a hit and 1 on a miss.
        hit->to->Add(bystander); // the result starts afresh
        Frame();
        EXPECT_EQ(hit->to->Count(), c.taken ? 1 : 0) << c.what;
        // Reading index 0 of an empty list gives null, so the same line checks the right object on
        // a hit and the emptiness on a miss.
        EXPECT_EQ(hit->to->At(0), c.taken ? candidate : nullptr) << c.what;
    }

    // A turned attacker: its forward is +x.
    hero->GetTransform().SetEulerAngles({ 0, 90, 0 });
    // After the turn a point at +x is straight ahead, while +z is 90 degrees to the side and
    // outside the 45 allowed. The shape has to follow the attacker's rotation and not the world
    // axes.
    for (const auto& [at, taken] : std::vector<std::pair<Vector3, bool>> { { { 2, 0, 0 }, true }, { { 0, 0, 2 }, false } }) {
        auto hit = LoadOne<Basalt::HitDetectEvent>(fan);
        candidate->GetTransform().SetPosition(at);
        hit->from->Add(candidate);
        Frame();
        EXPECT_EQ(hit->to->Count(), taken ? 1 : 0) << at.x << "," << at.z;
        // DetectRange is also asked directly with the same attacker and point; it must agree with
        // what the firing put into the list.
        EXPECT_EQ(hit->DetectRange(hero->GetTransform(), at), taken);
    }
    // Turned back, because the collider cases that follow place their candidates along +z again.
    hero->GetTransform().SetEulerAngles({ 0, 0, 0 });

    // Box and sphere centre on the attacker's collider; a fan does not.
    auto* box = hero->AddComponent<Platform::BoxCollider>();
    // The collider's centre is 3 ahead of the hero. A sphere of radius 1 then takes a candidate at
    // z = 3 and misses one at the hero's own feet, 3 away. The box reaches from 2 to 4 and takes
    // 3.5. The fan still measures from the hero, so 3.5 is beyond its radius of 1.
    box->center = { 0, 0, 3 };
    for (const auto& [shape, at, taken] : std::vector<std::tuple<int, Vector3, bool>> {
             { 4, { 0, 0, 3 }, true }, { 4, { 0, 0, 0 }, false }, { 3, { 0, 0, 3.5f }, true }, { 0, { 0, 0, 3.5f }, false } }) {
        auto hit = LoadOne<Basalt::HitDetectEvent>({ { "damageShape", shape }, { "radius", 1 }, { "angle", 360 }, { "boxSize", { 2, 2, 2 } } });
        candidate->GetTransform().SetPosition(at);
        hit->from->Add(candidate);
        Frame();
        EXPECT_EQ(hit->to->Count(), taken ? 1 : 0) << "shape " << shape << " at z " << at.z;
    }
}

TEST_F(EventKinds, HitDetectEventMountsSharedListsAndRanges)
{
    // The hand is a child of the hero, one unit aside, and each enemy stands exactly on one of the
    // two possible centres. With a radius of 0.5 the sphere can hold just one of them.
    auto* hand = Object("Hand", { 1, 0, 0 }, hero);
    auto* enemyAtHand = Object("EnemyAtHand", { 1, 0, 0 });
    auto* enemyAtHero = Object("EnemyAtHero", { 0, 0, 0 });
    // The canonical use: candidates and result in the emitter's shared variables.
    const std::string variables = R"({"variables":[{"$type":"VarSceneObjects","name":"Enemies","value":[]},
                                                   {"$type":"VarSceneObjects","name":"Hits","value":[]}]})";
    // Both lists are links by name: useVariable with "Enemies" and "Hits" ties the event to the
    // emitter's variables, so the test fills and reads those and does not touch the event's own
    // fields.
    json fields = { { "$type", "HitDetectEvent" }, { "space", 2 }, { "mount", "Hand" }, { "damageShape", 4 }, { "radius", 0.5 },
                    { "from", { { "$type", "VarSceneObjects" }, { "useVariable", true }, { "name", "Enemies" } } },
                    { "to", { { "$type", "VarSceneObjects" }, { "useVariable", true }, { "name", "Hits" } } } };
    auto hit = std::dynamic_pointer_cast<Basalt::HitDetectEvent>(Load({ fields }, variables).at(0));
    // The look-up goes by name and type and gives the base class, hence the cast. It must come
    // after Load, because loading creates the variables.
    auto enemies = std::dynamic_pointer_cast<Basalt::VarSceneObjects>(emitter->variables()->GetVariable("Enemies", typeid(Basalt::VarSceneObjects)));
    auto hits = std::dynamic_pointer_cast<Basalt::VarSceneObjects>(emitter->variables()->GetVariable("Hits", typeid(Basalt::VarSceneObjects)));
    ASSERT_TRUE(enemies && hits);
    // The wrong enemy is added first, so taking merely the first candidate would fail the check
    // below.
    enemies->Add(enemyAtHero);
    enemies->Add(enemyAtHand);
    Frame();
    EXPECT_EQ(hits->Count(), 1);
    EXPECT_EQ(hits->At(0), enemyAtHand) << "centred on the mount";
    EXPECT_EQ(hit->CachedMount(), &hand->GetTransform());

    // A later look-up that finds nothing keeps the cache; World ignores the mount text.
    hit->mount = "Missing";
    // Eight frames are one full loop, so the event fires exactly once more, now with a mount name
    // that no object has. The result is still the enemy at the hand, found through the mount kept
    // from the first firing.
    Frames(8);
    EXPECT_EQ(hit->CachedMount(), &hand->GetTransform());
    EXPECT_EQ(hits->At(0), enemyAtHand);

    // One list for candidates and result.
    auto same = LoadOne<Basalt::HitDetectEvent>({ { "damageShape", 4 }, { "radius", 0.5 } });
    // From here clearing the result also clears the candidates, so the event must finish reading
    // from before it replaces the contents of to. If it cleared first, the count would be 0
    // instead of 1.
    same->to = same->from;
    same->from->Add(enemyAtHand);
    same->from->Add(enemyAtHero);
    Frame();
    EXPECT_EQ(same->to->Count(), 1);
    EXPECT_EQ(same->to->At(0), enemyAtHero);

    // No list at all: nothing.
    auto missing = LoadOne<Basalt::HitDetectEvent>({ { "from", nullptr } });
    Frame();
    EXPECT_EQ(missing->to->Count(), 0);

    // Ranges, and the emitter answering from the first enabled hit detection of a state.
    struct Range {
        // A shape number and the reach that GetRange should report for the sizes set in the loop.
        int shape;
        float expected;
    };
    // Fan and sphere give the radius plus the position's z, 3 + 1 = 4. Line and box give half the
    // box's depth plus that z, 4 / 2 + 1 = 3. Shapes without an extent give 0. The 5s and 9s in
    // the other components would spoil the sum if they were used.
    for (const Range& r : { Range { 0, 4 }, Range { 4, 4 }, Range { 1, 3 }, Range { 3, 3 }, Range { 2, 0 }, Range { 7, 0 } }) {
        Basalt::HitDetectEvent e;
        e.damageShape = static_cast<Basalt::DamageShape>(r.shape);
        e.position = { 5, 5, 1 };
        e.radius = 3;
        e.boxSize = { 9, 9, 4 };
        EXPECT_EQ(e.GetRange(), r.expected) << r.shape;
    }
    // The order matters: the function event is of another kind and the first detection is
    // disabled, so the third entry answers with 2 + 1 = 3. The last one, with radius 5, is not
    // reached.
    const json state = { { "name", "Loop" }, { "index", 0 }, { "stateNameHash", Platform::Animator::StringToHash("Base.Loop") },
                         { "events", { { { "$type", "FunctionEvent" }, { "functionName", "x" } },
                                       { { "$type", "HitDetectEvent" }, { "isEnable", false }, { "radius", 9 } },
                                       { { "$type", "HitDetectEvent" }, { "radius", 2 }, { "position", { 0, 0, 1 } } },
                                       { { "$type", "HitDetectEvent" }, { "radius", 5 } } } } };
    // A state whose events are null, placed ahead of Loop so that a look-up comes upon it first.
    // It must not prevent Loop from being found.
    const json empty = { { "name", "Empty" }, { "index", 0 }, { "stateNameHash", 5 }, { "events", nullptr } };
    asset->stateJson = json { { "states", { empty, state } } }.dump();
    ASSERT_TRUE(emitter->LoadData(true));
    // Cleared after the load, so only lines from the three questions below remain.
    Platform::Console::ClearRecent();
    // The second argument must match as well as the name; with 1, or with an unknown name, the
    // answer is 0. Three look-ups leave three lines about the state without events.
    EXPECT_EQ(emitter->GetDetectRange("Loop", 0), 3);
    EXPECT_EQ(emitter->GetDetectRange("Loop", 1), 0);
    EXPECT_EQ(emitter->GetDetectRange("Nowhere", 0), 0);
    EXPECT_THAT(Logged(), ElementsAre(HasSubstr("LoadTemplates - event load failed. (Empty)"), HasSubstr("(Empty)"),
                              HasSubstr("(Empty)")));
}

// ---------------------------------------------------------------- the moving kinds

TEST_F(EventKinds, MoveByEventSpacesMoveAlongZOnly)
{
    // One row for each space. arrange prepares the scene, and from and to are the places before
    // and after the tween, read in local coordinates when local is set.
    struct Case {
        const char* what;
        int space;
        std::function<void()> arrange;
        Vector3 from, to;
        bool local = false;
    };
    // Declared ahead of the table because its lambdas hold them by reference; the loop assigns
    // fresh objects before it calls arrange.
    Platform::GameObject* mover = nullptr;
    Platform::GameObject* rig = nullptr;
    // The amount is (1, 0, 2) in every case, yet no expected end contains the 1: only z is used.
    // OwnerCenter moves away from the owner, from -4 to -6. OwnerCenter2D looks only at the side
    // on which the mover stands along z, so level with the owner there is no side and no move.
    // Direction normalises (3, 0, -5), whose length is the root of 34, and keeps the z part: 2
    // times -5 / 5.83, about -1.71.
    const Case cases[] = {
        { "World", 0, [] {}, { 0, 0, 0 }, { 0, 0, 2 } },
        { "Self, under a turned parent", 1, [&] {
              rig->GetTransform().SetEulerAngles({ 0, 90, 0 });
              mover->GetTransform().SetParent(&rig->GetTransform(), false);
          }, { 0, 0, 0 }, { 0, 0, 2 }, true },
        { "OwnerForward, the owner turned round", 2, [&] { hero->GetTransform().SetEulerAngles({ 0, 180, 0 }); }, { 0, 0, 0 }, { 0, 0, -2 } },
        { "OwnerCenter", 3, [&] { mover->GetTransform().SetPosition({ 0, 0, -4 }); }, { 0, 0, -4 }, { 0, 0, -6 } },
        { "OwnerCenter2D", 4, [&] { mover->GetTransform().SetPosition({ 3, 0, 1 }); }, { 3, 0, 1 }, { 3, 0, 3 } },
        { "OwnerCenter2D, level", 4, [&] { mover->GetTransform().SetPosition({ 3, 0, 0 }); }, { 3, 0, 0 }, { 3, 0, 0 } },
        { "Direction", 5, [] {}, { 0, 0, 0 }, { 0, 0, -2 * 5 / std::sqrt(34.0f) } },
    };
    for (const Case& c : cases) {
        // Undoes the turn that the OwnerForward case gives to the hero, so the cases do not depend
        // on their order.
        hero->GetTransform().SetEulerAngles({ 0, 0, 0 });
        rig = Object("Rig", { 10, 0, 0 });
        mover = Object("Mover", {});
        c.arrange();
        auto evt = LoadOne<Basalt::MoveByEvent>({ { "space", c.space }, { "duration", 0.5 }, { "ease", 1 },
            { "amount", { { "$type", "VarVector3" }, { "value", "1,0,2" } } },
            { "direction", { { "$type", "VarVector3" }, { "value", "3,0,-5" } } } });
        // The mover, not the hero, is what moves; the hero remains the owner that the three Owner
        // spaces measure from.
        ActOn(*evt, { mover });
        // Reads the position anew on each call, in the coordinates that the case is stated in.
        // Under the turned rig, a local move along z is not a world move along z.
        auto where = [&] { return c.local ? mover->GetTransform().LocalPosition() : mover->GetTransform().Position(); };
        Frame(); // fires; the tween steps from the next frame
        EXPECT_TRUE(Platform::ApproxEqual(where(), c.from)) << c.what;
        // Four steps of 0.125 s make up the tween's 0.5 s.
        Frames(4);
        EXPECT_TRUE(Platform::ApproxEqual(where(), c.to)) << c.what << ": " << where().x << "," << where().y << "," << where().z;
        evt->isEnable = false;
        // The mover goes first: in the Self case it is a child of the rig, and destroying the rig
        // would take it along and leave the pointer dangling.
        Platform::DestroyImmediate(mover);
        Platform::DestroyImmediate(rig);
    }

    // The ease number goes to the tweening service unchanged: EaseType Linear (21) is its
    // circular ease-out.
    auto linear = LoadOne<Basalt::MoveByEvent>({ { "duration", 1 }, { "ease", 21 },
        { "amount", { { "$type", "VarVector3" }, { "value", "0,0,2" } } } });
    // Measured from wherever the hero stands now, since the check concerns the distance covered
    // and not the place.
    const float z0 = hero->GetTransform().Position().z;
    Frame();
    // Circular ease-out at half time gives sqrt(1 - 0.5 * 0.5) = 0.866, so 1.73 of the 2 units are
    // covered. A linear tween would have covered only 1, which makes the two easily told apart.
    Frames(4); // half the duration
    EXPECT_NEAR(hero->GetTransform().Position().z - z0, 2 * std::sqrt(1 - 0.25f), 1e-4f);
}

TEST_F(EventKinds, MoveToEventWorldAndLocalWithItsThreeMessages)
{
    // The parent stands at x = 10, so the same target (1, 2, 3) gives two different places: as a
    // world position it stays at x = 1, as a local one it comes out at x = 11.
    auto* rig = Object("Rig", { 10, 0, 0 });
    hero->GetTransform().SetParent(&rig->GetTransform());
    hero->AddComponent<Ear>();
    for (int space : { 0, 1 }) {
        // Back to the parent's origin, so that both passes start from the same place.
        hero->GetTransform().SetLocalPosition({});
        auto evt = LoadOne<Basalt::MoveToEvent>({ { "space", space }, { "duration", 0.5 }, { "ease", 1 },
            { "position", { { "$type", "VarVector3" }, { "value", "1,2,3" } } }, { "onStart", "Began" }, { "onUpdate", "Stepped" },
            { "onComplete", "Ended" } });
        heard.clear();
        // One frame to fire and four to run the 0.5 s. This fixes the messages: one start, four
        // updates and one completion after the last update, with the moved object itself as the
        // argument.
        Frames(5);
        evt->isEnable = false;
        const Vector3 world = hero->GetTransform().Position();
        EXPECT_TRUE(Platform::ApproxEqual(world, space == 0 ? Vector3 { 1, 2, 3 } : Vector3 { 11, 2, 3 })) << space;
        EXPECT_THAT(heard, ElementsAre("Hero Began Hero", "Hero Stepped Hero", "Hero Stepped Hero", "Hero Stepped Hero",
                               "Hero Stepped Hero", "Hero Ended Hero"))
            << space;
    }
    // Without names, no messages.
    hero->GetTransform().SetLocalPosition({});
    LoadOne<Basalt::MoveToEvent>({ { "position", { { "$type", "VarVector3" }, { "value", "0,0,1" } } } });
    heard.clear();
    // The Ear is still on the hero, so an empty list shows that no message was sent, rather than
    // that nobody was listening.
    Frames(6);
    EXPECT_TRUE(heard.empty());
}

TEST_F(EventKinds, OwnerSpacesStopWithoutAFiringEmitterAndTheOthersAct)
{
    auto* mover = Object("Mover", {});
    Basalt::MoveByEvent evt;
    evt.amount->value = { 0, 0, 2 };
    // current points to an emitter only while it fires. The events below are started directly, so
    // they have no owner to measure from.
    ASSERT_EQ(Basalt::AnimatorEventEmitter::current, nullptr);
    for (auto space : { Basalt::MoveByEvent::Space::OwnerForward, Basalt::MoveByEvent::Space::OwnerCenter,
             Basalt::MoveByEvent::Space::OwnerCenter2D }) {
        evt.space = space;
        // The count of tweens shows that such a start gives up before it creates a tween. A
        // position check alone could not tell this from a tween that has not stepped yet.
        const int before = Platform::Tween::Count();
        evt.Start(mover);
        EXPECT_EQ(Platform::Tween::Count(), before) << static_cast<int>(space);
    }
    // The same event object works again as soon as its space needs no owner; the failed starts
    // have left nothing behind.
    evt.space = Basalt::MoveByEvent::Space::World;
    evt.Start(mover);
    Frames(5);
    EXPECT_TRUE(Platform::ApproxEqual(mover->GetTransform().Position(), { 0, 0, 2 }));

    // Without a firing emitter, the places in the message where the object and the state would
    // stand are empty, which leaves "at : ".
    Basalt::FunctionEvent unnamed;
    unnamed.Start(mover);
    EXPECT_THAT(Logged(), ElementsAre(HasSubstr("FunctionEvent - Function name is null. at : ")));
}

// ---------------------------------------------------------------- TimeScaleEvent

TEST_F(EventKinds, TimeScaleEventReturnsToOneAfterRealSecondsWhilePaused)
{
    // Runs once with an ApplicationMgr in the scene and once without; the time scale must come
    // back either way.
    for (bool withManager : { true, false }) {
        Platform::GameObject* app = nullptr;
        if (withManager) {
            app = Platform::GameObject::Create("App");
            app->AddComponent<Basalt::ApplicationMgr>();
        }
        // A negative scale is held at 0, and the event's own field is corrected too. At 0 the game
        // time stands still, so a reset counted in game seconds would never fall due.
        auto evt = LoadOne<Basalt::TimeScaleEvent>({ { "scale", -1 }, { "duration", 0.5 } });
        Frame(); // fires
        EXPECT_EQ(Platform::Time::TimeScale(), 0) << withManager;
        EXPECT_EQ(evt->scale, 0) << "stored back";
        EXPECT_TRUE(evt->ResetPending());
        // The animator stands still too, so the event cannot fire again and start the wait anew.
        // After two further frames 0.625 s have passed, more than the 0.5 s duration.
        Frames(3); // 0.375 real seconds, no game time
        EXPECT_EQ(Platform::Time::TimeScale(), 0) << withManager;
        Frames(2);
        EXPECT_EQ(Platform::Time::TimeScale(), 1) << withManager;
        EXPECT_FALSE(evt->ResetPending());
        // Disabled before the next pass, because the animator runs again now and would reach the
        // event a loop later.
        evt->isEnable = false;
        if (app)
            Platform::DestroyImmediate(app);
    }
}

TEST_F(EventKinds, TimeScaleResetOutlivesItsEmitterAndANewFiringReplacesIt)
{
    // The manager carries the scheduler that holds the reset; it is separate from the hero, so the
    // reset can outlast the hero.
    auto* app = Platform::GameObject::Create("App");
    app->AddComponent<Basalt::ApplicationMgr>();
    auto evt = LoadOne<Basalt::TimeScaleEvent>({ { "scale", 0.25 }, { "duration", 1 } });
    Frame();
    EXPECT_EQ(Platform::Time::TimeScale(), 0.25f);
    // A character that dies in slow motion: its emitter and its events go.
    Platform::Destroy(hero);
    evt.reset();
    Frame();
    // Both components went with the hero, so the fixture's pointers are cleared to avoid later
    // use.
    emitter = nullptr;
    animator = nullptr;
    // With the frame above these are eight frames, 1.0 s of real time. At a scale of 0.25 only a
    // quarter of that has passed in the game, so the wait is plainly not on game time.
    Frames(7); // 1.0 real second after the firing
    EXPECT_EQ(Platform::Time::TimeScale(), 1) << "not left slowed for good";

    // A new firing replaces the pending reset (the wait starts again).
    Basalt::TimeScaleEvent again;
    again.scale = 0.5f;
    again.duration = 0.5f;
    // Started without a caller: the event changes something global and needs no object to act on.
    again.Start(nullptr);
    Frames(3);
    again.Start(nullptr);
    Frames(3);
    EXPECT_EQ(Platform::Time::TimeScale(), 0.5f) << "0.75 s after the first firing, 0.375 after the second";
    Frames(1);
    EXPECT_EQ(Platform::Time::TimeScale(), 1);
    // A second entry in the scheduler would mean that the first reset had been left to run beside
    // the new one, and it would have ended the slow motion too early.
    EXPECT_EQ(Basalt::ApplicationMgr::Get()->GetScheduler().Count(), 0u) << "one pending reset, not two";
}

// ---------------------------------------------------------------- the kinds that make objects

// Sword has a child Tip; Spark and Arrow are single objects; Notes is no template at all.
const char* SWORD = R"({"name": "Sword", "objects": [
    {"id": 1, "name": "Sword"}, {"id": 2, "name": "Tip", "parent": 1, "position": [0, 0, 1]}]})";

// Swing: half a second of one level at 8 kHz, so the mix shows the volume it was played at.
constexpr float SWING_LEVEL = 0.5f;
// Sets both the number of samples and the time for which an AudioEvent is expected to keep its
// source.
constexpr float SWING_SECONDS = 0.5f;
std::string SwingWav()
{
    // 0.5 s at 8000 samples a second gives 4000 samples on one channel. As they all have the same
    // value, the peak of the mix is that value times the volume, whatever the pitch.
    const std::vector<float> samples(static_cast<size_t>(SWING_SECONDS * 8000), SWING_LEVEL);
    return Platform::WriteWav16(samples, 1, 8000);
}

// Fixture for the kinds that load something. It repeats the hero, animator and emitter of
// EventKinds on top of the assets fixture, which supplies the engine, the directory, the bundle
// building and the frame helpers. Templates load over several frames, so Load can wait for them
// before the events get a chance to fire.
class ObjectKinds : public AssetTests::AssetsFixture {
public:
    std::unique_ptr<Platform::AnimatorController> controller;
    Platform::AnimationClip loopClip { "Loop", 1.0f, true };
    std::unique_ptr<Basalt::AnimatorEventAsset> asset = std::make_unique<Basalt::AnimatorEventAsset>("HeroEvents");
    Platform::GameObject* hero = nullptr;
    Platform::Animator* animator = nullptr;
    Basalt::AnimatorEventEmitter* emitter = nullptr;
    std::vector<std::string> heard;

    void SetUp() override
    {
        // The base comes first, because what follows needs its directory and engine. The Asset
        // logger is switched on as well, since one audio test reads its lines.
        AssetsFixture::SetUp();
        dir.Write("persistent/log.config", "[AnimatorEvent]\nConsolePrinting = on\n[Asset]\nConsolePrinting = on\n");
        Basalt::Log::ResetFilesForTests();
        Basalt::Log::Load();
        Platform::Tween::ResetForTests();
        Basalt::RegisterAssetTypes();
        Basalt::RegisterAnimationTypes();
        Platform::TypeRegistry::Register<Ear, Platform::Component>("Tests.Ear").Method("OnNone", &Ear::OnNone);
        g_heard = &heard;
        // One bundle with a template that has a child, two simple templates, a text and a sound.
        // The text loads without error but cannot be made into an object, which some tests rely
        // on. The bundle must be built before StartLoader runs.
        Build({ AssetTests::Bundle("fx.bundle", { { "Sword", "ObjectTemplate", SWORD }, AssetTests::Template("Spark"),
                                                    AssetTests::Template("Arrow"), AssetTests::Text("Notes", "notes"),
                                                    { "Swing", "AudioClip", SwingWav() } }) });
        StartLoader();
        controller = Platform::AnimatorController::Parse("Hero", CONTROLLER);
        ASSERT_TRUE(controller);
        hero = Platform::GameObject::Create("Hero");
        animator = hero->AddComponent<Platform::Animator>();
        animator->SetController(*controller, { &loopClip });
        emitter = hero->AddComponent<Basalt::AnimatorEventEmitter>();
        emitter->preloadAllTemplates = false; // each test says when the templates load
        // Drops whatever the start of the loader has written, so tests begin with an empty list.
        Platform::Console::ClearRecent();
    }
    void TearDown() override
    {
        // Cleared ahead of the engine here, so no Ear may be sent a message while the scene is
        // being taken down. The loaded-object table is reset only after the engine and the handles
        // in its scene are gone.
        g_heard = nullptr;
        emitter = nullptr;
        engine.reset();
        Platform::Tween::ResetForTests();
        Basalt::ABObject::ResetForTests();
        AssetsFixture::TearDown();
    }
    // As EventKinds::Load: one looping state, the events half a frame ahead unless timed.
    std::vector<std::shared_ptr<Basalt::AnimatorEvent>> Load(std::vector<json> events, bool loadTemplates = true)
    {
        const float now = animator->GetCurrentAnimatorStateInfo(0).normalizedTime;
        const float ahead = std::fmod(now - std::trunc(now) + 0.0625f, 1.0f);
        for (json& e : events)
            if (!e.contains("normalizedTime"))
                e["normalizedTime"] = ahead;
        const json state = { { "name", "Loop" }, { "index", 0 }, { "stateNameHash", Platform::Animator::StringToHash("Base.Loop") },
                             { "events", events } };
        asset->stateJson = json { { "states", json::array({ state }) } }.dump();
        asset->variableJson = R"({"variables":[]})";
        emitter->dataSource = asset.get();
        EXPECT_TRUE(emitter->LoadData(true));
        // Read without a check, so callers must pass events that load. The list is copied but the
        // events are shared with the emitter.
        auto loaded = *emitter->states()[0]->events;
        if (loadTemplates) {
            // Loaded while the animator stands still, so nothing fires meanwhile.
            animator->SetEnabled(false);
            // Called by hand because preloading is off. The animator must be enabled again
            // afterwards, or the events placed half a frame ahead would not be reached.
            emitter->LoadAllTemplates();
            EXPECT_TRUE(FramesUntilIdle());
            // The animator has not moved during the wait, so the position computed above is still
            // half a frame ahead.
            animator->SetEnabled(true);
        }
        return loaded;
    }
    void Frames(int n, double dt)
    {
        for (int i = 0; i < n; ++i)
            Frame(dt);
    }
    // The AnimatorEvent logger's lines.
    static std::vector<std::string> Logged()
    {
        std::vector<std::string> texts;
        for (const auto& m : Platform::Console::Recent())
            if (m.message.find("[AnimatorEvent]") != std::string::npos)
                texts.push_back(m.message);
        return texts;
    }
};

TEST_F(ObjectKinds, TemplateEventSpacesAttachAndScale)
{
    // The hero is moved, turned and scaled, so world, mount and child placement give clearly
    // different results. A hero at the origin without scale would make them coincide.
    hero->GetTransform().SetPosition({ 10, 0, 0 });
    hero->GetTransform().SetEulerAngles({ 0, 90, 0 });
    hero->GetTransform().SetLocalScale({ 2, 2, 2 });
    auto* hand = Platform::GameObject::Create("Hand", hero);
    hand->GetTransform().SetLocalPosition({ 0, 0, 1 });
    const Vector3 p { 1, 0, 0 };
    // The same rotation as the text "0,0.7071068,0,0.7071068" in the event: a half turn's quarter,
    // 90 degrees about y, has sine and cosine of 45 degrees as its parts.
    const Platform::Quaternion q = Platform::Quaternion::Euler(0, 90, 0);
    // placed names the way in which the instance is checked; scale is the local scale expected on
    // it.
    struct Case {
        int space;
        bool attach, scaleFlowCaller;
        const char* placed; // "world", "mount" or "child"
        Vector3 scale;
    };
    // In world space attach has no effect. scaleFlowCaller multiplies the event's scale by the
    // caller's 2, so (1, 2, 1) becomes (2, 4, 2), but not for a child, whose parent already passes
    // its scale on. Space 3 makes a child even with attach off.
    const Case cases[] = {
        { 0, false, false, "world", { 1, 2, 1 } }, { 0, true, true, "world", { 2, 4, 2 } },
        { 2, false, false, "mount", { 1, 2, 1 } }, { 2, false, true, "mount", { 2, 4, 2 } },
        { 2, true, true, "child", { 1, 2, 1 } },   { 3, false, true, "child", { 1, 2, 1 } },
    };
    for (const Case& c : cases) {
        // A duration of 0 keeps the instance until Stop, so the checks can run without regard to
        // time.
        auto events = Load({ { { "$type", "TemplateEvent" }, { "template", { { "assetPath", "fx.bundle,Spark" } } }, { "duration", 0 },
            { "space", c.space }, { "mount", "Hand" }, { "attach", c.attach }, { "scaleFlowCaller", c.scaleFlowCaller },
            { "position", { { "$type", "VarVector3" }, { "value", "1,0,0" } } },
            { "rotation", { { "$type", "VarQuaternion" }, { "value", "0,0.7071068,0,0.7071068" } } },
            { "scale", { { "$type", "VarVector3" }, { "value", "1,2,1" } } } } });
        auto evt = std::dynamic_pointer_cast<Basalt::TemplateEvent>(events.at(0));
        Frame(0.125);
        Platform::Transform* instance = evt->Instance();
        ASSERT_TRUE(instance) << c.space;
        const std::string placed = c.placed;
        const Platform::Transform& mount = hand->GetTransform();
        if (placed == "world") {
            EXPECT_TRUE(Platform::ApproxEqual(instance->Position(), p)) << c.space;
            EXPECT_TRUE(Platform::ApproxEqual(instance->Rotation(), q)) << c.space;
        } else if (placed == "mount") {
            // Placed relative to the mount at the moment of firing but left without a parent, so
            // it would not follow the hand afterwards.
            EXPECT_EQ(instance->Parent(), nullptr);
            EXPECT_TRUE(Platform::ApproxEqual(instance->Position(), mount.TransformPoint(p))) << c.space;
            EXPECT_TRUE(Platform::ApproxEqual(instance->Rotation(), mount.Rotation() * q)) << c.space;
        } else {
            EXPECT_EQ(instance->Parent(), &mount) << c.space;
            EXPECT_TRUE(Platform::ApproxEqual(instance->LocalPosition(), p)) << c.space;
            EXPECT_TRUE(Platform::ApproxEqual(instance->LocalRotation(), q)) << c.space;
        }
        EXPECT_TRUE(Platform::ApproxEqual(instance->LocalScale(), c.scale)) << c.space << " " << c.attach << " " << c.scaleFlowCaller;
        // A world placement does not look the mount up, although the event names one.
        EXPECT_EQ(evt->CachedMount(), c.space == 0 ? nullptr : &mount);
        // Stop switches the instance off and keeps it for reuse, so the pointer taken before is
        // still valid for the check on the next line.
        evt->Stop();
        EXPECT_FALSE(instance->GetGameObject().ActiveSelf()) << "given back to the pool";
        evt->isEnable = false;
    }
    EXPECT_TRUE(Logged().empty());
}

TEST_F(ObjectKinds, TemplateEventSceneMountsLookAtAndTheInstanceGivenBack)
{
    auto* target = Platform::GameObject::Create("Target");
    target->GetTransform().SetPosition({ 0, 0, 20 });
    // Four events with one firing time, run in the order listed. The order is part of the test:
    // the Spark and the Arrow are mounted on the Sword, which the first event has to make before
    // them.
    auto events = Load({
        { { "$type", "TemplateEvent" }, { "template", { { "assetPath", "fx.bundle,Sword" } } }, { "duration", 0 }, { "space", 0 },
          { "position", { { "$type", "VarVector3" }, { "value", "3,0,5" } } } },
        { { "$type", "TemplateEvent" }, { "template", { { "assetPath", "fx.bundle,Spark" } } }, { "duration", 0.5 }, { "space", 1 },
          { "mount", "Sword.Tip" }, { "attach", true } },
        { { "$type", "TemplateEvent" }, { "template", { { "assetPath", "fx.bundle,Arrow" } } }, { "duration", 0 }, { "space", 1 },
          { "mount", "Sword" }, { "position", { { "$type", "VarVector3" }, { "value", "0,1,0" } } },
          { "lookAt", { { "$type", "VarSceneObject" }, { "value", nullptr } } } },
        { { "$type", "TemplateEvent" }, { "template", { { "assetPath", "fx.bundle,Spark" } } }, { "space", 1 }, { "mount", "Shield.Tip" } },
    });
    auto sword = std::dynamic_pointer_cast<Basalt::TemplateEvent>(events.at(0));
    auto spark = std::dynamic_pointer_cast<Basalt::TemplateEvent>(events.at(1));
    auto arrow = std::dynamic_pointer_cast<Basalt::TemplateEvent>(events.at(2));
    auto shield = std::dynamic_pointer_cast<Basalt::TemplateEvent>(events.at(3));
    // The target is a scene object, so it is put in after loading; the JSON only provides the
    // variable that holds it.
    arrow->lookAt->value = target;
    Frame(0.125);
    ASSERT_TRUE(sword->Instance() && spark->Instance() && arrow->Instance());
    Platform::Transform& blade = *sword->Instance();
    // An event knows only the instance it made itself, by its template's name; asked for another
    // event's instance, it answers null.
    EXPECT_EQ(sword->FindInstance("Sword"), &blade.GetGameObject());
    EXPECT_EQ(sword->FindInstance("Spark"), nullptr);
    EXPECT_EQ(spark->Instance()->Parent(), blade.Find("Tip")) << "Sword.Tip: the child Tip of the Sword made earlier";
    // The Sword stands at (3, 0, 5) and its Tip one further along z. The Arrow below uses the
    // Sword itself and its own offset of one up, which gives (3, 1, 5).
    EXPECT_TRUE(Platform::ApproxEqual(spark->Instance()->Position(), { 3, 0, 6 }));
    EXPECT_EQ(arrow->CachedMount(), &blade) << "Sword alone: the instance itself";
    EXPECT_TRUE(Platform::ApproxEqual(arrow->Instance()->Position(), { 3, 1, 5 }));
    const Vector3 forward = arrow->Instance()->Rotation() * Vector3 { 0, 0, 1 };
    EXPECT_LT(Platform::Angle(forward, target->GetTransform().Position() - arrow->Instance()->Position()), 0.1f) << "looks at its target";
    // No Shield has been made, so the event makes nothing and logs one line, in which the name is
    // given without the child part ".Tip".
    EXPECT_EQ(shield->Instance(), nullptr);
    EXPECT_THAT(Logged(), ElementsAre(HasSubstr("TemplateEvent - not find scene object Shield")));

    // Taken by reference before the time runs out, because the instance goes back to the pool and
    // must be checked directly, not through the event.
    Platform::GameObject& placed = spark->Instance()->GetGameObject();
    Frames(3, 0.125);
    EXPECT_TRUE(placed.ActiveInHierarchy());
    Frame(0.125); // 0.5 s after the firing
    EXPECT_FALSE(placed.ActiveSelf()) << "given back after its duration";
    EXPECT_TRUE(blade.GetGameObject().ActiveSelf()) << "a duration of 0 keeps it";
}

TEST_F(ObjectKinds, TemplateEventWithoutATemplateOrWhileItLoads)
{
    // Templates are left unloaded on purpose. The first event has a path and can start loading by
    // itself; the second has no template at all, and the two cases give different messages.
    auto events = Load({ { { "$type", "TemplateEvent" }, { "template", { { "assetPath", "fx.bundle,Spark" } } }, { "duration", 0 } },
                         { { "$type", "TemplateEvent" } } },
        false);
    auto evt = std::dynamic_pointer_cast<Basalt::TemplateEvent>(events.at(0));
    Frame(0.125);
    EXPECT_EQ(evt->Instance(), nullptr) << "that firing is lost";
    EXPECT_TRUE(evt->template_.IsLoading()) << "the load was started";
    EXPECT_THAT(Logged(), ElementsAre(HasSubstr("TemplateEvent - fx.bundle,Spark load failed!  at Hero: Loop"),
                              HasSubstr("TemplateEvent - Template is null, Maybe parse failed!  at Hero: Loop")));
    // The clock runs on while the loader works. What is logged in that time is of no interest, so
    // the console is cleared before the next start.
    ASSERT_TRUE(FramesUntil([&] { return evt->template_.GetObject() != nullptr; }));
    Platform::Console::ClearRecent();
    // Started directly with the hero as caller, so the result does not depend on when the loop
    // next reaches the event.
    evt->Start(hero);
    ASSERT_TRUE(evt->Instance()) << "the next firing places it";
    EXPECT_EQ(Logged().size(), 0u);
}

TEST_F(ObjectKinds, BulletEventArcsToEachTargetAndFiresItsFinishEvent)
{
    // Targets stand at (0, 0, 4), (1, 0, 6) and (2, 0, 8), so the three paths differ in both
    // direction and length.
    std::vector<Platform::GameObject*> targets;
    for (int i = 0; i < 3; ++i) {
        targets.push_back(Platform::GameObject::Create("Target" + std::to_string(i)));
        targets.back()->GetTransform().SetPosition({ static_cast<float>(i), 0, 4.0f + 2 * i });
        targets.back()->AddComponent<Ear>();
    }
    // Only the last target has the mount that the event names. Its projectile flies to the Chest
    // at (2, 1, 8), the other two to the target's own position.
    auto* chest = Platform::GameObject::Create("Chest", targets[2]);
    chest->GetTransform().SetLocalPosition({ 0, 1, 0 });
    // The launcher can hear as well. Its silence later on shows that the finish event is called on
    // the targets and not on the hero.
    hero->AddComponent<Ear>();
    auto events = Load({ { { "$type", "BulletEvent" }, { "template", { { "assetPath", "fx.bundle,Arrow" } } }, { "duration", 0.5 },
        { "height", 2 }, { "ease", 1 }, { "targetMount", "Chest" },
        { "finishEvent", { { "$type", "FunctionEvent" }, { "functionName", "OnNone" } } } } });
    auto bullet = std::dynamic_pointer_cast<Basalt::BulletEvent>(events.at(0));
    for (auto* t : targets)
        bullet->targets->Add(t);
    Frame(0.125); // launches
    ASSERT_EQ(bullet->Flights().size(), 3u);
    // Finds the projectiles by name in the whole scene and skips the inactive ones that lie in the
    // pool. Sorting by x matches them with their targets, as the halfway points have x = 0, 0.5
    // and 1.
    auto flying = [&] {
        std::vector<Platform::Transform*> out;
        for (Platform::GameObject* go : engine->Objects())
            if (go->Name() == "ArrowRoot" && go->ActiveInHierarchy())
                out.push_back(&go->GetTransform());
        std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->Position().x < b->Position().x; });
        return out;
    };
    Frames(2, 0.125); // half way
    const auto arrows = flying();
    ASSERT_EQ(arrows.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // The launcher stands at the origin, so the middle of the line is half the end point, and
        // the height of 2 comes on top. For the third target this gives (1, 0.5 + 2, 4) = (1, 2.5,
        // 4).
        const Vector3 end = i == 2 ? Vector3 { 2, 1, 8 } : targets[static_cast<size_t>(i)]->GetTransform().Position();
        const Vector3 middle = end * 0.5f + Vector3 { 0, 2, 0 };
        EXPECT_TRUE(Platform::ApproxEqual(arrows[static_cast<size_t>(i)]->Position(), middle, 1e-3f))
            << i << ": " << arrows[static_cast<size_t>(i)]->Position().y << " — the arc's highest point, 2 above the line";
        const Vector3 forward = arrows[static_cast<size_t>(i)]->Rotation() * Vector3 { 0, 0, 1 };
        EXPECT_LT(Platform::Angle(forward, end), 0.5f) << "facing along the arc: at its middle, parallel to the line";
    }
    // No finish event may come while the projectiles are still under way.
    EXPECT_TRUE(heard.empty());
    Frames(2, 0.125); // arrived
    EXPECT_THAT(heard, ElementsAre("Target0 OnNone", "Target1 OnNone", "Target2 OnNone")) << "the target is the finish event's caller";
    EXPECT_TRUE(flying().empty()) << "every projectile given back";

    // With a speed the duration follows the length: the far target takes longer.
    bullet->speed = 8;
    bullet->Start(hero);
    ASSERT_EQ(bullet->Flights().size(), 3u);
    const float near = Platform::Tween::Duration(bullet->Flights()[0]);
    const float far = Platform::Tween::Duration(bullet->Flights()[2]);
    EXPECT_GT(near, 0.5f);
    EXPECT_GT(far, near);
    // 1.5 s, so that these flights can land before the next part clears the console.
    Frames(12, 0.125);

    // An instance that fails stops the remaining targets.
    Basalt::BulletEvent notes;
    // The handle loads and holds an object, so the failure comes from making an instance of it,
    // not from loading.
    notes.template_.assetPath = "fx.bundle,Notes";
    notes.template_.Load();
    ASSERT_TRUE(FramesUntil([&] { return notes.template_.GetObject() != nullptr; }));
    for (auto* t : targets)
        notes.targets->Add(t);
    Platform::Console::ClearRecent();
    notes.Start(hero);
    // Three targets but only one line: the first failure ends the launch, so the message is not
    // repeated for the others.
    EXPECT_TRUE(notes.Flights().empty());
    EXPECT_THAT(Logged(), ElementsAre(HasSubstr("Bullet - instance template failed. (fx.bundle,Notes)")));
}

TEST_F(ObjectKinds, AProjectileLandingAfterItsLauncherWentReadsNoLauncher)
{
    auto* target = Platform::GameObject::Create("Target");
    target->GetTransform().SetPosition({ 0, 0, 4 });
    target->AddComponent<Ear>();
    // The empty function name is used as a probe: FunctionEvent then logs a line containing the
    // launcher and the state, which shows what it finds of them at landing time.
    auto events = Load({ { { "$type", "BulletEvent" }, { "template", { { "assetPath", "fx.bundle,Arrow" } } }, { "duration", 0.5 },
        { "finishEvent", { { "$type", "FunctionEvent" }, { "functionName", "" } } } } });
    auto bullet = std::dynamic_pointer_cast<Basalt::BulletEvent>(events.at(0));
    bullet->targets->Add(target);
    // OwnerCenter has to measure from an owner. It is built here for the second half, where it
    // takes the place of the first finish event.
    auto second = std::make_shared<Basalt::MoveByEvent>();
    second->space = Basalt::MoveByEvent::Space::OwnerCenter;
    second->amount->value = { 0, 0, 3 };
    Frame(0.125); // launches
    ASSERT_EQ(bullet->Flights().size(), 1u);
    // The test's shared pointer keeps the bullet event alive although the hero and its emitter go.
    // The arrow's flight has to finish on its own.
    Platform::Destroy(hero); // the launcher dies while the arrow flies
    Frame(0.125);
    emitter = nullptr;
    Platform::Console::ClearRecent();
    // Together with the frame before, this makes 0.625 s since the launch, past the flight time of
    // 0.5 s. The name and the state in the message are empty.
    Frames(4, 0.125);
    EXPECT_THAT(Logged(), ElementsAre(HasSubstr("FunctionEvent - Function name is null. at : "))) << "a gone emitter reads as none";

    // A kind that needs the launcher stops; the target stays where it is.
    bullet->finishEvent = second;
    bullet->Start(target); // launched by the target itself, outside any emitter: no launcher at all
    // 0.75 s: the flight ends after 0.5 s, and the time left would show a move if the finish event
    // had begun one. The target must still be at z = 4.
    Frames(6, 0.125);
    EXPECT_TRUE(Platform::ApproxEqual(target->GetTransform().Position(), { 0, 0, 4 }));
}

// ---------------------------------------------------------------- AudioEvent

// The sound rig of one case: a listener, and with GameMode a sound manager beside it. The sound
// manager's GameMode lasts for the run, so each case ends by taking the rig down and resetting it.
class AudioKinds : public ObjectKinds {
public:
    Platform::GameObject* rig = nullptr;

    void SetUp() override
    {
        // The static state of the sound manager and of the audio system is reset after the base
        // has built the scene and before a Rig is made.
        ObjectKinds::SetUp();
        Basalt::SoundManager::ResetForTests();
        Platform::Audio::ResetForTests();
    }
    void TearDown() override
    {
        // The base takes the engine down first; the static sound state is reset when no component
        // can use it any more.
        ObjectKinds::TearDown();
        Basalt::SoundManager::ResetForTests();
        Platform::Audio::ResetForTests();
    }
    void Rig(bool gameMode)
    {
        // The listener is what makes a mix possible to read in Loudest. The assert here ends only
        // this helper, not the test that called it.
        rig = Platform::GameObject::Create("Rig");
        rig->AddComponent<Platform::AudioListener>();
        if (gameMode)
            rig->AddComponent<Basalt::SoundManager>();
        ASSERT_EQ(Basalt::SoundManager::GameMode(), gameMode);
    }
    void EndRig()
    {
        // The pool hangs on an object of its own, so destroying the rig alone would leave it. In
        // the plain cases there is no manager and Get gives null.
        if (Basalt::SoundManager* manager = Basalt::SoundManager::Get())
            Platform::Destroy(&manager->PoolTransform()->GetGameObject());
        Platform::Destroy(rig);
        // Destruction takes effect in the frame, so it must be stepped before the manager's static
        // state is reset for the next case.
        Frame(0.125);
        Basalt::SoundManager::ResetForTests();
    }
    std::shared_ptr<Basalt::AudioEvent> LoadSound(json fields, bool loadTemplates = true)
    {
        fields["$type"] = "AudioEvent";
        auto events = Load({ fields }, loadTemplates);
        return events.empty() ? nullptr : std::dynamic_pointer_cast<Basalt::AudioEvent>(events[0]);
    }
    static json Clip(const std::string& assetPath) { return { { "assetPath", assetPath } }; }
    static float Loudest()
    {
        // The largest absolute sample of the last mix. An empty mix gives 0, the same as silence.
        float loudest = 0;
        for (float v : Platform::Audio::LastMix())
            loudest = std::max(loudest, std::abs(v));
        return loudest;
    }
    static int EffectSources()
    {
        // Counts by the name of the source's object, so sources resting in the pool are counted
        // along with those that play.
        int n = 0;
        for (const Platform::AudioSource* s : Platform::AudioSource::All())
            n += s->GetGameObject().Name() == "AudioModule_audio_Effet" ? 1 : 0;
        return n;
    }
};

TEST_F(AudioKinds, AudioEventPlaysOnAPlainSourceOrThroughTheSoundManagerForTheClipsLength)
{
    // Whether a sound manager is present, with the volume and pitch that the event carries.
    struct Case {
        bool gameMode;
        float volume, pitch;
    };
    const Case cases[] = { { false, 0.5f, 1.5f }, { false, 1, 1 }, { true, 0.5f, 1.5f }, { true, 0.8f, 0.75f } };
    for (const Case& c : cases) {
        Rig(c.gameMode);
        auto evt = LoadSound({ { "audioClip", Clip("fx.bundle,Swing") }, { "volume", c.volume }, { "pitch", c.pitch } });
        ASSERT_TRUE(evt);
        // The clip is loaded before the firing, because Load waits for it while the animator
        // stands still.
        const auto* clip = dynamic_cast<const Platform::AudioClip*>(evt->audioClip.GetObject());
        ASSERT_TRUE(clip) << "the emitter loaded the clip";
        EXPECT_FLOAT_EQ(clip->Length(), SWING_SECONDS);
        Frame(0.125); // fires
        auto* audio = hero->GetComponent<Basalt::AudioBase>();
        auto* own = hero->GetComponent<Platform::AudioSource>();
        Platform::AudioSource* playing = nullptr;
        // Without the manager the event adds an AudioSource to the caller. With it, the caller
        // gets an AudioBase and the sound plays on a source from the pool, so the two results
        // exclude each other.
        if (!c.gameMode) {
            EXPECT_EQ(audio, nullptr) << "no sound manager: a plain source";
            ASSERT_TRUE(own);
            EXPECT_EQ(evt->Source(), own);
            EXPECT_EQ(own->clip.Get(), clip);
            EXPECT_FLOAT_EQ(own->volume, c.volume);
            EXPECT_TRUE(own->IsPlaying());
            playing = own;
        } else {
            EXPECT_EQ(own, nullptr) << "the sound manager's source, not one of the caller's";
            ASSERT_TRUE(audio);
            EXPECT_EQ(evt->Audio(), audio);
            EXPECT_EQ(audio->audioType, Basalt::AudioType::audio_Effet);
            EXPECT_EQ(audio->audioClip.Get(), clip);
            EXPECT_FLOAT_EQ(audio->volume, c.volume);
            playing = audio->AudioSource();
            ASSERT_TRUE(playing);
            EXPECT_EQ(playing->GetGameObject().Name(), "AudioModule_audio_Effet");
            EXPECT_EQ(playing->VoiceCount(), 1);
        }
        EXPECT_FLOAT_EQ(playing->pitch, c.pitch);
        // With the constant level of 0.5, a volume of 0.8 must give a peak of 0.4. The pitch
        // changes how fast the samples run, not how high they are.
        EXPECT_NEAR(Loudest(), SWING_LEVEL * c.volume, 1e-3f) << "heard at the event's volume";

        // The time kept is the clip's length of 0.5 s, whatever the pitch. At 1.5 the samples are
        // used up after 0.33 s, at 0.75 they would last 0.67 s, and in both cases the component is
        // still there at 0.375 s and gone at 0.5 s.
        Frames(3, 0.125);
        EXPECT_TRUE(evt->Audio() || evt->Source()) << "kept for the clip's length";
        Frame(0.125); // the clip's length after the firing
        EXPECT_EQ(hero->GetComponent<Basalt::AudioBase>(), nullptr) << c.gameMode;
        EXPECT_EQ(hero->GetComponent<Platform::AudioSource>(), nullptr) << c.gameMode;
        EXPECT_EQ(evt->Audio(), nullptr);
        EXPECT_EQ(evt->Source(), nullptr);
        // The pool must hold exactly the source that played, with the channel's own setting in
        // place of the event's pitch. A leftover pitch would colour the next sound that takes this
        // source.
        if (c.gameMode) {
            Basalt::SoundManager* manager = Basalt::SoundManager::Get();
            EXPECT_THAT(manager->Pool(), ElementsAre(playing)) << "its source given back to the pool";
            EXPECT_FLOAT_EQ(playing->pitch, manager->FXSetting().patch) << "without the event's pitch";
        }
        EXPECT_TRUE(Logged().empty());
        // The next pass loads its own event; this one is switched off before EndRig steps another
        // frame.
        evt->isEnable = false;
        EndRig();
    }
}

TEST_F(AudioKinds, AudioEventFiredEveryLoopKeepsOneSoundAndLeavesThePoolsPitchAlone)
{
    Rig(true);
    auto evt = LoadSound({ { "audioClip", Clip("fx.bundle,Swing") }, { "pitch", 2 } });
    // One firing frame and seven more make a loop of 1 s. The sound lasts half of it, so the
    // component has gone well before the next firing and must not pile up over the loops.
    for (int loop = 0; loop < 4; ++loop) {
        Frame(0.125); // fires
        EXPECT_EQ(hero->GetComponents<Basalt::AudioBase>().size(), 1u) << "loop " << loop;
        ASSERT_TRUE(evt->Audio() && evt->Audio()->AudioSource());
        EXPECT_FLOAT_EQ(evt->Audio()->AudioSource()->pitch, 2);
        Frames(7, 0.125);
        EXPECT_EQ(hero->GetComponents<Basalt::AudioBase>().size(), 0u) << "loop " << loop;
    }
    // A source left behind on each loop would show here as a count of up to 4.
    EXPECT_EQ(EffectSources(), 1) << "one effect source, taken from the pool and given back each time";

    // The next sound from the pool plays at the channel's pitch, not the event's.
    auto* click = rig->AddComponent<Basalt::AudioBase>();
    click->audioType = Basalt::AudioType::audio_UI;
    click->trigger = Basalt::Trigger::None;
    click->audioClip = dynamic_cast<Platform::AudioClip*>(evt->audioClip.GetObject());
    click->PlaySound();
    ASSERT_TRUE(click->AudioSource());
    // The count stays at 1, so no further effect source was made for this sound.
    EXPECT_EQ(EffectSources(), 1);
    EXPECT_FLOAT_EQ(click->AudioSource()->pitch, 1);
}

TEST_F(AudioKinds, AudioEventStopAndDestroyEndTheSoundAtOnce)
{
    // Three ways to an early end. In the last one the caller is destroyed first, so Stop finds
    // that the object carrying the sound has gone.
    enum class End { Stop, Destroy, CallerGoneThenStop };
    struct Case {
        bool gameMode;
        End end;
    };
    const Case cases[] = { { false, End::Stop }, { false, End::Destroy }, { false, End::CallerGoneThenStop },
                           { true, End::Stop },  { true, End::Destroy },  { true, End::CallerGoneThenStop } };
    for (const Case& c : cases) {
        // Labels a failure with the mode and the number of the ending: 0 Stop, 1 Destroy, 2 caller
        // gone.
        const std::string name = std::string(c.gameMode ? "GameMode " : "plain ") + std::to_string(static_cast<int>(c.end));
        Rig(c.gameMode);
        auto* drum = Platform::GameObject::Create("Drum");
        auto evt = LoadSound({ { "audioClip", Clip("fx.bundle,Swing") }, { "pitch", 1.5 } });
        // The sound is put on a separate drum, which can be destroyed without taking the hero's
        // emitter along.
        evt->owner.ownerOption = Basalt::OwnerDefaultOption::SpecifySceneObject;
        evt->owner.sceneObject = std::make_shared<Basalt::VarSceneObjects>();
        evt->owner.sceneObject->Add(drum);
        Frame(0.125); // fires on the drum
        // The source comes from the AudioBase in one mode and from the event itself in the other.
        // A missing AudioBase gives null and fails the assert below instead of crashing.
        Platform::AudioSource* playing = c.gameMode ? (evt->Audio() ? evt->Audio()->AudioSource() : nullptr) : evt->Source();
        ASSERT_TRUE(playing) << name;
        ASSERT_EQ(playing->VoiceCount(), 1) << name;
        // Switched off after it has fired, so the loop cannot start the sound again while the
        // ending is checked.
        evt->isEnable = false;
        switch (c.end) {
        case End::Stop: evt->Stop(); break;
        case End::Destroy: evt->Destroy(); break;
        case End::CallerGoneThenStop:
            Platform::Destroy(drum);
            // The drum goes in this frame; the Stop after it must manage without the caller and
            // its components.
            Frame(0.125);
            evt->Stop();
            break;
        }
        // With the caller gone, the drum may not be touched, and in the plain mode playing was one
        // of its components and has gone too. The checks that read them are left to the other two
        // endings.
        if (c.end != End::CallerGoneThenStop) {
            EXPECT_EQ(playing->VoiceCount(), 0) << name << ": silent at once";
            // The voice is already gone after the call; the frame produces a new mix in which the
            // silence can be heard.
            Frame(0.125);
            EXPECT_EQ(Loudest(), 0) << name;
            EXPECT_EQ(drum->GetComponent<Basalt::AudioBase>(), nullptr) << name;
            EXPECT_EQ(drum->GetComponent<Platform::AudioSource>(), nullptr) << name;
        }
        EXPECT_EQ(evt->Audio(), nullptr) << name;
        EXPECT_EQ(evt->Source(), nullptr) << name;
        if (c.gameMode) {
            // This also holds when the caller was destroyed: the pooled source lives apart from
            // the drum and finds its way back.
            EXPECT_THAT(Basalt::SoundManager::Get()->Pool(), ElementsAre(playing)) << name;
            EXPECT_FLOAT_EQ(playing->pitch, 1) << name << ": back in the pool without the event's pitch";
        }
        // Destroy gives up the handle too: no object, no reference and no load under way. After a
        // plain Stop the clip stays, so the event could play it again at once.
        if (c.end == End::Destroy) {
            EXPECT_EQ(evt->audioClip.GetObject(), nullptr) << name << ": the clip released";
            EXPECT_FALSE(evt->audioClip.HoldsReference()) << name;
            EXPECT_FALSE(evt->audioClip.IsLoading()) << name;
        } else {
            EXPECT_TRUE(evt->audioClip.GetObject()) << name << ": Stop keeps the clip";
        }
        evt->Stop(); // again, with nothing left: nothing happens
        Frame(0.125);
        EXPECT_EQ(Loudest(), 0) << name;
        EXPECT_TRUE(Logged().empty()) << name;
        EndRig();
    }
}

TEST_F(AudioKinds, AudioEventWithoutAPlayableClipDoesNothing)
{
    // What the event is given as its clip, whether loading is waited for, and which line the Asset
    // logger should write.
    struct Case {
        const char* what;
        const char* assetPath;
        bool loadTemplates;
        const char* assetLine; // on the Asset logger, or ""
    };
    // The four rows fail in different ways: a name that the bundle lacks, an object of the wrong
    // type, a handle without a path, and a good path whose clip has not arrived. Only the first is
    // an error to the asset side, and the event itself logs nothing in any of them.
    const Case cases[] = {
        { "a clip that fails to load", "fx.bundle,Silence", true, "ABObject load fx.bundle on Silence failed!" },
        { "a template, not a clip", "fx.bundle,Spark", true, "" },
        { "an empty handle", "", true, "" },
        { "a clip not loaded", "fx.bundle,Swing", false, "" },
    };
    for (bool gameMode : { false, true }) {
        for (const Case& c : cases) {
            const std::string name = std::string(c.what) + (gameMode ? " (GameMode)" : "");
            Rig(gameMode);
            // Cleared before LoadSound, because a failed load writes its line during that call.
            Platform::Console::ClearRecent();
            auto evt = LoadSound({ { "audioClip", Clip(c.assetPath) } }, c.loadTemplates);
            std::vector<std::string> assetLines;
            for (const auto& m : Platform::Console::Recent())
                if (m.message.find("[Asset]") != std::string::npos && m.message.find("ABObject") != std::string::npos)
                    assetLines.push_back(m.message);
            // An empty assetLine means that no line at all is wanted; it is not a text to be
            // searched for, since every string contains the empty one.
            if (*c.assetLine)
                EXPECT_THAT(assetLines, ElementsAre(HasSubstr(c.assetLine))) << name;
            else
                EXPECT_TRUE(assetLines.empty()) << name;
            Frames(2, 0.125); // fires, and the frame after
            EXPECT_EQ(hero->GetComponent<Basalt::AudioBase>(), nullptr) << name;
            EXPECT_EQ(hero->GetComponent<Platform::AudioSource>(), nullptr) << name;
            EXPECT_EQ(evt->Audio(), nullptr) << name;
            EXPECT_EQ(evt->Source(), nullptr) << name;
            EXPECT_EQ(EffectSources(), 0) << name;
            EXPECT_EQ(Loudest(), 0) << name;
            EXPECT_TRUE(Logged().empty()) << name;
            // Both calls must also work on an event that has never played and whose clip may be
            // missing.
            evt->Stop();
            evt->Destroy();
            evt->isEnable = false;
            EndRig();
        }
    }
}

// ---------------------------------------------------------------- EasingCurve

// The easing equations as written in the usual references, in (start, end, value) form.
float Reference(int type, float start, float end, float t)
{
    // t runs from 0 to 1 and c is the whole change. The formulas use c rather than end, so an
    // overshooting ease can leave the range between start and end.
    const float pi = std::numbers::pi_v<float>;
    const float c = end - start;
    // Four parabolas in a row, each reaching 1 where the next begins, as in 7.5625 * (1 / 2.75)^2
    // = 1. At x = 0.5 the second applies: 0.5 - 0.5455 = -0.0455, squared and scaled 0.0156, plus
    // 0.75 gives 0.7656. Ease-in and the two-sided form are built from this by mirroring.
    auto bounceOut = [](float x) {
        if (x < 1 / 2.75f)
            return 7.5625f * x * x;
        if (x < 2 / 2.75f) {
            x -= 1.5f / 2.75f;
            return 7.5625f * x * x + 0.75f;
        }
        if (x < 2.5f / 2.75f) {
            x -= 2.25f / 2.75f;
            return 7.5625f * x * x + 0.9375f;
        }
        x -= 2.625f / 2.75f;
        return 7.5625f * x * x + 0.984375f;
    };
    // Sets how far the back eases, 26 to 28, overshoot. With type 26 at t = 0.5 the result is 0.25
    // * (2.70158 * 0.5 - 1.70158) = -0.088 of the change, so the value first moves away from the
    // end.
    const float s = 1.70158f;
    // The numbers mostly run in threes of in, out and in-out: 0 quadratic, 3 cubic, 6 quartic, 9
    // quintic, 12 sine, 15 exponential, 18 circular, then 23 bounce, 26 back and 29 elastic. The
    // number is the stored form of an ease, so a shifted case would change what saved data means.
    switch (type) {
    case 0: return c * t * t + start;
    case 1: return -c * t * (t - 2) + start;
    // The two-sided forms double t and switch at 1. From 2 to 6, t = 0.25 gives x = 0.5 and 2 *
    // 0.25 + 2 = 2.5; t = 0.75 gives x = 0.5 after the shift and 5.5, the mirror image.
    case 2: { float x = t * 2; if (x < 1) return c / 2 * x * x + start; x -= 1; return -c / 2 * (x * (x - 2) - 1) + start; }
    case 3: return c * t * t * t + start;
    case 4: { float x = t - 1; return c * (x * x * x + 1) + start; }
    case 5: { float x = t * 2; if (x < 1) return c / 2 * x * x * x + start; x -= 2; return c / 2 * (x * x * x + 2) + start; }
    case 6: return c * t * t * t * t + start;
    case 7: { float x = t - 1; return -c * (x * x * x * x - 1) + start; }
    case 8: { float x = t * 2; if (x < 1) return c / 2 * x * x * x * x + start; x -= 2; return -c / 2 * (x * x * x * x - 2) + start; }
    case 9: return c * t * t * t * t * t + start;
    case 10: { float x = t - 1; return c * (x * x * x * x * x + 1) + start; }
    case 11: { float x = t * 2; if (x < 1) return c / 2 * x * x * x * x * x + start; x -= 2; return c / 2 * (x * x * x * x * x + 2) + start; }
    case 12: return -c * std::cos(t * (pi / 2)) + c + start;
    case 13: return c * std::sin(t * (pi / 2)) + start;
    case 14: return -c / 2 * (std::cos(pi * t) - 1) + start;
    // Exponential with exact ends.
    case 15: return t == 0 ? start : c * std::pow(2.0f, 10 * (t - 1)) + start;
    // Without the special case the end would be missed by 2^-10 of the change, about 0.004 for the
    // range 2 to 6, which is more than the test's tolerance. Type 15 has the same gap at its
    // start.
    case 16: return t == 1 ? end : c * (-std::pow(2.0f, -10 * t) + 1) + start;
    case 17: {
        if (t == 0 || t == 1)
            return t == 0 ? start : end;
        float x = t * 2;
        if (x < 1) return c / 2 * std::pow(2.0f, 10 * (x - 1)) + start;
        x -= 1;
        return c / 2 * (-std::pow(2.0f, -10 * x) + 2) + start;
    }
    case 18: return -c * (std::sqrt(1 - t * t) - 1) + start;
    case 19: { float x = t - 1; return c * std::sqrt(1 - x * x) + start; }
    case 20: { float x = t * 2; if (x < 1) return -c / 2 * (std::sqrt(1 - x * x) - 1) + start; x -= 2; return c / 2 * (std::sqrt(1 - x * x) + 1) + start; }
    case 23: return c - c * bounceOut(1 - t) + start;
    case 24: return c * bounceOut(t) + start;
    // The first half is a bounce-in squeezed into half the time and half the change, the second a
    // bounce-out that starts at the middle value.
    case 25: return t < 0.5f ? (c - c * bounceOut(1 - t * 2)) * 0.5f + start : c * bounceOut(t * 2 - 1) * 0.5f + c * 0.5f + start;
    case 26: return c * t * t * ((s + 1) * t - s) + start;
    case 27: { float x = t - 1; return c * (x * x * ((s + 1) * x + s) + 1) + start; }
    case 28: {
        // The two-sided form uses a larger overshoot, 1.70158 * 1.525 = 2.595, because each half
        // covers only half of the change.
        const float s2 = s * 1.525f;
        float x = t * 2;
        if (x < 1) return c / 2 * (x * x * ((s2 + 1) * x - s2)) + start;
        x -= 2;
        return c / 2 * (x * x * ((s2 + 1) * x + s2) + 2) + start;
    }
    case 29: {
        if (t == 0 || t == 1) return t == 0 ? start : end;
        const float p = 0.3f, q = p / 4;
        const float x = t - 1;
        return -(c * std::pow(2.0f, 10 * x) * std::sin((x - q) * (2 * pi) / p)) + start;
    }
    case 30: {
        // p is the length of one swing and q a quarter of it, which puts the sine at -1 for t = 0,
        // so the curve begins exactly at start. At t = 1 the wave still has about 0.0005 of the
        // change left, hence the fixed end.
        if (t == 0 || t == 1) return t == 0 ? start : end;
        const float p = 0.3f, q = p / 4;
        return c * std::pow(2.0f, -10 * t) * std::sin((t - q) * (2 * pi) / p) + c + start;
    }
    case 31: {
        if (t == 0 || t == 1) return t == 0 ? start : end;
        // A longer swing than in the one-sided forms, 0.45 instead of 0.3. x runs from -1 to 1,
        // and its sign picks the growing or the fading half.
        const float p = 0.3f * 1.5f, q = p / 4;
        float x = t * 2 - 1;
        if (x < 0) return -0.5f * (c * std::pow(2.0f, 10 * x) * std::sin((x - q) * (2 * pi) / p)) + start;
        return c * std::pow(2.0f, -10 * x) * std::sin((x - q) * (2 * pi) / p) * 0.5f + c + start;
    }
    default: return start + c * std::clamp(t, 0.0f, 1.0f); // 21 Linear, 32 Punch, others
    }
}

TEST(EasingCurve, EveryEaseTypeAgainstTheReferenceEquations)
{
    for (int type = 0; type <= 33; ++type) {
        // Reference has no case for these two and would answer with the linear default, so
        // comparing them against it would be wrong.
        if (type == 22 || type == 33)
            continue; // Spring and Custom below
        // Both ends and the middle are included, because the special cases at 0 and 1 and the
        // switch of the two-sided forms at 0.5 are the places where a formula is easiest to get
        // wrong.
        for (float t : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
            EXPECT_NEAR(Basalt::EasingCurve::GetValue(static_cast<Basalt::EaseType>(type), 2, 6, t), Reference(type, 2, 6, t), 1e-4f)
                << "type " << type << " at " << t;
    }
    const float pi = std::numbers::pi_v<float>;
    const float v = 0.5f;
    // At v = 0.5 this comes to about 1.051, so the value is 2 + 4 * 1.051 = 6.20: the spring is
    // past its end at half time. With the time held at 1 the extra terms vanish and exactly 6
    // remains, which the clamped case checks.
    const float spring = (std::sin(v * pi * (0.2f + 2.5f * v * v * v)) * std::pow(1 - v, 2.2f) + v) * (1 + 1.2f * (1 - v));
    EXPECT_NEAR(Basalt::EasingCurve::GetValue(Basalt::EaseType::Spring, 2, 6, 0.5f), 2 + 4 * spring, 1e-5f);
    EXPECT_NEAR(Basalt::EasingCurve::GetValue(Basalt::EaseType::Spring, 2, 6, 3), 6, 1e-5f) << "clamped";
    Platform::AnimationCurve curve;
    // Two keys with flat tangents give 3t^2 - 2t^3. At 0.25 that is 0.1875 - 0.03125 = 0.15625, so
    // the result is 2.625, clearly apart from the 3 of the linear fallback.
    curve.keys = { { 0, 0, 0, 0 }, { 1, 1, 0, 0 } };
    EXPECT_NEAR(Basalt::EasingCurve::GetValue(Basalt::EaseType::Custom, 2, 6, 0.25f, &curve), 2 + 4 * 0.15625f, 1e-5f);
    EXPECT_NEAR(Basalt::EasingCurve::GetValue(Basalt::EaseType::Custom, 2, 6, 0.25f), 3, 1e-5f) << "no curve: linear";
    // Punch and a number outside the enumeration behave like Linear. Times below 0 and above 1 are
    // held at the ends, so -1 gives 2 and 2 gives 6.
    for (Basalt::EaseType linear : { Basalt::EaseType::Linear, Basalt::EaseType::Punch, static_cast<Basalt::EaseType>(40) }) {
        EXPECT_NEAR(Basalt::EasingCurve::GetValue(linear, 2, 6, 0.25f), 3, 1e-6f);
        EXPECT_NEAR(Basalt::EasingCurve::GetValue(linear, 2, 6, -1), 2, 1e-6f);
        EXPECT_NEAR(Basalt::EasingCurve::GetValue(linear, 2, 6, 2), 6, 1e-6f);
    }
    // The tweening service's numbering is another: its 21 is circular out, its 30 elastic out.
    EXPECT_NEAR(Platform::EaseValue(static_cast<Platform::Ease>(21), 0.25f), Reference(19, 0, 1, 0.25f), 1e-5f);
    // At 30 the two numberings happen to agree, while 21 means Linear in one and circular out in
    // the other. An ease number is therefore meaningful only together with the side that reads it.
    EXPECT_NEAR(Platform::EaseValue(static_cast<Platform::Ease>(30), 0.25f), Reference(30, 0, 1, 0.25f), 1e-5f);
}

// ---------------------------------------------------------------- registration and the tool

TEST(EventKindRegistry, EveryKindIsRegisteredByNameWithItsMenuAndRoundTripsThroughTheTool)
{
    // No fixture here: the test needs the type registry and the tool but no scene. The engine is
    // made before the types are registered, in the same order as in the fixtures.
    Platform::ManualClock clock;
    Platform::Engine engine({ .clock = &clock });
    Basalt::RegisterAnimationTypes();
    // Each pair of a string and a value becomes a member of a JSON object, so kinds can be looked
    // up by name, and its items come in alphabetical order. The values differ from one another so
    // that swapped fields show. Kinds are added here with all their stored fields; the checks
    // below then cover them without further code.
    const json kinds = {
        { "AnimatorParamEvent", { { "parameter", "Speed" }, { "paramType", 3 }, { "floatParam", 1.5 }, { "intParam", 2 }, { "boolParam", true } } },
        { "CameraParamEvent", { { "duration", 2 }, { "changeTarget", true }, { "targetOffset", { 1, 2, 3 } }, { "distance", 3 },
                                { "pitchAngle", 5 }, { "yawAngle", 6 }, { "onlyOffsetSmooth", false }, { "smoothTime", 0.5 } } },
        { "CameraShakeEvent", { { "duration", 1 }, { "frequency", 0.25 }, { "amplitude", { 1, 0, 2 } } } },
        { "FunctionEvent", { { "functionName", "Swing" }, { "paramType", 4 }, { "intParam", 1 }, { "longParam", 1099511627776LL },
                             { "floatParam", 0.5 }, { "stringParam", "left" }, { "boolParam", true }, { "emitType", 2 },
                             { "goParam", { { "$type", "VarSceneObject" }, { "name", "Foe" }, { "useVariable", true }, { "value", nullptr } } } } },
        { "HitDetectEvent", { { "space", 1 }, { "mount", "Sword.Tip" }, { "position", { 0, 1, 2 } }, { "damageShape", 3 }, { "angle", 45 },
                              { "radius", 2 }, { "boxSize", { 1, 2, 3 } },
                              { "from", { { "$type", "VarSceneObjects" }, { "name", "Enemies" }, { "useVariable", true }, { "value", json::array() } } },
                              { "to", { { "$type", "VarSceneObjects" }, { "name", "Hits" }, { "useVariable", true }, { "value", json::array() } } } } },
        { "MoveByEvent", { { "duration", 0.25 }, { "space", 5 }, { "ease", 21 }, { "orientToPath", true }, { "onStart", "a" },
                           { "onUpdate", "b" }, { "onComplete", "c" },
                           { "amount", { { "$type", "VarVector3" }, { "name", "" }, { "useVariable", false }, { "value", "1,0,2" } } },
                           { "direction", { { "$type", "VarVector3" }, { "name", "" }, { "useVariable", false }, { "value", "0,0,-1" } } } } },
        { "MoveToEvent", { { "duration", 0.75 }, { "space", 1 }, { "ease", 30 }, { "orientToPath", false }, { "onStart", "" },
                           { "onUpdate", "" }, { "onComplete", "done" },
                           { "position", { { "$type", "VarVector3" }, { "name", "Goal" }, { "useVariable", true }, { "value", "4,5,6" } } } } },
        { "TimeScaleEvent", { { "scale", 0.2 }, { "duration", 0.3 } } },
        { "AudioEvent", { { "audioClip", { { "assetPath", "fx.bundle,Swing" } } }, { "volume", 0.75 }, { "pitch", 1.25 }, { "duration", 0.4 } } },
        { "BulletEvent", { { "duration", 0.75 }, { "speed", 4 }, { "height", 2 }, { "template", { { "assetPath", "fx.bundle,Arrow" } } },
                           { "position", { 0, 1, 0 } }, { "mount", "Bow" }, { "ease", 30 }, { "targetPosition", { 0, 0.5, 0 } },
                           { "targetMount", "Chest" },
                           { "targets", { { "$type", "VarSceneObjects" }, { "name", "Hits" }, { "useVariable", true }, { "value", json::array() } } },
                           { "finishEvent", { { "$type", "TimeScaleEvent" }, { "scale", 0.5 }, { "duration", 2 } } } } },
        { "TemplateEvent", { { "template", { { "assetPath", "fx.bundle,Spark" } } }, { "duration", 1.5 }, { "space", 3 }, { "mount", "Hand" },
                             { "attach", true }, { "scaleFlowCaller", true },
                             { "position", { { "$type", "VarVector3" }, { "name", "" }, { "useVariable", false }, { "value", "1,2,3" } } },
                             { "rotation", { { "$type", "VarQuaternion" }, { "name", "" }, { "useVariable", false }, { "value", "0,0,0,1" } } },
                             { "scale", { { "$type", "VarVector3" }, { "name", "" }, { "useVariable", false }, { "value", "2,2,2" } } },
                             { "lookAt", { { "$type", "VarSceneObject" }, { "name", "Foe" }, { "useVariable", true }, { "value", nullptr } } } } },
    };
    // Registered under their names, with their menu entries.
    for (const auto& [name, fields] : kinds.items()) {
        // Every kind must be found by its stored name and derive from the common event type, as
        // the loader creates events from the name alone.
        const Platform::TypeInfo* type = Platform::TypeRegistry::Find(name);
        ASSERT_TRUE(type) << name;
        EXPECT_TRUE(type->IsA(*Platform::TypeRegistry::Find(Basalt::AnimatorEvent::TYPE_NAME))) << name;
        const Basalt::EventMenuAttribute* menu = Basalt::EventMenuAttribute::Of(name);
        ASSERT_TRUE(menu) << name;
        EXPECT_FALSE(menu->path().empty());
        EXPECT_FALSE(menu->HideInMenu());
        // Checks the names in the registry before any data is built, so a misspelt or unregistered
        // field is reported by name.
        for (const auto& [field, value] : fields.items())
            EXPECT_TRUE(type->FindField(field)) << name << "." << field;
    }

    // Build through the tool, load, and read every field back as written.
    TestSupport::TempDir dir;
    json events = json::array();
    // The time is raised before each use, so the eleven events lie at 0.15, 0.2 and so on up to
    // about 0.65, each at its own time within the state.
    double time = 0.1;
    for (const auto& [name, fields] : kinds.items())
        events.push_back({ { "kind", name }, { "time", time += 0.05 }, { "fields", fields } });
    const json source = { { "states", { { { "layer", "Base" }, { "state", "Attack" }, { "events", events } } } } };
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before the tool opens it.
    std::ofstream(dir / "source.json") << source.dump();
    std::ostringstream out, err;
    // The tool turns the authors' form, with kind, time and fields, into the stored form. An empty
    // error stream matters besides the exit code, because it shows that there were no remarks
    // about unknown kinds either.
    ASSERT_EQ(AnimEvents::Run({ "build", dir / "source.json", dir / "attack.json" }, out, err), AnimEvents::EXIT_OK) << err.str();
    EXPECT_EQ(err.str(), "") << "every kind is known to the tool";
    std::ifstream in(dir / "attack.json");
    std::stringstream text;
    text << in.rdbuf();
    std::string problem;
    // The file is read back through the same steps as real data: first the asset, then the states
    // out of its stateJson. problem carries the reason for a failure into the test's output.
    auto asset = Basalt::AnimatorEventAsset::Parse("attack", text.str(), &problem);
    ASSERT_TRUE(asset) << problem;
    auto states = Basalt::AnimatorStates::FromJson(asset->stateJson, &problem);
    ASSERT_TRUE(states) << problem;
    // An event that failed to load would otherwise just be missing from the loop below, which
    // visits only what is there.
    ASSERT_EQ((*states)[0]->events->size(), kinds.size());
    for (const auto& evt : *(*states)[0]->events) {
        json back;
        to_json(back, *evt);
        // kinds is const, and for a const object the look-up needs an existing key; it neither
        // inserts one nor reports a missing one. The loaded kinds come from this same table.
        const json& fields = kinds[evt->KindName()];
        for (const auto& [field, value] : fields.items()) {
            // Fractions pass through a float, so 0.2 comes back slightly changed and needs the
            // tolerance. Nested objects are compared member by member, so extra members are
            // allowed, but their numbers must match exactly, which is why values like 0.5 are used
            // there. Arrays at this level are vectors: their numbers are turned into floats first,
            // so that 1 and 1.0 give the same text.
            if (value.is_number_float())
                EXPECT_NEAR(back[field].get<double>(), value.get<double>(), 1e-6) << evt->KindName() << "." << field;
            else if (value.is_object())
                for (const auto& [k, v] : value.items())
                    EXPECT_EQ(back[field][k], v) << evt->KindName() << "." << field << "." << k;
            else if (value.is_array())
                EXPECT_EQ(back[field].dump(), json::array({ value[0].get<float>(), value[1].get<float>(), value[2].get<float>() }).dump())
                    << evt->KindName() << "." << field;
            else
                EXPECT_EQ(back[field], value) << evt->KindName() << "." << field;
        }
    }
    // inspect shows each kind with its fields by name.
    std::ostringstream shown, shownErr;
    // Reads the file that the build step wrote, so it also shows that the tool understands its own
    // output.
    ASSERT_EQ(AnimEvents::Run({ "inspect", dir / "attack.json" }, shown, shownErr), AnimEvents::EXIT_OK);
    for (const auto& [name, fields] : kinds.items()) {
        EXPECT_THAT(shown.str(), HasSubstr(name));
        // Looks for the first field in alphabetical order, "duration" for TimeScaleEvent for
        // example; one named field is enough to show that the kind's fields are listed.
        EXPECT_THAT(shown.str(), HasSubstr(fields.begin().key() + " = "));
    }
}

} // namespace
