// The nesting scan that readers of outside documents run before parsing.
#include "platform/JsonDepth.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(JsonNestingDepth, CountsArraysAndObjectsButNotTheirTexts)
{
    // The expected number is the deepest nesting reached, not the count of brackets: in the sixth
    // text the chain object, list, object, list gives 4, and "c" adds no depth.
    const std::pair<std::string, size_t> cases[] = {
        { "", 0 },
        { "12", 0 },
        { R"("[{")", 0 },
        { "[]", 1 },
        { "{}", 1 },
        { R"({"a":[1,{"b":[]}],"c":{}})", 4 },
        { R"([[1],[[2]],[3]])", 3 },
        { R"(["a\"[[[", ["\\", "]]]"]])", 2 },   // escaped quotes and backslashes inside texts
        { R"(["\\\"{{"])", 1 },
        { std::string(5000, '[') + std::string(5000, ']'), 5000 },
        { "]]]][", 1 },                             // not JSON: an estimate, never below 0
        { std::string(300, '{'), 300 },             // unclosed
    };
    // Cuts the text shown on a failure, since one case is 10000 characters long.
    for (const auto& [text, depth] : cases)
        EXPECT_EQ(Platform::JsonNestingDepth(text), depth) << text.substr(0, 40);
}

TEST(JsonNestingDepth, StopsOnceTheLimitIsPassed)
{
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // The result is one above the limit, not 100000, so a caller can tell too deep from just deep
    // enough, which returns the limit itself.
    EXPECT_EQ(Platform::JsonNestingDepth(deep, Platform::MAX_DOCUMENT_NESTING), Platform::MAX_DOCUMENT_NESTING + 1);
    const std::string atLimit = std::string(Platform::MAX_DOCUMENT_NESTING, '{') + std::string(Platform::MAX_DOCUMENT_NESTING, '}');
    EXPECT_EQ(Platform::JsonNestingDepth(atLimit, Platform::MAX_DOCUMENT_NESTING), Platform::MAX_DOCUMENT_NESTING);
}

} // namespace
