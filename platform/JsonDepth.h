#pragma once
// How deeply a JSON text nests its arrays and objects, found by a scan that parses nothing.
//
//     if (Platform::JsonNestingDepth(text, Platform::MAX_DOCUMENT_NESTING) > Platform::MAX_DOCUMENT_NESTING)
//         return Fail("nested deeper than ...");
//     auto doc = nlohmann::json::parse(text, nullptr, false);
//
// Readers of documents that come from outside (bundle assets, event data) check it before they
// parse: copying, printing or comparing a parsed value recurses once per level, so a document
// nested some ten thousand levels deep would exhaust the stack long after it parsed. Limiting
// the depth up front bounds every later walk over the value at once.
//
// For valid JSON the answer is exact (brackets inside texts, escaped quotes included, do not
// count). For text that is not JSON it is only an estimate, which is enough: the parser refuses
// that text anyway.
#include <cstddef>
#include <limits>
#include <string_view>

namespace Platform {

// Deeper than any document of ours needs (a template's field values sit some 7 levels down).
inline constexpr size_t MAX_DOCUMENT_NESTING = 64;

// The deepest nesting in `text`: 0 for a scalar, 1 for [] or {}, 2 for [[]] ... The scan stops
// as soon as the depth passes `stopAbove` and answers stopAbove + 1.
size_t JsonNestingDepth(std::string_view text, size_t stopAbove = std::numeric_limits<size_t>::max() - 1);

} // namespace Platform
