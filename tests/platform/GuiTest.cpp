// Immediate-mode drawing: what a pass records, input by name, automatic layout, the engine's
// drawing pass; and the console's log-message event on the main thread.
#include "platform/Gui.h"

#include "EngineFixture.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "platform/Time.h"

#include <gtest/gtest.h>
#include <thread>

using Platform::Gui;
using Platform::GuiDrawn;
using Platform::GuiKind;
using Platform::GuiLayout;
using Platform::GuiRect;

namespace {

// Gui keeps its recorded pass, pass count and injected input behind static calls, so the state is
// cleared on both sides of a test. Without that, a count such as the 1 expected after a single
// pass would depend on which test ran before.
class GuiPass : public ::testing::Test {
protected:
    void SetUp() override { Gui::ResetForTests(); }
    void TearDown() override { Gui::ResetForTests(); }

    // Runs draw between BeginPass and EndPass and hands back what was recorded. The layout may
    // settle a rectangle only once later controls are known, so tests look at rectangles after
    // this returns, not inside draw.
    template <class F>
    const std::vector<GuiDrawn>& Pass(F draw, int w = 800, int h = 600)
    {
        Gui::BeginPass(w, h);
        draw();
        Gui::EndPass();
        return Gui::LastPass();
    }
    // Searches the last recorded pass from the front, so with repeated names the control drawn
    // first wins, and an unknown name gives nullptr. The pointer leads into that pass's list, so
    // look again after another pass instead of keeping it.
    static const GuiDrawn* Find(std::string_view name)
    {
        for (const GuiDrawn& d : Gui::LastPass())
            if (d.name == name)
                return &d;
        return nullptr;
    }
};

} // namespace

TEST_F(GuiPass, RecordsEveryControlInDrawingOrderWithItsRectangleTextAndStyle)
{
    // The slider is handed 9 with a range of 0 to 4, so the fourth entry has to record 4, not 9.
    const auto& drawn = Pass([] {
        Gui::Box({ 1, 2, 3, 4 }, "Score: 5");
        Gui::Label({ 0, 20, 100, 20 }, "hello");
        Gui::Button({ 0, 40, 100, 20 }, "Again");
        Gui::HorizontalSlider({ 0, 60, 100, 20 }, 9, 0, 4);
        Gui::TextField({ 0, 80, 100, 20 }, "typed");
    });
    ASSERT_EQ(drawn.size(), 5u);
    EXPECT_EQ(drawn[0].kind, GuiKind::Box);
    EXPECT_EQ(drawn[0].rect, (GuiRect { 1, 2, 3, 4 }));
    EXPECT_EQ(drawn[0].Text(), "Score: 5");
    EXPECT_EQ(drawn[0].style.name, "box");
    EXPECT_EQ(drawn[1].kind, GuiKind::Label);
    EXPECT_EQ(drawn[1].style.name, "label");
    EXPECT_EQ(drawn[2].kind, GuiKind::Button);
    // No control name was set before this button, so it goes by its own text.
    EXPECT_EQ(drawn[2].name, "Again");
    EXPECT_EQ(drawn[3].kind, GuiKind::HorizontalSlider);
    EXPECT_FLOAT_EQ(drawn[3].value, 4) << "a slider's value stays within its range";
    EXPECT_EQ(drawn[4].kind, GuiKind::TextField);
    EXPECT_EQ(drawn[4].Text(), "typed");
    // SetUp cleared the count, so the one call to Pass makes it 1.
    EXPECT_EQ(Gui::PassCount(), 1);

    // Outside a pass nothing is drawn and the value given comes back.
    EXPECT_FALSE(Gui::Button({ 0, 0, 1, 1 }, "Again"));
    EXPECT_FLOAT_EQ(Gui::HorizontalSlider({}, 3, 0, 4), 3);
    // Still five entries: the button and the slider called after EndPass added nothing to the
    // finished record.
    EXPECT_EQ(Gui::LastPass().size(), 5u);
}

TEST_F(GuiPass, InputByNameReachesTheNamedControlOfTheNextPassOnce)
{
    bool again = false, other = false;
    float speed = 1;
    std::string name;
    // The lambda captures its results by reference and hands speed and name back in as the current
    // values, the way an immediate-mode caller keeps its own state. That lets the same drawing
    // code run for several passes.
    auto draw = [&] {
        again = Gui::Button({ 0, 0, 50, 20 }, "Again");
        other = Gui::Button({ 0, 20, 50, 20 }, "Other");
        // The name goes to the control drawn next, so it is set right before the slider and set
        // afresh before the text field.
        Gui::SetNextControlName("Speed");
        speed = Gui::HorizontalSlider({ 0, 40, 50, 20 }, speed, 0, 4);
        Gui::SetNextControlName("Name");
        name = Gui::TextField({ 0, 60, 50, 20 }, name);
    };
    // Input is queued by control name and waits for a pass, so it can be injected before the
    // controls have ever been drawn.
    Gui::Inject::Press("Again");
    Gui::Inject::SetSlider("Speed", 2.5f);
    Gui::Inject::Type("Name", "Ada");
    Gui::Inject::Press("Missing");
    EXPECT_FALSE(again) << "nothing before the pass";
    Pass(draw);
    EXPECT_TRUE(again);
    EXPECT_FALSE(other);
    EXPECT_FLOAT_EQ(speed, 2.5f);
    EXPECT_EQ(name, "Ada");
    // No control called Missing was drawn, so that press is reported with its kind in front of the
    // name. The three that found their control are not listed.
    EXPECT_EQ(Gui::Unmatched(), std::vector<std::string> { "button:Missing" });
    ASSERT_NE(Find("Speed"), nullptr);
    EXPECT_FLOAT_EQ(Find("Speed")->value, 2.5f);

    // Nothing is injected before this pass. The button therefore returns false again, speed stays
    // 2.5 because draw passes it back in, and the unmatched press of the pass before is no longer
    // reported.
    Pass(draw);
    EXPECT_FALSE(again) << "a click completes once";
    EXPECT_FLOAT_EQ(speed, 2.5f) << "the value the caller keeps";
    EXPECT_TRUE(Gui::Unmatched().empty());

    Gui::Inject::SetSlider("Speed", 10);
    Pass(draw);
    EXPECT_FLOAT_EQ(speed, 4) << "a moved slider stays within its range";
}

TEST_F(GuiPass, ScrollViewsMoveTheirContent)
{
    Gui::Inject::Scroll("List", { 0, 30 });
    Pass([] {
        Gui::SetNextControlName("List");
        // The caller passes a zero position, yet the injected 30 comes back as the new scroll
        // offset.
        const auto scroll = Gui::BeginScrollView({ 10, 10, 100, 50 }, {}, { 0, 0, 100, 200 });
        EXPECT_FLOAT_EQ(scroll.y, 30);
        Gui::Label({ 0, 40, 100, 20 }, "row");
        Gui::EndScrollView();
        Gui::Label({ 0, 40, 100, 20 }, "outside");
    });
    ASSERT_NE(Find("row"), nullptr);
    // The row's y is the view's top plus its place in the content minus the scroll: 10 + 40 - 30 =
    // 20. Its x is 10 + 0.
    EXPECT_EQ(Find("row")->rect, (GuiRect { 10, 20, 100, 20 }));
    // The same rectangle drawn after EndScrollView is neither shifted nor scrolled, so ending the
    // view restores the outer coordinates.
    EXPECT_EQ(Find("outside")->rect, (GuiRect { 0, 40, 100, 20 }));
    EXPECT_FLOAT_EQ(Find("List")->scroll.y, 30);
}

TEST_F(GuiPass, LayoutRowsShareWhatFixedWidthsLeave)
{
    Pass([] {
        GuiLayout::BeginArea({ 0, 0, 400, 300 });
        GuiLayout::BeginVertical();
        Gui::SetNextControlName("View");
        GuiLayout::BeginScrollView({});
        GuiLayout::Label("inside");
        GuiLayout::EndScrollView();
        GuiLayout::BeginHorizontal();
        Gui::SetNextControlName("Field");
        GuiLayout::TextField("");
        // The two fixed buttons take 100 of the 400 units, which leaves 300 for the text field.
        // Enter therefore starts at x 300 and Hide at 350.
        GuiLayout::Button("Enter", { .width = 50 });
        GuiLayout::Button("Hide", { .width = 50 });
        GuiLayout::EndHorizontal();
        GuiLayout::EndVertical();
        GuiLayout::EndArea();
        GuiLayout::Space(10); // the whole screen: below nothing else
        GuiLayout::Box("AB");
    });
    const float row = Gui::LINE_HEIGHT;
    // The view is laid out before the row below it is known, so its height of 300 less one line
    // can only be right if sizes are settled after the whole column has been seen.
    EXPECT_EQ(Find("View")->rect, (GuiRect { 0, 0, 400, 300 - row })) << "the view takes what the row leaves";
    EXPECT_EQ(Find("Field")->rect, (GuiRect { 0, 300 - row, 300, row }));
    EXPECT_EQ(Find("Enter")->rect, (GuiRect { 300, 300 - row, 50, row }));
    EXPECT_EQ(Find("Hide")->rect, (GuiRect { 350, 300 - row, 50, row }));
    EXPECT_EQ(Find("inside")->rect, (GuiRect { 0, 0, 400, row }));
    // A box does not stretch: its own width is its text plus the padding.
    const float pad = Gui::Skin().box.padding;
    // Two glyphs plus padding on both sides give the width, one line plus padding on both sides
    // gives the height, and y is the 10 left by Space.
    EXPECT_EQ(Find("AB")->rect, (GuiRect { 0, 10, 2 * Gui::GLYPH_WIDTH + 2 * pad, row + 2 * pad }));
}

TEST_F(GuiPass, WrappedTextIsAsHighAsItsLinesAtItsWidth)
{
    // Both styles start from the skin's label and differ in wordWrap alone, so a difference in
    // height comes from wrapping.
    Platform::GuiStyle wrap = Gui::Skin().label;
    wrap.wordWrap = true;
    Platform::GuiStyle noWrap = wrap;
    noWrap.wordWrap = false;
    struct Case {
        const char* text;
        float width;
        bool wrap;
        int lines;
    };
    const float g = Gui::GLYPH_WIDTH;
    // A width of 10 * g holds ten characters exactly and the eleventh opens a second line. In
    // "aaaa bbbb cccc" the first nine characters fit and the last word moves down, which makes 2
    // lines. Twenty-five letters without a blank are cut into 10, 10 and 5.
    const Case cases[] = {
        { "", 10 * g, true, 1 },
        { "short", 10 * g, true, 1 },
        { "0123456789", 10 * g, true, 1 },
        { "0123456789A", 10 * g, true, 2 },
        { "aaaa bbbb cccc", 10 * g, true, 2 }, // breaks at the last blank that fits
        { "aaaaaaaaaaaaaaaaaaaaaaaaa", 10 * g, true, 3 }, // a long word is cut
        { "a\nb\n", 10 * g, true, 3 }, // a text ending in a line break has an empty last line
        { "\xC3\xA9\xC3\xA9\xC3\xA9", 3 * g, true, 1 }, // code points, not bytes
        { "aaaa bbbb cccc", 10 * g, false, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Pass([&] {
            GuiLayout::BeginArea({ 0, 0, c.width, 1000 });
            // The label texts differ and one is empty, so a fixed control name is what Find can
            // rely on.
            Gui::SetNextControlName("text");
            GuiLayout::Label(c.text, c.wrap ? wrap : noWrap);
            GuiLayout::EndArea();
        });
        EXPECT_FLOAT_EQ(Find("text")->rect.height, float(c.lines) * Gui::LINE_HEIGHT);
    }
}

TEST_F(GuiPass, ASharedTextIsRecordedWithoutACopy)
{
    auto text = std::make_shared<const std::string>("one\ntwo\n");
    Pass([&] { GuiLayout::Label(text); });
    ASSERT_EQ(Gui::LastPass().size(), 1u);
    // Compares the pointers, not the characters: a copy with equal text would fail here.
    EXPECT_EQ(Gui::LastPass()[0].text.get(), text.get());
    EXPECT_FLOAT_EQ(Gui::LastPass()[0].rect.height, 3 * Gui::LINE_HEIGHT);
}

namespace {

// OnGUI copies the late-tick count, so seenInGui tells which of the two ran first in a frame: 1
// after the first frame if the late tick came first, 0 if drawing did. The starting -1 stands for
// never drawn.
class Drawer : public Platform::Component {
public:
    int late = 0;
    int seenInGui = -1;
    int clicks = 0;
    void OnLateUpdate() override { ++late; }
    void OnGUI() override
    {
        seenInGui = late;
        Gui::Label({ 0, 0, float(Gui::ScreenWidth()), float(Gui::ScreenHeight()) }, "screen");
        if (Gui::Button({ 0, 0, 10, 10 }, "Click"))
            ++clicks;
    }
};

// Overrides no hook, which makes it the counterpart to Drawer in the check of HooksOf.
class Plain : public Platform::Component {};

class GuiEngine : public TestSupport::EngineTest {
protected:
    void SetUp() override
    {
        Gui::ResetForTests();
        Platform::Application::ResetForTests();
    }
    void TearDown() override
    {
        Gui::ResetForTests();
        Platform::Application::ResetForTests();
    }
};

} // namespace

TEST_F(GuiEngine, EveryFrameDrawsAfterTheLateTickAtTheRenderSize)
{
    // HooksOf works in a constant expression, so a wrong hook set stops the build instead of
    // failing a run.
    static_assert(Platform::Component::HooksOf<Drawer>() & Platform::Component::HOOK_GUI);
    static_assert(!(Platform::Component::HooksOf<Plain>() & Platform::Component::HOOK_GUI));
    Platform::Application::SetResolution(1280, 720, false);
    auto* go = Platform::GameObject::Create("ui");
    auto* d = go->AddComponent<Drawer>();
    Frame();
    EXPECT_EQ(d->seenInGui, 1) << "the pass comes after this frame's late tick";
    ASSERT_EQ(Gui::LastPass().size(), 2u);
    EXPECT_EQ(Gui::LastPass()[0].rect, (GuiRect { 0, 0, 1280, 720 }));

    // The press waits for the next frame's pass. The frame after it has no new press, so the count
    // stays at 1.
    Gui::Inject::Press("Click");
    Frame();
    EXPECT_EQ(d->clicks, 1);
    Frame();
    EXPECT_EQ(d->clicks, 1);

    d->SetEnabled(false);
    Frame();
    EXPECT_TRUE(Gui::LastPass().empty()) << "a disabled component draws nothing";
    // Four calls to Frame made four passes. The pass ran in the last frame too, though the
    // disabled component recorded nothing in it.
    EXPECT_EQ(Gui::PassCount(), 4);
}

TEST_F(GuiEngine, MessagesFromOtherThreadsReachSubscribersOnTheMainThreadInTheNextFrame)
{
    struct Seen {
        std::string text;
        bool onMain;
    };
    std::vector<Seen> seen;
    const auto main = std::this_thread::get_id();
    auto handler = Platform::Delegate<void(const Platform::LogMessage&)>::Lambda([&](const Platform::LogMessage& m) {
        seen.push_back({ m.message, std::this_thread::get_id() == main });
    });
    // The handler refers to locals of this test, so it is removed with the same delegate at the
    // end. Left subscribed, it would be called with dead references by later messages.
    Platform::Console::MessageLogged() += handler;
    std::thread other([] {
        for (int i = 0; i < 50; ++i)
            Platform::Console::Log("from a worker " + std::to_string(i));
    });
    // Joining first means the 50 messages have been logged by the time seen is checked, so its
    // being empty is no matter of timing.
    other.join();
    EXPECT_TRUE(seen.empty()) << "nothing reaches a subscriber off the main thread";
    Platform::Console::Log("main first");
    // A message of the main thread goes out at once, behind what waited.
    ASSERT_EQ(seen.size(), 51u);
    // The waiting messages arrive in the order in which they were logged.
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(seen[size_t(i)].text, "from a worker " + std::to_string(i));
    EXPECT_EQ(seen.back().text, "main first");

    std::thread later([] { Platform::Console::LogWarning("late"); });
    // This time no message of the main thread follows, so the warning stays queued until Frame
    // delivers it as number 52.
    later.join();
    EXPECT_EQ(seen.size(), 51u);
    Frame();
    ASSERT_EQ(seen.size(), 52u);
    EXPECT_EQ(seen.back().text, "late");
    for (const Seen& s : seen)
        EXPECT_TRUE(s.onMain) << s.text;
    Platform::Console::MessageLogged() -= handler;
}
