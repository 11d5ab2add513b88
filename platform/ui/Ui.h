#pragma once
// User-interface controls of the engine layer, as components with observable state.
//
// Nothing here draws: the morrow host's terminal view and the tests read the state of
// these components, and press buttons through the same objects a person would.
//
//     Platform::Ui::RegisterTypes();                      // once, before templates use them
//     auto* go = Platform::GameObject::Create("Confirm");
//     go->AddComponent<Platform::Ui::RectTransform>();
//     auto* button = go->AddComponent<Platform::Ui::Button>();
//     button->onClick.AddListener(Platform::Delegate<void()>::Bind(owner, [] { ... }));
//     button->Click();
//
// The controls:
//   Canvas         the root of a drawn interface (scale factor, sorting order, camera)
//   RectTransform  the layout rectangle beside the Transform
//   Text, Image    a label and a picture (Graphic: color, raycastTarget)
//   Button         onClick listeners, Click()
//   Toggle         isOn, onValueChanged(bool), Click() flips
//   Slider         value in [minValue, maxValue], onValueChanged(float)
// Button, Toggle and Slider are Selectables: interactable and targetGraphic.
//
// Registered names and template fields (see ObjectTemplate.h for the document):
//   Platform.Ui.Canvas         scaleFactor, sortingOrder, worldCamera
//   Platform.Ui.RectTransform  anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta
//   Platform.Ui.Graphic        color [r, g, b, a], raycastTarget (base of Text and Image)
//   Platform.Ui.Text           text, fontSize, alignment (TextAnchor number)
//   Platform.Ui.Image          sprite, fillAmount
//   Platform.Ui.Selectable     interactable, targetGraphic (base of the three below)
//   Platform.Ui.Button
//   Platform.Ui.Toggle         isOn
//   Platform.Ui.Slider         minValue, maxValue, value (set in that order)
// Whether a control is enabled (an image shown, a canvas drawn) is the component's own
// enabled flag, "enabled" of the component in a template. Fields set from a template go
// through the setters (so they clamp); value and isOn are set without notification.
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"

namespace Platform::Ui {

// Registers every control with the TypeRegistry under "Platform.Ui.<Name>". Calling it
// again registers the same types again, which changes nothing.
void RegisterTypes();

} // namespace Platform::Ui
