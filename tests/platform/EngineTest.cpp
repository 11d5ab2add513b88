/*
 * Runs small scenes on a manual clock and checks which hooks the engine calls, in what order and
 * in which frame. Recorder components append "name.hook" strings through a global pointer to the
 * fixture's log. Take returns what has gathered and empties the log, so tests also call it just to
 * drop set-up entries. Other tests count updates, read the clock values or watch weak references
 * to see when an object dies.
 */
#include "EngineFixture.h"

#include "platform/Console.h"
#include "platform/TypeRegistry.h"

using namespace Platform;

namespace {

// Points at the running test's log, and is null between tests. Hooks that fire while it is null
// are dropped by Record.
std::vector<std::string>* g_log = nullptr;

void Record(const std::string& s)
{
    if (g_log)
        g_log->push_back(s);
}

// Records every hook with its object's name.
class Recorder : public Component {
public:
    void OnCreate() override { Record(Name() + ".create"); }
    void OnEnable() override { Record(Name() + ".enable"); }
    void OnStart() override { Record(Name() + ".start"); }
    void OnUpdate() override { Record(Name() + ".update"); }
    void OnPhysicsStep() override { Record(Name() + ".physics"); }
    // The flag is cleared before the routine starts, so one request gives one routine. Starting it
    // this late in the frame shows that an end-of-frame wait can still finish in the same frame.
    void OnLateUpdate() override
    {
        Record(Name() + ".late");
        if (startRoutineInLate) {
            startRoutineInLate = false;
            StartRoutine(EndOfFrameRoutine());
        }
    }
    void OnDisable() override { Record(Name() + ".disable"); }
    void OnDestroy() override { Record(Name() + ".destroy"); }
    void OnFocusChanged(bool f) override { Record(Name() + (f ? ".focus" : ".blur")); }
    void OnPauseChanged(bool p) override { Record(Name() + (p ? ".pause" : ".resume")); }
    void OnQuit() override { Record(Name() + ".quit"); }
    // Unlike the other hooks this one overrides nothing. The engine reaches it by name, so the
    // type must be registered with this method first.
    void OnLowMemory() { Record(Name() + ".lowmemory"); }

    Routine EndOfFrameRoutine()
    {
        co_await Wait::EndOfFrame();
        Record(Name() + ".endofframe");
    }
    Routine NextFrameRoutine()
    {
        co_await Wait::NextFrame();
        Record(Name() + ".routine");
    }
    bool startRoutineInLate = false;
};

// Counts updates without touching the log, for tests where the number of frames received matters
// and the order does not.
class CounterOnly : public Component {
public:
    void OnUpdate() override { ++updates; }
    int updates = 0;
};

class Plain : public Component {};

class EngineOrder : public TestSupport::EngineTest {
protected:
    std::vector<std::string> log;
    void SetUp() override { g_log = &log; }
    // The log belongs to this class and is destroyed before the base class's engine. Clearing the
    // pointer here keeps any hook that runs during engine teardown from writing to a dead vector.
    void TearDown() override { g_log = nullptr; }
    std::vector<std::string> Take()
    {
        auto out = log;
        log.clear();
        return out;
    }
};

} // namespace

TEST_F(EngineOrder, HooksRunInTheDocumentedOrderWithinAFrame)
{
    auto* go = GameObject::Create("a");
    auto* r = go->AddComponent<Recorder>();
    EXPECT_EQ(Take(), (std::vector<std::string> { "a.create", "a.enable" }));

    engine.SetTargetFrameRate(-1);
    // Started outside a frame, the routine runs to its wait at once and resumes in the next frame,
    // between update and late update.
    r->StartRoutine(r->NextFrameRoutine());
    r->startRoutineInLate = true;
    Frame(0.02); // exactly one physics step
    EXPECT_EQ(Take(), (std::vector<std::string> { "a.start", "a.physics", "a.update", "a.routine", "a.late", "a.endofframe" }));

    Destroy(go);
    // No time passes, so there is no physics entry. The object marked for destruction still gets
    // its update and late update before disable and destroy.
    Frame(0.0);
    EXPECT_EQ(Take(), (std::vector<std::string> { "a.update", "a.late", "a.disable", "a.destroy" }));
}

TEST_F(EngineOrder, PhysicsStepsFollowAccumulatedScaledTime)
{
    GameObject::Create("p")->AddComponent<Recorder>();
    // This empty frame gets the start hook out of the way and leaves the physics accumulator at
    // zero.
    Frame(0.0);
    Take();
    struct Case {
        double dt;
        float scale;
        int steps;
    };
    // 0.01 + 0.01 makes one step on the second frame; 0.1 makes five; time scale 0 none.
    const Case cases[] = { { 0.01, 1, 0 }, { 0.01, 1, 1 }, { 0.1, 1, 5 }, { 0.5, 0, 0 }, { 0.03, 2, 3 } };
    for (const auto& c : cases) {
        Time::SetTimeScale(c.scale);
        Frame(c.dt);
        auto entries = Take();
        EXPECT_EQ(std::count(entries.begin(), entries.end(), "p.physics"), c.steps) << "dt " << c.dt << " scale " << c.scale;
    }
}

TEST_F(EngineOrder, TimeAdvancesScaledAndRealSeparately)
{
    Frame(1.0);
    EXPECT_EQ(Time::FrameCount(), 1);
    EXPECT_FLOAT_EQ(Time::DeltaTime(), 1.0f);
    Time::SetTimeScale(0.5f);
    Frame(2.0);
    EXPECT_FLOAT_EQ(Time::DeltaTime(), 1.0f);
    EXPECT_FLOAT_EQ(Time::UnscaledDeltaTime(), 2.0f);
    // Scaled time is 1.0 from the first frame plus 2.0 * 0.5 from the second, so 2.0. Real time
    // adds the full 1.0 + 2.0 and gives 3.0.
    EXPECT_DOUBLE_EQ(Time::TimeSinceStart(), 2.0);
    EXPECT_DOUBLE_EQ(Time::RealtimeSinceStartup(), 3.0);
    Time::SetTimeScale(0);
    Frame(5.0);
    EXPECT_FLOAT_EQ(Time::DeltaTime(), 0.0f);
    EXPECT_DOUBLE_EQ(Time::TimeSinceStart(), 2.0);
    EXPECT_EQ(Time::FrameCount(), 3);
}

TEST_F(EngineOrder, ComponentAddedDuringAFrameStartsNextFrame)
{
    class Spawner : public Component {
    public:
        void OnUpdate() override
        {
            if (!spawned) {
                // Create and enable run inside AddComponent, in the middle of the spawner's
                // update. The new component's start and update wait for the next frame.
                spawned = GameObject::Create("b")->AddComponent<Recorder>();
            }
        }
        Recorder* spawned = nullptr;
    };
    GameObject::Create("s")->AddComponent<Spawner>();
    Frame();
    EXPECT_EQ(Take(), (std::vector<std::string> { "b.create", "b.enable" }));
    Frame();
    // The default frame is 0.016, less than a physics step. Two frames add up to 0.032, so the one
    // step falls in the second frame, when the recorder is ready to receive it.
    EXPECT_EQ(Take(), (std::vector<std::string> { "b.start", "b.physics", "b.update", "b.late" }));
}

TEST_F(EngineOrder, DisabledAndInactiveComponentsGetNoFrameHooks)
{
    auto* parent = GameObject::Create("parent");
    auto* child = GameObject::Create("child", parent);
    auto* counter = child->AddComponent<CounterOnly>();
    Frame();
    EXPECT_EQ(counter->updates, 1);
    counter->SetEnabled(false);
    Frame();
    EXPECT_EQ(counter->updates, 1);
    counter->SetEnabled(true);
    parent->SetActive(false);
    // The child's own flag stays set while its parent is inactive, so switching the parent back on
    // is enough to bring the child's updates back.
    EXPECT_FALSE(child->ActiveInHierarchy());
    EXPECT_TRUE(child->ActiveSelf());
    Frame();
    EXPECT_EQ(counter->updates, 1);
    parent->SetActive(true);
    Frame();
    EXPECT_EQ(counter->updates, 2);
}

TEST_F(EngineOrder, ComponentOnInactiveObjectIsCreatedWhenActivated)
{
    auto* go = GameObject::Create("i");
    go->SetActive(false);
    go->AddComponent<Recorder>();
    // Adding a component to an inactive object holds back even its create hook. Activation then
    // runs create and enable together, without waiting for a frame.
    EXPECT_TRUE(Take().empty());
    go->SetActive(true);
    EXPECT_EQ(Take(), (std::vector<std::string> { "i.create", "i.enable" }));
}

TEST_F(EngineOrder, DestroyIsDeferredToTheEndOfTheFrame)
{
    auto* go = GameObject::Create("d");
    auto* rec = go->AddComponent<Recorder>();
    // Weak references are used because the raw pointers must not be followed once the object is
    // gone.
    Ref<Recorder> ref(rec);
    Ref<GameObject> goRef(go);
    Frame();
    Take();
    Destroy(go);
    EXPECT_TRUE(ref) << "still present until the end of the frame";
    Frame();
    EXPECT_FALSE(ref);
    EXPECT_FALSE(goRef);
    EXPECT_EQ(engine.ObjectCount(), 0u);
    auto entries = Take();
    EXPECT_EQ(entries.back(), "d.destroy");
}

TEST_F(EngineOrder, DelayedDestroyCountsScaledTime)
{
    auto* go = GameObject::Create("late");
    Ref<GameObject> ref(go);
    Destroy(go, 1.0f);
    // The delay gathers 0.6 here, nothing from the five seconds at scale 0, and 0.5 at the end.
    // That makes 1.1, past the limit of 1.0.
    Frame(0.6);
    EXPECT_TRUE(ref);
    Time::SetTimeScale(0);
    Frame(5.0);
    EXPECT_TRUE(ref) << "time scale 0 stops the delay";
    Time::SetTimeScale(1);
    Frame(0.5);
    EXPECT_FALSE(ref);
}

TEST_F(EngineOrder, DestroyingAParentDestroysChildrenFirstAndAComponentAlone)
{
    auto* parent = GameObject::Create("parent");
    parent->AddComponent<Recorder>();
    auto* child = GameObject::Create("child", parent);
    child->AddComponent<Recorder>();
    auto* extra = parent->AddComponent<CounterOnly>();
    Ref<CounterOnly> extraRef(extra);
    Frame();
    Take();
    // Destroying a component leaves its object and the other components alone, whereas destroying
    // an object takes its children along.
    Destroy(extra);
    Frame();
    EXPECT_FALSE(extraRef);
    EXPECT_TRUE(parent->IsAlive());
    EXPECT_EQ(parent->GetComponent<CounterOnly>(), nullptr);
    // Drops the entries the parent and child recorders made during the last frame, so the next
    // list holds just the teardown.
    Take();
    DestroyImmediate(parent);
    EXPECT_EQ(Take(), (std::vector<std::string> { "child.disable", "child.destroy", "parent.disable", "parent.destroy" }));
}

TEST_F(EngineOrder, NoticesReachLiveComponents)
{
    TypeRegistry::Register<Recorder, Component>("Tests.Recorder").Method("OnLowMemory", &Recorder::OnLowMemory);
    GameObject::Create("n")->AddComponent<Recorder>();
    Frame();
    Take();
    engine.NotifyFocus(true);
    engine.NotifyPause(true);
    engine.NotifyLowMemory();
    engine.Quit();
    // The four notices are delivered during the calls themselves, as no frame runs between them
    // and this check.
    EXPECT_EQ(Take(), (std::vector<std::string> { "n.focus", "n.pause", "n.lowmemory", "n.quit" }));
}

TEST_F(EngineOrder, QuitEndsTheLoopAfterTheCurrentFrame)
{
    class Quitter : public Component {
    public:
        void OnUpdate() override
        {
            if (++frames == 3)
                Engine::Current()->Quit();
        }
        int frames = 0;
    };
    auto* q = GameObject::Create("q")->AddComponent<Quitter>();
    auto* other = GameObject::Create("o")->AddComponent<CounterOnly>();
    // The argument caps the run at 100 frames. The return value is the number of frames run, here
    // 3 because the quitter asks to stop in its third update.
    EXPECT_EQ(engine.Run(100), 3);
    EXPECT_EQ(other->updates, 3) << "the frame in which quit was asked runs to its end";
    EXPECT_EQ(q->frames, 3);
}

TEST_F(EngineOrder, AnErrorInOneHookDoesNotStopTheFrame)
{
    class Thrower : public Component {
    public:
        void OnUpdate() override { throw std::runtime_error("boom"); }
    };
    GameObject::Create("t")->AddComponent<Thrower>();
    // Created after the throwing component, so its single update shows that the frame went on past
    // the error.
    auto* after = GameObject::Create("c")->AddComponent<CounterOnly>();
    // Older messages are cleared so that the last entry read below comes from this frame.
    Console::ClearRecent();
    Frame();
    EXPECT_EQ(after->updates, 1);
    auto recent = Console::Recent();
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent.back().type, LogType::Exception);
    EXPECT_NE(recent.back().message.find("boom"), std::string::npos);
}

TEST_F(EngineOrder, SingleSceneLoadKeepsSurvivingRoots)
{
    auto* keep = GameObject::Create("keep");
    auto* keepChild = GameObject::Create("keepChild", keep);
    // Marking a child acts on the root of its tree, so both the parent and the child survive the
    // scene change.
    keepChild->MarkSurviveSceneLoad(); // marks the root
    auto* drop = GameObject::Create("drop");
    Ref<GameObject> dropRef(drop);
    // Objects that are not marked are gone when this returns. No frame is needed, unlike with
    // Destroy.
    engine.BeginSingleScene();
    EXPECT_FALSE(dropRef);
    EXPECT_TRUE(keep->IsAlive());
    EXPECT_TRUE(keepChild->IsAlive());
}
