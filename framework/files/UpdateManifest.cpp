/*
 * Reads, compares and writes a list of content files kept as lines of three ';'-separated fields.
 * Text passes through ForEachLine and SplitThree, and Parse turns each line into a flag, a remap
 * entry or an item; Load does the same after reading a file, while GetVersion scans for one flag
 * without building a manifest. Items enter through SetItem, which keeps the item vector and the
 * name index in step, and Find, Contains and CompareDifference depend on that index. Parsing adds
 * to what the object already holds, so mirroring one text needs a fresh manifest.
 */
#include "framework/files/UpdateManifest.h"

#include "framework/diagnostics/Log.h"
#include "framework/files/CryptoUtils.h"
#include "framework/files/FileUtils.h"
#include "framework/files/detail/AtomicFile.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

namespace Basalt {

namespace {

namespace fs = std::filesystem;

// Folds ASCII letters only, so the result does not depend on the locale and other bytes pass
// through unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool EqualsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    }
    return true;
}

// An integer as the manifest writes it: optional blanks, an optional sign, digits. None for
// anything else, and for a value out of range.
template <class T> std::optional<T> ParseInteger(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    // from_chars accepts a leading '-' but not a '+', so the plus has to go first: " +12 " arrives
    // here as "+12" and is parsed as "12".
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    T value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use without calling that an error, so the
    // end position is checked too: "12x" gives 12 with the end before the x, and is refused.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Calls `line` for every line of the text (LF, CR LF or CR), empty ones included; stops when it
// answers false.
template <class F> void ForEachLine(std::string_view text, F&& line)
{
    size_t start = 0;
    // The loop ends once start reaches the size, so a line break at the very end of the text does
    // not produce one more empty line.
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        if (!line(text.substr(start, end - start)))
            return;
        // CR LF counts as one break. In "a\r\nb" the CR is found at 1, end moves on to the LF at
        // 2, and the next line starts at 3; without this step an empty line would appear between
        // the two.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
}

// Exactly three ';'-separated fields, or false.
bool SplitThree(std::string_view line, std::string_view (&fields)[3])
{
    const size_t first = line.find(';');
    if (first == std::string_view::npos)
        return false;
    const size_t second = line.find(';', first + 1);
    // The extra search refuses a third separator, so "a;b" and "a;b;c;d" both fail while ";;"
    // passes with three empty fields.
    if (second == std::string_view::npos || line.find(';', second + 1) != std::string_view::npos)
        return false;
    fields[0] = line.substr(0, first);
    fields[1] = line.substr(first + 1, second - first - 1);
    fields[2] = line.substr(second + 1);
    return true;
}

} // namespace

std::string UpdateItem::ToString() const { return fileName + ";" + std::to_string(size) + ";" + md5; }

// Stops at the first version flag, so lines after it are not even checked for their field count.
// Parse reads on, and with several version flags keeps the last.
std::int32_t UpdateManifest::GetVersion(const std::string& path)
{
    std::string text;
    if (!Detail::ReadWholeFile(path, text))
        return 0;
    std::int32_t version = 0;
    ForEachLine(text, [&version](std::string_view line) {
        if (line.empty())
            return true;
        std::string_view fields[3];
        if (!SplitThree(line, fields)) {
            Log::UpdateManager().Error(BAD_MANIFEST);
            return false;
        }
        if (EqualsIgnoreCase(fields[0], "flag") && EqualsIgnoreCase(fields[1], "version")) {
            version = ParseInteger<std::int32_t>(fields[2]).value_or(0);
            return false;
        }
        return true;
    });
    return version;
}

bool UpdateManifest::Load(const std::string& path)
{
    std::string text;
    if (!Detail::ReadWholeFile(path, text)) {
        Log::UpdateManager().Error("UpdateManifest.Load() - Failed to read \"{0}\".", path);
        return false;
    }
    return Parse(text);
}

// There is no rollback: entries read before a bad line stay in the manifest, so after false the
// caller holds a partial list.
bool UpdateManifest::Parse(std::string_view text)
{
    bool good = true;
    ForEachLine(text, [this, &good](std::string_view line) {
        if (line.empty())
            return true;
        std::string_view fields[3];
        if (!SplitThree(line, fields)) {
            Log::UpdateManager().Error(BAD_MANIFEST);
            good = false;
            return false;
        }
        if (EqualsIgnoreCase(fields[0], "flag")) {
            if (EqualsIgnoreCase(fields[1], "version"))
                m_version = ParseInteger<std::int32_t>(fields[2]).value_or(0);
            else if (EqualsIgnoreCase(fields[1], "required"))
                m_isRequired = EqualsIgnoreCase(fields[2], "true");
            else
                Log::UpdateManager().Error(UNSUPPORTED_FLAG, std::string(fields[1]));
        } else if (EqualsIgnoreCase(fields[0], "remap")) {
            // The table is created before the sides are checked, so a remap line with an empty
            // side still makes GetRemapBundleDic return a table, though possibly an empty one.
            if (!m_remapBundleNameDic)
                m_remapBundleNameDic.emplace();
            if (!fields[1].empty() && !fields[2].empty())
                (*m_remapBundleNameDic)[std::string(fields[1])] = std::string(fields[2]);
        } else if (!fields[0].empty()) {
            // Text that is no integer, or too large for 64 bits, counts as 0, and a negative size
            // is raised to 0 below, so a parsed item never has a size under 0.
            const std::int64_t size = ParseInteger<std::int64_t>(fields[1]).value_or(0);
            SetItem(UpdateItem { std::string(fields[0]), size < 0 ? 0 : size, std::string(fields[2]) });
        }
        return true;
    });
    return good;
}

std::string UpdateManifest::ToString() const
{
    std::string out;
    out += "flag;version;" + std::to_string(m_version) + "\n";
    out += std::string("flag;required;") + (m_isRequired ? "True" : "False") + "\n";
    // The table is a std::map, so remap lines come out sorted by their source name, whatever order
    // they were read in. Items keep their insertion order.
    if (m_remapBundleNameDic) {
        for (const auto& [from, to] : *m_remapBundleNameDic)
            out += "remap;" + from + ";" + to + "\n";
    }
    for (const UpdateItem& item : m_items)
        out += item.ToString() + "\n";
    return out;
}

bool UpdateManifest::Save(const std::string& path, std::int32_t version)
{
    // A negative version, such as -1, keeps the one already held. The new version stays set even
    // when the write then fails.
    if (version >= 0)
        m_version = version;
    std::string error;
    if (!Detail::WriteFileAtomically(path, ToString(), &error)) {
        Log::UpdateManager().Error("UpdateManifest.Save() - {0}", error);
        return false;
    }
    return true;
}

const UpdateItem* UpdateManifest::Find(std::string_view fileName) const
{
    const auto found = m_itemIndex.find(std::string(fileName));
    // The pointer refers into m_items, so it must not be kept across a SetItem that appends, since
    // the vector may then move its elements.
    return found == m_itemIndex.end() ? nullptr : &m_items[found->second];
}

bool UpdateManifest::Contains(const UpdateItem& item) const
{
    const UpdateItem* mine = Find(item.fileName);
    // Only name and MD5 text decide; the size is not compared, and MD5 texts that differ in letter
    // case count as different.
    return mine != nullptr && mine->md5 == item.md5;
}

std::vector<UpdateItem> UpdateManifest::CompareDifference(const UpdateManifest& other) const
{
    std::vector<UpdateItem> out;
    // The comparison goes one way: with a and b here and b and c in other, only a is returned, and
    // c goes unmentioned.
    for (const UpdateItem& item : m_items) {
        if (!other.Contains(item))
            out.push_back(item);
    }
    return out;
}

void UpdateManifest::UpdateData(const std::vector<UpdateItem>& items)
{
    for (const UpdateItem& item : items)
        SetItem(item);
}

void UpdateManifest::SetItem(const UpdateItem& item)
{
    // Index entries are positions in m_items. They stay valid because items are overwritten in
    // place or appended, and not removed or reordered.
    if (const auto found = m_itemIndex.find(item.fileName); found != m_itemIndex.end()) {
        m_items[found->second] = item;
        return;
    }
    // The index entry is made before the push, while size() is still the position the new item
    // will take.
    m_itemIndex.emplace(item.fileName, m_items.size());
    m_items.push_back(item);
}

bool UpdateManifest::AddFile(const std::string& path) { return AddFile(path, FileUtils::StreamingAssetsPath()); }

bool UpdateManifest::AddFile(const std::string& path, const std::string& root)
{
    std::string name = path;
    std::replace(name.begin(), name.end(), '\\', '/');
    std::string prefix = root;
    std::replace(prefix.begin(), prefix.end(), '\\', '/');
    while (!prefix.empty() && prefix.back() == '/')
        prefix.pop_back();
    // The character after the prefix must be a separator, or "data2/x" would pass as lying below
    // "data". The length test runs first, so that index exists and at least one character is left
    // for the name.
    if (name.size() <= prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0 || name[prefix.size()] != '/') {
        Log::UpdateManager().Error("UpdateManifest.AddFile() - \"{0}\" is not below \"{1}\".", path, root);
        return false;
    }
    name.erase(0, prefix.size() + 1);
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    // The file is opened by the path as given, not by the converted name, and hashing is skipped
    // when its size could not be read.
    const std::optional<std::string> md5 = ec ? std::nullopt : CryptoUtils::MD5File(path);
    if (!md5) {
        Log::UpdateManager().Error("UpdateManifest.AddFile() - Failed to read \"{0}\".", path);
        return false;
    }
    SetItem(UpdateItem { name, std::int64_t(size), *md5 });
    return true;
}

const std::map<std::string, std::string>* UpdateManifest::GetRemapBundleDic() const
{
    return m_remapBundleNameDic ? &*m_remapBundleNameDic : nullptr;
}

bool UpdateManifest::IsSafeFileName(std::string_view name)
{
    if (name.empty() || name.front() == '/')
        return false;
    for (const char c : name) {
        // Plain char may be signed; without the cast, bytes from 0x80 up, as in UTF-8 names, could
        // be negative and fall below 0x20.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || c == '\\' || c == ':')
            return false;
    }
    size_t start = 0;
    std::string_view last;
    for (;;) {
        const size_t end = name.find('/', start);
        const std::string_view segment = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Empty segments cover doubled and trailing slashes: "a//b" and "a/" are both refused.
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        last = segment;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    // Only the last segment counts, so "a.b/c" is refused although it contains a dot.
    return last.find('.') != std::string_view::npos;
}

std::string UpdateManifest::TaggedName(std::string_view name, std::string_view tag)
{
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    // A dot in a folder name is no extension: "a.b/c" with tag "t" has its dot at 1 and its slash
    // at 3, and becomes "a.b/c_t".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::string(name) + "_" + std::string(tag);
    return std::string(name.substr(0, dot)) + "_" + std::string(tag) + std::string(name.substr(dot));
}

} // namespace Basalt
