/*
 * Turns the live scene into one Screen value in two passes. Walker::Visit descends from each root
 * object, reads the launcher's own components on the spot and gathers other drawn controls into
 * lists. Walker::Finish then groups the gathered buttons into panels, fills in tips and progress
 * if no loading screen was met, and picks the topmost dialog. It has to run after the last Visit,
 * because those choices depend on the whole scene. The lists hold raw pointers into the scene, so
 * a Walker is good for a single read.
 */
#include "apps/morrow/ScreenReader.h"

#include "launcher/LoadingConfirmBox.h"
#include "launcher/SceneLoading.h"
#include "launcher/UserAgreement.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

#include <cstdint>
#include <utility>

namespace Morrow {

namespace {

using Platform::GameObject;
using Platform::Transform;
using Platform::Ui::Button;
using Platform::Ui::Canvas;
using Platform::Ui::Slider;
using Platform::Ui::Text;

// Null counts as not drawn, so callers can pass the result of Ref::Get() unchecked. Canvases are
// not looked at here; Visit deals with those.
bool Drawn(const Platform::Component* control)
{
    return control && control->IsActiveAndEnabled() && !control->IsDestroyRequested();
}

std::optional<std::string> TextOf(const Text* text)
{
    if (!Drawn(text) || text->text.empty())
        return std::nullopt;
    return text->text;
}

// The climb starts at `inner` itself, so an object is within itself. That makes a text on the
// button's own object count as part of the button.
bool IsWithin(const Transform& inner, const Transform& outer)
{
    for (const Transform* t = &inner; t; t = t->Parent())
        if (t == &outer)
            return true;
    return false;
}

// The first drawn, non-empty text on or below `root`, skipping the subtrees of `skip`.
const Text* FirstText(const GameObject& root, const std::vector<const GameObject*>& skip = {})
{
    if (!root.ActiveInHierarchy())
        return nullptr;
    // Returning here, before the children are reached, leaves out the whole subtree of a skipped
    // object.
    for (const GameObject* s : skip)
        if (s == &root)
            return nullptr;
    for (const Text* text : root.GetComponents<Text>())
        if (TextOf(text))
            return text;
    for (const Transform* child : root.GetTransform().Children())
        if (const Text* text = FirstText(child->GetGameObject(), skip))
            return text;
    return nullptr;
}

// `label` may be null, hidden or empty; the search then moves on to the button's own texts and
// ends at the object name.
std::string LabelOf(const Button& button, const Text* label)
{
    if (std::optional<std::string> text = TextOf(label))
        return *text;
    if (const Text* own = FirstText(button.GetGameObject()))
        return own->text;
    return button.GetGameObject().Name();
}

// A button referenced twice is kept once, at its first place, so the call order decides which
// button is the default.
void AddButton(ScreenDialog& dialog, Button* button, const Text* label)
{
    if (!Drawn(button))
        return;
    for (const ScreenButton& known : dialog.buttons)
        if (known.button.Get() == button)
            return;
    dialog.buttons.push_back({ LabelOf(*button, label), button });
}

class Walker {
public:
    Screen screen;

    // `canvas` is the nearest canvas above the object, null until one is met. Both it and
    // `insideLoading` are passed by value, so a change made here reaches the subtree but not the
    // siblings.
    void Visit(GameObject& object, const Canvas* canvas, bool insideLoading)
    {
        if (!object.ActiveInHierarchy() || object.IsDestroyRequested())
            return;
        // Numbers objects in walk order; between dialogs of equal sorting order the higher number
        // wins.
        ++m_sequence;
        if (const Canvas* own = object.GetComponent<Canvas>()) {
            if (!own->Enabled())
                return;
            // A nested canvas replaces the outer one: below a canvas of order 10 inside one of
            // order 0, dialogs are ranked with 10.
            canvas = own;
        }
        if (canvas) {
            if (const LoadingConfirmBox* box = object.GetComponent<LoadingConfirmBox>()) {
                ReadConfirmBox(*box, canvas->sortingOrder);
                // Not descending keeps the box's buttons from being collected a second time as a
                // generic panel.
                return;
            }
            if (const UserAgreement* agreement = object.GetComponent<UserAgreement>()) {
                ReadAgreement(*agreement, canvas->sortingOrder);
                return;
            }
            if (const SceneLoading* loading = object.GetComponent<SceneLoading>()) {
                // The first loading screen met supplies tips and progress; a later one is not
                // read, but its controls are still kept out of the generic lists.
                if (!m_loadingDrawn)
                    ReadLoading(*loading);
                m_loadingDrawn = true;
                insideLoading = true;
            }
            if (!insideLoading)
                Collect(object, canvas->sortingOrder);
        }
        // The walk goes on below a loading screen too, so a confirm box placed under it is still
        // found.
        for (Transform* child : object.GetTransform().Children())
            Visit(child->GetGameObject(), canvas, insideLoading);
    }

    void Finish()
    {
        // Must come first: it fills m_panels, which the tips search below excludes, and adds the
        // generic dialogs to m_dialogs.
        ReadGenericPanels();
        if (!m_loadingDrawn) {
            for (const Text* text : m_texts)
                if (!IsInsideAny(*text, m_panels) && !IsInsideAny(*text, m_buttonObjects)) {
                    screen.tips = text->text;
                    break;
                }
            if (!m_sliders.empty())
                screen.progress = m_sliders.front()->NormalizedValue();
        }
        const Found* top = nullptr;
        // Compares order first, then sequence: (5, 30) beats (5, 12), and (10, 3) beats both.
        for (const Found& found : m_dialogs)
            if (!top || std::pair(found.order, found.sequence) >= std::pair(top->order, top->sequence))
                top = &found;
        if (top)
            screen.dialog = top->dialog;
    }

private:
    struct Found {
        ScreenDialog dialog;
        int32_t order = 0;
        int64_t sequence = 0;
    };
    struct GenericButton {
        Button* button;
        int32_t order;
        int64_t sequence;
    };

    void ReadLoading(const SceneLoading& loading)
    {
        screen.tips = TextOf(loading.m_tipsLb.Get());
        const GameObject* updateBackground = loading.m_UpdateBG.Get();
        // The normal bar wins when both are drawn. For the update bar, an unset background
        // reference is no obstacle, while one that is set must resolve to an active object.
        if (const Slider* bar = loading.m_progress.Get(); Drawn(bar))
            screen.progress = bar->NormalizedValue();
        else if (const Slider* update = loading.m_UpdateProgress.Get(); Drawn(update)
                 && (loading.m_UpdateBG.IsUnset()
                     || (updateBackground && updateBackground->ActiveInHierarchy())))
            screen.progress = update->NormalizedValue();
    }

    void ReadConfirmBox(const LoadingConfirmBox& box, int32_t order)
    {
        ScreenDialog dialog;
        dialog.message = TextOf(box.m_confirmInfoLb.Get()).value_or(std::string());
        const GameObject* rewardArea = box.goReward.Get();
        if (box.goReward.IsUnset() || (rewardArea && rewardArea->ActiveInHierarchy()))
            dialog.reward = TextOf(box.txtReward.Get());
        AddButton(dialog, box.m_confirmBtn.Get(), box.m_labConfirm.Get());
        AddButton(dialog, box.m_BtnMid.Get(), box.m_labMid.Get());
        AddButton(dialog, box.m_cancelBtn.Get(), box.m_labCancel.Get());
        dialog.panel = &box.GetGameObject();
        dialog.hidesOnPress = true;
        m_dialogs.push_back({ std::move(dialog), order, m_sequence });
    }

    void ReadAgreement(const UserAgreement& agreement, int32_t order)
    {
        ScreenDialog dialog;
        std::vector<const GameObject*> buttonObjects;
        // Buttons that are not drawn are also put in buttonObjects, so their labels cannot be
        // mistaken for the message.
        for (Button* button : { agreement.btnConfirm.Get(), agreement.btnExit.Get(), agreement.btnURL1.Get(),
                 agreement.btnURL2.Get() }) {
            AddButton(dialog, button, nullptr);
            if (button)
                buttonObjects.push_back(&button->GetGameObject());
        }
        const Text* message = FirstText(agreement.GetGameObject(), buttonObjects);
        dialog.message = message ? message->text : agreement.GetGameObject().Name();
        dialog.panel = &agreement.GetGameObject();
        m_dialogs.push_back({ std::move(dialog), order, m_sequence });
    }

    // The drawn controls of an interface no launcher screen covers.
    void Collect(GameObject& object, int32_t order)
    {
        for (Text* text : object.GetComponents<Text>())
            if (TextOf(text))
                m_texts.push_back(text);
        for (Slider* slider : object.GetComponents<Slider>())
            if (Drawn(slider))
                m_sliders.push_back(slider);
        for (Button* button : object.GetComponents<Button>()) {
            // Recorded before the drawn check, so the label of a disabled button does not turn up
            // as tips or as a panel's message.
            m_buttonObjects.push_back(&object);
            if (Drawn(button))
                m_buttons.push_back({ button, order, m_sequence });
        }
    }

    void ReadGenericPanels()
    {
        std::vector<Found> panels;
        for (const GenericButton& found : m_buttons) {
            Transform* parent = found.button->GetTransform().Parent();
            // A button without a parent serves as its own panel.
            GameObject& panel = parent ? parent->GetGameObject() : found.button->GetGameObject();
            // Looked up anew for each button, since push_back may move the elements of `panels`
            // and leave an older pointer dangling.
            Found* group = nullptr;
            for (Found& p : panels)
                if (p.dialog.panel.Get() == &panel)
                    group = &p;
            if (!group) {
                // The panel takes its rank from its first button in walk order.
                panels.push_back({ ScreenDialog(), found.order, found.sequence });
                group = &panels.back();
                group->dialog.panel = &panel;
                m_panels.push_back(&panel);
            }
            AddButton(group->dialog, found.button, nullptr);
        }
        for (Found& p : panels) {
            const GameObject& panel = *p.dialog.panel.Get();
            // Texts at any depth count, so with nested panels an inner text joins the message of
            // each panel around it. Texts "Title" and "Body" give "Title\nBody".
            for (const Text* text : m_texts)
                if (IsWithin(text->GetTransform(), panel.GetTransform())
                    && !IsInsideAny(*text, m_buttonObjects))
                    p.dialog.message += (p.dialog.message.empty() ? "" : "\n") + text->text;
            if (p.dialog.message.empty())
                p.dialog.message = panel.Name();
            m_dialogs.push_back(std::move(p));
        }
    }

    static bool IsInsideAny(const Text& text, const std::vector<const GameObject*>& objects)
    {
        for (const GameObject* object : objects)
            if (IsWithin(text.GetTransform(), object->GetTransform()))
                return true;
        return false;
    }

    bool m_loadingDrawn = false;
    int64_t m_sequence = 0;
    std::vector<Found> m_dialogs;
    std::vector<const Text*> m_texts;
    std::vector<const Slider*> m_sliders;
    std::vector<GenericButton> m_buttons;
    std::vector<const GameObject*> m_buttonObjects;
    std::vector<const GameObject*> m_panels;
};

} // namespace

bool ScreenDialog::operator==(const ScreenDialog& other) const
{
    // The size check must precede the loop, which indexes both lists with the same `i`. Button
    // order matters: the same buttons rearranged compare as different.
    if (!(panel == other.panel) || message != other.message || reward != other.reward
        || hidesOnPress != other.hidesOnPress || buttons.size() != other.buttons.size())
        return false;
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].label != other.buttons[i].label || !(buttons[i].button == other.buttons[i].button))
            return false;
    return true;
}

Screen ReadScreen(const Platform::Engine& engine)
{
    Walker walker;
    // Starting with a null canvas means controls outside any canvas are not read.
    for (GameObject* root : engine.RootObjects())
        walker.Visit(*root, nullptr, false);
    walker.Finish();
    return std::move(walker.screen);
}

} // namespace Morrow
