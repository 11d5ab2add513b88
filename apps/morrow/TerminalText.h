#pragma once
// TerminalText: UTF-8 text made safe and measured for a terminal.
//
//     std::string line = Morrow::TerminalText::Clean(label->text);      // one safe line
//     int width = Morrow::TerminalText::Columns(line);                   // cells it takes
//     std::string cell = Morrow::TerminalText::Truncate(line, 30);       // "Checking the ver…"
//     for (const std::string& row : Morrow::TerminalText::Wrap(line, 30)) ...
//
// Texts come from the scene (game strings, server messages) and may hold anything. What a
// terminal receives must be whole UTF-8 sequences and no control characters: a stray byte
// shows as garbage and an escape character in a message could move the cursor or rewrite the
// screen. Clean makes such a text safe; the other calls expect a cleaned text.
//
// Widths are terminal cells: East Asian wide characters and emoji take two, combining marks
// none, everything else one. Cutting always happens between code points, and a combining mark
// stays with the character before it.
#include <string>
#include <string_view>
#include <vector>

namespace Morrow::TerminalText {

// The text as one line of whole UTF-8 sequences: each malformed sequence (a stray byte, an
// overlong form, a surrogate, a code point past U+10FFFF, a sequence cut short) becomes U+FFFD,
// and control characters (line breaks, tabs, escape, C1 controls, line and paragraph
// separators) become spaces.
std::string Clean(std::string_view text);

// Terminal cells a cleaned text takes.
int Columns(std::string_view clean);

// The longest start of a cleaned text that fits `columns` cells.
std::string Prefix(std::string_view clean, int columns);

// The text when it fits `columns` cells; otherwise its longest start that leaves room for
// an ellipsis ("…"), followed by it. Nothing for fewer than one cell.
std::string Truncate(std::string_view clean, int columns);

// A cleaned text in lines of at most `columns` cells, broken at spaces where it can and
// between code points where a word alone is too long (scripts without spaces). At least one
// line, empty for an empty text.
std::vector<std::string> Wrap(std::string_view clean, int columns);

} // namespace Morrow::TerminalText
