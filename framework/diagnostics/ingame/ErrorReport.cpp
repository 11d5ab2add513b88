/*
 * Builds the XML text of an error report from a message, a stack trace and facts about the running
 * program. ReportFacts::Current collects the facts, and ErrorReport::Document joins them with the
 * two texts, passing each text value through EscapeText so that stray bytes cannot break the XML.
 * The hash is taken from the raw message and trace, so a change to the escaping leaves it as it
 * was.
 */
#include "framework/diagnostics/ingame/ErrorReport.h"

#include "framework/data/Localization.h"
#include "framework/files/CryptoUtils.h"
#include "platform/Application.h"

#include <cstdint>

namespace Basalt {

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD"; // U+FFFD

// Length of the well-formed UTF-8 sequence at text[i], or 0.
size_t SequenceLength(std::string_view text, size_t i)
{
    // Bytes are read as unsigned: where char is signed, those from 0x80 up would be negative and
    // pass for ASCII below.
    const auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = b(i);
    if (c < 0x80)
        return 1;
    size_t n = 0;
    uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) {
        n = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // Must come before the loop, which would otherwise read past the end when the text stops in
    // mid-sequence.
    if (i + n > text.size())
        return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x02 to 0x82 to 0x20AC, the
        // euro sign.
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Overlong forms, surrogates, and what lies beyond Unicode are not UTF-8; U+FFFE and
    // U+FFFF are not XML characters.
    static constexpr uint32_t MIN[] = { 0, 0, 0x80, 0x800, 0x10000 };
    // MIN is indexed by sequence length: C0 80 decodes to 0, below the 0x80 that two bytes must
    // reach, and is refused.
    if (cp < MIN[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF || cp == 0xFFFE || cp == 0xFFFF)
        return 0;
    return n;
}

} // namespace

ReportFacts ReportFacts::Current()
{
    ReportFacts f;
    f.buildNumber = Platform::Application::Version();
    f.module = Platform::Application::ProductName();
    f.platform = Platform::Application::PlatformName();
    f.engineVersion = Platform::Application::EngineVersion();
    f.genuine = Platform::Application::Genuine();
    f.locale = Localization::GetLocaleName();
    return f;
}

std::string ErrorReport::Hash(std::string_view message, std::string_view stackTrace)
{
    std::string input;
    input.reserve(message.size() + stackTrace.size());
    input.append(message);
    input.append(stackTrace);
    std::string hex = CryptoUtils::SHA1Encrypt(std::string_view(input));
    // Digits stay as they are, so the result has upper-case letters whichever case the hex arrives
    // in.
    for (char& c : hex)
        if (c >= 'a' && c <= 'f')
            c = char(c - 'a' + 'A');
    return hex;
}

// Quotes pass unescaped, which suits element content but not attribute values.
std::string ErrorReport::EscapeText(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        switch (c) {
        case '&': out += "&amp;"; ++i; continue;
        case '<': out += "&lt;"; ++i; continue;
        case '>': out += "&gt;"; ++i; continue;
        // An XML parser turns a literal carriage return into a line feed; the character reference
        // survives.
        case '\r': out += "&#13;"; ++i; continue;
        case '\t':
        case '\n': out += c; ++i; continue;
        default: break;
        }
        // XML 1.0 forbids the remaining control characters even as references, so each becomes
        // U+FFFD.
        if (static_cast<unsigned char>(c) < 0x20) {
            out += REPLACEMENT;
            ++i;
            continue;
        }
        const size_t n = SequenceLength(text, i);
        if (n == 0) {
            out += REPLACEMENT;
            // Skips one byte only, so a broken sequence does not swallow what follows: E2 41 gives
            // U+FFFD, then "A".
            ++i;
            continue;
        }
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

std::string ErrorReport::Document(std::string_view message, std::string_view stackTrace, const ReportFacts& facts)
{
    const std::string build = EscapeText(facts.buildNumber);
    std::string d;
    d.reserve(768 + message.size() + stackTrace.size());
    d += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    d += "<ReportedIssue>\n";
    d += "\t<Summary>" + EscapeText(message) + "</Summary>\n";
    d += "\t<Assertion>" + EscapeText(stackTrace) + "</Assertion>\n";
    d += "\t<HashBlock>" + Hash(message, stackTrace) + "</HashBlock>\n";
    d += "\t <BuildNumber>" + build + "</BuildNumber>\n";
    d += "\t<Module>" + EscapeText(facts.module) + "</Module>\n";
    d += "\t<EnteredBy>0</EnteredBy>\n";
    d += "\t<IssueType>Exception</IssueType>\n";
    d += "\t<ProjectId>0</ProjectId>\n";
    d += "\t<Metadata><NameValuePairs>\n";
    d += "\t\t<NameValuePair><Name>Build</Name><Value>" + build + "</Value></NameValuePair>\n";
    d += "\t\t<NameValuePair><Name>OS.Platform</Name><Value>" + EscapeText(facts.platform) + "</Value></NameValuePair>\n";
    d += "\t\t<NameValuePair><Name>Tessel.Version</Name><Value>" + EscapeText(facts.engineVersion) + "</Value></NameValuePair>\n";
    // The std::string is needed because the literal and the conditional are both plain character
    // pointers, which + cannot join.
    d += std::string("\t\t<NameValuePair><Name>Tessel.Genuine</Name><Value>") + (facts.genuine ? "True" : "False") + "</Value></NameValuePair>\n";
    d += "\t\t<NameValuePair><Name>Locale</Name><Value>" + EscapeText(facts.locale) + "</Value></NameValuePair>\n";
    d += "\t</NameValuePairs></Metadata>\n";
    d += "</ReportedIssue>\n";
    return d;
}

} // namespace Basalt
