/*
 * Create turns a culture name into an ICU locale and returns an immutable culture holding one
 * NumberFormat. A language the database lists goes to ReadNumberFormat, which copies symbols,
 * group sizes and patterns, with ConvertPattern rewriting the percent and currency patterns. An
 * unlisted language keeps the default NumberFormat quietly, while a name or read that fails gets
 * it with a warning. One UErrorCode runs through the whole path, so the first failure reaches the
 * log.
 */
#include "framework/data/IcuCulture.h"

#include "framework/diagnostics/Log.h"

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <utility>

namespace Basalt {

namespace {

constexpr std::string_view NO_CONVENTIONS = "IcuCulture.Create() - No number conventions for \"{0}\": {1}";

std::string ToUtf8(const icu::UnicodeString& text)
{
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string Symbol(const icu::DecimalFormatSymbols& symbols, icu::DecimalFormatSymbols::ENumberFormatSymbol which)
{
    return ToUtf8(symbols.getConstSymbol(which));
}

// The positive and negative forms of a database pattern ("#,##0.00\u00A0¤", "#,##0%") in the
// small pattern language of NumberFormat: the number becomes 'n', the currency sign '$'.
struct PatternPair {
    std::string positive;
    std::string negative;
};

PatternPair ConvertPattern(const icu::UnicodeString& pattern)
{
    std::string sub[2];
    int which = 0;
    bool inQuote = false;
    // inBody holds during the run of number characters and bodyDone after it, so each half gets at
    // most one 'n' from its number runs.
    bool inBody = false;
    bool bodyDone = false;
    const int32_t length = pattern.length();
    // moveIndex32 steps over whole code points, so a surrogate pair is not cut in two before
    // ToUtf8 sees it.
    for (int32_t i = 0; i < length; i = pattern.moveIndex32(i, 1)) {
        const UChar32 c = pattern.char32At(i);
        std::string& out = sub[which];
        if (c == u'\'') {
            // '' is a quote character, inside or outside a quoted run.
            if (i + 1 < length && pattern.charAt(i + 1) == u'\'') {
                out += '\'';
                // Moves onto the second quote; the loop's own step then passes it, so the pair
                // does not toggle inQuote.
                i = pattern.moveIndex32(i, 1);
                continue;
            }
            inQuote = !inQuote;
            continue;
        }
        if (inQuote) {
            out += ToUtf8(icu::UnicodeString(c));
            continue;
        }
        // 'E' belongs to the number only as an exponent inside a run; anywhere else it is literal
        // text.
        const bool bodyChar = c == u'#' || c == u'@' || c == u',' || c == u'.' || (c >= u'0' && c <= u'9')
            || (inBody && c == u'E');
        if (bodyChar) {
            if (!inBody && !bodyDone) {
                out += 'n';
                inBody = true;
            }
            continue;
        }
        if (inBody) {
            inBody = false;
            bodyDone = true;
        }
        switch (c) {
        case u';':
            // Only the first ';' switches halves. Clearing bodyDone lets the negative half write
            // its own 'n'.
            if (which == 0) {
                which = 1;
                bodyDone = false;
            }
            break;
        case 0x00A4: // the currency sign, also doubled or tripled for codes and names
            // A run of signs collapses to one '$', so "¤¤" and "¤" convert alike.
            if (!out.ends_with('$'))
                out += '$';
            break;
        case u'%':
            out += '%';
            break;
        case u'-':
            out += '-';
            break;
        case u'*': // padding: the next character is the pad, not text
            // Lands on the pad character, which the loop's step then skips.
            i = pattern.moveIndex32(i, 1);
            break;
        default:
            out += ToUtf8(icu::UnicodeString(c));
        }
    }
    PatternPair pair;
    pair.positive = std::move(sub[0]);
    // A second half counts only if it holds a number. The fallback reads pair.positive, not
    // sub[0], because sub[0] has already been moved from.
    pair.negative = which == 1 && sub[1].find('n') != std::string::npos ? std::move(sub[1]) : "-" + pair.positive;
    return pair;
}

// The database answers a language it lacks with bare last-resort conventions (no grouping,
// "INF"), not with its root data; such a culture is better served by the invariant one.
bool IsKnownLanguage(const icu::Locale& locale)
{
    // Only the language code is compared, so a known language with an unlisted region still
    // passes.
    int32_t count = 0;
    const icu::Locale* available = icu::Locale::getAvailableLocales(count);
    const std::string_view language = locale.getLanguage();
    for (int32_t i = 0; i < count; ++i)
        if (language == available[i].getLanguage())
            return true;
    return false;
}

// Returns false only with a failure code in status, and may leave nf partly filled by then; Create
// therefore replaces the whole format on failure.
bool ReadNumberFormat(const icu::Locale& locale, NumberFormat& nf, UErrorCode& status)
{
    const icu::DecimalFormatSymbols symbols(locale, status);
    if (U_FAILURE(status))
        return false;
    using S = icu::DecimalFormatSymbols;
    nf.decimalSeparator = Symbol(symbols, S::kDecimalSeparatorSymbol);
    nf.groupSeparator = Symbol(symbols, S::kGroupingSeparatorSymbol);
    nf.negativeSign = Symbol(symbols, S::kMinusSignSymbol);
    nf.positiveSign = Symbol(symbols, S::kPlusSignSymbol);
    nf.percentSymbol = Symbol(symbols, S::kPercentSymbol);
    nf.currencySymbol = Symbol(symbols, S::kCurrencySymbol);
    nf.nanSymbol = Symbol(symbols, S::kNaNSymbol);
    nf.positiveInfinitySymbol = Symbol(symbols, S::kInfinitySymbol);
    // Built from two fields read above, so it must follow both assignments.
    nf.negativeInfinitySymbol = nf.negativeSign + nf.positiveInfinitySymbol;
    nf.numberNegativePattern = "-n";

    // The caller owns each formatter. ICU factories do nothing once status holds a failure, so a
    // single check after all three is enough.
    const std::unique_ptr<icu::NumberFormat> number(icu::NumberFormat::createInstance(locale, status));
    const std::unique_ptr<icu::NumberFormat> percent(icu::NumberFormat::createPercentInstance(locale, status));
    const std::unique_ptr<icu::NumberFormat> currency(icu::NumberFormat::createCurrencyInstance(locale, status));
    if (U_FAILURE(status))
        return false;
    // Group sizes and patterns are available only on DecimalFormat, and the factories promise no
    // more than the base class.
    const auto* decimal = dynamic_cast<const icu::DecimalFormat*>(number.get());
    const auto* percentDecimal = dynamic_cast<const icu::DecimalFormat*>(percent.get());
    const auto* currencyDecimal = dynamic_cast<const icu::DecimalFormat*>(currency.get());
    if (decimal == nullptr || percentDecimal == nullptr || currencyDecimal == nullptr) {
        // No ICU call has failed here, so the code is set by hand to give Create an error name to
        // log.
        status = U_UNSUPPORTED_ERROR;
        return false;
    }

    if (!decimal->isGroupingUsed()) {
        nf.groupSize = 0;
        nf.secondaryGroupSize = 0;
    } else {
        nf.groupSize = std::max(decimal->getGroupingSize(), 0);
        const int32_t secondary = decimal->getSecondaryGroupingSize();
        // Zero stands for no separate secondary size: "#,##0" gives 3 and 0, "#,##,##0" gives 3
        // and 2.
        nf.secondaryGroupSize = secondary > 0 && secondary != nf.groupSize ? secondary : 0;
    }

    icu::UnicodeString text;
    PatternPair percentPatterns = ConvertPattern(percentDecimal->toPattern(text));
    nf.percentPositivePattern = std::move(percentPatterns.positive);
    nf.percentNegativePattern = std::move(percentPatterns.negative);
    text.remove();
    PatternPair currencyPatterns = ConvertPattern(currencyDecimal->toPattern(text));
    nf.currencyPositivePattern = std::move(currencyPatterns.positive);
    nf.currencyNegativePattern = std::move(currencyPatterns.negative);
    nf.currencyDecimalDigits = std::max(currencyDecimal->getMinimumFractionDigits(), 0);
    return true;
}

} // namespace

IcuCulture::IcuCulture(std::string name, NumberFormat numbers)
    : m_name(std::move(name))
    , m_numbers(std::move(numbers))
{ }

std::shared_ptr<const IcuCulture> IcuCulture::Create(std::string_view cultureName)
{
    std::string tag(cultureName);
    // Language tags use hyphens. Only this copy changes, so a culture created as "de_DE" is looked
    // up as "de-DE" but keeps "de_DE" as its name.
    std::replace(tag.begin(), tag.end(), '_', '-');
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
    NumberFormat numbers;
    if (U_SUCCESS(status) && !locale.isBogus() && !IsKnownLanguage(locale))
        return std::make_shared<const IcuCulture>(std::string(cultureName), std::move(numbers));
    // The order matters: ReadNumberFormat runs only on a usable locale. A bogus locale can come
    // without a failure code, hence the separate text for the warning.
    if (U_FAILURE(status) || locale.isBogus() || !ReadNumberFormat(locale, numbers, status)) {
        Log::System().Warning(NO_CONVENTIONS, cultureName, U_FAILURE(status) ? u_errorName(status) : "bogus locale");
        numbers = NumberFormat {};
    }
    return std::make_shared<const IcuCulture>(std::string(cultureName), std::move(numbers));
}

} // namespace Basalt
