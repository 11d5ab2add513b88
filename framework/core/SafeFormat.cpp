/*
 * Expands composite formats such as "{0,-8:N2}" into text. Format copies the literal parts and
 * hands each parsed placeholder to AppendValue, which writes texts directly and describes numbers
 * as a NumberSource. AppendNumber then chooses the plain form, a standard letter format or a
 * picture. Where digits have to be placed, NumberSource::Make delivers them as a Decimal, already
 * rounded, and the Append functions only lay them out. They all append to one output string and
 * share one CultureAccess per call. Malformed placeholders and unusable formats fall back to some
 * text and raise no error.
 */
#include "framework/core/SafeFormat.h"

#include "framework/core/Culture.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>

namespace Basalt {

namespace {

constexpr int MAX_PRECISION = 99;
// Six digits keep an index below 1,000,000, so accumulating it cannot overflow. A longer one makes
// the braces ordinary text.
constexpr int MAX_INDEX_DIGITS = 6;
// Doubles with more binary fraction digits than this cannot sit exactly on a rounding tie at any
// precision we accept, so their correctly rounded short form is as good as the exact expansion.
constexpr int EXACT_FRACTION_LIMIT = 160;
// Used by AppendPlain as the least number of integer digits written out before the exponent form
// takes over; 10^15 has 16 and prints as "1E+15".
constexpr int DOUBLE_SHORTEST_DIGITS = 15;
constexpr int FLOAT_SHORTEST_DIGITS = 7;

// The current culture, fetched on the first number that needs it and held for the rest of the call.
class CultureAccess {
public:
    // A non-null `fixed` is borrowed, must outlive this object, and means the current culture is
    // not asked at all.
    explicit CultureAccess(const NumberFormat* fixed)
        : m_numbers(fixed)
    { }

    const NumberFormat& Get()
    {
        if (m_numbers == nullptr) {
            // Holding the pointer keeps the returned reference valid and gives every number of the
            // call the same conventions, even if the current culture is replaced meanwhile.
            m_holder = Culture::Current();
            m_numbers = &m_holder->Numbers();
        }
        return *m_numbers;
    }

private:
    const NumberFormat* m_numbers;
    std::shared_ptr<const ICulture> m_holder;
};

// 0.d1 d2 d3 ... x 10^scale with no leading or trailing zero digits; no digits at all is zero.
struct Decimal {
    // Enough for the longest exact text requested. The largest double has 309 integer digits, and
    // a double with any fraction is below 2^53, so its at most 160 decimals here come with no more
    // than 16 integer digits.
    static constexpr int CAPACITY = 512;
    char digits[CAPACITY];
    int count = 0;
    int scale = 0;
    bool negative = false;

    bool IsZero() const { return count == 0; }
    // Positions outside the stored digits read as '0'. The layout code relies on this for zeros
    // between the point and the first digit and for zeros after the last one.
    char DigitAt(int i) const { return i >= 0 && i < count ? digits[i] : '0'; }
};

// Reads the plain or exponent text std::to_chars writes ("123.4500", "1.5e+20") into a Decimal.
void ParseDecimalText(const char* begin, const char* end, Decimal& d)
{
    // Stays -1 when the text has no point; all its digits before any exponent are then integer
    // digits.
    int pointAt = -1;
    int total = 0; // digits seen, leading zeros included
    int leading = 0; // leading zeros skipped
    d.count = 0;
    const char* p = begin;
    for (; p != end && *p != 'e'; ++p) {
        if (*p == '.') {
            pointAt = total;
            continue;
        }
        ++total;
        if (d.count == 0 && *p == '0') {
            ++leading;
            continue;
        }
        if (d.count < Decimal::CAPACITY)
            d.digits[d.count++] = *p;
    }
    int exponent = 0;
    if (p != end) {
        ++p; // 'e'
        bool negativeExponent = false;
        if (p != end && (*p == '+' || *p == '-'))
            negativeExponent = *p++ == '-';
        for (; p != end; ++p)
            exponent = exponent * 10 + (*p - '0');
        if (negativeExponent)
            exponent = -exponent;
    }
    const int integerDigits = pointAt < 0 ? total : pointAt;
    // "0.0015" has one integer digit and three leading zeros, giving digits "15" and scale -2.
    // "1.5e+20" gives digits "15" and scale 21.
    d.scale = integerDigits - leading + exponent;
    while (d.count > 0 && d.digits[d.count - 1] == '0')
        --d.count;
}

// Keeps the first `keep` digits, rounding half away from zero (the digits are exact).
void RoundAt(Decimal& d, int keep)
{
    if (keep >= d.count)
        return;
    // With a negative `keep` even the first digit lies beyond the place that decides the rounding,
    // so the result is zero.
    if (keep < 0) {
        d.count = 0;
        return;
    }
    // Because the digits are exact, the first dropped one decides alone: 0.125 to two decimals
    // becomes 0.13.
    const bool up = d.digits[keep] >= '5';
    d.count = keep;
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[i] == '9')
            --i;
        // All kept digits were nines, or none was kept. 9.96 to one decimal turns "996" with scale
        // 1 into "1" with scale 2, which is 10.0; 0.0625 to one decimal keeps no digit and becomes
        // 0.1.
        if (i < 0) {
            d.digits[0] = '1';
            d.count = 1;
            d.scale += 1;
        } else {
            ++d.digits[i];
            d.count = i + 1;
        }
    }
    while (d.count > 0 && d.digits[d.count - 1] == '0')
        --d.count;
}

// Decimal places of the exact decimal expansion of a finite double (its binary fraction digits).
int ExactFractionDigits(double magnitude)
{
    // Zero has no set bit, and the shift by its count of trailing zeros would be the full 64 bits,
    // which is undefined.
    if (magnitude == 0.0)
        return 0;
    int exponent = 0;
    const double fraction = std::frexp(magnitude, &exponent);
    // Any finite double is a whole number below 2^53 times a power of two. Once that number is
    // odd, a factor of 2^-k needs exactly k decimals: 0.125 is 1 x 2^-3 and needs three.
    auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    int binaryExponent = exponent - 53;
    const int zeros = std::countr_zero(mantissa);
    mantissa >>= zeros;
    binaryExponent += zeros;
    return binaryExponent < 0 ? -binaryExponent : 0;
}

enum class DigitMode {
    Shortest, // the shortest digits that read back to the same value
    Significant, // n significant digits
    Fractional // n digits after the decimal point (after shifting by `shift` powers of ten)
};

// A number argument, ready to be turned into decimal digits in the mode a format asks for.
struct NumberSource {
    // Decides which field holds the number: `magnitude` for Integer, `value` for Float and Double.
    // The sign is kept apart in `negative` in both cases.
    enum class Type { Integer, Float, Double } type;
    bool negative = false;
    std::uint64_t magnitude = 0; // Integer
    double value = 0.0; // Float (widened exactly) and Double

    bool IsZero() const { return type == Type::Integer ? magnitude == 0 : value == 0.0; }
    bool IsFinite() const { return type == Type::Integer || std::isfinite(value); }

    // `n` counts significant digits or decimals depending on the mode, and Shortest ignores both
    // `n` and `shift`. The shift comes before the rounding: 0.125 with shift 2 and no decimals is
    // 12.5 and becomes 13.
    void Make(DigitMode mode, int n, int shift, Decimal& d) const
    {
        char text[Decimal::CAPACITY];
        std::to_chars_result done {};
        d.negative = negative;
        if (type == Type::Integer) {
            done = std::to_chars(text, text + sizeof text, magnitude);
        } else if (mode == DigitMode::Shortest) {
            // The cast back to float matters: the shortest digits for the float 0.1f are just "1",
            // while the same value taken as a double needs many more to read back.
            done = type == Type::Float
                ? std::to_chars(text, text + sizeof text, static_cast<float>(std::fabs(value)),
                    std::chars_format::scientific)
                : std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific);
        } else {
            const double magnitudeValue = std::fabs(value);
            const int places = ExactFractionDigits(magnitudeValue);
            // Asking for every decimal the value has leaves to_chars nothing to round, so RoundAt
            // below is the only rounding and ties go away from zero.
            if (places <= EXACT_FRACTION_LIMIT)
                done = std::to_chars(
                    text, text + sizeof text, magnitudeValue, std::chars_format::fixed, places);
            else if (mode == DigitMode::Significant)
                done = std::to_chars(text, text + sizeof text, magnitudeValue, std::chars_format::scientific,
                    std::max(n - 1, 0));
            else
                done = std::to_chars(text, text + sizeof text, magnitudeValue, std::chars_format::fixed,
                    std::clamp(n + shift, 0, MAX_PRECISION + 2));
        }
        if (done.ec != std::errc {}) {
            d.count = 0; // cannot happen with these buffer sizes; zero is the neutral reading
            d.scale = 0;
            return;
        }
        ParseDecimalText(text, done.ptr, d);
        if (mode == DigitMode::Shortest)
            return;
        if (d.count > 0)
            d.scale += shift;
        // RoundAt counts from the first significant digit. 1234.567 has scale 4, so two decimals
        // means keeping six digits, "123457".
        RoundAt(d, mode == DigitMode::Significant ? n : d.scale + n);
    }
};

// With a first group of 3 and further groups of 2, separators stand where 3, 5, 7 digits remain to
// the right: "12,34,567".
bool IsGroupBoundary(int digitsToTheRight, const NumberFormat& nf)
{
    const int first = nf.groupSize;
    if (first <= 0 || digitsToTheRight < first)
        return false;
    const int next = nf.secondaryGroupSize > 0 ? nf.secondaryGroupSize : first;
    return (digitsToTheRight - first) % next == 0;
}

void AppendUnsigned(std::string& out, std::uint64_t value)
{
    char text[24];
    const auto done = std::to_chars(text, text + sizeof text, value);
    out.append(text, done.ptr);
}

// The sign is written for positive exponents too, and minDigits pads with zeros: -5 with two
// digits gives "E-05".
void AppendExponent(std::string& out, int exponent, char letter, int minDigits, const NumberFormat& nf)
{
    out += letter;
    out += exponent < 0 ? nf.negativeSign : nf.positiveSign;
    char text[12];
    const auto done = std::to_chars(text, text + sizeof text, exponent < 0 ? -exponent : exponent);
    const int length = static_cast<int>(done.ptr - text);
    if (length < minDigits)
        out.append(static_cast<std::size_t>(minDigits - length), '0');
    out.append(text, done.ptr);
}

// Integer digits (at least minDigits of them, zero-padded), with group separators when asked.
void AppendIntegerPart(std::string& out, const Decimal& d, int minDigits, bool group, const NumberFormat& nf)
{
    // A value below 1 has a scale of 0 or less and so no integer digits of its own; the zero in
    // "0.5" comes from minDigits.
    const int own = d.IsZero() ? 0 : std::max(d.scale, 0);
    const int total = std::max(own, minDigits);
    const int padding = total - own;
    for (int i = 0; i < total; ++i) {
        out += i < padding ? '0' : d.DigitAt(i - padding);
        const int right = total - 1 - i;
        if (group && right > 0 && IsGroupBoundary(right, nf))
            out += nf.groupSeparator;
    }
}

void AppendFixed(std::string& out, const Decimal& d, int decimals, bool group, const NumberFormat& nf)
{
    AppendIntegerPart(out, d, 1, group, nf);
    if (decimals <= 0)
        return;
    out += nf.decimalSeparator;
    // For 0.05 the scale is -1, so the first decimal reads position -1, a '0', and the second
    // reads the '5'. Digits past the end fill up with zeros.
    for (int j = 0; j < decimals; ++j)
        out += d.DigitAt(d.scale + j);
}

// Writes no sign; the caller does. The digits must already be rounded to decimals + 1 places,
// because any beyond that are simply not written.
void AppendScientific(std::string& out, const Decimal& d, int decimals, char letter, const NumberFormat& nf)
{
    out += d.DigitAt(0);
    if (decimals > 0) {
        out += nf.decimalSeparator;
        for (int j = 1; j <= decimals; ++j)
            out += d.DigitAt(j);
    }
    // A Decimal starts right of the point and this layout has one digit before it, hence scale -
    // 1. Zero has no meaningful scale and gets exponent 0.
    AppendExponent(out, d.IsZero() ? 0 : d.scale - 1, letter, 3, nf);
}

// The "G" layout: plain digits while they fit in maxDigits, else d.ddddE+dd.
void AppendGeneral(std::string& out, const Decimal& d, int maxDigits, char letter, const NumberFormat& nf)
{
    // Returning before the sign makes negative zero print as "0".
    if (d.IsZero()) {
        out += '0';
        return;
    }
    if (d.negative)
        out += nf.negativeSign;
    // 0.0001 has scale -3 and is written out; 0.00001 has scale -4 and becomes "1E-05".
    if (d.scale > maxDigits || d.scale < -3) {
        out += d.digits[0];
        if (d.count > 1) {
            out += nf.decimalSeparator;
            out.append(d.digits + 1, static_cast<std::size_t>(d.count - 1));
        }
        AppendExponent(out, d.scale - 1, letter, 2, nf);
        return;
    }
    AppendIntegerPart(out, d, 1, false, nf);
    // Digits remain after the integer part, so there is a fraction. With a negative scale the loop
    // starts left of the first digit and writes the zeros after the point.
    if (d.count > d.scale) {
        out += nf.decimalSeparator;
        for (int j = d.scale; j < d.count; ++j)
            out += d.DigitAt(j);
    }
}

// Writes a culture pattern: 'n' the body, '-' '%' '$' the culture's sign and symbols.
template <class Body>
void AppendPattern(std::string& out, std::string_view pattern, const NumberFormat& nf, Body&& body)
{
    // Going byte by byte is fine for UTF-8 text, as no byte of a multi-byte character equals one
    // of these ASCII letters. The body is written once per 'n', so a pattern without one leaves
    // the number out.
    for (const char c : pattern) {
        switch (c) {
        case 'n':
            body();
            break;
        case '-':
            out += nf.negativeSign;
            break;
        case '%':
            out += nf.percentSymbol;
            break;
        case '$':
            out += nf.currencySymbol;
            break;
        default:
            out += c;
        }
    }
}

// The text of a number with no (or an unusable) format.
void AppendPlain(std::string& out, const NumberSource& src, CultureAccess& culture)
{
    // The number must be finite: both callers deal with infinities and NaN before they get here.
    if (src.type == NumberSource::Type::Integer) {
        if (src.negative && src.magnitude != 0)
            out += culture.Get().negativeSign;
        AppendUnsigned(out, src.magnitude);
        return;
    }
    Decimal d;
    src.Make(DigitMode::Shortest, 0, 0, d);
    const int floor = src.type == NumberSource::Type::Float ? FLOAT_SHORTEST_DIGITS : DOUBLE_SHORTEST_DIGITS;
    // Taking the larger of the two lets a value with more shortest digits stay plain: the float
    // 16777216 has eight, one above the floor, and is not forced into exponent form.
    AppendGeneral(out, d, std::max(d.count, floor), 'E', culture.Get());
}

enum class SpecKind { Standard, Unusable, Picture };

// `spec` must not be empty. One letter followed by nothing but digits is a standard format, even
// if the letter is unknown; AppendNumber sorts that out. All else is a picture.
SpecKind ClassifySpec(std::string_view spec, char& letter, int& precision, bool& hasPrecision)
{
    const char first = spec[0];
    if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z')))
        return SpecKind::Picture;
    for (std::size_t i = 1; i < spec.size(); ++i)
        if (spec[i] < '0' || spec[i] > '9')
            return SpecKind::Picture;
    letter = first;
    hasPrecision = spec.size() > 1;
    precision = 0;
    // At most two precision digits are accepted, so "N100" is unusable and the sum below stays
    // under 100.
    if (spec.size() > 3)
        return SpecKind::Unusable;
    for (std::size_t i = 1; i < spec.size(); ++i)
        precision = precision * 10 + (spec[i] - '0');
    return SpecKind::Standard;
}

// ---- picture formats ("0.00", "#,##0", "00;(00)") ----

// Skips a quoted run or an escape starting at i; returns false when sec[i] starts neither.
bool SkipLiteral(std::string_view sec, std::size_t& i)
{
    // Leaves `i` on the last character of the literal, so the caller's ++i steps past it. An
    // unclosed quote runs to the end. AppendPicture reads literals by the same rules; if the two
    // differed, the placeholders counted would no longer be those written.
    const char c = sec[i];
    if (c == '\\') {
        i = std::min(i + 1, sec.size() - 1);
        return true;
    }
    if (c == '\'' || c == '"') {
        const std::size_t close = sec.find(c, i + 1);
        i = close == std::string_view::npos ? sec.size() - 1 : close;
        return true;
    }
    return false;
}

// Returns 1 to 3. Semicolons inside quotes or after a backslash do not split, and once two have
// split, further ones belong to the third section.
int SplitSections(std::string_view spec, std::string_view (&sections)[3])
{
    int count = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < spec.size(); ++i) {
        if (SkipLiteral(spec, i))
            continue;
        if (spec[i] == ';' && count < 2) {
            sections[count++] = spec.substr(start, i - start);
            start = i + 1;
        }
    }
    sections[count++] = spec.substr(start);
    return count;
}

struct Picture {
    int integerPlaceholders = 0;
    int minInteger = 0;
    int maxFraction = 0;
    int minFraction = 0;
    bool grouping = false;
    int shift = 0; // powers of ten applied before rounding: +2 per '%', -3 per scaling comma
};

// "#,##0.0#" gives four integer placeholders with minInteger 1, up to two decimals with
// minFraction 1, and grouping. A '0' makes its own place and the ones between it and the point
// mandatory.
Picture ScanPicture(std::string_view sec)
{
    Picture pic;
    bool inFraction = false;
    int firstZero = -1;
    int lastFractionZero = -1;
    // What a comma means depends on what follows. Another integer placeholder makes it a request
    // for grouping; the point or the end of the section makes it a division by 1000.
    int pendingCommas = 0;
    for (std::size_t i = 0; i < sec.size(); ++i) {
        if (SkipLiteral(sec, i))
            continue;
        switch (sec[i]) {
        case '0':
        case '#':
            if (!inFraction) {
                if (pendingCommas > 0)
                    pic.grouping = true;
                pendingCommas = 0;
                if (sec[i] == '0' && firstZero < 0)
                    firstZero = pic.integerPlaceholders;
                ++pic.integerPlaceholders;
            } else {
                if (sec[i] == '0')
                    lastFractionZero = pic.maxFraction;
                ++pic.maxFraction;
            }
            break;
        case ',':
            // Commas ahead of the first placeholder or after the point have no effect.
            if (!inFraction && pic.integerPlaceholders > 0)
                ++pendingCommas;
            break;
        case '.':
            if (!inFraction) {
                inFraction = true;
                pic.shift -= 3 * pendingCommas;
                pendingCommas = 0;
            }
            break;
        case '%':
            pic.shift += 2;
            break;
        default:
            break;
        }
    }
    // Covers sections without a point: "0,," has two pending commas and shift -6, so 12000000
    // prints as "12".
    pic.shift -= 3 * pendingCommas;
    pic.minInteger = firstZero < 0 ? 0 : pic.integerPlaceholders - firstZero;
    pic.minFraction = lastFractionZero + 1;
    return pic;
}

void AppendPicture(std::string& out, const NumberSource& src, std::string_view spec, const NumberFormat& nf)
{
    std::string_view sections[3];
    const int count = SplitSections(spec, sections);
    int which = 0;
    // The second section serves negative numbers and the third zero; where the fitting one is
    // absent or empty, the first is used.
    if (src.negative && !src.IsZero() && count >= 2 && !sections[1].empty())
        which = 1;
    else if (src.IsZero() && count >= 3 && !sections[2].empty())
        which = 2;
    const std::string_view sec = sections[which];
    const Picture pic = ScanPicture(sec);

    Decimal d;
    src.Make(DigitMode::Fractional, pic.maxFraction, pic.shift, d);

    const int own = d.IsZero() ? 0 : std::max(d.scale, 0);
    const int total = std::max(own, pic.minInteger);
    const int padding = total - own;
    auto integerDigit = [&](int i) { return i < padding ? '0' : d.DigitAt(i - padding); };
    auto emitInteger = [&](int i) {
        out += integerDigit(i);
        const int right = total - 1 - i;
        if (pic.grouping && right > 0 && IsGroupBoundary(right, nf))
            out += nf.groupSeparator;
    };
    auto fractionDigit = [&](int j) { return d.DigitAt(d.scale + j); };
    // Trailing zeros are dropped down to the last '0' placeholder: 1.5 prints as "1.5" with "0.0#"
    // and as "1.50" with "0.00".
    int fractionLength = pic.maxFraction;
    while (fractionLength > pic.minFraction && fractionDigit(fractionLength - 1) == '0')
        --fractionLength;

    // The second section spells its own negative notation, so only the first gets the sign, and
    // not when rounding left zero.
    if (which == 0 && d.negative && !d.IsZero())
        out += nf.negativeSign;

    bool inFraction = false;
    int integerSeen = 0;
    int fractionSeen = 0;
    for (std::size_t i = 0; i < sec.size(); ++i) {
        const char c = sec[i];
        if (c == '\\') {
            if (i + 1 < sec.size())
                out += sec[++i];
            continue;
        }
        if (c == '\'' || c == '"') {
            const std::size_t close = sec.find(c, i + 1);
            const std::size_t stop = close == std::string_view::npos ? sec.size() : close;
            out.append(sec.substr(i + 1, stop - i - 1));
            i = stop;
            continue;
        }
        switch (c) {
        case '0':
        case '#':
            if (!inFraction) {
                // The first placeholder also writes the digits the picture has no place for, so a
                // number is not cut off: 12345 with "0" writes four digits here and the fifth
                // below.
                if (integerSeen == 0)
                    for (int k = 0; k < total - pic.integerPlaceholders; ++k)
                        emitInteger(k);
                const int index = total - pic.integerPlaceholders + integerSeen;
                // The index is negative while there are more placeholders than digits. For 7 with
                // "###" the first two write nothing.
                if (index >= 0)
                    emitInteger(index);
                ++integerSeen;
            } else {
                if (fractionSeen < fractionLength)
                    out += fractionDigit(fractionSeen);
                ++fractionSeen;
            }
            break;
        case '.':
            if (!inFraction) {
                inFraction = true;
                // Without integer placeholders the point is the last chance to write the integer
                // digits: 12.5 with ".00" gives "12.50", and 0.5 gives ".50".
                if (pic.integerPlaceholders == 0)
                    for (int k = 0; k < total; ++k)
                        emitInteger(k);
                // 3 with "0.##" has no decimals left and prints as "3", without a dangling
                // separator.
                if (fractionLength > 0)
                    out += nf.decimalSeparator;
            }
            break;
        // ScanPicture has already turned commas into grouping or scaling, so they are not copied.
        case ',':
            break;
        case '%':
            out += nf.percentSymbol;
            break;
        default:
            out += c;
        }
    }
}

// ---- standard formats ----

void AppendNumber(std::string& out, const NumberSource& src, std::uint64_t bits, std::size_t bytes,
    std::string_view spec, CultureAccess& culture)
{
    // `bits` and `bytes` serve the hexadecimal format alone; the other formats work from `src`.
    if (spec.empty()) {
        AppendPlain(out, src, culture);
        return;
    }
    // This has to come before any digits are made, because ParseDecimalText cannot read the words
    // to_chars writes for infinity and NaN.
    if (!src.IsFinite()) {
        const NumberFormat& nf = culture.Get();
        out += std::isnan(src.value)
            ? nf.nanSymbol
            : (src.value < 0 ? nf.negativeInfinitySymbol : nf.positiveInfinitySymbol);
        return;
    }
    char letter = 0;
    int precision = 0;
    bool hasPrecision = false;
    const SpecKind kind = ClassifySpec(spec, letter, precision, hasPrecision);
    if (kind == SpecKind::Picture) {
        AppendPicture(out, src, spec, culture.Get());
        return;
    }
    if (kind == SpecKind::Unusable || precision > MAX_PRECISION) {
        AppendPlain(out, src, culture);
        return;
    }
    const bool integer = src.type == NumberSource::Type::Integer;
    const NumberFormat& nf = culture.Get();
    Decimal d;
    switch (letter) {
    case 'D':
    case 'd': {
        // Leaving the switch leads to AppendPlain at the end, so 1.5 with "D" prints as if it had
        // no format. "X" treats fractions the same way.
        if (!integer)
            break;
        if (src.negative && src.magnitude != 0)
            out += nf.negativeSign;
        char text[24];
        const auto done = std::to_chars(text, text + sizeof text, src.magnitude);
        const int length = static_cast<int>(done.ptr - text);
        if (length < precision)
            out.append(static_cast<std::size_t>(precision - length), '0');
        out.append(text, done.ptr);
        return;
    }
    case 'X':
    case 'x': {
        if (!integer)
            break;
        // Signed values were widened to 64 bits with their sign. For an int16_t the mask is
        // 0xFFFF, so -1 prints as "FFFF". Eight-byte values skip this, since a shift by 64 is
        // undefined.
        if (bytes < sizeof bits)
            bits &= (std::uint64_t { 1 } << (bytes * 8)) - 1;
        char text[24];
        const auto done = std::to_chars(text, text + sizeof text, bits, 16);
        const int length = static_cast<int>(done.ptr - text);
        if (length < precision)
            out.append(static_cast<std::size_t>(precision - length), '0');
        for (const char* p = text; p != done.ptr; ++p)
            out += (letter == 'X' && *p >= 'a') ? static_cast<char>(*p - 'a' + 'A') : *p;
        return;
    }
    case 'F':
    case 'f':
    case 'N':
    case 'n': {
        const bool group = letter == 'N' || letter == 'n';
        const int decimals = hasPrecision ? precision : nf.numberDecimalDigits;
        src.Make(DigitMode::Fractional, decimals, 0, d);
        // The sign is decided after rounding, so -0.001 with "F2" is "0.00" and not "-0.00". "N"
        // places the sign by the culture's pattern, "F" puts it in front.
        if (d.negative && !d.IsZero()) {
            if (group) {
                AppendPattern(
                    out, nf.numberNegativePattern, nf, [&] { AppendFixed(out, d, decimals, true, nf); });
                return;
            }
            out += nf.negativeSign;
        }
        AppendFixed(out, d, decimals, group, nf);
        return;
    }
    case 'P':
    case 'p':
    case 'C':
    case 'c': {
        const bool percent = letter == 'P' || letter == 'p';
        const int decimals
            = hasPrecision ? precision : (percent ? nf.percentDecimalDigits : nf.currencyDecimalDigits);
        // Percent scales by 100 through the shift, which keeps the digits exact: 0.125 without
        // decimals rounds from 12.5 to 13.
        src.Make(DigitMode::Fractional, decimals, percent ? 2 : 0, d);
        const bool negative = d.negative && !d.IsZero();
        const std::string& pattern = percent
            ? (negative ? nf.percentNegativePattern : nf.percentPositivePattern)
            : (negative ? nf.currencyNegativePattern : nf.currencyPositivePattern);
        AppendPattern(out, pattern, nf, [&] { AppendFixed(out, d, decimals, true, nf); });
        return;
    }
    case 'E':
    case 'e': {
        const int decimals = hasPrecision ? precision : 6;
        // The digit before the point counts as significant too, hence one more than the decimals.
        src.Make(DigitMode::Significant, decimals + 1, 0, d);
        if (d.negative && !d.IsZero())
            out += nf.negativeSign;
        AppendScientific(out, d, decimals, letter, nf);
        return;
    }
    case 'G':
    case 'g':
        // "G" and "G0" ask for no particular number of digits and get the plain form.
        if (precision == 0)
            break;
        src.Make(DigitMode::Significant, precision, 0, d);
        AppendGeneral(out, d, precision, letter == 'g' ? 'e' : 'E', nf);
        return;
    default:
        break;
    }
    AppendPlain(out, src, culture);
}

void AppendValue(std::string& out, const FormatArg& arg, std::string_view spec, CultureAccess& culture)
{
    NumberSource src {};
    std::uint64_t bits = 0;
    switch (arg.GetKind()) {
    case FormatArg::Kind::None:
        return;
    case FormatArg::Kind::Bool:
        out += arg.GetBool() ? "True" : "False";
        return;
    case FormatArg::Kind::Text:
        out += arg.GetText();
        return;
    case FormatArg::Kind::Signed: {
        const std::int64_t v = arg.GetSigned();
        bits = static_cast<std::uint64_t>(v);
        src.type = NumberSource::Type::Integer;
        src.negative = v < 0;
        // Negating in unsigned arithmetic also works for the lowest int64_t, whose magnitude 2^63
        // has no signed counterpart.
        src.magnitude = v < 0 ? std::uint64_t { 0 } - bits : bits;
        if (spec.empty() && !src.negative) { // the common case, no culture needed
            AppendUnsigned(out, src.magnitude);
            return;
        }
        break;
    }
    case FormatArg::Kind::Unsigned:
        bits = arg.GetUnsigned();
        src.type = NumberSource::Type::Integer;
        src.magnitude = bits;
        if (spec.empty()) {
            AppendUnsigned(out, bits);
            return;
        }
        break;
    case FormatArg::Kind::Float:
        src.type = NumberSource::Type::Float;
        src.value = arg.GetFloat();
        // signbit is also true for -0.0, so the layouts test for zero before they write a sign.
        src.negative = std::signbit(src.value);
        break;
    case FormatArg::Kind::Double:
        src.type = NumberSource::Type::Double;
        src.value = arg.GetDouble();
        src.negative = std::signbit(src.value);
        break;
    }
    if (!src.IsFinite() && spec.empty()) {
        const NumberFormat& nf = culture.Get();
        out += std::isnan(src.value)
            ? nf.nanSymbol
            : (src.value < 0 ? nf.negativeInfinitySymbol : nf.positiveInfinitySymbol);
        return;
    }
    AppendNumber(out, src, bits, arg.IntegerBytes(), spec, culture);
}

std::size_t CountCodePoints(std::string_view text)
{
    std::size_t n = 0;
    for (const char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

struct Placeholder {
    std::size_t index = 0;
    int alignment = 0;
    std::string_view spec;
    std::size_t end = 0; // one past the closing brace
};

// Plain ASCII test, independent of the locale.
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Parses "{index[,alignment][:format]}" starting at the '{' at `at`.
bool ParsePlaceholder(std::string_view format, std::size_t at, Placeholder& ph)
{
    // Spaces are allowed after the index and on either side of the alignment, but not right after
    // the brace. On false `ph` may be half filled, so each attempt needs a fresh one.
    const std::size_t n = format.size();
    std::size_t p = at + 1;
    int digits = 0;
    while (p < n && IsDigit(format[p])) {
        if (++digits > MAX_INDEX_DIGITS)
            return false;
        ph.index = ph.index * 10 + static_cast<std::size_t>(format[p++] - '0');
    }
    if (digits == 0)
        return false;
    while (p < n && format[p] == ' ')
        ++p;
    if (p < n && format[p] == ',') {
        ++p;
        while (p < n && format[p] == ' ')
            ++p;
        const bool left = p < n && format[p] == '-';
        if (left)
            ++p;
        long width = 0;
        digits = 0;
        while (p < n && IsDigit(format[p])) {
            width = width * 10 + (format[p++] - '0');
            // Checking after each digit stops an overlong width before it can overflow.
            if (width > SAFE_FORMAT_MAX_ALIGNMENT)
                return false;
            ++digits;
        }
        if (digits == 0)
            return false;
        ph.alignment = static_cast<int>(left ? -width : width);
        while (p < n && format[p] == ' ')
            ++p;
    }
    if (p < n && format[p] == ':') {
        const std::size_t start = ++p;
        // The format runs to the first '}', even one inside quotes, and a '{' in it invalidates
        // the whole placeholder.
        while (p < n && format[p] != '}') {
            if (format[p] == '{')
                return false;
            ++p;
        }
        ph.spec = format.substr(start, p - start);
    }
    if (p >= n || format[p] != '}')
        return false;
    ph.end = p + 1;
    return true;
}

std::string Format(const NumberFormat* fixed, std::string_view format, std::span<const FormatArg> args)
{
    // Without arguments nothing is interpreted, so "{{" stays two braces. Text that merely
    // contains braces passes through unchanged.
    if (args.empty())
        return std::string(format);
    CultureAccess culture(fixed);
    std::string out;
    out.reserve(format.size() + 16 * args.size());
    const std::size_t n = format.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t j = i;
        while (j < n && format[j] != '{' && format[j] != '}')
            ++j;
        out.append(format.data() + i, j - i);
        if (j == n)
            break;
        if (format[j] == '}') { // "}}" is one brace; a lone one is copied as written
            out += '}';
            i = j + ((j + 1 < n && format[j + 1] == '}') ? 2 : 1);
            continue;
        }
        if (j + 1 < n && format[j + 1] == '{') {
            out += '{';
            i = j + 2;
            continue;
        }
        Placeholder ph;
        // Only the brace is copied and scanning resumes right behind it, so the rest of a
        // malformed placeholder comes out as ordinary text.
        if (!ParsePlaceholder(format, j, ph)) {
            out += '{';
            i = j + 1;
            continue;
        }
        i = ph.end;
        // A placeholder without a matching argument is copied as written, alignment and format
        // included.
        if (ph.index >= args.size()) {
            out.append(format.substr(j, ph.end - j));
            continue;
        }
        const std::size_t start = out.size();
        AppendValue(out, args[ph.index], ph.spec, culture);
        if (ph.alignment != 0) {
            const std::size_t width
                = static_cast<std::size_t>(ph.alignment < 0 ? -ph.alignment : ph.alignment);
            // Only the text added since `start` is measured. "{0,6}" with 42 inserts four spaces
            // before it, "{0,-6}" appends them, and a value already wider is not shortened.
            const std::size_t used = CountCodePoints(std::string_view(out).substr(start));
            if (used < width) {
                if (ph.alignment > 0)
                    out.insert(start, width - used, ' ');
                else
                    out.append(width - used, ' ');
            }
        }
    }
    return out;
}

} // namespace

std::string SafeFormat(std::string_view format, std::span<const FormatArg> args)
{
    return Format(nullptr, format, args);
}

std::string SafeFormat(const ICulture& culture, std::string_view format, std::span<const FormatArg> args)
{
    // The reference into `culture` is used only during this call, so the caller has to keep the
    // culture alive no longer than that.
    return Format(&culture.Numbers(), format, args);
}

} // namespace Basalt
