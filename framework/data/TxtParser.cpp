/*
 * Reads tab-separated text into a DataTable and writes a table back to a file in the same form.
 * Load fetches the text asset and hands it to LoadTable from a callback; LoadTable takes the two
 * header lines through LineReader, cuts them with Split, adds the columns, then turns each further
 * line into a Record by way of ReadCell. Cells belong to columns by position alone, which is why
 * Save checks each field's place and refuses texts holding a separator. Errors go to the DataTable
 * log, and the first one ends the load or the save.
 */
#include "framework/data/TxtParser.h"

#include "framework/core/Culture.h"
#include "framework/core/EnumUtils.h"
#include "framework/core/GeneralUtils.h"
#include "framework/core/SafeFormat.h"
#include "framework/diagnostics/Log.h"
#include "framework/files/FileUtils.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>

namespace Basalt {

namespace {

// The lines of a text, each ended by LF, CR or CR LF. The next LF and the next CR are each
// searched once and kept until passed, so a text of any line ending is read in one pass.
class LineReader {
public:
    // Starting at `pos` lets a second reader go over the rest of a text from another reader's
    // Position, as the record count in LoadTable does.
    explicit LineReader(std::string_view text, size_t pos = 0)
        : m_text(text), m_pos(pos), m_nextLf(Find('\n', pos)), m_nextCr(Find('\r', pos))
    {
    }
    // After "a\n" is read m_pos is 2, the text's size, so a final line break leaves no further
    // line to hand out.
    bool AtEnd() const { return m_pos >= m_text.size(); }
    size_t Position() const { return m_pos; }

    std::string_view Next()
    {
        const size_t start = m_pos;
        // A kept position is searched again only once it lies behind `start`; npos stays, since
        // the text then holds no more of that character.
        if (m_nextLf != std::string_view::npos && m_nextLf < start)
            m_nextLf = Find('\n', start);
        if (m_nextCr != std::string_view::npos && m_nextCr < start)
            m_nextCr = Find('\r', start);
        // npos is the largest size_t, so the minimum picks whichever break exists and is npos only
        // when neither is left.
        const size_t end = std::min(m_nextLf, m_nextCr);
        if (end == std::string_view::npos) {
            m_pos = m_text.size();
            return m_text.substr(start);
        }
        m_pos = end + 1;
        // In "a\r\nb" the CR at 1 is the nearer break, so m_pos becomes 2, meets the LF there and
        // moves on to 3. Without this step the LF would end an extra empty line.
        if (m_text[end] == '\r' && m_pos < m_text.size() && m_text[m_pos] == '\n')
            ++m_pos;
        return m_text.substr(start, end - start);
    }

private:
    size_t Find(char c, size_t from) const
    {
        // Answering early keeps the subtraction below from wrapping when the search would start
        // past the end.
        if (from >= m_text.size())
            return std::string_view::npos;
        const void* at = std::memchr(m_text.data() + from, c, m_text.size() - from);
        return at ? static_cast<size_t>(static_cast<const char*>(at) - m_text.data()) : std::string_view::npos;
    }

    std::string_view m_text;
    size_t m_pos;
    size_t m_nextLf;
    size_t m_nextCr;
};

// Gives one piece more than there are separators: "3||5" cut at '|' gives "3", "" and "5", and an
// empty text gives one empty piece. The pieces are views, so `text` must outlive `out`.
void Split(std::string_view text, char separator, std::vector<std::string_view>& out)
{
    out.clear();
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            out.push_back(text.substr(start));
            return;
        }
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

bool ParseInt(std::string_view text, int32_t& value) { return Detail::ParseIntCell(text, value); }
bool ParseFloat(std::string_view text, float& value) { return Detail::ParseFloatCell(text, value); }
bool ParseBool(std::string_view text, bool& value) { return GeneralUtils::TryParseBool(text, value); }

// Fails on the first element that does not parse, leaving the earlier ones in `out`; ReadCell then
// discards that vector. `scratch` is passed in so that its storage is reused from cell to cell.
template <class T, class Parse>
bool ParseArray(std::string_view cell, std::vector<T>& out, Parse parse, std::vector<std::string_view>& scratch)
{
    Split(cell, '|', scratch);
    out.clear();
    out.reserve(scratch.size());
    for (std::string_view element : scratch) {
        T value {};
        if (!parse(element, value))
            return false;
        out.push_back(value);
    }
    return true;
}

// One cell as its column's kind; false (the error printed) when it does not read.
bool ReadCell(const Column& column, std::string_view cell, FieldValue& out, std::vector<std::string_view>& scratch)
{
    // Tested before the type, so an empty Int cell is held as an empty text and not as 0, and an
    // empty array cell as an empty text and not as a vector.
    if (cell.empty()) {
        out.emplace<std::string>();
        return true;
    }
    // The cases only note their message here, so that one place below prints it with the column's
    // name and answers false.
    const char* failure = nullptr;
    switch (column.m_dataType) {
    case DataType::INT: {
        int32_t value = 0;
        if (ParseInt(cell, value))
            out.emplace<decltype(value)>(value);
        else
            failure = "TxtParser.LoadField() - failed to parse an int for field {0}";
        break;
    }
    case DataType::FLOAT: {
        float value = 0;
        if (ParseFloat(cell, value))
            out.emplace<decltype(value)>(value);
        else
            failure = "TxtParser.LoadField() - failed to parse a float for field {0}";
        break;
    }
    case DataType::BOOL: {
        bool value = false;
        if (ParseBool(cell, value))
            out.emplace<decltype(value)>(value);
        else
            failure = "TxtParser.LoadField() - failed to parse a bool for field {0}";
        break;
    }
    // The cell's text is dropped: a field of this kind gets no value from the tab-separated form.
    case DataType::LOC_STRING: out.emplace<std::monostate>(); break;
    case DataType::INT_ARRAY: {
        std::vector<int32_t> values;
        if (ParseArray(cell, values, ParseInt, scratch))
            out.emplace<decltype(values)>(std::move(values));
        else
            failure = "TxtParser.LoadField() - failed to parse an int for field {0}";
        break;
    }
    case DataType::FLOAT_ARRAY: {
        std::vector<float> values;
        if (ParseArray(cell, values, ParseFloat, scratch))
            out.emplace<decltype(values)>(std::move(values));
        else
            failure = "TxtParser.LoadField() - failed to parse a float for field {0}";
        break;
    }
    case DataType::BOOL_ARRAY: {
        std::vector<bool> values;
        if (ParseArray(cell, values, ParseBool, scratch))
            out.emplace<decltype(values)>(std::move(values));
        else
            failure = "TxtParser.LoadField() - failed to parse a bool for field {0}";
        break;
    }
    case DataType::STRING_ARRAY: {
        // Splitting cannot fail, so there is no error path. The strings are copied out of the
        // views, which end with the loaded text.
        Split(cell, '|', scratch);
        out.emplace<std::vector<std::string>>(scratch.begin(), scratch.end());
        break;
    }
    case DataType::INVALID:
    case DataType::STRING:
    case DataType::ASSET_PATH: out.emplace<std::string>(cell); break;
    }
    if (failure != nullptr) {
        Log::DataTable().Error(failure, column.m_name);
        return false;
    }
    return true;
}

// A TAB ends a cell and a CR or LF ends a line, and the format has no escape for them, so one
// inside a text would shift everything after it.
bool HasLineBreakOrTab(std::string_view text) { return text.find_first_of("\t\r\n") != std::string_view::npos; }

// Why a value cannot be written so that the reader gives it back, or empty.
std::string Unwritable(const FieldValue& value)
{
    if (const auto* text = std::get_if<std::string>(&value))
        return HasLineBreakOrTab(*text) ? "the text holds a TAB or a line break" : "";
    if (const auto* texts = std::get_if<std::vector<std::string>>(&value)) {
        for (const std::string& element : *texts) {
            if (HasLineBreakOrTab(element))
                return "an element holds a TAB or a line break";
            // Only array elements are checked for this: a plain text such as "a|b" is never split
            // when read, so it comes back whole.
            if (element.find('|') != std::string::npos)
                return "an element holds \"|\"";
        }
    }
    return {};
}

} // namespace

bool TxtParser::Load(const std::shared_ptr<DataTable>& dbf, const std::string& assetBundleName, const std::string& assetName)
{
    // The pending request holds no ownership, so it does not keep the table alive. The lock in the
    // callback does, for as long as the parse runs.
    std::weak_ptr<DataTable> target = dbf;
    DataTable::FetchTextAsset(assetBundleName, assetName, [target, assetName](std::optional<std::string> text) {
        std::shared_ptr<DataTable> table = target.lock();
        if (!table || !text)
            return; // the table is gone, or the asset never came: it stays as it is
        try {
            LoadTable(*table, *text);
        } catch (const std::exception& e) {
            // Raised by the reader (an unknown type name): it must not reach the loader's pump.
            Log::DataTable().Error("TxtParser.Load() - failed to load {0}. Exception={1}", assetName, e.what());
        }
    });
    // Tells only that the load was requested; a missing asset or a parse error does not show in
    // the result.
    return true;
}

void TxtParser::LoadTable(DataTable& dbf, std::string_view text)
{
    // The UTF-8 byte-order mark must go before the first line is cut, or it would become part of
    // the first type name and the look-up would not match.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    LineReader lines(text);
    if (lines.AtEnd()) {
        Log::DataTable().Error("TxtParser.LoadTable() - {0} has no type line", dbf.ToString());
        return;
    }
    const std::string_view typeLine = lines.Next();
    // "Int\n" stops here, since its line break starts no second line. No column has been added
    // yet, so the table is unchanged.
    if (lines.AtEnd()) {
        Log::DataTable().Error("TxtParser.LoadTable() - {0} has no column-name line", dbf.ToString());
        return;
    }
    const std::string_view nameLine = lines.Next();

    std::vector<std::string_view> types;
    std::vector<std::string_view> names;
    Split(typeLine, '\t', types);
    Split(nameLine, '\t', names);
    // Surplus names are accepted: the loop below runs over the types, so a name without a type
    // gets no column.
    if (names.size() < types.size()) {
        Log::DataTable().Error("TxtParser.LoadTable() - {0} names {1} columns for {2} types", dbf.ToString(), names.size(), types.size());
        return;
    }
    std::vector<Column> columns;
    columns.reserve(types.size());
    // GetEnum raises on an unknown name, and the columns before it are already in the table by
    // then. The local `columns` holds just this text's columns, so cell i finds its column even
    // when the table had others before.
    for (size_t i = 0; i < types.size(); ++i) {
        Column column { std::string(names[i]), EnumUtils::GetEnum<DataType>(types[i], true), {} };
        dbf.AddColumn(column);
        columns.push_back(std::move(column));
    }
    // When no two column names are the same upper-cased, every record's fields are free by
    // construction and go in without a look-up each.
    bool distinct = true;
    // Compares each pair once, ignoring ASCII case, so "ID" and "Id" count as the same name. The
    // cost is paid once per load rather than for each record.
    for (size_t i = 0; i < columns.size() && distinct; ++i)
        for (size_t j = i + 1; j < columns.size() && distinct; ++j)
            distinct = GeneralUtils::ToLowerAscii(columns[i].m_name) != GeneralUtils::ToLowerAscii(columns[j].m_name);

    // Each column's name once: every field of the column carries it as a pointer.
    std::vector<ColumnName> fieldNames;
    for (const Column& column : columns)
        fieldNames.emplace_back(column.m_name);
    std::vector<std::string_view> cells;
    std::vector<std::string_view> scratch;
    // One record per remaining line at most: room for all of them at once.
    size_t remaining = 0;
    // A separate reader does the counting, so `lines` stays at the first record. It follows the
    // same line rules, so the count matches the lines read below.
    for (LineReader count(text, lines.Position()); !count.AtEnd(); count.Next())
        ++remaining;
    dbf.ReserveRecords(dbf.Records().size() + remaining);
    // Starts at 3 because the type line and the name line are 1 and 2; the number serves the error
    // message.
    for (int lineNumber = 3; !lines.AtEnd(); ++lineNumber) {
        const std::string_view line = lines.Next();
        Split(line, '\t', cells);
        // Fewer cells than columns is fine and leaves the last fields absent. An empty line splits
        // into one empty cell and so gives a record with one field.
        if (cells.size() > columns.size()) {
            Log::DataTable().Error("TxtParser.LoadTable() - line {0} of {1} has {2} cells for {3} columns", lineNumber,
                dbf.ToString(), cells.size(), columns.size());
            return;
        }
        Record record;
        record.m_fields.reserve(cells.size());
        for (size_t i = 0; i < cells.size(); ++i) {
            if (distinct) {
                // Read straight into its place: a failing cell drops the whole record anyway.
                Field& field = record.m_fields.emplace_back();
                field.m_columnName = fieldNames[i];
                if (!ReadCell(columns[i], cells[i], field.m_value, scratch))
                    return;
            } else {
                // With repeated names the field is built apart and goes through AddField instead
                // of straight into the vector.
                Field field { fieldNames[i], {}, std::nullopt };
                if (!ReadCell(columns[i], cells[i], field.m_value, scratch))
                    return;
                record.AddField(std::move(field));
            }
        }
        dbf.AddRecord(std::move(record));
    }
}

bool TxtParser::Save(const DataTable& dbf, const std::string& path)
{
    // Without a type line the first record would be read back as the column types.
    if (dbf.Columns().empty() && !dbf.Records().empty()) {
        Log::DataTable().Error("TxtParser.Save() - cannot save {0}: records without columns", path);
        return false;
    }
    // A table without columns is the empty text (no type line reads back as no columns).
    std::string text;
    for (size_t i = 0; i < dbf.Columns().size(); ++i) {
        const Column& column = dbf.Columns()[i];
        if (HasLineBreakOrTab(column.m_name)) {
            Log::DataTable().Error("TxtParser.Save() - cannot save {0}: the name of column {1} holds a TAB or a line break", path, i);
            return false;
        }
        text += i > 0 ? "\t" : "";
        text += DataTypeDisplayName(column.m_dataType);
    }
    if (!dbf.Columns().empty()) {
        text += '\n';
        for (size_t i = 0; i < dbf.Columns().size(); ++i) {
            text += i > 0 ? "\t" : "";
            text += dbf.Columns()[i].m_name;
        }
        text += '\n';
    }
    // The whole text is built and checked before the file is touched, so a refusal at the last
    // record leaves nothing half written. Records are numbered from 1 in the messages.
    for (size_t r = 0; r < dbf.Records().size(); ++r) {
        const Record& record = dbf.Records()[r];
        const auto& fields = record.Fields();
        for (size_t f = 0; f < fields.size(); ++f) {
            // Cells are read back by position: field f must be the one of column f.
            if (f >= dbf.Columns().size() || fields[f].m_columnName != dbf.Columns()[f].m_name) {
                Log::DataTable().Error("TxtParser.Save() - cannot save {0}: record {1}, column {2}: the field does not stand "
                                       "in its column's place",
                    path, r + 1, fields[f].m_columnName);
                return false;
            }
            if (const std::string why = Unwritable(fields[f].m_value); !why.empty()) {
                Log::DataTable().Error("TxtParser.Save() - cannot save {0}: record {1}, column {2}: {3}", path, r + 1,
                    fields[f].m_columnName, why);
                return false;
            }
            text += f > 0 ? "\t" : "";
            text += FieldValueText(fields[f].m_value);
        }
        text += '\n';
    }
    // WriteFileAtomically answers with an error text; an empty one means the file was written.
    if (const std::string error = FileUtils::WriteFileAtomically(path, text); !error.empty()) {
        Log::DataTable().Error("TxtParser.Save() - failed to save {0}. Exception={1}", path, error);
        return false;
    }
    return true;
}

} // namespace Basalt
