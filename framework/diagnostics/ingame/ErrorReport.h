#pragma once
// ErrorReport: the issue report document ("ReportedIssue.xml") and its hash, without sending.
//
//     Basalt::ReportFacts facts = Basalt::ReportFacts::Current();
//     std::string xml = Basalt::ErrorReport::Document(message, stackTrace, facts);
//     std::string hash = Basalt::ErrorReport::Hash(message, stackTrace);   // 40 upper-case hex
//
// The document is UTF-8, eighteen lines each ending in a line feed:
//
//     <?xml version="1.0" encoding="utf-8"?>
//     <ReportedIssue>
//     \t<Summary>{message}</Summary>
//     \t<Assertion>{stack trace}</Assertion>
//     \t<HashBlock>{hash}</HashBlock>
//     \t <BuildNumber>{application version}</BuildNumber>        (a TAB and a blank)
//     \t<Module>{product name}</Module>
//     \t<EnteredBy>0</EnteredBy>
//     \t<IssueType>Exception</IssueType>                            (errors and assertions too)
//     \t<ProjectId>0</ProjectId>
//     \t<Metadata><NameValuePairs>
//     \t\t<NameValuePair><Name>Build</Name><Value>{application version}</Value></NameValuePair>
//     \t\t<NameValuePair><Name>OS.Platform</Name><Value>{platform name}</Value></NameValuePair>
//     \t\t<NameValuePair><Name>Tessel.Version</Name><Value>{engine version}</Value></NameValuePair>
//     \t\t<NameValuePair><Name>Tessel.Genuine</Name><Value>{True|False}</Value></NameValuePair>
//     \t\t<NameValuePair><Name>Locale</Name><Value>{locale name}</Value></NameValuePair>
//     \t</NameValuePairs></Metadata>
//     </ReportedIssue>
//
// Every inserted text is escaped as XML text (EscapeText): the summary as well as the stack
// trace, since a message quoting markup or an address with a query would otherwise break the
// document. So a reader of the document gets back exactly the texts that went in, with two
// exceptions the XML format itself forces: bytes that are not UTF-8 and characters XML cannot
// hold (control characters other than TAB, line feed and carriage return) arrive as U+FFFD.
//
// The hash is SHA-1 over the UTF-8 bytes of the message followed directly by the stack trace,
// as 40 upper-case hexadecimal digits (the empty pair: DA39A3EE5E6B4B0D3255BFEF95601890AFD80709).
#include <string>
#include <string_view>

namespace Basalt {

struct ReportFacts {
    std::string buildNumber; // the application version
    std::string module; // the product name
    std::string platform; // the platform's name, "Android" for example
    std::string engineVersion;
    bool genuine = true; // the application package is unaltered
    std::string locale; // the current locale's name

    // The facts of this run (the engine layer's application facts and the current locale).
    static ReportFacts Current();
};

class ErrorReport {
public:
    ErrorReport() = delete;

    static constexpr const char* FILE_NAME = "ReportedIssue.xml";

    static std::string Hash(std::string_view message, std::string_view stackTrace);
    // &, < and > as entities, a carriage return as a character reference (a reader would fold
    // it into the line feed otherwise); what XML cannot hold as U+FFFD (see above).
    static std::string EscapeText(std::string_view text);
    static std::string Document(std::string_view message, std::string_view stackTrace, const ReportFacts& facts);
};

} // namespace Basalt
