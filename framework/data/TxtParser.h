#pragma once

// TxtParser: the tab-separated table format game data ships in.
//
//   Int	String	Int[]	LocString        <- line 1: one type name per column (any case)
//   ID	NAME	DROPS	TITLE                <- line 2: the column names
//   12	Sword	3|4|5	                     <- every further line: one record, cells by column
//
// Lines end with LF, CR or CR LF; a final line break ends the last line and starts no record,
// while an empty line inside gives a record with one empty field. A record may have fewer cells
// than there are columns (the missing fields are absent), never more: such a line ends the load.
//
// Cells, by their column's type: an empty cell is the empty text whatever the type; Int and
// Float are read leniently (blanks, signs, parentheses, "1,000", "12.0" as an Int, an exponent,
// a currency symbol) in the invariant culture — '.' for decimals and ',' for groups, whatever
// the game's language, so a shipped table reads alike on every device; Bool is "on", "1", "true"
// or "off", "0", "false" after trimming, any case; String, AssetPath and INVALID keep the text;
// LocString keeps no value; arrays split at "|" (no blanks removed) and read each element like
// a cell of their kind. A cell that fails prints its error on DataTable and ends the load: the
// record being read is dropped, the records before it stay.
//
// An unknown type name raises the enumeration look-up error (std::invalid_argument, "GetEnum() -
// \"{0}\" has no matching value in enum Basalt.DataType") from LoadTable; Load catches it, prints
// it on DataTable and keeps what was read. A name line shorter than the type line, or a text of
// one line or none, ends the load with an error and no columns.
//
// Save writes the same form (numbers in the invariant culture, bools "True"/"False", arrays
// joined with "|", a field without value or with localized texts as an empty cell, LF line ends,
// UTF-8) through a temporary file renamed over `path`. A text that the reader could not give back
// — a TAB or a line break in a text or a column name, a "|" in an element of a text array, a
// record whose fields do not stand in their columns' order (cells are read back by position) —
// is refused before anything is written: an error on DataTable names the record and
// the column, Save answers false and an existing file stays as it was.

#include "framework/data/DataTable.h"

#include <memory>
#include <string>
#include <string_view>

namespace Basalt {

class TxtParser final {
public:
    TxtParser() = delete;

    // Starts the asynchronous load of the text asset and parses it into `dbf` when it arrives
    // (nothing happens if `dbf` is gone by then). Answers true.
    static bool Load(const std::shared_ptr<DataTable>& dbf, const std::string& assetBundleName, const std::string& assetName);
    // Parses text at hand into `dbf` (appending columns and records).
    static void LoadTable(DataTable& dbf, std::string_view text);
    static bool Save(const DataTable& dbf, const std::string& path);
};

} // namespace Basalt
