#pragma once

// GameStringTable: the texts of one category in one language, read from a string file.
//
//   Basalt::GameStringTable table;
//   if (table.Load("UPDATE", Basalt::Locale::enUS)) {      // Strings/enUS/UPDATE.txt
//       const std::string* text = table.Get("UPDATE_BTN_RETRY");   // null when absent
//   }
//
// Most code never touches a table: GameStrings (GameStrings.h) loads categories and searches
// them all. A table is for tools and tests that want one file on its own.
//
// The string file, "Strings/{locale name}/{category}.txt", is read through the file utilities
// (FileUtils.h): the downloaded copy in the update folder when there is one, else the copy
// shipped with the application.
//
//   # a comment; empty lines and lines starting with '#' count for nothing anywhere
//   TAG	NOTE	TEXT
//   UPDATE_BTN_RETRY	button	Retry
//   UPDATE_NOT_NETWORK	dialog	No network.\nPlease check your connection.
//
// The first line that counts is the header: column names separated by TAB. It must name a
// column "TAG" and a column "TEXT" (exactly, case-sensitive), in any position among any others.
// Every further line is an entry, cells separated by TAB: the tag is the cell under TAG (compared
// exactly), the text the cell under TEXT, in which the two-character escapes \n and \t stand for
// line feed and TAB. Lines may end in CR LF; a UTF-8 byte-order mark before the header is skipped.
// A later entry with the same tag replaces the earlier text.
//
// Problems, on the GameString logger:
//   file missing or unreadable   Warning "GameStringTable.LoadFile() - Failed to read \"{path}\".\n\nException: {why}"
//   no TAG or no TEXT column     Warning "GameStringTable.LoadFile() - \"{path}\" had a malformed header."
//   either of those, then        Error   "GameStringTable.Load() - There are no entries for cat {cat}."
//                                and Load gives false
//   an entry with too few cells  Error   "GameStringTable.LoadFileEntries() - line {n} in \"{path}\" is malformed"
//                                (n counts every line of the file from 1, ignored ones too); the
//                                line is skipped
//   in internal builds, two tags equal ignoring case
//                                Error   "GameStringTable.CheckConflicts() - Tag {tag} appears more
//                                than once in {path}. All tags must be unique." (once for every
//                                repeat, with the repeating tag as written)
// A file with a good header and no entries loads (Load gives true) but IsLoaded() stays false.
//
// On the web player the text is fetched by a frame routine (on the application manager, or a
// hidden host of its own without one): Load clears the table and gives true at once, and the
// entries arrive in a later frame, with the problems above reported then. A table loaded again,
// or destroyed, before its text arrives drops that text. Without a running engine there is
// nothing to fetch on: the read fails as above.
//
// Main thread only. A table is neither copied nor moved (a pending fetch refers to it).

#include "framework/data/Locale.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Basalt {

class GameStringTable {
public:
    static constexpr std::string_view KEY_FIELD_NAME = "TAG";
    static constexpr std::string_view VALUE_FIELD_NAME = "TEXT";

    // What the header line told: lines read up to and including it, and the column positions
    // of TAG and TEXT (-1 until found).
    struct Header {
        int lineNum = 0;
        int keyIndex = -1;
        int valueIndex = -1;
    };
    struct Entry {
        std::string key;
        std::string value;
    };

    // Tags compare exactly; a look-up by std::string_view allocates nothing.
    struct TagHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view tag) const noexcept { return std::hash<std::string_view> {}(tag); }
    };
    using Map = std::unordered_map<std::string, std::string, TagHash, std::equal_to<>>;

    GameStringTable();
    ~GameStringTable();
    GameStringTable(const GameStringTable&) = delete;
    GameStringTable& operator=(const GameStringTable&) = delete;

    // Clears the table and reads the category's file in the current locale (Localization.h),
    // in the given locale, or at the given path. False when the file could not be read or has a
    // malformed header; the table is then empty.
    bool Load(std::string_view cat);
    bool Load(std::string_view cat, Locale locale);
    bool Load(std::string_view cat, std::string_view path);
    // Shipped string files are plain files; kept for callers written against bundled tables.
    bool LoadFromAssetBundle() { return true; }

    // The text of the tag, or null. Valid until the table is loaded again or destroyed.
    const std::string* Get(std::string_view tag) const;
    const Map& GetAll() const { return m_table; }
    const std::string& GetCategory() const { return m_category; }
    // At least one entry was read.
    bool IsLoaded() const { return m_isLoaded; }

    // Reads the string file at the path into its header and entries (in file order, escapes
    // decoded, duplicates kept). False, with the warnings above, when it cannot be read or its
    // header is malformed. Does not print the no-entries error: that belongs to Load.
    static bool LoadFile(std::string_view path, Header& header, std::vector<Entry>& entries);
    // The same on a text already in memory; path only names it in messages.
    static bool ParseFile(std::string_view text, std::string_view path, Header& header, std::vector<Entry>& entries);
    // "{0}.txt" with the category.
    static std::string GetFileName(std::string_view cat);

private:
    void Build(std::string_view path, std::vector<Entry>& entries);
    bool FinishLoad(bool ok, std::string_view path, std::vector<Entry>& entries);

    bool m_isLoaded = false;
    std::string m_category;
    Map m_table;
    // A web fetch in flight points back through this; reset to drop the fetch.
    std::shared_ptr<GameStringTable*> m_fetchToken;
};

} // namespace Basalt
