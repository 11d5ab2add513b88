#pragma once

// OptionsLine: how LocalOptions reads one line of "options.txt" and orders its keys, each done
// two ways that give the same answers — a general way, and a quick way for the common case that
// is taken wherever it applies:
//
//   lines   general: the two line patterns on PCRE2 (compiled case-insensitively, matched
//           anywhere in the line, the older form first);
//           quick:   a line of printable ASCII and TABs matched by hand, giving exactly the
//                    groups the patterns give;
//   keys    general: the current culture's collator at secondary strength (case ignored), one
//           sort key per key;
//           quick:   keys of printable ASCII compared by one rank per character, the ranks read
//                    off that same collator once per culture, and only where the collator
//                    treats those characters one at a time (no contractions, expansions,
//                    ignorable or variable characters, numeric or case-level ordering); a
//                    culture or a key outside that takes the general way.
//
//   Basalt::OptionsLine::Parser parser;
//   if (auto parts = parser.Match("hud:b=false"))      // key "hud", value "false", version 1
//       ...
//   Basalt::OptionsLine::SortKeys(keys);               // Alpha, beta, Gamma
//
// Keys that the collator finds equal (they differ in case only) are ordered by their bytes, so
// the order is total and the same both ways. The forced forms (MatchByPatterns,
// SortKeysByCollator, SortKeysByRanks) exist so that tests and the fuzz target can hold the two
// ways against each other.
//
// What it won't do: convert values (LocalOptions does, by the option's type), or keep the parser
// thread-safe (one parser per thread; the collators behind the key order are shared under a lock).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Basalt::OptionsLine {

// The groups of a matched line, viewing the line. version: 1 for "key:t=value" (t a lower-case
// type letter), 2 for "key=value".
struct Parts {
    std::string_view key;
    std::string_view value;
    int version = 0;

    bool operator==(const Parts&) const = default;
};

class Parser {
public:
    Parser();
    ~Parser();
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // The line's parts: the first form whose pattern matches with a non-empty key (and, for
    // the older form, a lower-case type letter); none when neither does. The line is taken as
    // given (LocalOptions trims it first).
    std::optional<Parts> Match(std::string_view line);
    // The same answer, always through the patterns.
    std::optional<Parts> MatchByPatterns(std::string_view line);
    // The same answer by hand, for a line of printable ASCII and TABs only: false (parts left
    // alone) for any other line.
    static bool MatchPlain(std::string_view line, std::optional<Parts>& parts);

private:
    struct Patterns;
    std::unique_ptr<Patterns> m_patterns;
};

// Sorts keys in the current culture's order ignoring case, equal keys by their bytes.
void SortKeys(std::vector<std::string>& keys);
// The same order, always through the collator's sort keys.
void SortKeysByCollator(std::vector<std::string>& keys);
// The same order by character ranks; false (keys untouched) when the quick way does not apply to
// these keys in the current culture.
bool SortKeysByRanks(std::vector<std::string>& keys);

} // namespace Basalt::OptionsLine
