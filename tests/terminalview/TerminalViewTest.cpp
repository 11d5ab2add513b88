// The morrow host's terminal view, driven frame by frame on a manual clock: a small interface of
// its own (a canvas with a tips text, a bar and a dialog panel with two buttons) and the
// launcher's real loading screen, confirm box and user agreement made from a template. Output
// goes to a string, keys come from a script.
#include "apps/morrow/ArrowKeys.h"
#include "apps/morrow/OverlayKeys.h"
#include "apps/morrow/TerminalView.h"

#include "apps/morrow/TerminalText.h"
#include "launcher/LoadingConfirmBox.h"
#include "launcher/SceneLoading.h"
#include "launcher/UserAgreement.h"
#include "platform/Application.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Gui.h"
#include "platform/Input.h"
#include "platform/ObjectTemplate.h"
#include "platform/Preferences.h"
#include "platform/ui/Ui.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

using Platform::GameObject;
using Platform::Ui::Button;
using Platform::Ui::Canvas;
using Platform::Ui::Slider;
using Platform::Ui::Text;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
namespace TerminalText = Morrow::TerminalText;

namespace {

// Bytes typed between two reads pile up and come out together, in the order they were typed. A
// test types before it runs a frame, and that frame's read gets them.
class ScriptedKeys final : public Morrow::InputSource {
public:
    void Type(const std::string& bytes) { m_typed += bytes; }
    // std::exchange hands over the stored bytes and leaves an empty string behind, so a byte is
    // delivered once and a frame with nothing typed reads "".
    std::string Read() override { return std::exchange(m_typed, {}); }

private:
    std::string m_typed;
};

// Root "Screen" (canvas) with "Tips" (text), "Bar" (slider) and "Dialog" (inactive panel:
// "Message" text, "Retry" button labelled by a text beside it, "Cancel" button labelled by a
// text on a child object).
struct OwnScreen {
    // These are plain pointers that own nothing; the objects live in the engine. They dangle once
    // the screen is destroyed, so BuildOwnScreen has to fill them again before further use.
    GameObject* root = nullptr;
    Canvas* canvas = nullptr;
    Text* tips = nullptr;
    Slider* bar = nullptr;
    GameObject* panel = nullptr;
    Text* message = nullptr;
    Button* retry = nullptr;
    Button* cancel = nullptr;
    // Both counters go up in the buttons' onClick listeners, so they measure presses that reached
    // a button, not keys that were typed.
    int retries = 0;
    int cancels = 0;
};

// The launcher's screens as a first scene holds them.
const char* const LAUNCHER_SCREENS = R"({
  "objects": [
    { "id": 1, "name": "SceneLoading", "components": [
        { "type": "Platform.Ui.Canvas", "id": 101, "fields": { "sortingOrder": 10 } },
        { "type": "Morrow.SceneLoading", "id": 102, "fields": {
            "m_progress": { "ref": 201 }, "m_tipsLb": { "ref": 301 }, "m_restartBtn": { "ref": 401 },
            "m_confirmBox": { "ref": 501 }, "m_UpdateBG": { "ref": 11 }, "m_UpdateProgress": { "ref": 1201 } } } ] },
    { "id": 2, "name": "Progress", "parent": 1, "components": [ { "type": "Platform.Ui.Slider", "id": 201 } ] },
    { "id": 3, "name": "Tips", "parent": 1, "components": [ { "type": "Platform.Ui.Text", "id": 301 } ] },
    { "id": 4, "name": "Restart", "parent": 1, "components": [
        { "type": "Platform.Ui.Button", "id": 401 }, { "type": "Platform.Ui.Text", "fields": { "text": "Restart" } } ] },
    { "id": 5, "name": "ConfirmBox", "parent": 1, "active": false, "components": [
        { "type": "Morrow.LoadingConfirmBox", "id": 501, "fields": {
            "m_confirmInfoLb": { "ref": 502 }, "m_BtnMid": { "ref": 601 }, "m_confirmBtn": { "ref": 701 },
            "m_cancelBtn": { "ref": 801 }, "m_labMid": { "ref": 602 }, "m_labConfirm": { "ref": 702 },
            "m_labCancel": { "ref": 802 }, "goReward": { "ref": 9 }, "txtReward": { "ref": 1001 } } },
        { "type": "Platform.Ui.Text", "id": 502 } ] },
    { "id": 6, "name": "Mid", "parent": 5, "components": [
        { "type": "Platform.Ui.Button", "id": 601 }, { "type": "Platform.Ui.Text", "id": 602 } ] },
    { "id": 7, "name": "Confirm", "parent": 5, "components": [
        { "type": "Platform.Ui.Button", "id": 701 }, { "type": "Platform.Ui.Text", "id": 702 } ] },
    { "id": 8, "name": "Cancel", "parent": 5, "components": [
        { "type": "Platform.Ui.Button", "id": 801 }, { "type": "Platform.Ui.Text", "id": 802 } ] },
    { "id": 9, "name": "Reward", "parent": 5, "active": false },
    { "id": 10, "name": "RewardText", "parent": 9, "components": [ { "type": "Platform.Ui.Text", "id": 1001 } ] },
    { "id": 11, "name": "UpdateBG", "parent": 1, "active": false },
    { "id": 12, "name": "UpdateProgress", "parent": 11, "components": [ { "type": "Platform.Ui.Slider", "id": 1201 } ] },
    { "id": 13, "name": "UserAgreement", "components": [
        { "type": "Platform.Ui.Canvas", "id": 1301, "enabled": false, "fields": { "sortingOrder": 20 } },
        { "type": "Morrow.UserAgreement", "id": 1302, "fields": {
            "btnExit": { "ref": 1501 }, "btnConfirm": { "ref": 1601 }, "btnURL1": { "ref": 1701 }, "btnURL2": { "ref": 1801 },
            "m_url1": "https://127.0.0.1/terms", "m_url2": "https://127.0.0.1/privacy" } } ] },
    { "id": 14, "name": "Text", "parent": 13, "components": [ { "type": "Platform.Ui.Text", "fields": { "text": "Please read and agree" } } ] },
    { "id": 15, "name": "Exit", "parent": 13, "components": [
        { "type": "Platform.Ui.Button", "id": 1501 }, { "type": "Platform.Ui.Text", "fields": { "text": "Exit" } } ] },
    { "id": 16, "name": "Agree", "parent": 13, "components": [ { "type": "Platform.Ui.Button", "id": 1601 } ] },
    { "id": 17, "name": "Terms", "parent": 13, "components": [ { "type": "Platform.Ui.Button", "id": 1701 } ] },
    { "id": 18, "name": "Privacy", "parent": 13, "components": [ { "type": "Platform.Ui.Button", "id": 1801 } ] }
  ]
})";

// std::getline drops the line breaks and adds no empty element for a final one: "a\n" gives one
// line and "" gives none. That lets a step that prints nothing be compared with an empty list.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The box lines a redraw wrote: each follows a clear-line sequence and ends at a line break.
std::vector<std::string> DrawnLines(const std::string& output)
{
    std::vector<std::string> lines;
    // The search goes on from behind the sequence just found. Staying on it would find the same
    // one again and never end.
    for (size_t at = output.find("\x1b[2K"); at != std::string::npos; at = output.find("\x1b[2K", at)) {
        // Skips the four bytes of the sequence: escape, bracket, 2 and K.
        at += 4;
        // Without a line break, end is npos; end - at is then still larger than what is left, so
        // substr takes the rest of the output.
        const size_t end = output.find('\n', at);
        lines.push_back(output.substr(at, end - at));
    }
    return lines;
}

// The last box the output drew, top border to bottom border.
std::vector<std::string> LastBox(const std::string& output)
{
    const std::vector<std::string> lines = DrawnLines(output);
    // The test runs before the decrement, so the body sees size - 1 down to 0 and an empty list is
    // never indexed. Going backwards finds the newest box first. The space in "+- " tells a top
    // border from a bottom one, which goes on with dashes.
    for (size_t top = lines.size(); top-- > 0;)
        if (lines[top].starts_with("+- "))
            return { lines.begin() + static_cast<std::ptrdiff_t>(top), lines.end() };
    return {};
}

// Counts matches that do not overlap. The part must not be empty, since the search would then stay
// on the same spot forever.
size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// The fixture has the same name as the class it tests, so inside it the real view is written
// Morrow::TerminalView. The clock, the output and the keys are members because the engine and the
// view are given their addresses and use them for as long as they live.
class TerminalView : public ::testing::Test {
protected:
    TestSupport::TempDir dir;
    Platform::ManualClock clock;
    std::unique_ptr<Platform::Engine> engine;
    std::ostringstream out;
    ScriptedKeys keys;
    std::unique_ptr<Morrow::TerminalView> view;
    OwnScreen own;

    // Application and Preferences are static state shared by the tests of this process. The data
    // path moves to the test's own directory before the preferences are reloaded, so that a stored
    // value, such as the accepted agreement, does not reach the next test.
    void SetUp() override
    {
        Platform::Application::ResetForTests();
        Platform::Application::SetPersistentDataPath(dir / "persistent");
        Platform::Preferences::Reload();
        engine = std::make_unique<Platform::Engine>(Platform::EngineDesc { .clock = &clock });
    }

    // The view goes first because it was built on a reference to the engine. The static state is
    // put back after both are gone.
    void TearDown() override
    {
        view.reset();
        engine.reset();
        Platform::Application::ResetForTests();
        Platform::Application::SetPersistentDataPath("");
    }

    // Whatever output the caller put into desc is replaced by the string stream. The new view is
    // built before the assignment destroys an old one, so tests that open a second view set the
    // pointer to null first to keep the two from overlapping.
    void Open(Morrow::TerminalViewDesc desc)
    {
        desc.output = &out;
        view = std::make_unique<Morrow::TerminalView>(*engine, std::move(desc));
    }
    void OpenPlain(bool autoAnswer = false)
    {
        Open({ .input = &keys, .plain = true, .autoAnswer = autoAnswer });
    }
    // The view asks for the width through a callback; here it returns a captured copy, so the
    // terminal keeps one size for the whole test.
    void OpenBox(int columns = 60)
    {
        Open({ .input = &keys, .columns = [columns] { return columns; } });
    }

    // Frames of a 60 Hz loop: the engine's frame, then the view's.
    void Frames(int count = 1)
    {
        // Time moves by 1/60 s a frame, so 6 frames are a tenth of a second and 30 are half a
        // second. The view runs after the engine's step and sees the interface as that step left
        // it; a press the view makes is followed by an engine step only in the next frame.
        for (int i = 0; i < count; ++i) {
            clock.Advance(1.0 / 60);
            engine->Step();
            view->Frame();
        }
    }

    // The lines written since the last call.
    std::vector<std::string> TakeLines()
    {
        std::vector<std::string> lines = SplitLines(out.str());
        // Empties the stream so that the next call returns new output only. Tests that read
        // out.str() directly see all that was written since the last clearing.
        out.str({});
        return lines;
    }

    // Builds both ways of labelling a button, a text on the button's own object (Retry) and one on
    // a child (Cancel), so that a test printing the dialog covers the two. The dialog starts
    // closed.
    void BuildOwnScreen()
    {
        // Zeroes the press counters along with the pointers. It does not destroy an earlier
        // screen, which the caller has to do.
        own = {};
        own.root = GameObject::Create("Screen");
        own.canvas = own.root->AddComponent<Canvas>();
        own.tips = GameObject::Create("Tips", own.root)->AddComponent<Text>();
        own.bar = GameObject::Create("Bar", own.root)->AddComponent<Slider>();
        own.panel = GameObject::Create("Dialog", own.root);
        own.message = GameObject::Create("Message", own.panel)->AddComponent<Text>();
        own.message->text = "Network lost";
        GameObject* retry = GameObject::Create("RetryButton", own.panel);
        own.retry = retry->AddComponent<Button>();
        retry->AddComponent<Text>()->text = "Retry";
        GameObject* cancel = GameObject::Create("CancelButton", own.panel);
        own.cancel = cancel->AddComponent<Button>();
        GameObject::Create("Label", cancel)->AddComponent<Text>()->text = "Cancel";
        // The listeners capture the fixture, not the counters of one screen, so a leftover button
        // of an earlier screen would count into the current one.
        own.retry->onClick.AddListener(Platform::Delegate<void()>::Lambda([this] { ++own.retries; }));
        own.cancel->onClick.AddListener(Platform::Delegate<void()>::Lambda([this] { ++own.cancels; }));
        own.panel->SetActive(false);
    }

    void LoadLauncherScreens()
    {
        // The types must be registered before the template is loaded, because it names the
        // launcher's components as text, for example "Morrow.SceneLoading".
        Morrow::RegisterLauncherUiTypes();
        std::string error;
        const auto screens = Platform::ObjectTemplate::Parse(LAUNCHER_SCREENS, &error);
        // A failed ASSERT leaves this helper but not the test that called it. Here it keeps the
        // next line from dereferencing a template that did not parse.
        ASSERT_TRUE(screens) << error;
        Platform::LoadScene(*screens);
        // Loading the scene has to set both instances; the tests dereference them without a
        // further check.
        ASSERT_TRUE(Morrow::SceneLoading::Instance);
        ASSERT_TRUE(Morrow::UserAgreement::Instance);
    }
};

// A step runs for 30 frames after its change, so a line printed per frame would show up 30 times
// instead of once.
TEST_F(TerminalView, PlainLinesComeOncePerChangeOfTheTipsOrTheDialogNotPerFrame)
{
    BuildOwnScreen();
    // Hides the bar, which would otherwise add progress lines to the expected ones.
    own.bar->GetGameObject().SetActive(false);
    OpenPlain();
    // The steps build on each other, so their order matters. Emptied tips print nothing but are
    // remembered as empty, which is why the same text prints again afterwards. In the text on
    // several lines the break, the tab and the escape each become one space, hence two spaces
    // before "[2J".
    const struct {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> lines;
    } steps[] = {
        { "nothing drawn yet", [] {}, {} },
        { "tips appear", [&] { own.tips->text = "Checking the version"; }, { "tips: Checking the version" } },
        { "the dialog opens", [&] { own.panel->SetActive(true); },
            { "dialog: Network lost [Retry] [Cancel]" } },
        { "its message changes", [&] { own.message->text = "Still no network"; },
            { "dialog: Still no network [Retry] [Cancel]" } },
        { "a label changes", [&] { own.retry->GetComponent<Text>()->text = "Try again"; },
            { "dialog: Still no network [Try again] [Cancel]" } },
        { "the tips empty", [&] { own.tips->text.clear(); }, {} },
        { "the same tips again", [&] { own.tips->text = "Checking the version"; },
            { "tips: Checking the version" } },
        { "a tips text on several lines", [&] { own.tips->text = "Downloading\n3M of 8M\t\x1b[2J"; },
            { "tips: Downloading 3M of 8M  [2J" } },
        { "the dialog closes", [&] { own.panel->SetActive(false); }, { "dialog closed" } },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        Frames(30);
        EXPECT_THAT(TakeLines(), ElementsAreArray(step.lines));
    }
}

// A line is due when the bar enters another tenth, and it shows the real percentage: 42% prints
// "42%", and 49% prints nothing because it lies in the same tenth.
TEST_F(TerminalView, PlainProgressLinesComeAtMostOncePerTenth)
{
    BuildOwnScreen();
    OpenPlain();
    // The value is cut, not rounded, so 99.9% reads 99% and 100% is kept for a finished bar. 0.7f
    // is stored slightly below 0.7 and must still read 70%, which a bare cut would turn into 69%.
    // A bar that falls back or is shown again prints anew, even with the value it had before.
    const struct {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> lines;
    } steps[] = {
        { "the bar appears at 0", [] {}, { "progress: 0%" } },
        { "5%", [&] { own.bar->SetValue(0.05f); }, {} },
        { "9.9%", [&] { own.bar->SetValue(0.099f); }, {} },
        { "10%", [&] { own.bar->SetValue(0.1f); }, { "progress: 10%" } },
        { "42%", [&] { own.bar->SetValue(0.42f); }, { "progress: 42%" } },
        { "49%", [&] { own.bar->SetValue(0.49f); }, {} },
        { "70% held by a float below it", [&] { own.bar->SetValue(0.7f); }, { "progress: 70%" } },
        { "99.9%", [&] { own.bar->SetValue(0.999f); }, { "progress: 99%" } },
        { "done", [&] { own.bar->SetValue(1); }, { "progress: 100%" } },
        { "back to 30% for the next phase", [&] { own.bar->SetValue(0.3f); }, { "progress: 30%" } },
        { "the bar hidden", [&] { own.bar->GetGameObject().SetActive(false); }, {} },
        { "shown again", [&] { own.bar->GetGameObject().SetActive(true); }, { "progress: 30%" } },
        { "a range of 0..200",
            [&] {
                // The upper end is raised first so that 100 lies inside the range when it is set;
                // 100 of 0..200 is the expected 50%.
                own.bar->SetMaxValue(200);
                own.bar->SetValue(100);
            },
            { "progress: 50%" } },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        Frames(10);
        EXPECT_THAT(TakeLines(), ElementsAreArray(step.lines));
    }
}

// Neither button closes the panel, so the dialog stays open after the press and would be pressed
// in each of the 20 frames if the view did not remember its answer.
TEST_F(TerminalView, AutoAnswerPressesTheDefaultButtonOncePerDialog)
{
    BuildOwnScreen();
    own.bar->GetGameObject().SetActive(false);
    OpenPlain(/*autoAnswer*/ true);
    // The retries are running totals over the steps. A changed message counts as a new dialog, and
    // so does the same message after the dialog was closed: totals 1, 1, 2, 2, 3.
    const struct {
        const char* what;
        std::function<void()> change;
        int retries;
    } steps[] = {
        { "opened", [&] { own.panel->SetActive(true); }, 1 },
        { "left open: these buttons do not close it", [] {}, 1 },
        { "its message changed: a new dialog", [&] { own.message->text = "Network lost again"; }, 2 },
        { "closed", [&] { own.panel->SetActive(false); }, 2 },
        { "opened again", [&] { own.panel->SetActive(true); }, 3 },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        Frames(20);
        EXPECT_EQ(own.retries, step.retries);
        EXPECT_EQ(own.cancels, 0);
    }
    // The output is checked once for the whole run, so it also proves the order: the dialog's
    // line, then its answer, and "dialog closed" once between the second answer and the reopening.
    EXPECT_THAT(TakeLines(),
        ElementsAre("dialog: Network lost [Retry] [Cancel]", "answered: [Retry]",
            "dialog: Network lost again [Retry] [Cancel]", "answered: [Retry]", "dialog closed",
            "dialog: Network lost again [Retry] [Cancel]", "answered: [Retry]"));
}

TEST_F(TerminalView, AutoAnswerRetriesUntilTheDefaultButtonTakesThePress)
{
    BuildOwnScreen();
    // Cancel still takes presses while Retry does not. A view that looked for a button able to
    // answer would press Cancel here, which the last check rules out.
    own.retry->interactable = false;
    own.panel->SetActive(true);
    OpenPlain(/*autoAnswer*/ true);
    Frames(10);
    EXPECT_EQ(own.retries, 0);
    // An attempt that no button took must not be reported as an answer either.
    EXPECT_THAT(out.str(), Not(HasSubstr("answered")));
    // Neither the message nor the labels change here, so the press that follows belongs to the
    // same dialog: a failed attempt does not use up its one answer.
    own.retry->interactable = true;
    Frames(10);
    EXPECT_EQ(own.retries, 1);
    EXPECT_EQ(own.cancels, 0) << "the default is the first button, not the first one that takes a press";
}

TEST_F(TerminalView, KeysPressTheButtonOfTheirNumberAndEnterTheDefault)
{
    BuildOwnScreen();
    own.panel->SetActive(true);
    OpenPlain();
    // Escape sequences have to be swallowed whole. In "\x1b[1;2A2" the 1 and the 2 before the A
    // are parameters, and the last 2 presses Cancel. The string for Alt-2 is split in two because
    // a hex escape would take the 2 as another of its digits.
    const struct {
        const char* keys;
        int retries, cancels;
    } cases[] = {
        { "1", 1, 0 }, { "2", 0, 1 }, { "\n", 1, 0 }, { "\r", 1, 0 }, { "3", 0, 0 }, { "9", 0, 0 },
        { "x q", 0, 0 }, { "21", 0, 1 }, // the first press answers; the keys after it are dropped
        { "\x1b[1;2A", 0, 0 }, // shift-up: its parameters are no button numbers
        { "\x1b[1;2A2", 0, 1 }, { "\x1bOP1", 1, 0 }, // F1
        { "\x1b"
          "2",
            0, 0 }, // Alt-2
    };
    int question = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.keys)));
        own.message->text = "Question " + std::to_string(++question); // a new dialog each time
        // The new question has to be on show before the key is typed, or the key would be dropped
        // as typed too early.
        Frames(1);
        // Presses are counted as differences, so one case does not depend on the cases before it.
        const int retries = own.retries, cancels = own.cancels;
        keys.Type(c.keys);
        Frames(1);
        EXPECT_EQ(own.retries - retries, c.retries);
        EXPECT_EQ(own.cancels - cancels, c.cancels);
    }
}

TEST_F(TerminalView, KeysAnswerOnlyTheDialogThatWasOnShowWhenTheyWereTyped)
{
    BuildOwnScreen();
    OpenPlain();
    Frames(1);
    // The frame below reads this key while no dialog is open. It must be thrown away there, not
    // kept for the dialog that opens next.
    keys.Type("1");
    Frames(1);
    own.panel->SetActive(true);
    Frames(3);
    EXPECT_EQ(own.retries, 0) << "typed while no dialog was on show";

    own.message->text = "Another question";
    // The message changed and the key came before the same frame. When the view reads the key, the
    // user has seen only the old question, so the key must not answer the new one.
    keys.Type("1");
    Frames(1);
    EXPECT_EQ(own.retries, 0) << "typed before the changed dialog was printed";
    // The previous frame printed the new question, so the same key now counts.
    keys.Type("1");
    Frames(1);
    EXPECT_EQ(own.retries, 1);

    // In the box, a dialog counts as shown once a redraw showed it; redraws are rate limited.
    view = nullptr;
    OpenBox();
    Frames(1);
    // The first frame has just drawn the box, so this change comes 1/60 s later and has to wait
    // for its redraw.
    own.message->text = "A question not drawn yet";
    Frames(1);
    // Checks the setting of the test itself: if the question had been drawn already, dropping the
    // next key would prove nothing.
    ASSERT_THAT(LastBox(out.str()), Not(testing::Contains(HasSubstr("not drawn yet"))));
    keys.Type("2");
    Frames(1);
    EXPECT_EQ(own.cancels, 0);
    // Six more frames are a tenth of a second, enough for the waiting redraw. The 2 typed earlier
    // must not come back when the question appears.
    Frames(6);
    ASSERT_THAT(LastBox(out.str()), testing::Contains(HasSubstr("not drawn yet")));
    keys.Type("2");
    Frames(1);
    EXPECT_EQ(own.cancels, 1);
}

// For each way of hiding, the dialog is first shown and then hidden, and after that hidden before
// a new view opens. The first half tests a view that still remembers the dialog, the second one
// that never saw it.
TEST_F(TerminalView, ADialogThatIsNotDrawnIsNeverPressed)
{
    const struct {
        const char* what;
        std::function<void(OwnScreen&)> hide;
    } cases[] = {
        { "panel inactive", [](OwnScreen& s) { s.panel->SetActive(false); } },
        { "canvas disabled", [](OwnScreen& s) { s.canvas->SetEnabled(false); } },
        { "canvas object inactive", [](OwnScreen& s) { s.root->SetActive(false); } },
        { "no canvas above it", [](OwnScreen& s) { Platform::DestroyImmediate(s.canvas); } },
        { "button components disabled",
            [](OwnScreen& s) {
                // Panel and message stay visible in this case; with both button components
                // disabled there is nothing left to press, so it is no dialog.
                s.retry->SetEnabled(false);
                s.cancel->SetEnabled(false);
            } },
        { "panel being destroyed", [](OwnScreen& s) { Platform::Destroy(s.panel); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BuildOwnScreen();
        own.panel->SetActive(true);

        // Shown, then hidden: keys typed afterwards reach nothing.
        OpenPlain();
        Frames(1);
        ASSERT_THAT(TakeLines(), testing::Contains("dialog: Network lost [Retry] [Cancel]"));
        // Hides the dialog between two frames, so the view's last output still shows it when the
        // key arrives.
        c.hide(own);
        keys.Type("1");
        Frames(1);
        // Enter stands for the default button and 2 for the second, so both ways of answering are
        // tried on the hidden dialog.
        keys.Type("\n2");
        Frames(1);

        // Hidden from the start: nothing to answer.
        view = nullptr;
        // Drops what the first view wrote, whose "dialog:" line would fail the check below.
        TakeLines();
        OpenPlain(/*autoAnswer*/ true);
        Frames(5);
        EXPECT_THAT(TakeLines(), Not(testing::Contains(HasSubstr("dialog:"))));
        EXPECT_EQ(own.retries, 0);
        EXPECT_EQ(own.cancels, 0);

        view = nullptr;
        // Removes this case's screen before the next one is built; otherwise two screens would
        // exist side by side and the view would read both.
        Platform::DestroyImmediate(own.root);
    }
}

TEST_F(TerminalView, ReadsTheLoadingScreenItsUpdateBarAndItsConfirmBox)
{
    LoadLauncherScreens();
    Morrow::SceneLoading& loading = *Morrow::SceneLoading::Instance;
    Morrow::LoadingConfirmBox& box = *loading.m_confirmBox;
    float progress = 0.3f;
    // The screen gets a function to ask, not a value. It refers to a local variable, which has to
    // live as long as the screen asks for it.
    loading.CurrentProgress([&] { return progress; });
    OpenPlain();
    int downloads = 0;
    // The steps run on one view, so a step lists just what changed. No key is typed and automatic
    // answers are off, so the questions are shown and replaced without an answer.
    const struct {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> lines;
    } steps[] = {
        { "the normal bar", [] {}, { "progress: 30%" } },
        { "tips", [&] { loading.TipsText("Checking the version"); }, { "tips: Checking the version" } },
        { "the update bar takes over",
            [&] {
                // The download progress counts from 0 to 100, unlike the normal bar's 0 to 1: 42.5
                // prints as 42%. The update bar replaces the normal one in the output, so there is
                // still a single progress line.
                loading.DownloadProgress(42.5f, "3M", "8M", "1M/S");
                loading.TipsText("Downloading 3M of 8M");
            },
            { "tips: Downloading 3M of 8M", "progress: 42%" } },
        { "a question with a reward",
            [&] {
                box.m_labConfirm->text = "Download";
                box.m_labCancel->text = "Later";
                loading.ShowConfirmBox("Download 8M?", Morrow::ConfirmAction::Lambda([&] { ++downloads; }),
                    Morrow::ConfirmAction(), std::string("100 gems"));
            },
            { "dialog: Download 8M? (reward: 100 gems) [Download] [Later]" } },
        { "the single-button form",
            [&] {
                // The label is set after the call because showing the single-button form writes a
                // label of its own, which would replace a text set before.
                loading.ShowConfirmBox("No network", Morrow::ConfirmAction(), std::nullopt);
                box.m_labMid->text = "Retry";
            },
            { "dialog: No network [Retry]" } },
        { "the screen hidden, its box with it", [&] { loading.Show(false, 1); }, { "dialog closed" } },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        Frames(5);
        EXPECT_THAT(TakeLines(), ElementsAreArray(step.lines));
    }
    // Showing the download question must not run its action; replacing it or hiding the screen
    // must not either.
    EXPECT_EQ(downloads, 0);
}

// The next dialog opens from inside the press and has the same text and buttons, with no closed
// frame between the two. Comparing texts alone would take it for the one already answered and
// leave it open for good.
TEST_F(TerminalView, AutoAnswerTakesAConfirmBoxShownAgainByItsOwnActionAsANewDialog)
{
    LoadLauncherScreens();
    Morrow::SceneLoading& loading = *Morrow::SceneLoading::Instance;
    int attempts = 0, downloads = 0, quits = 0;
    // A retry that fails twice shows the very same dialog again from inside the press.
    std::function<void()> ask = [&] {
        // Presses one and two leave attempts below 3 and ask again; press three shows the download
        // question, and press four accepts it. That makes three "No network" dialogs and four
        // answers.
        loading.ShowConfirmBox("No network", Morrow::ConfirmAction::Lambda([&] {
            if (++attempts < 3)
                ask();
            else
                loading.ShowConfirmBox("Download 8M?", Morrow::ConfirmAction::Lambda([&] { ++downloads; }),
                    Morrow::ConfirmAction::Lambda([&] { ++quits; }), std::nullopt);
        }),
            std::nullopt);
    };
    ask();
    OpenPlain(/*autoAnswer*/ true);
    Frames(30);
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(loading.m_confirmBox->IsVisible());
    const std::string text = out.str();
    EXPECT_EQ(Count(text, "dialog: No network"), 3u);
    // The two-button form keeps the label texts it finds, so it shows those left by the
    // single-button form before it.
    EXPECT_EQ(Count(text, "dialog: Download 8M? [UPDATE_BTN_UPDATE] [GLOBAL_MSGBOX_COMMON_NO]"), 1u);
    EXPECT_EQ(Count(text, "answered: [UPDATE_BTN_UPDATE]"), 4u);
}

TEST_F(TerminalView, TheDialogOnTheHighestCanvasIsAnsweredFirst)
{
    LoadLauncherScreens();
    Morrow::SceneLoading& loading = *Morrow::SceneLoading::Instance;
    int downloads = 0;
    // Two dialogs are open at once: this one on the canvas with sorting order 10 and the agreement
    // on the one with 20. The higher one is printed and answered while the lower one waits.
    loading.ShowConfirmBox("Download 8M?", Morrow::ConfirmAction::Lambda([&] { ++downloads; }),
        Morrow::ConfirmAction(), std::nullopt);
    Morrow::UserAgreement::Instance->Show();
    // The agreement's default is Agree, although Exit stands before it in the template, so being
    // first in the hierarchy does not decide. Exit is labelled by its text; the others have none
    // and go by their objects' names.
    OpenPlain(/*autoAnswer*/ true);
    Frames(1);
    // No load is pending: the bar follows the asset loader, which counts that as all done.
    EXPECT_THAT(TakeLines(),
        ElementsAre("progress: 100%", "dialog: Please read and agree [Agree] [Exit] [Terms] [Privacy]",
            "answered: [Agree]"));
    // Shows that the press ran the agreement's own action, which stores the acceptance, and did
    // not just print an answer.
    EXPECT_EQ(Platform::Preferences::GetInt(std::string(Morrow::UserAgreement::PREFERENCES_KEY)), 1);
    EXPECT_EQ(downloads, 0);
    Frames(3); // the agreement destroys itself at the end of the next frame
    EXPECT_FALSE(Morrow::UserAgreement::Instance);
    // The download question gets its turn by itself once the agreement is gone.
    EXPECT_EQ(downloads, 1);
    // The two-button form keeps the labels, empty here: the buttons go by their objects' names.
    EXPECT_THAT(TakeLines(),
        ElementsAre("dialog: Download 8M? [Confirm] [Cancel]", "answered: [Confirm]", "dialog closed"));
}

TEST_F(TerminalView, TheBoxShowsTipsBarAndDialogAndKeepsItsPlace)
{
    BuildOwnScreen();
    own.tips->text = "Checking the version";
    own.bar->SetValue(0.5f);
    own.panel->SetActive(true);
    OpenBox(/*columns*/ 48);
    Frames(1);
    EXPECT_THAT(LastBox(out.str()),
        ElementsAre("+- morrow ------------------------------------+",
            "| Checking the version                        |",
            "| [##########----------] 50%                  |",
            "|                                             |",
            "| Network lost                                |",
            "| [1] Retry  [2] Cancel                       |",
            "| keys 1-2, Enter: Retry                      |",
            "+---------------------------------------------+"))
        << "one cell narrower than the terminal";
    // Eight lines: two borders, tips, bar, gap, message, buttons and key hint. The cursor moves
    // below are worked out from this height.
    const size_t boxHeight = LastBox(out.str()).size();

    out.str({});
    Frames(60);
    EXPECT_EQ(out.str(), "") << "nothing changed, nothing drawn";

    own.panel->SetActive(false);
    // One frame is enough here, because the last drawing lies a second back and the limit on
    // redraws has run out.
    Frames(1);
    // The cursor rests on the line below the box, so going up by the old height, 8, reaches the
    // top border. It must be the old height and not the new one, or the smaller box would start
    // too low.
    const std::string redraw = out.str();
    EXPECT_TRUE(redraw.starts_with("\r\x1b[" + std::to_string(boxHeight) + "A"))
        << "back to the box's first line";
    EXPECT_TRUE(redraw.ends_with("\x1b[J")) << "the shorter box clears what the longer one left";
    // Closing the dialog takes away the gap, the message, the buttons and the key hint, which
    // leaves four lines.
    EXPECT_EQ(LastBox(redraw).size(), boxHeight - 4);

    // A host line goes above the box: the box is erased, the line written, the box drawn again.
    out.str({});
    // The line is written at once, without waiting for a frame. Now the box on screen is four
    // lines high, so the cursor goes up by four.
    view->Print("morrow: hand-over done");
    EXPECT_EQ(out.str(), "\r\x1b[" + std::to_string(boxHeight - 4) + "A\x1b[J" + "morrow: hand-over done\n");
    // The box comes back with a later frame, since it was last drawn less than a tenth of a second
    // ago.
    Frames(6);
    EXPECT_EQ(LastBox(out.str()).size(), boxHeight - 4);
}

TEST_F(TerminalView, TheBoxIsRedrawnAtMostTenTimesASecond)
{
    BuildOwnScreen();
    OpenBox();
    Frames(1);
    // Drops the first drawing, so the count covers just the second that follows.
    out.str({});
    // The tips change in each of the 60 frames, so there is something to draw all the time and the
    // limit alone decides how often it happens.
    for (int frame = 0; frame < 60; ++frame) {
        own.tips->text = "frame " + std::to_string(frame);
        Frames(1);
    }
    const size_t redraws = Count(out.str(), "+- morrow");
    EXPECT_LE(redraws, 10u);
    EXPECT_GE(redraws, 9u) << "every tenth of a second that saw a change";
    // The change of the last frame may still be waiting for its redraw. Finish must not wait, or
    // the final state would never reach the terminal.
    view->Finish();
    EXPECT_THAT(LastBox(out.str()), testing::Contains(HasSubstr("frame 59"))) << "Finish draws the latest";
}

TEST_F(TerminalView, CutsAndCleansTextsBetweenCodePoints)
{
    // The ellipsis takes one cell of the width. At 5 columns four cells remain, room for two wide
    // characters; at 4 columns three remain, and since half a character cannot be drawn the result
    // is just 3 wide. That is why the check below allows less than the full width. A text that
    // fits exactly stays whole.
    const struct {
        std::string text;
        int columns;
        std::string truncated;
    } truncations[] = {
        { "héllo wörld", 5, "héll…" },
        { "héllo", 5, "héllo" },
        { "加载资源中", 5, "加载…" }, // two cells each
        { "加载资源中", 4, "加…" },
        { "加载资源中", 10, "加载资源中" },
        { "cafe\u0301 au lait", 5, "cafe\u0301…" }, // the accent stays with its letter
        { "🙂🙂🙂", 4, "🙂…" },
        { "abc", 1, "…" },
        { "abc", 0, "" },
    };
    for (const auto& t : truncations) {
        SCOPED_TRACE(t.text + " in " + std::to_string(t.columns));
        EXPECT_EQ(TerminalText::Truncate(t.text, t.columns), t.truncated);
        EXPECT_LE(TerminalText::Columns(TerminalText::Truncate(t.text, t.columns)), t.columns);
    }

    // A control character becomes one space, also when it is two bytes long like U+009B. A
    // sequence cut short gives one replacement character for all its bytes, while bytes that can
    // form no legal character give one each: two for the overlong form, three for the surrogate,
    // four for the value that is too high.
    const struct {
        std::string text;
        std::string clean;
    } cleanings[] = {
        { "plain", "plain" },
        { "a\nb\tc\rd", "a b c d" },
        { "\x1b[2Jwiped", " [2Jwiped" },
        { "c1 \xC2\x9B"
          "2J",
            "c1  2J" }, // U+009B, a one-character escape
        { "cut \xE5\x8A", "cut \uFFFD" }, // a sequence cut short
        { "stray \x80 byte", "stray \uFFFD byte" },
        { "overlong \xC0\xAF", "overlong \uFFFD\uFFFD" },
        { "surrogate \xED\xA0\x80", "surrogate \uFFFD\uFFFD\uFFFD" },
        { "too high \xF4\x90\x80\x80", "too high \uFFFD\uFFFD\uFFFD\uFFFD" },
        { "加载\xE5\x8A资源", "加载\uFFFD资源" },
    };
    for (const auto& c : cleanings) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(TerminalText::Clean(c.text), c.clean);
    }

    // Words break at a space, which is dropped; wide characters may break anywhere, two to a line
    // of 4 cells; a word longer than the line is cut. An empty text gives one empty line, not
    // none.
    EXPECT_THAT(TerminalText::Wrap("the quick brown fox", 9), ElementsAre("the quick", "brown fox"));
    EXPECT_THAT(TerminalText::Wrap("加载资源中", 4), ElementsAre("加载", "资源", "中"));
    EXPECT_THAT(TerminalText::Wrap("abcdefghij", 4), ElementsAre("abcd", "efgh", "ij"));
    EXPECT_THAT(TerminalText::Wrap("", 4), ElementsAre(""));
}

// The texts mix wide characters, accents that take no cell, broken bytes and an escape, because
// byte count, character count and cell count differ in them. A border in the wrong column would
// show that the view padded or cut by the wrong one.
TEST_F(TerminalView, EveryBoxLineIsWholeUtf8OfTheBoxWidth)
{
    const std::string texts[] = {
        "正在检查版本信息，请稍候。正在检查版本信息，请稍候。正在检查版本信息，请稍候。",
        "Téléchargement des ressources du jeu en cours, veuillez patienter s'il vous plaît",
        "cut in the middle \xE5\x8A and a stray \x80 byte and an escape \x1b[2J here",
        "🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂"
        "🙂",
        "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e"
        "\u0301"
        "e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301",
    };
    BuildOwnScreen();
    own.panel->SetActive(true);
    // An odd width leaves 32 cells for the box, so wide characters do not always end at its edge
    // and some lines need padding.
    const int columns = 33;
    OpenBox(columns);
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        own.tips->text = text;
        // Three copies make the message longer than the box may show, so the limit on message
        // lines takes effect.
        own.message->text = text + "\n" + text + "\n" + text;
        own.retry->GetComponent<Text>()->text = text;
        // Seven frames are about 0.117 s, longer than the least time between two redraws, so the
        // box read below holds this text.
        Frames(7);
        const std::vector<std::string> box = LastBox(out.str());
        ASSERT_FALSE(box.empty());
        for (const std::string& line : box) {
            // Clean changes nothing in a text that is already clean, so an equal result shows that
            // no sequence was cut and no control character got through.
            EXPECT_EQ(TerminalText::Clean(line), line) << "whole sequences, no control characters";
            EXPECT_EQ(TerminalText::Columns(line), columns - 1) << line;
        }
        // An upper bound, not an exact height. The button labels are as long as the texts, yet the
        // buttons may take two rows at most.
        const size_t borders = 2, tips = 1, bar = 1, gap = 1, buttonRows = 2, keyHint = 1;
        EXPECT_LE(box.size(),
            borders + tips + bar + gap + Morrow::TerminalView::MAX_MESSAGE_LINES + buttonRows + keyHint);
    }
}

// A terminal reports key presses but no releases, so ArrowKeys treats an arrow as held for a short
// time after its last sequence. The test moves that time by hand to catch the moment when some
// arrows have run out and another has not.
TEST(ArrowKeys, ArrowSequencesAreHeldKeysOfTheEngineAndOtherBytesPassThrough)
{
    using Platform::Input;
    Input::ResetForTests();
    Platform::ManualClock clock;
    Platform::Engine engine({ .clock = &clock });
    ScriptedKeys terminal;
    double now = 0;
    // The arrows read their own time from now, apart from the engine's clock. Later the test moves
    // now alone, without an engine step.
    Morrow::ArrowKeys arrows(terminal, [&] { return now; });
    auto frame = [&](double seconds) {
        now += seconds;
        clock.Advance(seconds);
        engine.Step();
    };
    // Left and up come in their two spellings, with a bracket and with an O. The escape and
    // bracket at the end are the start of a third sequence and must be neither passed on nor lost.
    terminal.Type("1\x1b[D2\x1bOA\x1b[");
    EXPECT_EQ(arrows.Read(), "12") << "the arrows are taken out, a cut sequence waits";
    frame(0.05);
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), -1);
    EXPECT_EQ(Input::GetAxisRaw("Vertical"), 1);
    // The C completes the sequence begun in the previous read and makes it a right arrow. The new
    // escape at the end waits in turn.
    terminal.Type("C\x1b");
    EXPECT_EQ(arrows.Read(), "");
    frame(0.05);
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 0) << "right joined left";
    // The two ages lie on either side of the holding time: 0.25 s is too long and 0.2 s is not.
    now += 0.15; // left and up were last seen 0.25 s ago, right 0.2 s ago
    // Arrows are let go inside Read, so it has to be called even though nothing was typed.
    EXPECT_EQ(arrows.Read(), "");
    // Steps the engine without moving time, so that the input shows the releases while the right
    // arrow stays young enough to count.
    frame(0);
    EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 1);
    EXPECT_EQ(Input::GetAxisRaw("Vertical"), 0);
    terminal.Type("x");
    // The x cannot continue an arrow sequence, so the escape that was held back is passed on in
    // front of it.
    EXPECT_EQ(arrows.Read(), "\x1bx") << "a lone escape is a key of its own";
    Input::ResetForTests();
}

// The panel draws its controls anew in each pass and learns of input from their return values, so
// the counters and the speed show what the overlay keys really did.
class PanelLike final : public Platform::Component {
public:
    float speed = 1;
    int low = 0, high = 0;
    void OnGUI() override
    {
        // Drawn before the slider, so in the pass that moves the slider it still shows the old
        // speed. Speed 1 reads 4 and speed 1.25 reads 5.
        Platform::Gui::Box({ 0, 0, 100, 20 }, "Speed: " + std::to_string(int(speed * 4)));
        // Gives its name to the control drawn next, the slider; this is the name the overlay
        // prints.
        Platform::Gui::SetNextControlName("Speed");
        speed = Platform::Gui::HorizontalSlider({ 0, 20, 100, 20 }, speed, 0, 4);
        // Button returns true in the pass that takes the press, which adds one; otherwise it adds
        // zero.
        low += Platform::Gui::Button({ 0, 40, 50, 20 }, "Low");
        high += Platform::Gui::Button({ 50, 40, 50, 20 }, "High");
        // Nine lines, of which the overlay lists the last eight, so m1 is missing from the
        // expected output.
        Platform::Gui::Label({ 0, 60, 100, 100 }, "m1\nm2\nm3\nm4\nm5\nm6\nm7\nm8\nm9\n");
    }
};

TEST(OverlayKeys, ShowTheDrawnControlsPressThemByLetterAndHoldTwoFingers)
{
    using Platform::Input;
    Input::ResetForTests();
    Platform::Gui::ResetForTests();
    Platform::ManualClock clock;
    Platform::Engine engine({ .clock = &clock });
    auto* panel = Platform::GameObject::Create("panel")->AddComponent<PanelLike>();
    ScriptedKeys terminal;
    Morrow::OverlayKeys overlays(terminal);
    auto frame = [&] {
        clock.Advance(0.1);
        engine.Step();
    };
    // The overlay lists what was drawn, so the panel has to be drawn before there is anything to
    // show.
    frame();
    frame();
    EXPECT_TRUE(overlays.TakeLines().empty()) << "nothing until shown";
    // The keys are handled in order. The b comes while the overlays are still hidden and passes
    // through; the o then shows them and is used up.
    terminal.Type("b1o");
    EXPECT_EQ(overlays.Read(), "b1") << "letters pass through while the overlays are hidden";
    EXPECT_THAT(overlays.TakeLines(), ElementsAre("overlay: shown (o hides)", "overlay: box Speed: 4", "overlay: slider Speed 1 in 0..4 (keys < >)",
        "overlay: [a] Low", "overlay: [b] High", "overlay: | m2", "overlay: | m3", "overlay: | m4", "overlay: | m5", "overlay: | m6",
        "overlay: | m7", "overlay: | m8", "overlay: | m9"));
    EXPECT_TRUE(overlays.TakeLines().empty()) << "printed again only when the drawing changes";

    // With the overlays shown, b is the letter of the High button and > moves the slider; the 2
    // means nothing to them and passes on.
    terminal.Type("b>>2");
    EXPECT_EQ(overlays.Read(), "2");
    // Read just notes the press and the move. The panel takes them when it draws, so the counters
    // change with the next frame.
    frame();
    EXPECT_EQ(panel->high, 1);
    EXPECT_EQ(panel->low, 0);
    // The range 0..4 in sixteenths gives steps of 0.25, so 1 becomes 1.25. Added up, the two keys
    // would have given 1.5.
    EXPECT_FLOAT_EQ(panel->speed, 1.25f) << "one sixteenth of the range up (the second > in the same frame moved from the same value)";
    frame(); // the box drawn before the slider moved shows the new speed a pass later
    EXPECT_THAT(overlays.TakeLines(), testing::Contains("overlay: box Speed: 5"));

    // The key switches the hold on and off, because a terminal cannot tell when a key is let go.
    // Both touches stay down until the second h.
    terminal.Type("h");
    overlays.Read();
    frame();
    EXPECT_EQ(Input::TouchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).phase, Platform::TouchPhase::Began);
    EXPECT_TRUE(overlays.Holding());
    terminal.Type("h");
    overlays.Read();
    // A released touch is still reported for one frame, with the phase Ended, so that code
    // watching the phases sees it end. The frame after that has no touches.
    frame();
    EXPECT_EQ(Input::GetTouch(0).phase, Platform::TouchPhase::Ended);
    frame();
    EXPECT_EQ(Input::TouchCount(), 0);
    // Input and Gui are static and outlive the local engine, so they are reset for the tests that
    // follow.
    Input::ResetForTests();
    Platform::Gui::ResetForTests();
}

} // namespace
