#pragma once
// TextUtils: small text helpers shared by the table readers, the loggers and the game.
//
//   EncodeWhitespaces("a\tb\nc")    -> "a\\tb\\nc"   (line feed and TAB as two-character escapes)
//   DecodeWhitespaces("a\\tb\\nc")  -> "a\tb\nc"     ("\n" first, then "\t")
//   ComposeLineItemString({"a","b"}) -> "a\nb"       (no trailing line break)
//   Slice("abcdef", -3)             -> "def"         Slice("abcdef", 1, -1) -> "bcde"
//   ConvertFileSize(1536)           -> "1.5 KB"      ConvertFileSize(153600) -> "150 KB"
//
// Encoding then decoding is not an identity for every text: a text that already held a
// backslash followed by 'n' comes back with a line feed there.
//
// Slice counts in bytes of the UTF-8 text. A negative start or end counts from the end (the
// length is added once); the result runs from start up to, not including, end, cut at the end
// of the text, and is empty when end <= start or start lies outside the text.
//
// ConvertFileSize writes "{n} B" below 1 KiB, then KB, MB and GB (powers of 1024) with one
// decimal, or none in KB and MB once the value is above 100; numbers in the current culture.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Basalt {

class TextUtils final {
public:
    TextUtils() = delete;

    static std::string EncodeWhitespaces(std::string_view text);
    static std::string DecodeWhitespaces(std::string_view text);

    static std::string ComposeLineItemString(const std::vector<std::string>& lines);

    static int64_t CountCharInString(std::string_view text, char c);

    static std::string Slice(std::string_view text, int64_t start, int64_t end);
    static std::string Slice(std::string_view text, int64_t start);
    static std::string Slice(std::string_view text);

    static std::string ConvertFileSize(int64_t bytes);
};

} // namespace Basalt
