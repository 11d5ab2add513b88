/*
 * Scans the text once, tracking string state so that brackets inside strings leave the depth
 * alone.
 */
#include "platform/JsonDepth.h"

namespace Platform {

size_t JsonNestingDepth(std::string_view text, size_t stopAbove)
{
    size_t depth = 0;
    size_t deepest = 0;
    bool inText = false;
    bool escaped = false;
    for (const char c : text) {
        if (inText) {
            // In "a\\" the second backslash is consumed as escaped, so the quote after it still
            // closes the string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inText = false;
            continue;
        }
        switch (c) {
        case '"': inText = true; break;
        case '[':
        case '{':
            if (++depth > deepest) {
                deepest = depth;
                if (deepest > stopAbove)
                    return deepest;
            }
            break;
        case ']':
        case '}':
            // A stray closer in malformed text must not wrap the unsigned depth.
            if (depth > 0)
                --depth;
            break;
        default: break;
        }
    }
    return deepest;
}

} // namespace Platform
