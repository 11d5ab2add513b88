/*
 * Lets a terminal user see and work the GUI that the engine draws: its controls become text lines,
 * and typed characters become button presses, slider moves and touches. Read takes the characters
 * it understands out of the source's input and returns the others, while TakeLines hands out the
 * queued messages and the current controls when they have changed. Both sides look at the GUI's
 * last pass. A button's letter is its position among that pass's buttons, so Render and
 * PressButton must count them in the same way.
 */
#include "apps/morrow/OverlayKeys.h"

#include "platform/Gui.h"
#include "platform/Input.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace Morrow {

namespace {

// The position of a letter is the button index. Read tests h and o first, so they could never
// reach a button; skipping them makes g the seventh button and i the eighth.
constexpr std::string_view BUTTON_KEYS = "abcdefgijklmnpqrstuvwxyz"; // not h, not o

const char* KindName(Platform::GuiKind kind)
{
    switch (kind) {
    case Platform::GuiKind::Box: return "box";
    case Platform::GuiKind::Label: return "label";
    case Platform::GuiKind::Button: return "button";
    case Platform::GuiKind::HorizontalSlider: return "slider";
    case Platform::GuiKind::TextField: return "field";
    case Platform::GuiKind::ScrollView: return "view";
    }
    return "control";
}

std::string Number(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(v));
    return text;
}

} // namespace

OverlayKeys::OverlayKeys(InputSource& source) : m_source(source) {}

// There are 24 letters; a later button gets '\0', which Render shows as "-".
char OverlayKeys::ButtonKey(size_t index) { return index < BUTTON_KEYS.size() ? BUTTON_KEYS[index] : '\0'; }

std::vector<std::string> OverlayKeys::Render(const std::vector<Platform::GuiDrawn>& pass)
{
    std::vector<std::string> lines;
    size_t buttons = 0;
    for (const Platform::GuiDrawn& d : pass) {
        switch (d.kind) {
        case Platform::GuiKind::Label: {
            // The last lines of the text (a console's latest messages).
            std::vector<std::string_view> rows;
            std::string_view text = d.Text();
            // Without this, a closing newline would add an empty last row and push out a real one.
            if (!text.empty() && text.back() == '\n')
                text.remove_suffix(1);
            // With no newline left, min turns npos into the text's size, so start ends one past it
            // and the loop stops. For "a\nb" the rows are "a" and "b", and start goes 0, 2, 4.
            // Empty text still gives one empty row.
            for (size_t start = 0; start <= text.size();) {
                const size_t end = std::min(text.find('\n', start), text.size());
                rows.push_back(text.substr(start, end - start));
                start = end + 1;
            }
            const size_t from = rows.size() > LABEL_LINES ? rows.size() - LABEL_LINES : 0;
            for (size_t i = from; i < rows.size(); ++i)
                lines.push_back("overlay: | " + std::string(rows[i]));
            break;
        }
        case Platform::GuiKind::Button: {
            const char key = ButtonKey(buttons++);
            lines.push_back(std::string("overlay: [") + (key ? std::string(1, key) : std::string("-")) + "] " + d.name);
            break;
        }
        case Platform::GuiKind::HorizontalSlider:
            lines.push_back("overlay: slider " + d.name + " " + Number(d.value) + " in " + Number(d.minValue) + ".."
                + Number(d.maxValue) + " (keys < >)");
            break;
        case Platform::GuiKind::ScrollView:
            lines.push_back("overlay: " + std::string(KindName(d.kind)) + " " + d.name);
            break;
        default:
            lines.push_back("overlay: " + std::string(KindName(d.kind)) + " " + std::string(d.Text()));
            break;
        }
    }
    return lines;
}

void OverlayKeys::PressButton(char key)
{
    const size_t wanted = BUTTON_KEYS.find(key);
    size_t index = 0;
    // The index grows only on buttons, because && skips the increment for other kinds. With fewer
    // buttons than the letter's position, nothing is pressed.
    for (const Platform::GuiDrawn& d : Platform::Gui::LastPass())
        if (d.kind == Platform::GuiKind::Button && index++ == wanted) {
            Platform::Gui::Inject::Press(d.name);
            return;
        }
}

// Moves only the first slider of the pass, by a fixed fraction of its range, so the step scales
// with the slider.
void OverlayKeys::MoveSlider(float direction)
{
    for (const Platform::GuiDrawn& d : Platform::Gui::LastPass())
        if (d.kind == Platform::GuiKind::HorizontalSlider) {
            Platform::Gui::Inject::SetSlider(d.name, d.value + direction * (d.maxValue - d.minValue) / SLIDER_STEPS);
            return;
        }
}

std::string OverlayKeys::Read()
{
    std::string passed;
    for (const char c : m_source.Read()) {
        if (c == 'h') {
            using Inject = Platform::Input::Inject;
            // Ids in m_touches mean the fingers are down, so h alternates between starting and
            // ending the hold. On a screen 900 wide they land at x 300 and 600, at half height.
            if (m_touches.empty()) {
                const float w = float(Platform::Gui::ScreenWidth()), h = float(Platform::Gui::ScreenHeight());
                m_touches = { Inject::TouchBegin({ w / 3, h / 2 }), Inject::TouchBegin({ 2 * w / 3, h / 2 }) };
                m_lines.push_back("overlay: two fingers down (h lifts them)");
            } else {
                for (const int32_t t : m_touches)
                    Inject::TouchEnd(t);
                m_touches.clear();
                m_lines.push_back("overlay: two fingers lifted");
            }
        } else if (c == 'o') {
            m_shown = !m_shown;
            // Forgetting the last output makes TakeLines print the controls again after reshowing,
            // even if they did not change.
            m_printed.clear();
            m_lines.push_back(m_shown ? "overlay: shown (o hides)" : "overlay: hidden");
        } else if (m_shown && (c == '<' || c == '>')) {
            MoveSlider(c == '<' ? -1.0f : 1.0f);
        } else if (m_shown && BUTTON_KEYS.find(c) != std::string_view::npos) {
            PressButton(c);
        } else {
            // While the overlays are hidden, <, > and the button letters also end up here, so the
            // reader gets them.
            passed += c;
        }
    }
    return passed;
}

std::vector<std::string> OverlayKeys::TakeLines()
{
    if (m_shown) {
        std::vector<std::string> now = Render(Platform::Gui::LastPass());
        // Comparing with the last output keeps an unchanged overlay from being printed again on
        // every call.
        if (now != m_printed) {
            m_lines.insert(m_lines.end(), now.begin(), now.end());
            if (now.empty())
                m_lines.push_back("overlay: (nothing drawn)");
            m_printed = std::move(now);
        }
    }
    std::vector<std::string> out;
    // The swap empties the queue, so each line is handed out once.
    out.swap(m_lines);
    return out;
}

} // namespace Morrow
