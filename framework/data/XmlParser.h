#pragma once

// XmlParser: the XML form of a data table, a utility for tools and editors (the game ships the
// tab-separated form, TxtParser.h).
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <Dbf>
//   	<Column name="ID" type="Int" />
//   	<Column name="NAME" type="LocString" comment="shown in the shop" />
//   	<Record>
//   		<Field column="ID">12</Field>
//   		<Field column="NAME" loc_ID="7">
//   			<zhCN>…</zhCN>
//   			<enUS>Sword\nof the north</enUS>
//   		</Field>
//   	</Record>
//   </Dbf>
//
// Reading walks the elements in document order and acts on Column, Record and Field by exact
// name (everything else is passed over, its children still walked). Column types are display
// names in exact case ("Int", never "int"). A Field takes its kind from the table's column (INVALID
// without one); numbers read as in the tab-separated form (invariant culture), arrays stay texts.
// A LocString field reads `loc_ID` (absent or blank: no id; not a non-negative 32-bit number: the
// field is skipped) and one child per text, named exactly by a Locale; other names are skipped.
// In game mode (`editor` false) "\n" and "\t" in those texts become a line feed and a TAB, and
// column comments are dropped; editor mode keeps both as written. A field that does not read is
// skipped with an error and the load goes on; a structural error (malformed XML, an unknown column
// type, a Field before any Record) ends the load with false, keeping what was read before it.
// Every load has its own state: loads may run one inside another or on several threads.
//
// Writing: the declaration (version "1.0", encoding "UTF-8"), one TAB per level, LF line ends,
// UTF-8 without byte-order mark; `comment` only when not empty; a value that does not fit its
// column's kind leaves its element empty. The file is written beside `path` and renamed over it.

#include "framework/data/DataTable.h"

#include <string>
#include <string_view>

namespace Basalt {

class XmlParser final {
public:
    XmlParser() = delete;

    static bool Load(DataTable& dbf, const std::string& path, bool editor);
    // XML held in a text, read in game mode.
    static bool Load(DataTable& dbf, std::string_view xml);
    static bool Save(const DataTable& dbf, const std::string& path);
    // The document Save writes, as a text.
    static std::string ToText(const DataTable& dbf);
};

} // namespace Basalt
