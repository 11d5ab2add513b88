/*
 * Turns an entry name into a relative path or refuses it. NormaliseEntryName cuts the name at
 * either slash and joins the kept segments with '/'. The yes-or-no check runs that same code, so
 * the two cannot disagree, and the other helpers only inspect or extend their string.
 */
#include "platform/zip/ZipEntryName.h"

namespace Platform {

namespace {

bool OnlyDotsAndSpaces(std::string_view segment)
{
    for (char c : segment)
        if (c != '.' && c != ' ')
            return false;
    return true;
}

} // namespace

std::optional<std::string> NormaliseEntryName(std::string_view name)
{
    if (name.empty())
        return std::nullopt;
    if (name.front() == '/' || name.front() == '\\')
        return std::nullopt;

    std::string result;
    result.reserve(name.size());
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && name[end] != '/' && name[end] != '\\')
            ++end;
        std::string_view segment = name.substr(start, end - start);
        for (char c : segment)
            if (c == '\0' || c == ':')
                return std::nullopt;
        if (!segment.empty() && segment != ".") {
            // A lone "." never gets this far, so this catches "..", ". ." and the like: "a/./b"
            // becomes "a/b", while "a/../b" is refused.
            if (OnlyDotsAndSpaces(segment))
                return std::nullopt;
            if (!result.empty())
                result += '/';
            result += segment;
        }
        start = end + 1;
    }
    if (result.empty())
        return std::nullopt;
    return result;
}

bool IsSafeEntryName(std::string_view name)
{
    return NormaliseEntryName(name).has_value();
}

std::string UnpackingName(std::string_view path)
{
    return std::string(path) + ":part";
}

bool IsFolderEntryName(std::string_view name)
{
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

} // namespace Platform
