#pragma once
// TerminalView: the loading screen and its dialogs, drawn in a terminal and answered from it.
//
//     Morrow::TerminalInput keys;
//     Morrow::TerminalView view(engine, { .input = &keys, .autoAnswer = false });
//     for (;;) {
//         engine.Step();
//         view.Frame();                    // once per frame, after the frame ran
//     }
//     view.Print("morrow: done");          // a line of the host's own, above the box
//     view.Finish();                       // the box stays; later lines go below it
//
// Every frame the view reads what the scene shows (ReadScreen, ScreenReader.h): the tips line,
// the bar, and the dialog on top. It never calls the launcher's logic; it presses buttons with
// Button::Click, exactly as a test does, so a press reaches whatever the button's listeners do.
//
// Two ways to show it:
//   - A box (the default, for a terminal), redrawn in place with ANSI cursor movement when what
//     it shows changed, at most once per redrawInterval of real time:
//         +- morrow -----------------------------------+
//         | Downloading 3M of 8M                       |
//         | [##########----------] 50%                 |
//         |                                            |
//         | No network. Retry?                         |
//         | Reward: 100 gems                           |
//         | [1] Retry  [2] Cancel                      |
//         | keys 1-2, Enter: Retry                     |
//         +--------------------------------------------+
//     The box is at most MAX_BOX_WIDTH cells wide and one cell narrower than the terminal; every
//     text is cut to its line between code points (TerminalText.h), a message wraps onto at most
//     MAX_MESSAGE_LINES lines. Print erases the box and writes its line; the next redraw puts
//     the box back below it.
//   - Plain lines (plain = true; for logs and pipes), one per change and never one per frame:
//         tips: <text>                            the tips text changed to a text that is not empty
//         progress: 42%                           the bar appeared, or moved into another tenth
//                                                 (0-9%, 10-19%, ..., 100%)
//         dialog: <message> [<button1>] [<button2>]   a dialog appeared or changed; a reward shows
//                                                 as "(reward: <text>)" after the message
//         dialog closed                           the dialog went away
//         answered: [<button>]                    the view pressed a button
//     Each line is one line of whole UTF-8 sequences: line breaks and control characters of a
//     text become spaces.
//
// Answering. With an input source, keys 1 to 9 press the dialog's n-th drawn button and Enter
// presses its default (the first; see ScreenReader.h). A key answers only the dialog that was on
// show when it was typed: keys typed before a dialog was drawn or printed, or for one that has
// gone or changed since, are dropped, and so are the keys after the one that pressed. Escape
// sequences (arrow and function keys) are skipped whole when they arrive in one read.
// With autoAnswer the view presses the default button of every dialog once, the frame it appears.
// A dialog counts as new when it appears or its panel, texts or buttons change, and also when a
// press leaves a panel that hides on a press on show: the button's action showed it again.
//
// Main thread only, like the engine objects it reads.
#include "apps/morrow/ScreenReader.h"
#include "apps/morrow/TerminalInput.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {
class Engine;
}

namespace Morrow {

// Zero values are the defaults.
struct TerminalViewDesc {
    // Where the view writes; null: standard output.
    std::ostream* output = nullptr;
    // Keys a person types; null: no keyboard.
    InputSource* input = nullptr;
    // Plain lines instead of a box.
    bool plain = false;
    // Press every dialog's default button, once per dialog.
    bool autoAnswer = false;
    // Cells per terminal line, asked before each redraw (the terminal may be resized); none, or
    // an answer below 1: DEFAULT_COLUMNS.
    std::function<int()> columns {};
    // Real seconds between two redraws of the box; 0: REDRAW_INTERVAL.
    double redrawInterval = 0;
    // The box's title; empty: "morrow".
    std::string title {};
};

class TerminalView {
public:
    static constexpr double REDRAW_INTERVAL = 0.1;
    static constexpr int DEFAULT_COLUMNS = 80;
    static constexpr int MAX_BOX_WIDTH = 72;
    static constexpr int MIN_BOX_WIDTH = 20;
    static constexpr int BAR_CELLS = 20;
    static constexpr int MAX_MESSAGE_LINES = 4;

    // Reads the scene of `engine`, which must outlive the view.
    explicit TerminalView(const Platform::Engine& engine, TerminalViewDesc desc = {});
    // Finishes.
    ~TerminalView();
    TerminalView(const TerminalView&) = delete;
    TerminalView& operator=(const TerminalView&) = delete;

    // Reads the screen, shows what changed, then answers the dialog from the keys typed since the
    // last frame, or by itself with autoAnswer.
    void Frame();

    // A line of the host's own (cleaned like every text the view writes; each line break starts
    // a new line). In the box form it appears above the box.
    void Print(std::string_view line);

    // Draws the box one last time when what is on screen is not the latest, then leaves it there:
    // later Prints go below it and Frame does nothing. Plain lines need no finishing.
    void Finish();

    // What the last Frame read.
    const Screen& LastScreen() const { return m_screen; }

private:
    void ShowPlain();
    void ShowBox(bool force);
    std::vector<std::string> BoxLines(int width) const;
    void AnswerFromKeys(uint64_t shownDialog);
    void AutoAnswer();
    // Presses the n-th button of the current dialog; answers whether its listeners ran.
    bool Press(size_t index);
    void Write(const std::string& text);
    void EraseBox();
    double Now() const;

    const Platform::Engine& m_engine;
    TerminalViewDesc m_desc;
    std::ostream* m_out;
    Screen m_screen;
    // Numbers the dialogs as they come and go (each change counts), so "the dialog a key was
    // typed for" and "the dialog already answered" are one comparison.
    uint64_t m_dialog = 0;
    bool m_pressReshown = false;
    // The dialog the person has seen: drawn in the box or printed.
    uint64_t m_shownDialog = 0;
    uint64_t m_answeredDialog = 0;
    // Plain lines: what the last lines said.
    std::optional<std::string> m_printedTips;
    std::optional<int> m_printedTenth;
    bool m_printedDialogOpen = false;
    // Box: the lines on screen now (none after Print erased them), and when they were drawn.
    std::vector<std::string> m_boxOnScreen;
    std::optional<double> m_lastDraw;
    bool m_framed = false;
    bool m_finished = false;
};

} // namespace Morrow
