/*
 * Turns the scene's current screen into terminal output once per frame and sends typed keys or
 * automatic answers back as button clicks. Frame stores a snapshot in m_screen, numbers its dialog
 * in m_dialog, shows it as plain lines or a box, and only then handles answers. Both display paths
 * copy m_dialog to m_shownDialog once the dialog is out, and the key handling compares the two.
 * Box redraws rely on the cursor resting on the line just below the box, which is why Print erases
 * the box before it writes.
 */
#include "apps/morrow/TerminalView.h"

#include "apps/morrow/TerminalText.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <utility>

namespace Morrow {

namespace {

constexpr std::string_view DEFAULT_TITLE = "morrow";
constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";
// Cursor movement and erasing, as every ANSI terminal understands them.
constexpr std::string_view CLEAR_LINE = "\x1b[2K";
constexpr std::string_view CLEAR_BELOW = "\x1b[J";
constexpr char ESCAPE = '\x1b';

// Whole percent of a fraction; a hair of slack so that a bar at 0.7 (0.69999999 as a float)
// shows 70%.
int Percent(float fraction)
{
    // 0.7f times 100 is about 69.999999; the added 0.0001 lifts it past 70 before the floor. The
    // clamp keeps fractions below 0 or above 1 within 0 to 100.
    const double percent = std::floor(static_cast<double>(fraction) * 100 + 1e-4);
    return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

// The box ends with a newline, so going up by its line count lands on its first row. Callers pass
// at least 1, because terminals take a count of 0 as 1.
std::string CursorUp(size_t lines)
{
    return "\r\x1b[" + std::to_string(lines) + "A";
}

std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t end = text.find('\n');
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            return parts;
        text.remove_prefix(end + 1);
    }
}

std::string PlainDialog(const ScreenDialog& dialog)
{
    std::string line = "dialog:";
    if (const std::string message = TerminalText::Clean(dialog.message); !message.empty())
        line += " " + message;
    if (dialog.reward)
        line += " (reward: " + TerminalText::Clean(*dialog.reward) + ")";
    for (const ScreenButton& button : dialog.buttons)
        line += " [" + TerminalText::Clean(button.label) + "]";
    return line;
}

} // namespace

// m_out reads m_desc, not the moved-from parameter, so m_desc must stay declared before m_out in
// the class.
TerminalView::TerminalView(const Platform::Engine& engine, TerminalViewDesc desc)
    : m_engine(engine)
    , m_desc(std::move(desc))
    , m_out(m_desc.output ? m_desc.output : &std::cout)
{
    if (m_desc.redrawInterval <= 0)
        m_desc.redrawInterval = REDRAW_INTERVAL;
    if (m_desc.title.empty())
        m_desc.title = DEFAULT_TITLE;
}

TerminalView::~TerminalView()
{
    Finish();
}

void TerminalView::Frame()
{
    if (m_finished)
        return;
    m_framed = true;
    Screen now = ReadScreen(m_engine);
    // A dialog going away takes a number too: 1 may be a dialog, 2 its absence, 3 the next one. An
    // identical dialog shown again compares equal, so only m_pressReshown renumbers it.
    if (now.dialog != m_screen.dialog || (m_pressReshown && now.dialog))
        ++m_dialog;
    m_pressReshown = false;
    m_screen = std::move(now);

    // Keys answer what was on show when they were typed, before this frame's output.
    const uint64_t shownBefore = m_shownDialog;
    if (m_desc.plain)
        ShowPlain();
    else
        ShowBox(false);
    // A dialog first drawn in this frame takes keys from the next frame on. A key press also marks
    // the dialog as answered, so AutoAnswer doesn't press it a second time.
    AnswerFromKeys(shownBefore);
    if (m_desc.autoAnswer)
        AutoAnswer();
}

void TerminalView::Print(std::string_view line)
{
    if (!m_desc.plain && !m_finished)
        EraseBox();
    std::string text;
    // Split before cleaning, since Clean would turn the line breaks into spaces.
    for (std::string_view part : SplitLines(line))
        text += TerminalText::Clean(part) + "\n";
    Write(text);
}

void TerminalView::Finish()
{
    if (m_finished)
        return;
    if (!m_desc.plain && m_framed)
        ShowBox(true);
    m_finished = true;
}

void TerminalView::ShowPlain()
{
    if (m_screen.tips != m_printedTips) {
        if (m_screen.tips)
            Write("tips: " + TerminalText::Clean(*m_screen.tips) + "\n");
        m_printedTips = m_screen.tips;
    }
    if (m_screen.progress) {
        const int percent = Percent(*m_screen.progress);
        // 42 and 47 both give 4 and print once; 50 gives 5 and prints. An unset tenth differs from
        // every number, so a bar that appears prints at once.
        if (percent / 10 != m_printedTenth) {
            Write("progress: " + std::to_string(percent) + "%\n");
            m_printedTenth = percent / 10;
        }
    } else {
        m_printedTenth.reset();
    }
    if (m_shownDialog != m_dialog) {
        if (m_screen.dialog) {
            Write(PlainDialog(*m_screen.dialog) + "\n");
            m_printedDialogOpen = true;
        } else if (m_printedDialogOpen) {
            Write("dialog closed\n");
            m_printedDialogOpen = false;
        }
        m_shownDialog = m_dialog;
    }
}

void TerminalView::ShowBox(bool force)
{
    int columns = m_desc.columns ? m_desc.columns() : DEFAULT_COLUMNS;
    if (columns < 1)
        columns = DEFAULT_COLUMNS;
    // One cell short of the terminal: a line that fills the last column leaves some terminals
    // waiting to wrap, and the cursor movement of the next redraw would miss the box.
    const int width = std::clamp(columns - 1, MIN_BOX_WIDTH, MAX_BOX_WIDTH);
    std::vector<std::string> lines = BoxLines(width);
    const bool onScreen = !m_boxOnScreen.empty();
    // The same picture needs no output, even when forced, yet a dialog with a new number counts as
    // shown because its rows are already on screen.
    if (onScreen && lines == m_boxOnScreen) {
        m_shownDialog = m_dialog;
        return;
    }
    // A skipped draw leaves m_shownDialog behind m_dialog, so keys stay dropped until the new
    // dialog is drawn. The 1e-9 keeps rounding from delaying a draw that is due now.
    if (!force && m_lastDraw && Now() - *m_lastDraw < m_desc.redrawInterval - 1e-9)
        return;
    std::string text;
    if (onScreen)
        text += CursorUp(m_boxOnScreen.size());
    for (const std::string& line : lines)
        text += std::string(CLEAR_LINE) + line + "\n";
    // The cursor is now below the shorter box, where the old one's last rows still stand.
    if (onScreen && lines.size() < m_boxOnScreen.size())
        text += CLEAR_BELOW;
    Write(text);
    m_boxOnScreen = std::move(lines);
    m_lastDraw = Now();
    m_shownDialog = m_dialog;
}

std::vector<std::string> TerminalView::BoxLines(int width) const
{
    const int inner = width - 4;
    std::vector<std::string> lines;
    auto row = [&](const std::string& content) {
        const int pad = std::max(0, inner - TerminalText::Columns(content));
        lines.push_back("| " + content + std::string(static_cast<size_t>(pad), ' ') + " |");
    };

    const std::string title = TerminalText::Truncate(TerminalText::Clean(m_desc.title), width - 6);
    lines.push_back("+- " + title + " "
        + std::string(static_cast<size_t>(width - 5 - TerminalText::Columns(title)), '-') + "+");
    row(m_screen.tips ? TerminalText::Truncate(TerminalText::Clean(*m_screen.tips), inner) : std::string());
    if (m_screen.progress) {
        const float fraction = std::clamp(*m_screen.progress, 0.0f, 1.0f);
        // Brackets, a space and "100%" take 7 cells: at width 20, inner is 16 and the bar gets 9.
        const int cells = std::clamp(inner - 7, 1, BAR_CELLS);
        const int filled = std::clamp(
            static_cast<int>(std::floor(static_cast<double>(fraction) * cells + 1e-4)), 0, cells);
        const std::string bar = "[" + std::string(static_cast<size_t>(filled), '#')
            + std::string(static_cast<size_t>(cells - filled), '-') + "] " + std::to_string(Percent(fraction))
            + "%";
        row(TerminalText::Truncate(bar, inner));
    }
    if (const std::optional<ScreenDialog>& dialog = m_screen.dialog) {
        row(std::string());
        std::vector<std::string> message;
        // Splitting and wrapping an empty message would still give one blank row.
        if (!dialog->message.empty())
            for (std::string_view part : SplitLines(dialog->message))
                for (std::string& line : TerminalText::Wrap(TerminalText::Clean(part), inner))
                    message.push_back(std::move(line));
        if (message.size() > static_cast<size_t>(MAX_MESSAGE_LINES)) {
            message.resize(MAX_MESSAGE_LINES);
            // Lines were dropped, so the last kept one gets the ellipsis even if it is short.
            message.back() = TerminalText::Prefix(message.back(), inner - 1) + std::string(ELLIPSIS);
        }
        for (const std::string& line : message)
            row(line);
        if (dialog->reward)
            row(TerminalText::Truncate("Reward: " + TerminalText::Clean(*dialog->reward), inner));
        std::string buttons;
        for (size_t i = 0; i < dialog->buttons.size(); ++i) {
            const std::string key = i < 9 ? "[" + std::to_string(i + 1) + "] " : std::string();
            const std::string item
                = TerminalText::Truncate(key + TerminalText::Clean(dialog->buttons[i].label), inner);
            // The 2 is the gap between buttons. Each item is already cut to inner, so one that
            // doesn't fit here fits on a row of its own.
            if (!buttons.empty()
                && TerminalText::Columns(buttons) + 2 + TerminalText::Columns(item) > inner) {
                row(buttons);
                buttons.clear();
            }
            buttons += (buttons.empty() ? "" : "  ") + item;
        }
        if (!buttons.empty())
            row(buttons);
        if (m_desc.input && !m_desc.autoAnswer && !dialog->buttons.empty()) {
            const size_t keys = std::min<size_t>(dialog->buttons.size(), 9);
            const std::string range = keys == 1 ? "1" : "1-" + std::to_string(keys);
            row(TerminalText::Truncate(
                "keys " + range + ", Enter: " + TerminalText::Clean(dialog->buttons.front().label), inner));
        }
    }
    lines.push_back("+" + std::string(static_cast<size_t>(width - 2), '-') + "+");
    return lines;
}

void TerminalView::AnswerFromKeys(uint64_t shownDialog)
{
    if (!m_desc.input)
        return;
    // Read every frame, so that keys typed while no dialog is on show are dropped, not kept
    // for the next one.
    const std::string typed = m_desc.input->Read();
    if (typed.empty() || !m_screen.dialog || m_dialog != shownDialog)
        return;
    for (size_t i = 0; i < typed.size(); ++i) {
        const char c = typed[i];
        if (c == ESCAPE) {
            if (i + 1 < typed.size() && typed[i + 1] == '[') {
                // A control sequence: parameters up to a final byte in 0x40..0x7E.
                i += 2;
                // The '[' itself lies in the final-byte range, so it was stepped over first. For
                // ESC [ A 1 the scan stops at 'A', and the loop's own increment moves on to '1',
                // which can press.
                while (i < typed.size() && !(typed[i] >= 0x40 && typed[i] <= 0x7E))
                    ++i;
            } else {
                ++i; // "ESC O x" keys and Alt with a key: the byte after it belongs to it
                if (i < typed.size() && typed[i] == 'O')
                    ++i;
            }
            continue;
        }
        std::optional<size_t> index;
        if (c >= '1' && c <= '9')
            index = static_cast<size_t>(c - '1');
        else if (c == '\r' || c == '\n')
            index = 0;
        // A digit beyond the last button is ignored, and a press that fails lets the next key try.
        // After a successful one m_screen may be out of date.
        if (index && *index < m_screen.dialog->buttons.size() && Press(*index))
            return;
    }
}

void TerminalView::AutoAnswer()
{
    // A press that fails leaves m_answeredDialog unchanged, so it is tried again on the next
    // frame.
    if (!m_screen.dialog || m_answeredDialog == m_dialog || m_screen.dialog->buttons.empty())
        return;
    Press(0);
}

// Needs a dialog in m_screen and an index within its buttons; both callers check this first.
bool TerminalView::Press(size_t index)
{
    const ScreenDialog& dialog = *m_screen.dialog;
    Platform::Ui::Button* button = dialog.buttons[index].button.Get();
    if (!button)
        return false;
    // Copies: the button's listeners may destroy what the screen refers to.
    const std::string label = dialog.buttons[index].label;
    const Platform::Ref<Platform::GameObject> panel = dialog.panel;
    const bool hidesOnPress = dialog.hidesOnPress;
    if (!button->Click())
        return false;
    m_answeredDialog = m_dialog;
    // Looked up after the click, since the listeners may have destroyed the panel. The flag makes
    // the next Frame renumber the dialog, so autoAnswer can press it again.
    if (const Platform::GameObject* p = panel.Get(); hidesOnPress && p && p->ActiveInHierarchy())
        m_pressReshown = true;
    if (m_desc.plain)
        Write("answered: [" + TerminalText::Clean(label) + "]\n");
    return true;
}

void TerminalView::Write(const std::string& text)
{
    *m_out << text;
    m_out->flush();
}

void TerminalView::EraseBox()
{
    if (m_boxOnScreen.empty())
        return;
    Write(CursorUp(m_boxOnScreen.size()) + std::string(CLEAR_BELOW));
    // With no lines recorded, the next ShowBox draws from the cursor down instead of moving up.
    // m_lastDraw stays, so that redraw still waits out the interval unless forced.
    m_boxOnScreen.clear();
}

double TerminalView::Now() const
{
    return m_engine.RealNow();
}

} // namespace Morrow
