#pragma once

// DataTable: one game-data sheet in memory — typed columns and records of fields.
//
//   std::shared_ptr<Basalt::DataTable> items = Basalt::DataTable::Load("data.bundle", "Items");
//   // ... frames later, once the text asset arrived:
//   if (const Basalt::Record* sword = items->GetRecord(12)) {
//       int32_t damage = sword->GetInt("DAMAGE");                // 0 when the record has no DAMAGE
//       std::string name = sword->GetLocString("NAME");          // current language, or "ID=12 COLUMN=NAME"
//   }
//
// Columns are looked up ignoring case ("hp" finds HP). A record's fields are keyed by their
// column name upper-cased (ASCII, the same in every culture) and looked up exactly, so callers
// name columns in upper case ("ID", not "Id").
//
// A field holds one value of a DataType's kind (FieldValue): none, a 32-bit integer, a float, a
// bool, a text (STRING, ASSET_PATH and INVALID columns, and every empty cell whatever its column),
// the localized texts of a LOC_STRING column, or an array of one of the four element kinds. Typed
// getters never invent values: a missing field gives the zero value (0, false, none) or false from
// the Try forms; a field of another kind, or a number or bool read from a field without value,
// raises FieldTypeError.
//
// A field names its column with a ColumnName: one pointer-sized handle to a text kept once per
// process, so that the name a column repeats in every record costs a pointer, not a string.
//
// Localized texts (LocTexts) keep one entry per text in the order they were read, which is the
// order the XML writer writes back; look-ups by Locale answer the first text for that locale, so
// a second text for the same locale is kept (and written again) but never read. The tab-separated
// reader keeps no value for LOC_STRING cells.
//
// What it won't do: indexes (look-ups are linear scans in table order; tables are small), or
// conversions between kinds beyond GetId's.

#include "framework/data/Locale.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

namespace Basalt {

enum class DataType : int32_t {
    INVALID = 0,
    INT = 1,
    FLOAT = 2,
    BOOL = 3,
    STRING = 4,
    LOC_STRING = 5,
    ASSET_PATH = 6,
    INT_ARRAY = 7,
    FLOAT_ARRAY = 8,
    BOOL_ARRAY = 9,
    STRING_ARRAY = 10,
};

template <> struct EnumInfo<DataType> {
    static constexpr std::string_view FULL_NAME = "Basalt.DataType";
    static constexpr std::pair<std::string_view, DataType> VALUES[] = {
        { "INVALID", DataType::INVALID }, { "INT", DataType::INT }, { "FLOAT", DataType::FLOAT },
        { "BOOL", DataType::BOOL }, { "STRING", DataType::STRING }, { "LOC_STRING", DataType::LOC_STRING },
        { "ASSET_PATH", DataType::ASSET_PATH }, { "INT_ARRAY", DataType::INT_ARRAY },
        { "FLOAT_ARRAY", DataType::FLOAT_ARRAY }, { "BOOL_ARRAY", DataType::BOOL_ARRAY },
        { "STRING_ARRAY", DataType::STRING_ARRAY },
    };
    // The names table files use for the types ("INVALID" keeps its own).
    static constexpr std::pair<DataType, std::string_view> DISPLAY[] = {
        { DataType::INVALID, "INVALID" }, { DataType::INT, "Int" }, { DataType::FLOAT, "Float" },
        { DataType::BOOL, "Bool" }, { DataType::STRING, "String" }, { DataType::LOC_STRING, "LocString" },
        { DataType::ASSET_PATH, "AssetPath" }, { DataType::INT_ARRAY, "Int[]" }, { DataType::FLOAT_ARRAY, "Float[]" },
        { DataType::BOOL_ARRAY, "Bool[]" }, { DataType::STRING_ARRAY, "String[]" },
    };
};

// The display name of a type ("Int", "Int[]", "INVALID").
std::string_view DataTypeDisplayName(DataType type);

struct LocValue {
    Locale m_locale = Locale::zhCN;
    std::optional<std::string> m_value;

    std::string ToString() const; // "locale={0} value={1}"
    bool operator==(const LocValue&) const = default;
};

// The texts of a LOC_STRING field, in the order they were read (see the top).
class LocTexts {
public:
    void Add(LocValue value) { m_values.push_back(std::move(value)); }
    void Reserve(size_t count) { m_values.reserve(count); }
    // The first text for the locale, or null.
    const LocValue* Find(Locale locale) const;
    const std::vector<LocValue>& Values() const { return m_values; }
    size_t Size() const { return m_values.size(); }
    bool operator==(const LocTexts&) const = default;

private:
    std::vector<LocValue> m_values;
};

using FieldValue = std::variant<std::monostate, int32_t, float, bool, std::string, LocTexts, std::vector<int32_t>,
    std::vector<float>, std::vector<bool>, std::vector<std::string>>;

// A typed getter met a value of another kind (or no value where a number or bool was asked for).
class FieldTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// GetId met a text that is not a decimal integer.
class FieldConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Column {
    std::string m_name;
    DataType m_dataType = DataType::INVALID;
    std::string m_comment;

    std::string ToString() const; // "name={0} dataType={1} comment={2}"
};

// The name of a field's column: an immutable text behind one pointer. Every column name repeats
// in each record of its table (20,000 records carry each name 20,000 times), so names are
// pooled: each text is kept once for the life of the process and a name is a pointer to it,
// copied and destroyed for nothing. Names are few (the columns of the game's tables); past a
// cap of pooled text (1 MiB, reached only by endless distinct names, such as a fuzzer's) a name
// holds its own copy instead, and behaves the same. Thread-safe.
class ColumnName {
public:
    ColumnName() noexcept = default;
    ColumnName(std::string_view text);
    ColumnName(const std::string& text) : ColumnName(std::string_view(text)) {}
    ColumnName(const char* text) : ColumnName(std::string_view(text)) {}
    ColumnName(const ColumnName& other) : m_bits(other.m_bits)
    {
        if (m_bits & OWNED)
            m_bits = Clone(other.m_bits);
    }
    ColumnName(ColumnName&& other) noexcept : m_bits(other.m_bits) { other.m_bits = 0; }
    ColumnName& operator=(const ColumnName& other)
    {
        if (this != &other) {
            ColumnName copy(other);
            std::swap(m_bits, copy.m_bits);
        }
        return *this;
    }
    ColumnName& operator=(ColumnName&& other) noexcept
    {
        std::swap(m_bits, other.m_bits);
        return *this;
    }
    ~ColumnName()
    {
        if (m_bits & OWNED)
            Release(m_bits);
    }

    std::string_view view() const noexcept;
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    const char* c_str() const noexcept { return m_bits ? Text(m_bits) : ""; }
    size_t size() const noexcept { return view().size(); }
    bool empty() const noexcept { return m_bits == 0; }

    friend bool operator==(const ColumnName& a, const ColumnName& b) noexcept
    {
        // Pooled texts are kept once: equal pooled names are the same pointer.
        return a.m_bits == b.m_bits || ((a.m_bits | b.m_bits) & OWNED ? a.view() == b.view() : false);
    }
    friend bool operator==(const ColumnName& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const ColumnName& a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator==(const ColumnName& a, const char* b) noexcept { return a.view() == b; }
    friend std::ostream& operator<<(std::ostream& out, const ColumnName& name);

private:
    // 0: the empty name; else the address of a text block, its low bit set when the name owns it.
    static constexpr uintptr_t OWNED = 1;
    static const char* Text(uintptr_t bits) noexcept;
    static uintptr_t Clone(uintptr_t bits);
    static void Release(uintptr_t bits) noexcept;

    uintptr_t m_bits = 0;
};

struct Field {
    ColumnName m_columnName;
    FieldValue m_value;
    std::optional<uint32_t> m_locID;

    bool HasValue() const { return !std::holds_alternative<std::monostate>(m_value); }
    std::string ToString() const; // "columnName={0} value={1}"
};

// The text form of a value as the tab-separated writer writes it: numbers in the invariant
// culture, bools "True"/"False", arrays joined with "|", localized texts and none as "".
std::string FieldValueText(const FieldValue& value);

class Record {
public:
    // A copy of the fields, in the order they were added.
    std::vector<Field> fields() const { return m_fields; }
    const std::vector<Field>& Fields() const { return m_fields; }
    size_t fieldCount() const { return m_fields.size(); }
    // Upper-cased column name → index into Fields(), made on request.
    std::unordered_map<std::string, size_t> GetFieldMap() const;

    // Appends the field. False (and nothing added) when its upper-cased name is taken.
    bool AddField(Field field);

    // The "ID" field as a 32-bit integer: an integer as it is, a float rounded half to even, a
    // bool 1 or 0, a text parsed as a decimal integer (FieldConversionError otherwise); 0 without
    // an "ID" field. Ids of 0 or more are cached.
    int32_t GetId() const;

    bool HasField(std::string_view column) const { return Find(column) != nullptr; }
    const Field* GetField(std::string_view column) const { return Find(column); }
    bool TryGetField(std::string_view column, const Field*& field) const;

    // T is one of FieldValue's kinds. Missing field: T{} (none for a text), or false.
    template <class T> T GetValue(std::string_view column) const;
    template <class T> bool TryGetValue(std::string_view column, T& value) const;

    int32_t GetInt(std::string_view column) const { return GetValue<int32_t>(column); }
    bool TryGetInt(std::string_view column, int32_t& value) const { return TryGetValue(column, value); }
    float GetFloat(std::string_view column) const { return GetValue<float>(column); }
    bool TryGetFloat(std::string_view column, float& value) const { return TryGetValue(column, value); }
    bool GetBool(std::string_view column) const { return GetValue<bool>(column); }
    bool TryGetBool(std::string_view column, bool& value) const { return TryGetValue(column, value); }
    // None for a missing field, or one without a value.
    std::optional<std::string> GetString(std::string_view column) const;
    bool TryGetString(std::string_view column, std::optional<std::string>& value) const;
    std::optional<std::string> GetAssetPath(std::string_view column) const { return GetString(column); }
    bool TryGetAssetPath(std::string_view column, std::optional<std::string>& value) const { return TryGetString(column, value); }
    // The text after its last "/" (all of it without one).
    std::optional<std::string> GetAssetName(std::string_view column) const;
    bool TryGetAssetName(std::string_view column, std::optional<std::string>& value) const;

    // The text of the current locale (Localization) or of the given one; none when missing.
    std::optional<std::string> GetLocValue(std::string_view column) const;
    std::optional<std::string> GetLocValue(Locale locale, std::string_view column) const;
    bool TryGetLocValue(std::string_view column, std::optional<std::string>& value) const;
    bool TryGetLocValue(Locale locale, std::string_view column, std::optional<std::string>& value) const;
    // The localized text, or "ID={0} COLUMN={1}" when there is none.
    std::string GetLocString(std::string_view column) const;
    std::string GetLocString(Locale locale, std::string_view column) const;
    bool TryGetLocString(std::string_view column, std::string& value) const;
    bool TryGetLocString(Locale locale, std::string_view column, std::string& value) const;

    std::string ToString() const; // "id={0} fields={1}"

private:
    const Field* Find(std::string_view column) const;

    friend class TxtParser; // fills the fields of a table whose column names differ in place

    // Records are short (one field per column), so look-ups walk the fields comparing each
    // name upper-cased with the name asked for; no map is kept per record.
    std::vector<Field> m_fields;
    mutable int32_t m_cachedId = -1;
};

class DataTable {
public:
    DataTable() = default;
    explicit DataTable(std::string name) : m_name(std::move(name)) {}

    // A table named assetName, empty now, filled by the tab-separated reader when the text asset
    // arrives (see SetTextAssetSource). A reader error is printed on DataTable; what was read stays.
    static std::shared_ptr<DataTable> Load(const std::string& assetBundleName, const std::string& assetName);
    // Writes the table in the tab-separated form (TxtParser::Save).
    bool Save(const std::string& path) const;

    const std::optional<std::string>& name() const { return m_name; }
    void SetName(std::optional<std::string> name) { m_name = std::move(name); }
    std::vector<Column> columns() const { return m_columns; }
    std::vector<Record> records() const { return m_records; }
    const std::vector<Column>& Columns() const { return m_columns; }
    const std::vector<Record>& Records() const { return m_records; }

    void Clear();
    void ClearRecords() { m_records.clear(); }

    // The first column whose name equals the argument ignoring case.
    const Column* GetColumn(std::string_view columnName) const;
    bool HasColumn(std::string_view columnName) const { return GetColumn(columnName) != nullptr; }
    DataType GetDataType(std::string_view columnName) const;

    const Record* GetRecord(int32_t id) const;
    bool HasRecord(int32_t id) const { return GetRecord(id) != nullptr; }
    // The first record whose field in `column` holds a value of the same kind and the same value.
    const Record* GetRecord(std::string_view column, const FieldValue& comparedata) const;
    // The records whose id is among `ids`, in table order, each once.
    std::vector<const Record*> GetRecords(const std::vector<int32_t>& ids) const;

    void AddColumn(Column column) { m_columns.push_back(std::move(column)); }
    void AddRecord(Record record) { m_records.push_back(std::move(record)); }
    void ReserveRecords(size_t count) { m_records.reserve(count); }
    // Replaces the first record with the same id, else appends.
    void RelaceRecord(Record record);

    std::string ToString() const { return m_name.value_or("UNKNOWN"); }

    // How Load fetches a text asset: (bundle, asset, arrived) — `arrived` gets the text, or none
    // when the asset could not be loaded, on the main thread, possibly frames later. The asset
    // loader installs its asynchronous load here; without a source, Load prints an error and
    // the table stays empty.
    using TextAssetArrived = std::function<void(std::optional<std::string> text)>;
    using TextAssetSource = std::function<void(const std::string& bundle, const std::string& asset, TextAssetArrived arrived)>;
    static void SetTextAssetSource(TextAssetSource source);
    // Fetches a text asset through the installed source (used by Load and TxtParser::Load).
    static bool FetchTextAsset(const std::string& bundle, const std::string& asset, TextAssetArrived arrived);

private:
    std::vector<Column> m_columns;
    std::vector<Record> m_records;
    std::optional<std::string> m_name;
};

// ---- Template members ------------------------------------------------------------------------

namespace Detail {
// A float in the shortest text that reads back to the same value, in the invariant culture.
std::string FloatText(float value);
// A cell's number as the table readers read it: leniently in the invariant culture
// (GeneralUtils::TryParseInt / TryParseFloat), plain decimals ("-12", "0.5") straight through
// the converter, which gives them the same value.
bool ParseIntCell(std::string_view text, int32_t& value);
bool ParseFloatCell(std::string_view text, float& value);
[[noreturn]] void ThrowFieldTypeError(std::string_view column, std::string_view wanted, const FieldValue& held);
template <class T> constexpr std::string_view KindName()
{
    if constexpr (std::is_same_v<T, int32_t>) return "Int";
    else if constexpr (std::is_same_v<T, float>) return "Float";
    else if constexpr (std::is_same_v<T, bool>) return "Bool";
    else if constexpr (std::is_same_v<T, std::string>) return "String";
    else if constexpr (std::is_same_v<T, LocTexts>) return "LocString";
    else if constexpr (std::is_same_v<T, std::vector<int32_t>>) return "Int[]";
    else if constexpr (std::is_same_v<T, std::vector<float>>) return "Float[]";
    else if constexpr (std::is_same_v<T, std::vector<bool>>) return "Bool[]";
    else return "String[]";
}
} // namespace Detail

template <class T> T Record::GetValue(std::string_view column) const
{
    T value {};
    TryGetValue(column, value);
    return value;
}

template <class T> bool Record::TryGetValue(std::string_view column, T& value) const
{
    const Field* field = Find(column);
    if (field == nullptr) {
        value = T {};
        return false;
    }
    if (const T* held = std::get_if<T>(&field->m_value)) {
        value = *held;
        return true;
    }
    Detail::ThrowFieldTypeError(column, Detail::KindName<T>(), field->m_value);
}

} // namespace Basalt
