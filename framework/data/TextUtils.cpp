/*
 * Stateless helpers that build a new string from a byte view, so results never alias their input.
 * Decoding rests on one replace routine, and the shorter Slice forms match the three-argument one
 * with the missing bounds filled in. File sizes pick a unit by integer comparison and only then go
 * to floating point for the text.
 */
#include "framework/data/TextUtils.h"

#include "framework/core/SafeFormat.h"

#include <algorithm>

namespace Basalt {

namespace {

// Scans left to right and never rescans what it inserted. `from` must not be empty: an empty
// search text matches at pos without advancing it, and the loop would not end.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (true) {
        const size_t hit = text.find(from, pos);
        if (hit == std::string_view::npos)
            break;
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

constexpr int64_t KIB = int64_t(1) << 10;
constexpr int64_t MIB = int64_t(1) << 20;
constexpr int64_t GIB = int64_t(1) << 30;
// Above this many units the fraction carries no information worth the width.
constexpr float WHOLE_UNITS_ABOVE = 100;

} // namespace

std::string TextUtils::EncodeWhitespaces(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

std::string TextUtils::DecodeWhitespaces(std::string_view text)
{
    return ReplaceAll(ReplaceAll(text, "\\n", "\n"), "\\t", "\t");
}

std::string TextUtils::ComposeLineItemString(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += '\n';
    }
    // Drops the break after the last line. {"a", ""} gives "a\n", because an empty line still
    // counts, while an empty list never reaches pop_back.
    if (!out.empty())
        out.pop_back();
    return out;
}

int64_t TextUtils::CountCharInString(std::string_view text, char c)
{
    return std::count(text.begin(), text.end(), c);
}

std::string TextUtils::Slice(std::string_view text, int64_t start, int64_t end)
{
    const auto length = static_cast<int64_t>(text.size());
    // For "abcdef", -3 becomes 3, but -8 becomes -2 and the range test below returns the empty
    // text.
    if (start < 0)
        start += length;
    if (end < 0)
        end += length;
    if (start < 0 || start >= length || end <= start)
        return {};
    // The end is clamped rather than refused: Slice("abcdef", 4, 10) gives "ef".
    end = std::min(end, length);
    return std::string(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

std::string TextUtils::Slice(std::string_view text, int64_t start)
{
    return Slice(text, start, static_cast<int64_t>(text.size()));
}

std::string TextUtils::Slice(std::string_view text) { return std::string(text); }

std::string TextUtils::ConvertFileSize(int64_t bytes)
{
    // The unit value is computed in float, as these texts always were; near the 100 threshold
    // and at rounding ties a double would pick a different text.
    const auto b = static_cast<float>(bytes);
    // Negative counts also land here and are written as they are, such as "-5 B".
    if (bytes < KIB)
        return SafeFormat("{0} B", bytes);
    if (bytes < MIB) {
        const float v = b / static_cast<float>(KIB);
        // Exactly 100 still shows a decimal, "100.0 KB". The unit was chosen before rounding, so
        // 1048575 bytes read "1024 KB", not "1.0 MB".
        return SafeFormat(v > WHOLE_UNITS_ABOVE ? "{0:F0} KB" : "{0:F1} KB", v);
    }
    if (bytes < GIB) {
        const float v = b / static_cast<float>(MIB);
        return SafeFormat(v > WHOLE_UNITS_ABOVE ? "{0:F0} MB" : "{0:F1} MB", v);
    }
    return SafeFormat("{0:F1} GB", b / static_cast<float>(GIB));
}

} // namespace Basalt
