#pragma once
// The fixed old file every fuzzed patch is applied to, shared with the seed generator so the
// generated seeds are real patches of it.
#include <string>

namespace FuzzPatch {

inline std::string OldFile()
{
    std::string old = "resource table v1\n";
    for (int i = 0; i < 48; ++i)
        old += static_cast<char>((i * 37 + 11) & 0xff);
    old += "\nend of table\n";
    return old;
}

} // namespace FuzzPatch
