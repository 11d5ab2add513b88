#pragma once
// UpdateManifest — the framework's content manifest ("update.txt"): every content file of one
// content version with its size and MD5, a few flags, and bundle-name remappings.
//
//     Basalt::UpdateManifest remote;
//     remote.Parse(text);                                  // what the server sent
//     Basalt::UpdateManifest local;
//     local.Load(localPath);                               // what is cached
//     std::vector<Basalt::UpdateItem> fetch = remote.CompareDifference(local);
//     remote.Save(localPath, -1);                          // once every file is in
//
// The text, one entry per line (LF, CR LF or CR end a line; empty lines are skipped), every line
// exactly three fields separated by ';':
//     flag;version;N        the content version (an integer; text that does not parse gives 0)
//     flag;required;B       whether the update must be waited for (B is "true" in any case)
//     flag;OTHER;...        "{OTHER} is unsupported" on the UpdateManager logger; line ignored
//     remap;FROM;TO         RemapBundleName's table (ignored when a side is empty)
//     FILE;SIZE;MD5         an item (SIZE an integer, 0 when it does not parse; FILE empty:
//                           ignored; a later line for the same file replaces the earlier one)
// "flag", "remap" and the flag names compare ignoring case. A line with another field count logs
// "Bad update manifest" on the UpdateManager logger and ends the parse: later lines are ignored,
// and Parse answers false. The written form is "flag;version;N", "flag;required;True|False", the
// remap lines and the items, each line ending in '\n'.
//
// Everything a manifest holds came from outside: IsSafeFileName says which item names may be
// joined to a content folder (the update manager refuses a manifest naming any other).
//
// Sizes are 64-bit: a manifest may describe content far above 4 GiB.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Basalt {

struct UpdateItem {
    std::string fileName; // relative to the content root, '/' separated
    std::int64_t size = 0;
    std::string md5; // lowercase hexadecimal

    // "{fileName};{size};{md5}"
    std::string ToString() const;
    bool operator==(const UpdateItem&) const = default;
};

class UpdateManifest {
public:
    static constexpr std::string_view BAD_MANIFEST = "Bad update manifest";
    static constexpr std::string_view UNSUPPORTED_FLAG = "{0} is unsupported";

    // The version of the first "flag;version;N" line; 0 at the end of the file, for an unreadable
    // file, and (after "Bad update manifest") at the first line of another field count.
    static std::int32_t GetVersion(const std::string& path);

    // Parse the file or the text into this manifest, adding to what is there. False when the file
    // cannot be read or a bad line ended the parse.
    bool Load(const std::string& path);
    bool Parse(std::string_view text);
    // Sets the version first when version >= 0, then writes the written form beside `path` and
    // renames it over `path`, so the file is never half-written. False (logged) on failure.
    bool Save(const std::string& path, std::int32_t version);
    std::string ToString() const;

    std::int32_t version() const { return m_version; }
    bool isRequired() const { return m_isRequired; }
    const std::vector<UpdateItem>& Items() const { return m_items; }
    const UpdateItem* Find(std::string_view fileName) const;

    // An item of that file name with exactly that md5 text.
    bool Contains(const UpdateItem& item) const;
    // This manifest's items that `other` lacks or holds with another md5 text, in this order.
    std::vector<UpdateItem> CompareDifference(const UpdateManifest& other) const;
    // Sets each item, replacing by file name (a replaced item keeps its place).
    void UpdateData(const std::vector<UpdateItem>& items);
    void SetItem(const UpdateItem& item);
    // Authoring: an item for the file at `path`, named by the path below `root` (the streaming
    // assets folder unless given) without the separator after it; size and MD5 of its content.
    // False (logged) when the file cannot be read or does not lie below `root`.
    bool AddFile(const std::string& path);
    bool AddFile(const std::string& path, const std::string& root);
    // The remap table, or none when no remap line was read.
    const std::map<std::string, std::string>* GetRemapBundleDic() const;

    // Whether an item name may be joined to a content folder: not empty, relative, no empty, "."
    // or ".." segment, no backslash, no ':' (drive letters, schemes), no NUL or other control
    // character, and a '.' in its last segment (the server's tagged name goes before it).
    static bool IsSafeFileName(std::string_view name);
    // The name with "_" + tag inserted before its last '.' ("a/b.bundle", "1a2b3c4" ->
    // "a/b_1a2b3c4.bundle"); the name and "_" + tag when it has no '.'.
    static std::string TaggedName(std::string_view name, std::string_view tag);

    void SetVersion(std::int32_t version) { m_version = version; }
    void SetRequired(bool required) { m_isRequired = required; }

private:
    std::int32_t m_version = 0;
    bool m_isRequired = true;
    std::vector<UpdateItem> m_items; // m_itemDict: in insertion order, indexed below
    std::unordered_map<std::string, size_t> m_itemIndex;
    std::optional<std::map<std::string, std::string>> m_remapBundleNameDic;
};

} // namespace Basalt
