/*
 * Turns text into booleans and numbers, and offers trimming and lower-casing. Numbers take two
 * stages: a scanner walks the text once under a culture's signs, separators and currency symbol
 * and yields a sign, significant digits and a decimal point position; a converter then fits these
 * into the target type or refuses them. The accepted spellings are therefore the same for every
 * numeric type, while the range and fraction rules differ. The numeric TryParse methods zero their
 * output before scanning, and the Force methods rely on that for their fallback.
 */
#include "framework/core/GeneralUtils.h"

#include "framework/core/Culture.h"

#include <charconv>
#include <limits>
#include <memory>

namespace Basalt {

namespace {

bool IsBlank(char c)
{
    // The range '\t' to '\r' covers the control blanks 9 to 13. A no-break space does not count as
    // a blank.
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The result points into the caller's text, so it lives only as long as that text. For all-blank
// input the first loop reaches the end and the result is empty.
std::string_view TrimView(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Only `text` is lowered, so `lower` must already be lower case: passing "ON" there would never
// match.
bool EqualsIgnoreCaseAscii(std::string_view text, std::string_view lower)
{
    if (text.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i])
            return false;
    }
    return true;
}

// The digits of a number as written, before it is fitted into a type:
// 0.digits x 10^point, digits without leading or trailing zeros (empty: zero).
struct ScannedNumber {
    bool negative = false;
    std::string digits;
    // Power of ten that goes with `digits`: "123.45" gives "12345" and 3, "0.05" gives "5" and -1,
    // "1000" gives "1" and 4.
    std::int64_t point = 0;
};

constexpr std::int64_t EXPONENT_CLAMP = 1000000000;
const char* const CURRENCY_SYMBOLS[] = { "$", "\u00A4", "\u20AC", "\u00A5", "\u00A3" };

// One scanner serves one Scan: the position and the count of leading zeros are not reset. Scan
// also needs a fresh ScannedNumber, because it appends to `digits` and never clears `negative`.
class NumberScanner {
public:
    NumberScanner(std::string_view text, const NumberFormat& nf)
        : m_text(text)
        , m_nf(nf)
    { }

    bool Scan(ScannedNumber& out)
    {
        // These flags span both the prefix and the suffix loop, which is what limits a number to
        // one sign and one currency symbol in total. In "-5-" the second sign stays unread and the
        // end check fails.
        bool sign = false;
        bool paren = false;
        bool parenClosed = false;
        bool currency = false;
        // Prefix.
        for (;;) {
            SkipBlanks();
            if (!sign && !paren && TakeNegative()) {
                sign = out.negative = true;
            } else if (!sign && !paren && TakePositive()) {
                sign = true;
            } else if (!sign && !paren && Take("(")) {
                paren = out.negative = true;
            } else if (!currency && TakeCurrency()) {
                currency = true;
            } else {
                break;
            }
        }
        if (!ScanBody(out))
            return false;
        // Suffix.
        for (;;) {
            SkipBlanks();
            if (!sign && !paren && TakeNegative()) {
                sign = out.negative = true;
            } else if (!sign && !paren && TakePositive()) {
                sign = true;
            } else if (paren && !parenClosed && Take(")")) {
                parenClosed = true;
            } else if (!currency && TakeCurrency()) {
                currency = true;
            } else {
                break;
            }
        }
        // Anything left unread makes the whole text fail, so "5 apples" is not 5. An opened
        // parenthesis must also have been closed: "(5" fails here.
        return m_pos == m_text.size() && paren == parenClosed;
    }

private:
    bool AtEnd() const { return m_pos >= m_text.size(); }
    char Peek(std::size_t ahead = 0) const
    {
        // Past the end this gives '\0', which is neither a digit nor an exponent letter, so
        // callers can look ahead without a bounds check.
        return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : '\0';
    }
    bool LooksAt(std::string_view token) const
    {
        // An empty token must not match: a culture with an empty sign text would otherwise have a
        // sign "taken" without any character being read.
        return !token.empty() && m_text.substr(m_pos).starts_with(token);
    }
    bool Take(std::string_view token)
    {
        if (!LooksAt(token))
            return false;
        m_pos += token.size();
        return true;
    }
    void SkipBlanks()
    {
        while (!AtEnd() && IsBlank(m_text[m_pos]))
            ++m_pos;
    }
    bool TakeNegative() { return Take("-") || Take(m_nf.negativeSign); }
    bool TakePositive() { return Take("+") || Take(m_nf.positiveSign); }
    bool TakeCurrency()
    {
        // The culture's symbol goes first because it may begin with a listed one: for a symbol
        // like "$b", taking "$" first would leave the "b" unread.
        if (Take(m_nf.currencySymbol))
            return true;
        for (const char* symbol : CURRENCY_SYMBOLS)
            if (Take(symbol))
                return true;
        return false;
    }
    // Length of a group separator at the current position, 0 when there is none.
    std::size_t GroupSeparatorLength() const
    {
        if (LooksAt(m_nf.groupSeparator))
            return m_nf.groupSeparator.size();
        // The length counts bytes, not characters: U+00A0 is two bytes in UTF-8, while the plain
        // space accepted in its place is one.
        const bool noBreakSpace = m_nf.groupSeparator == "\u00A0" || m_nf.groupSeparator == "\u202F";
        return noBreakSpace && Peek() == ' ' ? 1 : 0;
    }

    bool ScanBody(ScannedNumber& out)
    {
        std::int64_t integerDigits = 0;
        std::size_t seen = 0; // digits of any kind, zeros included
        // Integer part: digits, group separators only between two digits.
        while (!AtEnd()) {
            if (IsDigit(Peek())) {
                AddDigit(out, Peek());
                ++integerDigits;
                ++seen;
                ++m_pos;
                continue;
            }
            // The decimal separator is tested before the group separator, so it wins wherever both
            // could match.
            if (seen == 0 || LooksAt(m_nf.decimalSeparator))
                break;
            const std::size_t group = GroupSeparatorLength();
            // A separator without a digit after it stays unread. That lets the blank in "5 €" pass
            // to the suffix loop and makes "1,,0" fail at the end check. Group sizes are not
            // checked: "1,2,3" reads as 123.
            if (group == 0 || !IsDigit(Peek(group)))
                break;
            m_pos += group;
        }
        // Digits are optional on either side of the separator, so "5." and ".5" both pass.
        if (Take(m_nf.decimalSeparator)) {
            while (!AtEnd() && IsDigit(Peek())) {
                AddDigit(out, Peek());
                ++seen;
                ++m_pos;
            }
        }
        // The test uses `seen` and not `digits`, because "0" is a valid number that leaves
        // `digits` empty. A lone "." is refused here.
        if (seen == 0)
            return false;
        // Zeros ahead of the first significant digit, in the fraction too, move the point left.
        out.point = integerDigits - m_leadingZeros;
        if (Peek() == 'e' || Peek() == 'E') {
            ++m_pos;
            bool negativeExponent = false;
            if (TakeNegative())
                negativeExponent = true;
            else
                TakePositive();
            if (!IsDigit(Peek()))
                return false;
            std::int64_t exponent = 0;
            while (!AtEnd() && IsDigit(Peek())) {
                // Stops accumulating once the clamp is reached, so the exponent stays below 10^10
                // and cannot overflow. The remaining digits are still consumed, or the end check
                // would reject the text.
                if (exponent < EXPONENT_CLAMP)
                    exponent = exponent * 10 + (Peek() - '0');
                ++m_pos;
            }
            out.point += negativeExponent ? -exponent : exponent;
        }
        // `point` counts from the front, so dropping trailing zeros does not change the value.
        // ToMagnitude depends on this: "12.0" becomes "12" with point 2 and so has no fraction.
        while (!out.digits.empty() && out.digits.back() == '0')
            out.digits.pop_back();
        return true;
    }

    void AddDigit(ScannedNumber& out, char digit)
    {
        if (out.digits.empty() && digit == '0') {
            ++m_leadingZeros;
            return;
        }
        out.digits += digit;
    }

    std::string_view m_text;
    const NumberFormat& m_nf;
    std::size_t m_pos = 0;
    std::int64_t m_leadingZeros = 0; // zeros before the first significant digit
};

bool ScanNumber(std::string_view text, const ICulture& culture, ScannedNumber& out)
{
    NumberScanner scanner(text, culture.Numbers());
    return scanner.Scan(out);
}

// The magnitude of a scanned number when it is a whole number no larger than `limit`.
bool ToMagnitude(const ScannedNumber& n, std::uint64_t limit, std::uint64_t& magnitude)
{
    magnitude = 0;
    if (n.digits.empty())
        return true;
    // Digits beyond the point are a fraction, and the last digit is never zero: "12.5" has three
    // digits and point 2. "1.5e1" has two digits and point 2, so it passes.
    if (n.point < static_cast<std::int64_t>(n.digits.size()))
        return false; // a non-zero fraction
    if (n.point > 20)
        return false; // more digits than any 64-bit value has
    for (std::int64_t i = 0; i < n.point; ++i) {
        const std::size_t index = static_cast<std::size_t>(i);
        // Positions past the stored digits are the zeros the scanner dropped: "1000" is stored as
        // "1" with point 4 and reads back as 1, 0, 0, 0.
        const std::uint64_t digit
            = index < n.digits.size() ? static_cast<std::uint64_t>(n.digits[index] - '0') : 0;
        // Tests before multiplying, so `magnitude` never wraps. With limit 2147483647 and
        // magnitude 214748364, a digit 7 fits, while 8 gives (2147483639) / 10 = 214748363 and
        // fails.
        if (magnitude > (limit - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    return true;
}

template <class T> bool ParseSigned(std::string_view text, const ICulture& culture, T& value)
{
    value = 0;
    ScannedNumber n;
    if (!ScanNumber(text, culture, n))
        return false;
    const auto maxPositive = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
    std::uint64_t magnitude = 0;
    // The negative range reaches one further than the positive one: -2147483648 fits an int32_t,
    // 2147483648 does not.
    if (!ToMagnitude(n, n.negative ? maxPositive + 1 : maxPositive, magnitude))
        return false;
    // Negating in unsigned arithmetic wraps instead of overflowing, so the lowest value of T
    // converts correctly too.
    value = n.negative ? static_cast<T>(0 - magnitude) : static_cast<T>(magnitude);
    return true;
}

template <class T> bool ParseFloating(std::string_view text, const ICulture& culture, T& value)
{
    value = 0;
    ScannedNumber n;
    if (!ScanNumber(text, culture, n))
        return false;
    if (n.digits.empty()) {
        value = n.negative ? -T(0) : T(0);
        return true;
    }
    // Far beyond the type's range either way: decide without asking the converter.
    if (n.point > 400)
        return false;
    // The value is below 10^-400, while the smallest double is about 4.9e-324, so it reads as zero
    // with its sign kept.
    if (n.point < -400) {
        value = n.negative ? -T(0) : T(0);
        return true;
    }
    std::string canonical = n.digits;
    canonical += 'e';
    // Rewrites the number as a whole number with an exponent, free of any culture's separators:
    // "1.5e3" has digits "15" and point 4, giving "15e2".
    canonical += std::to_string(n.point - static_cast<std::int64_t>(n.digits.size()));
    T parsed {};
    const auto done = std::from_chars(canonical.data(), canonical.data() + canonical.size(), parsed);
    // from_chars reports overflow and underflow with the same code and leaves `parsed` unchanged,
    // so the sign of `point` tells them apart: "1e39" as a float has point 40 and fails.
    if (done.ec == std::errc::result_out_of_range) {
        if (n.point > 0)
            return false; // overflow
        parsed = 0; // underflow reads as zero
    } else if (done.ec != std::errc {}) {
        return false;
    }
    value = n.negative ? -parsed : parsed;
    return true;
}

} // namespace

bool GeneralUtils::ForceBool(std::string_view text)
{
    const std::string_view t = TrimView(text);
    return EqualsIgnoreCaseAscii(t, "on") || EqualsIgnoreCaseAscii(t, "1")
        || EqualsIgnoreCaseAscii(t, "true");
}

bool GeneralUtils::TryParseBool(std::string_view text, bool& value)
{
    const std::string_view t = TrimView(text);
    // Set before the tests, so a false word and an unknown word both leave false; only the return
    // value distinguishes them.
    value = false;
    if (EqualsIgnoreCaseAscii(t, "on") || EqualsIgnoreCaseAscii(t, "1") || EqualsIgnoreCaseAscii(t, "true")) {
        value = true;
        return true;
    }
    return EqualsIgnoreCaseAscii(t, "off") || EqualsIgnoreCaseAscii(t, "0")
        || EqualsIgnoreCaseAscii(t, "false");
}

bool GeneralUtils::TryParseInt(std::string_view text, std::int32_t& value)
{
    return ParseSigned(text, *Culture::Current(), value);
}
bool GeneralUtils::TryParseLong(std::string_view text, std::int64_t& value)
{
    return ParseSigned(text, *Culture::Current(), value);
}
bool GeneralUtils::TryParseULong(std::string_view text, std::uint64_t& value)
{
    return TryParseULong(text, *Culture::Current(), value);
}
bool GeneralUtils::TryParseFloat(std::string_view text, float& value)
{
    return ParseFloating(text, *Culture::Current(), value);
}
bool GeneralUtils::TryParseDouble(std::string_view text, double& value)
{
    return ParseFloating(text, *Culture::Current(), value);
}

bool GeneralUtils::TryParseInt(std::string_view text, const ICulture& culture, std::int32_t& value)
{
    return ParseSigned(text, culture, value);
}
bool GeneralUtils::TryParseLong(std::string_view text, const ICulture& culture, std::int64_t& value)
{
    return ParseSigned(text, culture, value);
}
bool GeneralUtils::TryParseULong(std::string_view text, const ICulture& culture, std::uint64_t& value)
{
    value = 0;
    ScannedNumber n;
    if (!ScanNumber(text, culture, n))
        return false;
    std::uint64_t magnitude = 0;
    if (!ToMagnitude(n, std::numeric_limits<std::uint64_t>::max(), magnitude))
        return false;
    // Zero with a minus sign is still accepted: "-0" gives 0, "-1" fails.
    if (n.negative && magnitude != 0)
        return false;
    value = magnitude;
    return true;
}
bool GeneralUtils::TryParseFloat(std::string_view text, const ICulture& culture, float& value)
{
    return ParseFloating(text, culture, value);
}
bool GeneralUtils::TryParseDouble(std::string_view text, const ICulture& culture, double& value)
{
    return ParseFloating(text, culture, value);
}

std::int32_t GeneralUtils::ForceInt(std::string_view text)
{
    std::int32_t value = 0;
    // The result can be ignored because a failed parse leaves 0 in `value`; the other Force number
    // methods work the same way.
    TryParseInt(text, value);
    return value;
}

std::int64_t GeneralUtils::ForceLong(std::string_view text)
{
    std::int64_t value = 0;
    TryParseLong(text, value);
    return value;
}

std::uint64_t GeneralUtils::ForceULong(std::string_view text)
{
    std::uint64_t value = 0;
    TryParseULong(text, value);
    return value;
}

float GeneralUtils::ForceFloat(std::string_view text)
{
    float value = 0;
    TryParseFloat(text, value);
    return value;
}

std::string GeneralUtils::Trim(std::string_view text)
{
    return std::string(TrimView(text));
}

std::string GeneralUtils::ToLowerAscii(std::string_view text)
{
    std::string lower(text);
    // Bytes of multi-byte UTF-8 characters are 0x80 or above and so never fall within 'A'..'Z'.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

} // namespace Basalt
