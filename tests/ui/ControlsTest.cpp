/*
 * Checks the interface controls on a live engine: what a press or a new value does to a control,
 * and which listeners hear of it. Most tests add listeners that write to a log or a list, act on
 * the control and compare what was written, so order and number of calls are checked together. The
 * layout test works out sizes from anchors through a chain of parents. The last two build controls
 * from JSON templates, which needs the types registered first, and look at the fields, the
 * references and the messages on the console.
 */
#include "platform/Console.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/ObjectTemplate.h"
#include "platform/TypeRegistry.h"
#include "platform/ui/Ui.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Platform;
using namespace Platform::Ui;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A listener target that can be destroyed.
class Receiver : public Component {
public:
    // Points to the fixture's log. AddComponent takes no arguments here, so MakeReceiver sets it
    // afterwards, before any listener can run.
    std::vector<std::string>* log = nullptr;
    void OnPressed() { log->push_back("receiver"); }
    void OnToggled(bool on) { log->push_back(on ? "on" : "off"); }
};

class UiTest : public ::testing::Test {
protected:
    // Declared before the engine, which keeps a pointer to it: members are built in this order and
    // destroyed in reverse.
    ManualClock clock;
    Engine engine { EngineDesc { .clock = &clock } };
    std::vector<std::string> log;

    // The recent messages don't belong to one engine, so they are emptied before each test. Tests
    // that expect none, or an exact number, depend on it.
    void SetUp() override { Console::ClearRecent(); }

    void Frame(double dt = 0.016)
    {
        clock.Advance(dt);
        engine.Step();
    }
    Receiver* MakeReceiver(const char* name)
    {
        auto* r = GameObject::Create(name)->AddComponent<Receiver>();
        r->log = &log;
        return r;
    }
    // The delegate has no target object, so nothing that is destroyed can silence it. Each call
    // makes a callable of its own, so two notes with the same text are not equal to each other.
    Delegate<void()> Note(std::string text)
    {
        return Delegate<void()>::Lambda([this, text] { log.push_back(text); });
    }
};

// The empty classes add nothing to the fixture. They only give the tests of each control a group
// name.
class ButtonTest : public UiTest {};
class ToggleTest : public UiTest {};
class SliderTest : public UiTest {};
class ImageTest : public UiTest {};
class RectTransformTest : public UiTest {};
class UiTypesTest : public UiTest {};

} // namespace

TEST_F(ButtonTest, ClickCallsListenersInTheOrderAdded)
{
    auto* button = GameObject::Create("B")->AddComponent<Button>();
    Receiver* receiver = MakeReceiver("R");
    button->onClick.AddListener(Note("first"));
    button->onClick.AddListener(Delegate<void()>(receiver, &Receiver::OnPressed));
    // The third way to make a listener: a lambda tied to a target. With the plain lambda and the
    // member function above, all three kinds are called in one click.
    button->onClick.AddListener(Delegate<void()>::Bind(receiver, [this] { log.push_back("bound"); }));
    EXPECT_EQ(button->onClick.ListenerCount(), 3u);

    EXPECT_TRUE(button->Click());
    EXPECT_THAT(log, ElementsAre("first", "receiver", "bound"));

    // Removal is by identity: a new delegate of the same function and target matches.
    log.clear();
    EXPECT_TRUE(button->onClick.RemoveListener(Delegate<void()>(receiver, &Receiver::OnPressed)));
    EXPECT_FALSE(button->onClick.RemoveListener(Note("first"))); // another callable, not the added one
    button->Click();
    EXPECT_THAT(log, ElementsAre("first", "bound"));

    log.clear();
    button->onClick.RemoveAllListeners();
    // True means that the button took the press, even when nobody listens.
    EXPECT_TRUE(button->Click());
    EXPECT_THAT(log, IsEmpty());
}

TEST_F(ButtonTest, ClickDoesNothingUnlessInteractableEnabledAndActive)
{
    struct Case {
        const char* what;
        // Reaches both the button and its parent, since a press can be blocked from above. The
        // lambdas capture nothing, so they convert to plain function pointers.
        void (*spoil)(Button&, GameObject& parent);
    };
    const Case cases[] = {
        { "not interactable", [](Button& b, GameObject&) { b.interactable = false; } },
        { "component disabled", [](Button& b, GameObject&) { b.SetEnabled(false); } },
        { "object inactive", [](Button& b, GameObject&) { b.GetGameObject().SetActive(false); } },
        { "parent inactive", [](Button&, GameObject& parent) { parent.SetActive(false); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New objects for each case, so that one spoiled state doesn't carry over into the next.
        GameObject* parent = GameObject::Create("Panel");
        auto* button = GameObject::Create("B", parent)->AddComponent<Button>();
        button->onClick.AddListener(Note("clicked"));
        c.spoil(*button, *parent);
        log.clear();
        // In the last case nothing on the button itself has changed. It still refuses, because the
        // parent's state counts too.
        EXPECT_FALSE(button->IsInteractable());
        EXPECT_FALSE(button->Click());
        EXPECT_THAT(log, IsEmpty());
    }
}

TEST_F(ButtonTest, ListenerOfADestroyedTargetIsSkipped)
{
    auto* button = GameObject::Create("B")->AddComponent<Button>();
    Receiver* gone = MakeReceiver("Gone");
    Receiver* kept = MakeReceiver("Kept");
    button->onClick.AddListener(Delegate<void()>(gone, &Receiver::OnPressed));
    // Tied to the object and not to the component, so both kinds of target are covered by one
    // destruction.
    button->onClick.AddListener(Delegate<void()>::Bind(&gone->GetGameObject(), [this] { log.push_back("bound to gone"); }));
    button->onClick.AddListener(Delegate<void()>(kept, &Receiver::OnPressed));
    Destroy(&gone->GetGameObject());
    // Destruction is deferred, so a frame has to run before the click finds the targets gone.
    Frame();

    EXPECT_TRUE(button->Click());
    // Both receivers would write the same word, so it is the single entry that shows that only the
    // living one was called.
    EXPECT_THAT(log, ElementsAre("receiver"));
    EXPECT_THAT(Console::Recent(), IsEmpty()); // skipped, not called and failed
}

TEST_F(ButtonTest, ARaisingListenerIsReportedAndTheOthersStillRun)
{
    auto* button = GameObject::Create("B")->AddComponent<Button>();
    button->onClick.AddListener(Delegate<void()>::Lambda([] { throw std::runtime_error("handler broke"); }));
    button->onClick.AddListener(Note("after"));
    // The exception stays inside the click: the call returns normally and the press counts as
    // taken.
    EXPECT_TRUE(button->Click());
    EXPECT_THAT(log, ElementsAre("after"));
    auto recent = Console::Recent();
    // Must hold before the first message is read, as an empty list has no element 0.
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0].type, LogType::Exception);
    EXPECT_THAT(recent[0].message, ::testing::HasSubstr("handler broke"));
}

TEST_F(ButtonTest, ListenerAddedDuringAClickRunsFromTheNextClick)
{
    auto* button = GameObject::Create("B")->AddComponent<Button>();
    // This listener adds another one at every click. The first click runs it alone; the second
    // runs it and the note added by the first, while the note added by the second waits in turn.
    // Adding to the list during a click therefore doesn't disturb the round under way.
    button->onClick.AddListener(Delegate<void()>::Lambda([this, button] {
        log.push_back("adder");
        button->onClick.AddListener(Note("added"));
    }));
    button->Click();
    EXPECT_THAT(log, ElementsAre("adder"));
    button->Click();
    EXPECT_THAT(log, ElementsAre("adder", "adder", "added"));
}

TEST_F(ToggleTest, NotifiesOnlyWhenTheStateChanges)
{
    auto* toggle = GameObject::Create("T")->AddComponent<Toggle>();
    Receiver* receiver = MakeReceiver("R");
    toggle->onValueChanged.AddListener(Delegate<void(bool)>(receiver, &Receiver::OnToggled));
    EXPECT_TRUE(toggle->IsOn());

    toggle->SetIsOn(true); // unchanged
    EXPECT_THAT(log, IsEmpty());
    toggle->SetIsOn(false);
    EXPECT_THAT(log, ElementsAre("off"));
    // Moves the state back to on, as the next line proves, while the log keeps its single entry.
    toggle->SetIsOnWithoutNotify(true);
    EXPECT_TRUE(toggle->IsOn());
    EXPECT_THAT(log, ElementsAre("off"));

    // A click flips the state through the same path that notifies, so two clicks add "off" and
    // "on".
    EXPECT_TRUE(toggle->Click());
    EXPECT_FALSE(toggle->IsOn());
    EXPECT_TRUE(toggle->Click());
    EXPECT_TRUE(toggle->IsOn());
    EXPECT_THAT(log, ElementsAre("off", "off", "on"));

    // The flag blocks presses only, not calls from code.
    toggle->interactable = false;
    EXPECT_FALSE(toggle->Click());
    EXPECT_TRUE(toggle->IsOn());
    toggle->SetIsOn(false); // code still sets it
    EXPECT_THAT(log, ElementsAre("off", "off", "on", "off"));
}

TEST_F(SliderTest, ValuesAreClampedToTheRangeAndNotifiedWhenChanged)
{
    auto* slider = GameObject::Create("S")->AddComponent<Slider>();
    // The listener writes to this local by reference, so it has to outlive the calls on the
    // slider.
    std::vector<float> heard;
    slider->onValueChanged.AddListener(Delegate<void(float)>::Lambda([&](float v) { heard.push_back(v); }));
    EXPECT_EQ(slider->MinValue(), 0);
    EXPECT_EQ(slider->MaxValue(), 1);

    struct Step {
        float set;
        float expected;
        bool notified;
    };
    // The steps share one slider, so each starts from the value the one before left. Listeners
    // hear the clamped value: 2 is heard as 1, and 5 after it is not heard because the value is
    // already 1. NaN comes while the value is 0 and changes nothing, whereas infinity clamps to
    // the maximum like any large number.
    const Step steps[] = {
        { 0.25f, 0.25f, true },
        { 0.25f, 0.25f, false }, // unchanged
        { 2, 1, true },
        { 5, 1, false }, // clamps to the same end
        { -3, 0, true },
        { std::numeric_limits<float>::quiet_NaN(), 0, false },
        { std::numeric_limits<float>::infinity(), 1, true },
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.set);
        size_t before = heard.size();
        slider->SetValue(s.set);
        EXPECT_EQ(slider->Value(), s.expected);
        // Has to stop the test when it fails, because the next check reads the last element of the
        // list.
        ASSERT_EQ(heard.size(), before + (s.notified ? 1 : 0));
        if (s.notified) {
            EXPECT_EQ(heard.back(), s.expected);
        }
    }

    heard.clear();
    slider->SetValueWithoutNotify(-1);
    EXPECT_EQ(slider->Value(), 0);
    EXPECT_THAT(heard, IsEmpty());
}

TEST_F(SliderTest, ChangingTheRangeMovesTheValueInside)
{
    auto* slider = GameObject::Create("S")->AddComponent<Slider>();
    std::vector<float> heard;
    slider->onValueChanged.AddListener(Delegate<void(float)>::Lambda([&](float v) { heard.push_back(v); }));
    slider->SetMaxValue(10);
    slider->SetValue(8);
    EXPECT_FLOAT_EQ(slider->NormalizedValue(), 0.8f);
    // The value 8 no longer fits into 0..4 and is moved to 4, which listeners hear like any other
    // change.
    slider->SetMaxValue(4);
    EXPECT_EQ(slider->Value(), 4);
    // The ends are put in order, so the value 4 is still inside and nobody is notified.
    slider->SetMinValue(5); // range now given the wrong way round: [4, 5]
    EXPECT_EQ(slider->Value(), 4);
    EXPECT_THAT(heard, ElementsAre(8, 4));

    slider->SetMinValue(2);
    // Half of the range 2..4 is 2 + 0.5 * 2 = 3. The 7 further down is clamped to 1 first and
    // gives the maximum.
    slider->SetNormalizedValue(0.5f);
    EXPECT_EQ(slider->Value(), 3);
    slider->SetNormalizedValue(7);
    EXPECT_EQ(slider->Value(), 4);
    // Both ends are now 4. The share of a range without length is defined as 0, which avoids
    // dividing by zero.
    slider->SetMinValue(4);
    EXPECT_EQ(slider->NormalizedValue(), 0); // an empty range
}

TEST_F(ImageTest, FillAmountStaysBetweenZeroAndOne)
{
    auto* image = GameObject::Create("I")->AddComponent<Image>();
    EXPECT_EQ(image->FillAmount(), 1);
    // The pairs run on one image in this order. NaN follows a value of 1 and leaves 1.
    const std::pair<float, float> cases[] = { { 0.3f, 0.3f }, { -1, 0 }, { 1.5f, 1 }, { std::nanf(""), 1 } };
    for (auto [set, expected] : cases) {
        SCOPED_TRACE(set);
        image->SetFillAmount(set);
        EXPECT_EQ(image->FillAmount(), expected);
    }
}

TEST_F(RectTransformTest, SizeFollowsTheAnchorsWithinTheParentRectangle)
{
    GameObject* canvas = GameObject::Create("Canvas");
    auto* screen = canvas->AddComponent<RectTransform>();
    screen->sizeDelta = { 1920, 1080 };
    GameObject* panel = GameObject::Create("Panel", canvas);
    auto* stretched = panel->AddComponent<RectTransform>();
    stretched->anchorMin = { 0, 0 };
    stretched->anchorMax = { 1, 1 };
    // A size is the parent's size times the anchor span, plus this delta. Here that is 1920 * 1 -
    // 20 = 1900 wide and 1080 * 1 - 40 = 1040 high, so a negative delta acts as a margin.
    stretched->sizeDelta = { -20, -40 };
    GameObject* half = GameObject::Create("Half", panel);
    auto* left = half->AddComponent<RectTransform>();
    left->anchorMin = { 0, 0 };
    left->anchorMax = { 0.5f, 1 };
    left->sizeDelta = { 0, 0 };
    // The rectangle is measured from the pivot. At the top left corner it begins at x = 0 and
    // reaches down to y = -1040.
    left->pivot = { 0, 1 };
    GameObject* fixed = GameObject::Create("Fixed", half);
    auto* icon = fixed->AddComponent<RectTransform>();

    EXPECT_EQ(screen->Size(), Vector2(1920, 1080));
    // The outermost rectangle has no parent to follow, so its size is its delta alone.
    EXPECT_EQ(screen->ParentRect(), nullptr);
    EXPECT_EQ(stretched->Size(), Vector2(1900, 1040));
    EXPECT_EQ(left->Size(), Vector2(950, 1040));
    EXPECT_EQ(left->GetRect(), (Rect { 0, -1040, 950, 1040 }));
    EXPECT_EQ(icon->Size(), Vector2(100, 100)); // equal anchors: its own size
    EXPECT_EQ(icon->GetRect(), (Rect { -50, -50, 100, 100 }));
    // Only the outermost size changes, and the grandchild follows at the next question: (1000 -
    // 20) * 0.5 = 490 and 500 - 40 = 460. Sizes are worked out through the parents, not kept from
    // the earlier call.
    screen->sizeDelta = { 1000, 500 };
    EXPECT_EQ(left->Size(), Vector2(490, 460));
}

TEST_F(UiTypesTest, RegisteredControlsAreCreatableFromATemplate)
{
    RegisterTypes();
    const TypeInfo* button = TypeRegistry::Find("Platform.Ui.Button");
    // Registering twice has to leave the first entry where it is, because the pointer taken above
    // is compared with a new lookup.
    RegisterTypes(); // again: the same entries
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(TypeRegistry::Find("Platform.Ui.Button"), button);
    EXPECT_TRUE(button->IsA(*TypeRegistry::Find("Platform.Ui.Selectable")));

    auto t = ObjectTemplate::Parse(R"({ "name": "Dialog", "objects": [
      { "id": 1, "name": "Dialog", "components": [
        { "type": "Platform.Ui.Canvas", "id": 10, "fields": { "scaleFactor": 2, "sortingOrder": 3, "worldCamera": { "ref": 11 } } },
        { "type": "Platform.Ui.RectTransform", "id": 11, "fields": { "sizeDelta": [960, 540] } } ] },
      { "id": 2, "name": "Label", "parent": 1, "components": [
        { "type": "Platform.Ui.RectTransform", "fields": { "anchorMin": [0, 0], "anchorMax": [1, 0.5],
          "pivot": [0, 0], "anchoredPosition": [4, 5], "sizeDelta": [0, 10] } },
        { "type": "Platform.Ui.Text", "fields": { "text": "Retry?", "fontSize": 28, "alignment": 4,
          "color": [1, 0.5, 0, 1], "raycastTarget": false } } ] },
      { "id": 3, "name": "Ok", "parent": 1, "components": [
        { "type": "Platform.Ui.Image", "id": 30, "enabled": false,
          "fields": { "sprite": "btn_ok", "fillAmount": 3, "color": [0, 0, 0, 0.5] } },
        { "type": "Platform.Ui.Button", "fields": { "interactable": false, "targetGraphic": { "ref": 30 } } } ] },
      { "id": 4, "name": "Mute", "parent": 1, "components": [ { "type": "Platform.Ui.Toggle", "fields": { "isOn": false } } ] },
      { "id": 5, "name": "Progress", "parent": 1, "components": [
        { "type": "Platform.Ui.Slider", "fields": { "value": 20, "minValue": 5, "maxValue": 10 } } ] }
    ] })");
    ASSERT_NE(t, nullptr);
    GameObject* dialog = t->Instantiate();
    ASSERT_NE(dialog, nullptr);
    // Unknown types are reported on the console, so silence here means that the template was taken
    // without complaint.
    EXPECT_THAT(Console::Recent(), IsEmpty());

    auto* canvas = dialog->GetComponent<Canvas>();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->scaleFactor, 2);
    EXPECT_EQ(canvas->sortingOrder, 3);
    // The template refers to the component by its id, and the new object has to point at its own
    // copy of it.
    EXPECT_EQ(canvas->worldCamera.Get(), dialog->GetComponent<RectTransform>());

    auto* labelRect = dialog->GetTransform().Find("Label")->GetComponent<RectTransform>();
    EXPECT_EQ(labelRect->anchoredPosition, Vector2(4, 5));
    // The anchors span the full width and half the height of the 960 by 540 parent: 960 * 1 + 0
    // and 540 * 0.5 + 10 = 280.
    EXPECT_EQ(labelRect->Size(), Vector2(960, 280));
    auto* text = dialog->GetComponentInChildren<Text>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "Retry?");
    EXPECT_EQ(text->fontSize, 28);
    EXPECT_EQ(text->alignment, TextAnchor::MiddleCenter);
    EXPECT_EQ(text->color, (Color { 1, 0.5f, 0, 1 }));
    EXPECT_FALSE(text->raycastTarget);

    auto* image = dialog->GetComponentInChildren<Image>();
    ASSERT_NE(image, nullptr);
    // The search in the children finds the image although it is disabled.
    EXPECT_FALSE(image->Enabled());
    EXPECT_EQ(image->sprite, "btn_ok");
    EXPECT_EQ(image->FillAmount(), 1); // clamped on the way in
    EXPECT_EQ(image->color, (Color { 0, 0, 0, 0.5f }));
    auto* ok = dialog->GetComponentInChildren<Button>();
    ASSERT_NE(ok, nullptr);
    EXPECT_FALSE(ok->interactable);
    EXPECT_EQ(ok->targetGraphic.Get(), image);

    EXPECT_FALSE(dialog->GetComponentInChildren<Toggle>()->IsOn());
    auto* slider = dialog->GetComponentInChildren<Slider>();
    EXPECT_EQ(slider->MinValue(), 5);
    EXPECT_EQ(slider->MaxValue(), 10);
    // 20 is clamped to 5..10 and gives 10. Applied first, against the default range 0..1, it would
    // become 1 and then be lifted to 5.
    EXPECT_EQ(slider->Value(), 10); // the range is set first, whatever the document order

    // Properties and colors are written back as they were read.
    auto copyTemplate = ObjectTemplate::FromObject(*dialog);
    ASSERT_NE(copyTemplate, nullptr);
    GameObject* copy = copyTemplate->Instantiate();
    // Comparing the JSON of both objects covers all the fields that are written out, so a field
    // that is read but written back differently shows up here.
    EXPECT_EQ(ObjectTemplate::ToJson(*copy), ObjectTemplate::ToJson(*dialog));
    EXPECT_EQ(copy->GetComponentInChildren<Slider>()->Value(), 10);
}

TEST_F(UiTypesTest, BaseControlsAreNotCreatable)
{
    RegisterTypes();
    auto t = ObjectTemplate::Parse(R"({ "objects": [ { "id": 1, "components": [
      { "type": "Platform.Ui.Graphic" }, { "type": "Platform.Ui.Selectable" } ] } ] })");
    // Parsing succeeds, since the refusal comes only when the object is made.
    ASSERT_NE(t, nullptr);
    GameObject* go = t->Instantiate();
    // The object itself is still created. Neither listed component is on it, and the one counted
    // is the one it has without them.
    EXPECT_EQ(go->Components().size(), 1u);
    // One message for each of the two refused types, so the first refusal doesn't end the work on
    // the object.
    EXPECT_EQ(Console::Recent().size(), 2u);
}
