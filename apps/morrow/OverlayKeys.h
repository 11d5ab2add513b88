#pragma once
// OverlayKeys: the development overlays (the on-screen console and the debug panel) in a terminal,
// and a simulated two-finger hold, from the keyboard.
//
//     Morrow::OverlayKeys overlays(keys);          // the view reads what the overlays leave
//     Morrow::TerminalView view(engine, { .input = &overlays });
//     ...  engine.Step(); view.Frame();
//     for (const std::string& line : overlays.TakeLines()) view.Print(line);
//
// Keys:
//   o        shows or hides the overlays: from then on, whenever what the drawing pass drew
//            changes, its controls are printed as "overlay: ..." lines (the console's text as its
//            last LABEL_LINES lines; the panel's boxes, sliders and buttons one per line);
//   h        starts a two-finger hold (two touches begin), or ends the one running (both lift), so
//            that holding for more than three seconds toggles the console as on a phone;
//   while the overlays are shown: a letter in brackets presses that button of the panel (by its
//   name, Gui::Inject), and < and > move the first slider down or up by a sixteenth of its range.
// Every other byte passes through to the reader in its order. Main thread (it injects into the
// engine's input and drawing).
#include "apps/morrow/TerminalInput.h"
#include "platform/Gui.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Morrow {

class OverlayKeys final : public InputSource {
public:
    static constexpr size_t LABEL_LINES = 8;
    static constexpr float SLIDER_STEPS = 16;

    explicit OverlayKeys(InputSource& source);
    std::string Read() override;

    bool Shown() const { return m_shown; }
    bool Holding() const { return !m_touches.empty(); }
    // The lines to print since the last call (the host prints them above the view's box).
    std::vector<std::string> TakeLines();

    // The printed form of a drawing pass, and the key of each button in it ('a', 'b', ... without
    // the keys above).
    static std::vector<std::string> Render(const std::vector<Platform::GuiDrawn>& pass);
    static char ButtonKey(size_t index);

private:
    void PressButton(char key);
    void MoveSlider(float direction);

    InputSource& m_source;
    bool m_shown = false;
    std::vector<int32_t> m_touches;
    std::vector<std::string> m_printed;
    std::vector<std::string> m_lines;
};

} // namespace Morrow
