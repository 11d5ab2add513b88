#pragma once
// ScreenReader: what the scene shows a person right now, read from the controls' state.
//
//     Morrow::Screen screen = Morrow::ReadScreen(engine);
//     if (screen.tips) ...                        // the tips line
//     if (screen.progress) ...                    // the bar, 0 to 1
//     if (screen.dialog) screen.dialog->buttons[0].button->Click();   // its default button
//
// Nothing here knows the launcher's flow: the reader walks the scene objects, depth first in
// sibling order, and looks at what is drawn. A control is drawn when its object is active, the
// control is enabled, and it lies below a canvas with no disabled canvas on the way (disabling a
// canvas hides everything below it). Objects about to be destroyed are not drawn.
//
// The launcher's screens are read through the references their components keep:
//   SceneLoading       tips: its tips text. Progress: its normal bar while that bar's object is
//                      active, else its update bar while that is active (and its background,
//                      when it has one). While a loading screen is drawn, nothing else gives the
//                      tips or the bar.
//   LoadingConfirmBox  a dialog while its object is active: the message text, the reward text
//                      while the reward area is active, and its active buttons in the order
//                      confirm, middle, cancel, each labelled by its label text.
//   UserAgreement      a dialog while its canvas is enabled: the first drawn text of the panel
//                      that is not a button's, and the buttons confirm, exit and the two links.
// Any other drawn interface is read generically: a dialog is the parent object of drawn buttons
// (the panel; its buttons in hierarchy order, its message the drawn texts of the panel that are
// not inside a button, one per line); the tips are the first drawn text outside every panel and
// button; the bar is the first drawn slider. A dialog without a message text is given its
// panel's name. A button is labelled by the first drawn text on or below its object, else by its
// object's name.
//
// The first button of a dialog is its default: the confirm button of a confirm box (or the
// middle one in the single-button form), the agreement's confirm, a generic panel's first. When
// several dialogs are drawn, the one on the canvas with the highest sorting order is read, and
// among equals the one found last (drawn over the others).
//
// Texts are as the controls hold them: not cleaned for a terminal (see TerminalText.h). An empty
// text counts as none. Main thread only, like every engine object.
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/ui/Button.h"

#include <optional>
#include <string>
#include <vector>

namespace Morrow {

struct ScreenButton {
    std::string label;
    Platform::Ref<Platform::Ui::Button> button;
};

struct ScreenDialog {
    std::string message;
    std::optional<std::string> reward;
    // Drawn buttons, the default first.
    std::vector<ScreenButton> buttons;
    // The object that holds the dialog.
    Platform::Ref<Platform::GameObject> panel;
    // A press hides the panel before the button's action runs (the confirm box does), so a panel
    // still drawn after a press was shown again by that action: a new dialog.
    bool hidesOnPress = false;

    // Same panel, buttons, texts and labels.
    bool operator==(const ScreenDialog& other) const;
};

struct Screen {
    std::optional<std::string> tips;
    // The bar's value as a fraction of its range, 0 to 1.
    std::optional<float> progress;
    std::optional<ScreenDialog> dialog;

    bool operator==(const Screen&) const = default;
};

// What the scene of `engine` shows now.
Screen ReadScreen(const Platform::Engine& engine);

} // namespace Morrow
