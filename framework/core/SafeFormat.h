#pragma once

// SafeFormat: composite formatting, the "{0}" placeholders every log line and game text uses.
//
//   SafeFormat("Loaded {0} in {1:F2} s", name, seconds)   -> "Loaded panel.bundle in 0.25 s"
//   SafeFormat("{0,8:N1}|{1,-4}|", 1234.56, "ab")         -> " 1,234.6|ab  |"
//   SafeFormat("100% {done}")                              -> "100% {done}" (no arguments: as it stands)
//
// A placeholder is {index[,alignment][:format]}:
//   index      0-based position in the argument list, up to six digits.
//   alignment  minimum width in characters (UTF-8 code points); positive pads on the left
//              (right-aligns), negative pads on the right. Blanks may stand around the comma.
//   format     applies to numbers; texts, characters, booleans and none ignore it.
// "{{" and "}}" write one brace. With no arguments at all the format is returned unchanged and
// braces mean nothing, so a message that merely contains braces can be logged as it is.
//
// Number formats (a letter, then an optional precision of digits):
//   (none), G, R  integers: plain digits; floats: the shortest text that reads back to the same
//                 value ("0.1", "1.5", "100000000000000"); exponent form ("1E+15", "1E-05") when
//                 the integer part would take more digits than both 15 (float: 7) and the value's
//                 significant digits, or when the value is below 0.0001.
//   Gn            n significant digits, exponent form "1.23E+04" when the number does not fit.
//   D, Dn         integers only: digits zero-padded to n ("{0:D3}" of -5 is "-005").
//   X, x, Xn      integers only: hexadecimal of the value's two's complement at its own width
//                 ("{0:X}" of int32_t -1 is "FFFFFFFF"), zero-padded to n.
//   F, Fn         fixed point with n decimals.
//   N, Nn         fixed point with group separators.
//   E, e, En      d.ddd...E+ddd, n decimals (default 6), exponent at least three digits.
//   P, Pn         the value times 100 with group separators and the culture's percent pattern.
//   C, Cn         the culture's currency pattern.
// n defaults to the culture's decimal digits (2 in the invariant culture) where the list gives no
// default. D and X on a float, a letter not listed, or a precision above 99 fall back to the
// number's plain text.
// Any other format text is a picture: '0' a digit or zero, '#' a digit if there is one, the first
// '.' the decimal separator, ',' between integer digits turns on grouping, ',' just before the
// decimal point divides by 1000, '%' multiplies by 100 and writes the percent symbol, "'...'",
// "\"...\"" and "\x" are literal text, ';' separates the sections for positive, negative and
// zero values. Other characters are copied. ("{0:00}" of 7 is "07", "{0:#,##0.0#}" of 1234.5 is
// "1,234.5".)
//
// Rounding is exact: from the value's exact decimal expansion, ties away from zero ("{0:F0}" of 2.5
// is "3", of 0.125 with F2 "0.13"). A number that rounds to zero is written without a sign. Not a
// number and the infinities print the culture's symbols.
//
// Separators, signs and patterns come from the current culture (Culture.h), fetched once per call
// and only when a number needs it; the overloads taking an ICulture use that one instead.
//
// Errors: SafeFormat never throws and never reads outside its arguments because of the format text
// (only running out of memory propagates). A placeholder that is malformed (no closing brace, a
// non-digit index, a brace inside the format, an alignment beyond SAFE_FORMAT_MAX_ALIGNMENT) or
// whose index has no argument is copied to the output as it was written: "{3}" with two arguments
// prints "{3}". A lone "}" is copied as it is. The text around it is formatted normally.
//
// What it won't do: exponent pictures ("0.0E+0"), per-mille, formats for texts or ToString()
// types, dates (they arrive with the culture's date hook).

#include "framework/core/FormatArg.h"

#include <span>
#include <string>
#include <string_view>

namespace Basalt {

class ICulture;

// Alignments beyond this are treated as a malformed placeholder rather than a request for megabytes
// of blanks.
inline constexpr int SAFE_FORMAT_MAX_ALIGNMENT = 100000;

std::string SafeFormat(std::string_view format, std::span<const FormatArg> args);
std::string SafeFormat(const ICulture& culture, std::string_view format, std::span<const FormatArg> args);

template <Formattable... A> std::string SafeFormat(std::string_view format, const A&... args)
{
    if constexpr (sizeof...(A) == 0) {
        return std::string(format);
    } else {
        const FormatArg list[] = { FormatArg(args)... };
        return SafeFormat(format, std::span<const FormatArg>(list));
    }
}

template <Formattable... A>
std::string SafeFormat(const ICulture& culture, std::string_view format, const A&... args)
{
    if constexpr (sizeof...(A) == 0) {
        return std::string(format);
    } else {
        const FormatArg list[] = { FormatArg(args)... };
        return SafeFormat(culture, format, std::span<const FormatArg>(list));
    }
}

} // namespace Basalt
