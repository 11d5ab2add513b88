// The issue report document from arbitrary bytes: the input is split at its first NUL byte into a
// message and a stack trace. The document must parse (pugixml, keeping text that is only blanks),
// keep its eighteen elements with the hash of the two texts, and give back the summary and the
// stack trace: exactly the texts when they are well-formed XML text, else the texts with what XML
// cannot hold replaced by U+FFFD.
#include "framework/diagnostics/ingame/ErrorReport.h"

#include <pugixml.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// What a reader gets back for a text, worked out from the text alone (not through the escaping
// under test): well-formed UTF-8 characters that XML can hold stay, everything else becomes
// U+FFFD, one per byte that starts no character.
std::string Expected(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = n > 0 && i + n <= text.size();
        for (size_t k = 1; ok && k < n; ++k) {
            const auto cont = static_cast<unsigned char>(text[i + k]);
            ok = (cont >> 6) == 0x2;
            cp = (cp << 6) | (cont & 0x3F);
        }
        if (ok) {
            const uint32_t least[] = { 0, 0, 0x80, 0x800, 0x10000 };
            ok = cp >= least[n] && !(cp >= 0xD800 && cp <= 0xDFFF) && cp <= 0x10FFFF && cp != 0xFFFE && cp != 0xFFFF
                && (cp >= 0x20 || cp == '\t' || cp == '\n' || cp == '\r');
        }
        if (ok) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

bool PlainXmlText(std::string_view text)
{
    for (unsigned char c : text)
        if (c >= 0x80 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r'))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string_view message = input.substr(0, split);
    const std::string_view stack = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    Basalt::ReportFacts facts;
    facts.buildNumber = "1.0.0";
    facts.module = "Fuzz <&>";
    facts.platform = "Android";
    facts.engineVersion = "0.1.0";
    facts.locale = "enUS";
    const std::string doc = Basalt::ErrorReport::Document(message, stack, facts);

    pugi::xml_document xml;
    const pugi::xml_parse_result parsed = xml.load_buffer(doc.data(), doc.size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
    Require(bool(parsed));
    const pugi::xml_node root = xml.child("ReportedIssue");
    Require(bool(root));
    const std::string summary = root.child_value("Summary");
    const std::string assertion = root.child_value("Assertion");
    Require(summary == Expected(message));
    Require(assertion == Expected(stack));
    // Plain ASCII text comes back exactly as it went in.
    if (PlainXmlText(message))
        Require(summary == message);
    if (PlainXmlText(stack))
        Require(assertion == stack);
    Require(std::string(root.child_value("HashBlock")) == Basalt::ErrorReport::Hash(message, stack));
    Require(std::string(root.child_value("Module")) == "Fuzz <&>");
    int elements = 0;
    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling())
        elements += n.type() == pugi::node_element;
    Require(elements == 9);
    int pairs = 0;
    for (pugi::xml_node n = root.child("Metadata").child("NameValuePairs").first_child(); n; n = n.next_sibling())
        pairs += n.type() == pugi::node_element;
    Require(pairs == 5);
    return 0;
}
