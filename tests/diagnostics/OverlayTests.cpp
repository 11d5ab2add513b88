// The on-screen console, the debug panel and the field annotation, through frames, the recorded
// drawing and controls pressed by name.
#include "IngameFixture.h"
#include "framework/diagnostics/ingame/SceneConsole.h"
#include "framework/diagnostics/ingame/SceneDebugger.h"
#include "framework/data/Options.h"
#include "framework/media/GraphicsManager.h"
#include "framework/diagnostics/ingame/ShowAttribute.h"
#include "platform/TypeRegistry.h"

#include <gtest/gtest.h>
#include <thread>

using Basalt::SceneConsole;
using Basalt::SceneDebugger;
using Platform::Gui;
using Platform::GuiKind;
using Platform::GuiRect;

namespace {

// Runs the on-screen console and the debug panel frame by frame and checks their messages, their
// recorded drawing and what their controls change. A test adds a component to a new game object,
// injects touches, presses or text, and lets a frame pass before it reads Drawn or the last pass,
// since input takes effect in a frame and a changed view may be drawn only in the one after.
// Logger lines with screen output arrive in the SceneConsole, while the panel keeps messages of
// its own. The last test needs no drawing: it asks ShowAttribute whether a field is visible for
// the current values of an object.
class Overlays : public IngameTests::IngameFixture {
protected:
    // The frame lets the new component go through its first update before the test touches it.
    SceneConsole* AddConsole()
    {
        auto* c = Platform::GameObject::Create("Console")->AddComponent<SceneConsole>();
        Frame();
        return c;
    }
    SceneDebugger* AddDebugger()
    {
        auto* d = Platform::GameObject::Create("Debugger")->AddComponent<SceneDebugger>();
        Frame();
        return d;
    }
};

} // namespace

TEST_F(Overlays, TheConsoleKeepsTheLatest999Messages)
{
    SceneConsole* console = AddConsole();
    ASSERT_EQ(SceneConsole::Get(), console);
    EXPECT_TRUE(console->IsHidden()) << "hidden at creation";
    // One message more than the bound: m1 goes, and m2 to m1000 are the 999 that stay.
    for (int i = 1; i <= 1000; ++i)
        console->AddMessage("m" + std::to_string(i));
    const auto messages = console->Messages();
    ASSERT_EQ(messages.size(), SceneConsole::MAX_MESSAGES);
    EXPECT_EQ(messages.front(), "m2") << "the 1000th message drops the first";
    EXPECT_EQ(messages.back(), "m1000");
    EXPECT_TRUE(console->GetGameObject().SurvivesSceneLoad());
}

TEST_F(Overlays, HoldingTwoFingersForMoreThanThreeSecondsTogglesOncePerHold)
{
    enum Act { None, DownTwo, DownOne, LiftFirst, LiftAll };
    // One act, the time that passes after it, and whether the console should then be hidden.
    struct Step {
        Act act;
        double then; // seconds of frames after the act
        bool hidden;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    };
    // The hold must exceed three seconds: at exactly 3.0 s the console is still hidden, half a
    // second later it shows. Six more seconds of the same hold change nothing; only lifting and
    // holding again toggles back. In the last case two seconds with two fingers and four with one
    // do not add up.
    const Case cases[] = {
        { "3.5 s of two fingers toggle once", { { DownTwo, 3.0, true }, { None, 0.5, false } } },
        { "held longer: no second toggle", { { DownTwo, 3.5, false }, { None, 6.0, false } } },
        { "lifted and held again: back", { { DownTwo, 3.5, false }, { LiftAll, 0.5, false }, { DownTwo, 3.5, true } } },
        { "one finger: nothing", { { DownOne, 8.0, true } } },
        { "the first touch ending clears the hold", { { DownTwo, 2.0, true }, { LiftFirst, 4.0, true } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new console, which starts hidden, so no state carries over from the
        // case before.
        SceneConsole* console = AddConsole();
        std::vector<int32_t> down;
        for (const Step& s : c.steps) {
            using Inject = Platform::Input::Inject;
            switch (s.act) {
            case DownTwo:
                // The handles are kept in the order of the touches, so LiftFirst can end the one
                // that began first.
                down = { Inject::TouchBegin({ 100, 100 }), Inject::TouchBegin({ 300, 100 }) };
                break;
            case DownOne:
                down = { Inject::TouchBegin({ 100, 100 }) };
                break;
            case LiftFirst:
                Inject::TouchEnd(down.front());
                down.erase(down.begin());
                break;
            case LiftAll:
                for (int32_t h : down)
                    Inject::TouchEnd(h);
                down.clear();
                break;
            case None:
                break;
            }
            // A short frame of its own for the act; it counts towards the step's time, which is
            // why the loop below starts at 0.01.
            Frame(0.01);
            // Frames of at most 0.1 s, the last one cut to fit: for 0.5 s they are 0.01, four
            // times 0.1, and 0.09. The 1e-9 avoids an extra, almost empty frame when the sum falls
            // just short through rounding.
            for (double t = 0.01; t < s.then - 1e-9; t += 0.1)
                Frame(std::min(0.1, s.then - t));
            EXPECT_EQ(console->IsHidden(), s.hidden) << "after " << s.then << " s";
        }
        // Ends the touches a case leaves down; otherwise they would count as fingers in the next
        // case.
        for (int32_t h : down)
            Platform::Input::Inject::TouchEnd(h);
        // The console must be gone before the next case adds its own, so frames run until Get
        // returns null.
        Platform::Destroy(&console->GetGameObject());
        Frame();
        Frame();
        EXPECT_EQ(SceneConsole::Get(), nullptr);
    }
}

TEST_F(Overlays, TheShownConsoleIsOneScreenSizedScrollViewWithEveryMessageOnALine)
{
    Platform::Application::SetResolution(1280, 720, false);
    SceneConsole* console = AddConsole();
    console->AddMessage("first");
    // The tag has to come out as plain characters, so the label's text is compared with it
    // unchanged.
    console->AddMessage("second <b>");
    Frame();
    EXPECT_EQ(Drawn("SceneConsole"), nullptr) << "hidden: nothing drawn";
    console->SetHidden(false);
    Frame();
    const Platform::GuiDrawn* view = Drawn("SceneConsole");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->kind, GuiKind::ScrollView);
    EXPECT_EQ(view->rect, (GuiRect { 0, 0, 1280, 720 }));
    const auto& pass = Gui::LastPass();
    // The scroll view comes first and one label holds all the messages; there is no label per
    // message.
    ASSERT_EQ(pass.size(), 2u);
    const Platform::GuiDrawn& label = pass[1];
    EXPECT_EQ(label.kind, GuiKind::Label);
    EXPECT_EQ(label.Text(), "first\nsecond <b>\n");
    EXPECT_EQ(label.style.name, "box");
    EXPECT_EQ(label.style.alignment, Platform::TextAnchor::UpperLeft);
    EXPECT_TRUE(label.style.wordWrap);
    EXPECT_FALSE(label.style.clipping);
    EXPECT_TRUE(label.style.stretchWidth);
    EXPECT_FLOAT_EQ(label.rect.width, 1280);

    // The text is kept between passes and made again only after a change.
    const Platform::GuiText kept = label.text;
    Frame();
    EXPECT_EQ(Gui::LastPass()[1].text, kept);
    console->AddMessage("third");
    Frame();
    EXPECT_EQ(Gui::LastPass()[1].Text(), "first\nsecond <b>\nthird\n");

    console->ClearMessages();
    Frame();
    // What remains is the scroll view itself, which is drawn even when empty.
    ASSERT_EQ(Gui::LastPass().size(), 1u) << "no label without messages";
}

TEST_F(Overlays, LoggersWithScreenOutputWriteIntoTheConsole)
{
    SceneConsole* console = AddConsole();
    Basalt::Log::System().Info("hello {0}", 7);
    // Net has no section in the settings, so this line must not reach the console even though it
    // is an error.
    Basalt::Log::Net().Error("silent: no settings entry");
    EXPECT_EQ(console->Messages(), std::vector<std::string> { "[System] hello 7" });
}

TEST_F(Overlays, APublicBuildHasNoOverlaysAndScreenOutputDoesNothing)
{
    // Comes before the components are added, because they look at the kind of build as soon as
    // they are created.
    Settings("", "Public");
    auto* go = Platform::GameObject::Create("Diagnostics");
    go->AddComponent<SceneConsole>();
    go->AddComponent<SceneDebugger>();
    // Checked before any frame has run: the overlays never become the live ones, not even for a
    // moment.
    EXPECT_EQ(SceneConsole::Get(), nullptr);
    EXPECT_EQ(SceneDebugger::Get(), nullptr);
    Basalt::Log::System().Info("nobody sees this");
    // With no live console both this call and the logger line above must simply do nothing.
    SceneConsole::AddToLive("nor this");
    Frame();
    EXPECT_EQ(go->GetComponent<SceneConsole>(), nullptr) << "removed at once";
    EXPECT_EQ(go->GetComponent<SceneDebugger>(), nullptr);
    EXPECT_TRUE(Gui::LastPass().empty());
}

TEST_F(Overlays, ThePanelDrawsItsRowsAndItsButtonsDoWhatTheySay)
{
    // The panel's position is a fraction of the screen: 0.1 of 1000 and 0.2 of 500 both give 100,
    // the x and y used below.
    Platform::Application::SetResolution(1000, 500, false);
    std::vector<int> levels;
    // The setter holds a reference to the local levels, so it is taken out again at the end of the
    // test.
    SceneDebugger::SetQualityLevelSetter([&](int level) { levels.push_back(level); });
    SceneDebugger* panel = AddDebugger();
    panel->m_GUIPosition = { 0.1f, 0.2f };
    panel->m_DefaultTimeScale = 3; // Reset sets 1, not the default
    Frame();
    const float x = 100, y = 100;
    const Platform::GuiDrawn* box = Drawn("Time Scale: 1");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->kind, GuiKind::Box);
    EXPECT_EQ(box->rect, (GuiRect { x, y, 200, 20 }));
    ASSERT_NE(Drawn("Time Scale"), nullptr);
    EXPECT_EQ(Drawn("Time Scale")->rect, (GuiRect { x, y + 20, 200, 20 }));
    EXPECT_FLOAT_EQ(Drawn("Time Scale")->maxValue, 4);
    EXPECT_EQ(Drawn("Reset Time Scale")->rect, (GuiRect { x, y + 40, 200, 20 }));
    EXPECT_EQ(Drawn("Low")->rect, (GuiRect { x, y + 70, 200.0f / 3, 20 }));
    // The three quality buttons share the row's 200 units, so each is 200/3 wide and the third
    // starts two widths in, at 400/3.
    EXPECT_EQ(Drawn("High")->rect, (GuiRect { x + 400.0f / 3, y + 70, 200.0f / 3, 20 }));
    EXPECT_EQ(Drawn("Show Console")->rect, (GuiRect { x, y + 100, 100, 20 }));
    EXPECT_EQ(Drawn("Clear Console")->rect, (GuiRect { x + 100, y + 100, 100, 20 }));

    Gui::Inject::SetSlider("Time Scale", 2.5f);
    Frame();
    EXPECT_FLOAT_EQ(Platform::Time::TimeScale(), 2.5f);
    // The slider's value was applied in the frame before; this one draws the box with the new
    // number.
    Frame();
    EXPECT_NE(Drawn("Time Scale: 2.5"), nullptr) << "the box follows the slider";
    Gui::Inject::Press("Reset Time Scale");
    Frame();
    EXPECT_FLOAT_EQ(Platform::Time::TimeScale(), 1);

    // A time scale set elsewhere, beyond the slider's range, is left alone.
    Platform::Time::SetTimeScale(8);
    Frame();
    EXPECT_FLOAT_EQ(Platform::Time::TimeScale(), 8);
    // The time scale is global, so it is put back to normal before going on.
    Platform::Time::SetTimeScale(1);

    // One frame for each press, so that the levels arrive one by one in the order of the names.
    for (const char* name : { "Low", "Medium", "High" }) {
        Gui::Inject::Press(name);
        Frame();
    }
    EXPECT_EQ(levels, (std::vector<int> { 0, 1, 2 }));
    SceneDebugger::SetQualityLevelSetter(nullptr);
}

TEST_F(Overlays, WithoutASetterTheQualityButtonsReachTheGraphicsManager)
{
    // GraphicsManager stores the level asked for in GFX_QUALITY before its density rule decides.
    struct Store : Basalt::OptionValueStore {
        std::vector<int32_t> qualities;
        std::optional<Basalt::OptionValue> Get(Basalt::Option) const override { return std::nullopt; }
        void Set(Basalt::Option option, const Basalt::OptionValue& value) override
        {
            if (option == Basalt::Option::GFX_QUALITY)
                qualities.push_back(std::get<int32_t>(value));
        }
    };
    auto store = std::make_shared<Store>();
    // Installed before the manager is created, so that nothing it asks for at its start goes to
    // another store.
    Basalt::Options::Get().SetValueStore(store);
    Platform::GameObject::Create("Graphics")->AddComponent<Basalt::GraphicsManager>();
    AddDebugger();
    Frame();
    // Forgets the levels stored while the components started; only the two presses below should
    // count.
    store->qualities.clear();
    for (const char* name : { "High", "Low" }) {
        Gui::Inject::Press(name);
        Frame();
    }
    // The buttons pass their place in the row: High is 2 and Low is 0, in the order pressed.
    EXPECT_EQ(store->qualities, (std::vector<int32_t> { 2, 0 }));
    // Options outlives the test, so it must not go on using this store.
    Basalt::Options::Get().SetValueStore(nullptr);
}

TEST_F(Overlays, ThePanelsConsoleViewTakesTextEmptiesItAndHides)
{
    Platform::Application::SetResolution(1000, 500, false);
    SceneConsole* console = AddConsole();
    SceneDebugger* panel = AddDebugger();
    console->AddMessage("in the console");
    panel->AddMessage("in the panel");
    Gui::Inject::Press("Show Console");
    // The first frame handles the press, the second draws the view it opened.
    Frame();
    Frame();
    ASSERT_TRUE(panel->IsConsoleShown());
    ASSERT_NE(Drawn("SceneDebugger"), nullptr);
    // The view leaves 20 of the 500 units for the input row, which splits the width into 900 for
    // the text, 50 for Enter and 50 for Hide.
    EXPECT_EQ(Drawn("SceneDebugger")->rect, (GuiRect { 0, 0, 1000, 480 }));
    // Controls are looked up by their text, and a label ends each message with a line break. This
    // is the panel's message, not the console's.
    EXPECT_EQ(Drawn("in the panel\n")->style.name, "box");
    EXPECT_EQ(Drawn("Input")->rect, (GuiRect { 0, 480, 900, 20 }));
    EXPECT_EQ(Drawn("Enter")->rect, (GuiRect { 900, 480, 50, 20 }));
    EXPECT_EQ(Drawn("Hide")->rect, (GuiRect { 950, 480, 50, 20 }));
    EXPECT_EQ(Drawn("Low"), nullptr) << "the panel's rows give way to the console view";

    Gui::Inject::Type("Input", "give gold");
    Frame();
    EXPECT_EQ(panel->m_input, "give gold");
    // The typed text is already in m_input; the field shows it one frame later.
    Frame();
    EXPECT_EQ(Drawn("Input")->Text(), "give gold");
    Gui::Inject::Press("Enter");
    Frame();
    // Enter empties the input whatever was typed; the test expects no other effect from it.
    EXPECT_EQ(panel->m_input, "");

    Gui::Inject::Press("Hide");
    Frame();
    Frame();
    EXPECT_FALSE(panel->IsConsoleShown());
    EXPECT_NE(Drawn("Low"), nullptr);

    Gui::Inject::Press("Clear Console");
    Frame();
    EXPECT_TRUE(panel->Messages().empty());
    EXPECT_EQ(console->Messages(), std::vector<std::string> { "in the console" }) << "the SceneConsole keeps its own";
    // 61 messages against a limit of 60: "0" is dropped and "1" becomes the oldest.
    for (int i = 0; i < 61; ++i)
        panel->AddMessage(std::to_string(i));
    EXPECT_EQ(panel->Messages().size(), SceneDebugger::MESSAGE_LIMIT);
    EXPECT_EQ(panel->Messages().front(), "1");
}

TEST_F(Overlays, EightThreadsLoggingWhileFramesDrawLoseNoLineAndBreakNone)
{
    SceneConsole* console = AddConsole();
    console->SetHidden(false);
    constexpr int THREADS = 8, LINES = 120; // 960 lines: below the bound, so none may be dropped
    std::atomic<int> running { THREADS };
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([t, &running] {
            for (int i = 0; i < LINES; ++i)
                Basalt::Log::System().Info("thread {0} line {1} {2}", t, i, std::string(40, char('a' + t)));
            // Counted down after the thread's last line, so frames are drawn for as long as any
            // thread may still log.
            running.fetch_sub(1);
        });
    while (running.load() > 0)
        Frame(0.001);
    for (auto& t : threads)
        t.join();
    // One more frame after the joins, because the last one in the loop may have been drawn before
    // the final lines came in.
    Frame();
    const auto messages = console->Messages();
    ASSERT_EQ(messages.size(), size_t(THREADS * LINES));
    // The index expected next from each thread. Lines of different threads may mix freely, but
    // those of one thread must run 0, 1, 2 and so on without a gap.
    std::vector<int> next(THREADS, 0);
    for (const std::string& m : messages) {
        int t = -1, i = -1;
        char rest[64] = {};
        ASSERT_EQ(std::sscanf(m.c_str(), "[System] thread %d line %d %63s", &t, &i, rest), 3) << m;
        // Fatal, since t is the index into next on the following line.
        ASSERT_TRUE(t >= 0 && t < THREADS) << m;
        EXPECT_EQ(i, next[size_t(t)]++) << "each thread's lines in its order";
        EXPECT_EQ(std::string(rest), std::string(40, char('a' + t))) << "a line arrives whole";
    }
    const auto& pass = Gui::LastPass();
    ASSERT_EQ(pass.size(), 2u);
    // Each message ends with one line break in the label, so 8 times 120 lines give 960 breaks.
    EXPECT_EQ(std::count(pass[1].Text().begin(), pass[1].Text().end(), '\n'), THREADS * LINES);
}

// ---------------------------------------------------------------- ShowAttribute

namespace {

enum class Shape : int32_t { Circle = 0, Square = 1 };

// The object whose fields the conditions read; the expected results below depend on these starting
// values.
class Annotated : public Platform::Component {
public:
    int32_t count = 2;
    float ratio = 0.5f;
    std::string kind = "text";
    Shape shape = Shape::Square;
};

} // namespace

TEST_F(Overlays, ShowAttributeIsVisibleByTheCurrentValueOfAnotherField)
{
    using Basalt::ShowAttribute;
    // The condition on shape names another field, and its list may mix types: it shows while kind
    // is "text" or 3. Fields registered without an attribute, such as kind, can still be read by a
    // condition.
    Platform::TypeRegistry::Register<Annotated, Platform::Component>("Tests.Annotated")
        .Field("count", &Annotated::count, ShowAttribute("Count"))
        .Field("ratio", &Annotated::ratio)
        .Field("kind", &Annotated::kind)
        .Field("shape", &Annotated::shape, ShowAttribute("Shape", "kind", { "text", 3 }));
    auto* a = Platform::GameObject::Create("a")->AddComponent<Annotated>();
    const Platform::TypeInfo* type = Platform::TypeRegistry::Find("Tests.Annotated");
    ASSERT_NE(type, nullptr);
    const ShowAttribute* attached = type->FindField("shape")->Attribute<ShowAttribute>();
    ASSERT_NE(attached, nullptr) << "attached when the field was registered";
    EXPECT_EQ(attached->name(), "Shape");
    EXPECT_EQ(type->FindField("ratio")->Attribute<ShowAttribute>(), nullptr);
    EXPECT_TRUE(attached->IsVisible(*a));

    struct Case {
        const char* what;
        ShowAttribute show;
        bool visible;
    };
    // These attributes are not attached to a field but asked directly. With count at 2, the list {
    // 1, 2 } and the value 2.0 match, while { 3 } and the text "2" do not. An empty list sets no
    // condition, but a field the object lacks hides. Text is compared with regard to case.
    const Case cases[] = {
        { "no field", ShowAttribute("x"), true },
        { "a type only", ShowAttribute(std::type_index(typeid(float))), true },
        { "no list", ShowAttribute("x", "count", {}), true },
        { "a field the object lacks", ShowAttribute("x", "missing", { 2 }), false },
        { "a number in the list", ShowAttribute("x", "count", { 1, 2 }), true },
        { "another number", ShowAttribute("x", "count", { 3 }), false },
        { "a number compares by value", ShowAttribute("x", "count", { 2.0 }), true },
        { "a float", ShowAttribute("x", "ratio", { 0.5 }), true },
        { "a text", ShowAttribute("x", "kind", { "text" }), true },
        { "another text", ShowAttribute("x", "kind", { "Text" }), false },
        { "a text is no number", ShowAttribute("x", "count", { "2" }), false },
        { "an enumeration", ShowAttribute("x", "shape", { Shape::Square }), true },
        { "another enumeration value", ShowAttribute("x", "shape", { Shape::Circle }), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.show.IsVisible(*a), c.visible) << c.what;

    // The attribute looks at the object on each call, so the same one that was visible above is
    // now hidden.
    a->kind = "number";
    EXPECT_FALSE(attached->IsVisible(*a)) << "the field's current value counts";
    // An object whose type was never registered has no fields at all.
    EXPECT_FALSE(ShowAttribute("x", "count", { 2 }).IsVisible(*Platform::GameObject::Create("b")));
}
