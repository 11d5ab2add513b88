#include "apps/morrow/TerminalText.h"

#include <cstdint>

namespace Morrow::TerminalText {

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD"; // U+FFFD
constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6"; // U+2026, one cell

struct CodePoint {
    char32_t value = 0;
    size_t length = 1; // bytes taken from the text, at least one
    bool valid = false;
};

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Decodes the sequence at `at`. A malformed one takes its maximal valid start (at least the
// lead byte), so the next decode resumes at the first byte that could begin a sequence.
CodePoint Decode(std::string_view text, size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return { lead, 1, true };
    size_t length = 0;
    char32_t value = 0;
    // The range the second byte must lie in: it rules out overlong forms, surrogates and
    // code points past U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return { 0xFFFD, 1, false };
    }
    for (size_t i = 1; i < length; ++i) {
        if (at + i >= text.size())
            return { 0xFFFD, i, false };
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if (i == 1 ? (byte < low || byte > high) : !IsContinuation(byte))
            return { 0xFFFD, i, false };
        value = (value << 6) | (byte & 0x3F);
    }
    return { value, length, true };
}

bool InRanges(char32_t c, std::initializer_list<std::pair<char32_t, char32_t>> ranges)
{
    for (const auto& [first, last] : ranges)
        if (c >= first && c <= last)
            return true;
    return false;
}

int CellsOf(char32_t c)
{
    if (InRanges(c,
            { { 0x0300, 0x036F }, { 0x0483, 0x0489 }, { 0x0591, 0x05BD }, { 0x0610, 0x061A },
                { 0x064B, 0x065F }, { 0x1AB0, 0x1AFF }, { 0x1DC0, 0x1DFF }, { 0x200B, 0x200F },
                { 0x20D0, 0x20FF }, { 0xFE00, 0xFE0F }, { 0xFE20, 0xFE2F } }))
        return 0;
    if (InRanges(c,
            { { 0x1100, 0x115F }, { 0x2E80, 0x303E }, { 0x3041, 0x33FF }, { 0x3400, 0x4DBF },
                { 0x4E00, 0x9FFF }, { 0xA000, 0xA4CF }, { 0xAC00, 0xD7A3 }, { 0xF900, 0xFAFF },
                { 0xFE30, 0xFE4F }, { 0xFF00, 0xFF60 }, { 0xFFE0, 0xFFE6 }, { 0x1F300, 0x1F64F },
                { 0x1F900, 0x1F9FF }, { 0x20000, 0x3FFFD } }))
        return 2;
    return 1;
}

bool IsControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Calls visit(bytes, cells) for each code point of a cleaned text; stops when it answers false.
template <class F> void ForEach(std::string_view clean, F&& visit)
{
    for (size_t at = 0; at < clean.size();) {
        const CodePoint c = Decode(clean, at);
        if (!visit(clean.substr(at, c.length), c.valid ? CellsOf(c.value) : 1))
            return;
        at += c.length;
    }
}

} // namespace

std::string Clean(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const CodePoint c = Decode(text, at);
        if (!c.valid)
            out += REPLACEMENT;
        else if (IsControl(c.value))
            out += ' ';
        else
            out += text.substr(at, c.length);
        at += c.length;
    }
    return out;
}

int Columns(std::string_view clean)
{
    int cells = 0;
    ForEach(clean, [&](std::string_view, int width) {
        cells += width;
        return true;
    });
    return cells;
}

std::string Prefix(std::string_view clean, int columns)
{
    std::string out;
    int cells = 0;
    ForEach(clean, [&](std::string_view bytes, int width) {
        if (cells + width > columns)
            return false;
        cells += width;
        out += bytes;
        return true;
    });
    return out;
}

std::string Truncate(std::string_view clean, int columns)
{
    if (columns < 1)
        return {};
    if (Columns(clean) <= columns)
        return std::string(clean);
    return Prefix(clean, columns - 1) + std::string(ELLIPSIS);
}

std::vector<std::string> Wrap(std::string_view clean, int columns)
{
    if (columns < 1)
        columns = 1;
    std::vector<std::string> lines;
    std::string line;
    int cells = 0;
    // Where the line could be broken: the byte offset of its last space.
    size_t lastSpace = std::string::npos;
    auto breakLine = [&] {
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        lines.push_back(std::move(line));
        line.clear();
        cells = 0;
        lastSpace = std::string::npos;
    };
    ForEach(clean, [&](std::string_view bytes, int width) {
        const bool space = bytes == " ";
        if (space && line.empty() && !lines.empty())
            return true; // a broken line does not start with the space it was broken at
        if (cells + width > columns) {
            if (space) {
                breakLine();
                return true;
            }
            if (lastSpace != std::string::npos) {
                std::string rest = line.substr(lastSpace + 1);
                line.resize(lastSpace);
                breakLine();
                line = std::move(rest);
                cells = Columns(line);
            } else {
                breakLine();
            }
        }
        if (space)
            lastSpace = line.size();
        line += bytes;
        cells += width;
        return true;
    });
    if (!line.empty() || lines.empty())
        breakLine();
    return lines;
}

} // namespace Morrow::TerminalText
