/*
 * Holds the behaviour behind typed game-data tables: value formatting, pooled column names, cell
 * number parsing, record look-ups and table queries. A table owns its columns and records, and a
 * record owns fields that pair a ColumnName with a variant value. The getters all find a field by
 * a linear walk, then check the kind it holds and throw on a mismatch. Two pieces of process-wide
 * state sit behind this, the name pool and the installed text asset source, each guarded by its
 * own mutex. The source has to be installed before a load, or the fetch logs an error and the
 * table stays empty.
 */
#include "framework/data/DataTable.h"

#include "framework/core/Culture.h"
#include "framework/core/GeneralUtils.h"
#include "framework/core/SafeFormat.h"
#include "framework/data/Localization.h"
#include "framework/data/TxtParser.h"
#include "framework/diagnostics/Log.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <ostream>
#include <unordered_set>

namespace Basalt {

namespace {

// Changes only the bytes a to z, so the result does not depend on the locale and the bytes of
// multi-byte UTF-8 characters pass through untouched.
std::string UpperAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Folds both sides, unlike UpperEquals further down, which folds only the stored name. Sizes are
// compared first because std::equal is given no end for b.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Joins the elements with "|" between them: {1, 2, 3} gives "1|2|3", and an empty array gives "".
template <class T> std::string JoinArray(const std::vector<T>& values)
{
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += '|';
        if constexpr (std::is_same_v<T, float>)
            out += Detail::FloatText(values[i]);
        else if constexpr (std::is_same_v<T, bool>)
            out += values[i] ? "True" : "False";
        else if constexpr (std::is_same_v<T, std::string>)
            out += values[i];
        else
            out += std::to_string(values[i]);
    }
    return out;
}

// Names the kind for error messages. The empty state is handled here because KindName has no case
// for it and would fall through to "String[]".
std::string_view HeldKindName(const FieldValue& value)
{
    return std::visit(
        [](const auto& held) -> std::string_view {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return "none";
            else
                return Detail::KindName<T>();
        },
        value);
}

// A text as a decimal integer: blanks around, an optional sign, digits.
int32_t TextToId(const std::string& text)
{
    std::string_view t = text;
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
        t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
        t.remove_suffix(1);
    // from_chars accepts a leading minus but not a plus, so the plus is dropped by hand.
    if (!t.empty() && t.front() == '+')
        t.remove_prefix(1);
    int32_t value = 0;
    const auto done = std::from_chars(t.data(), t.data() + t.size(), value);
    // The whole trimmed text must be consumed: "12a" stops early, "2147483648" overflows and blank
    // text has no digits, so each of them throws.
    if (t.empty() || done.ec != std::errc {} || done.ptr != t.data() + t.size())
        throw FieldConversionError(SafeFormat("Record.GetId() - \"{0}\" is not an integer id", text));
    return value;
}

// The mutex guards source, which SetTextAssetSource may replace while FetchTextAsset copies it.
struct TextAssetSourceSlot {
    std::mutex mutex;
    DataTable::TextAssetSource source;
};
TextAssetSourceSlot& SourceSlot()
{
    // Built on first use, so a source can be installed even during the static initialization of
    // another translation unit.
    static TextAssetSourceSlot s_slot;
    return s_slot;
}

} // namespace

namespace Detail {
std::string FloatText(float value)
{
    char buffer[32];
    // Without a precision, to_chars writes the shortest text that reads back to the same float, so
    // 0.1f gives "0.1". It adds no NUL, which is why the string is built from the returned end
    // pointer.
    const auto done = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, done.ptr);
}

// Never returns, and the typed getters rely on that: their last statement is this call, with no
// return after it.
void ThrowFieldTypeError(std::string_view column, std::string_view wanted, const FieldValue& held)
{
    throw FieldTypeError(SafeFormat("Record - the field {0} holds {1}, not {2}", column, HeldKindName(held), wanted));
}
} // namespace Detail

std::string_view DataTypeDisplayName(DataType type)
{
    for (const auto& [value, text] : EnumInfo<DataType>::DISPLAY)
        if (value == type)
            return text;
    // Reached only by a number outside the enumeration, since DISPLAY has an entry for each
    // enumerator.
    return "INVALID";
}

// ---- Values ------------------------------------------------------------------------------------

std::string LocValue::ToString() const
{
    return SafeFormat("locale={0} value={1}", EnumUtils::GetName(m_locale), m_value.value_or(""));
}

// The pointer leads into m_values, so a later Add may invalidate it.
const LocValue* LocTexts::Find(Locale locale) const
{
    for (const LocValue& value : m_values)
        if (value.m_locale == locale)
            return &value;
    return nullptr;
}

// The text alone does not tell the kind: no value, localized texts, an empty string and an empty
// array all give "".
std::string FieldValueText(const FieldValue& value)
{
    return std::visit(
        [](const auto& held) -> std::string {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, LocTexts>)
                return {};
            else if constexpr (std::is_same_v<T, int32_t>)
                return std::to_string(held);
            else if constexpr (std::is_same_v<T, float>)
                return Detail::FloatText(held);
            else if constexpr (std::is_same_v<T, bool>)
                return held ? "True" : "False";
            else if constexpr (std::is_same_v<T, std::string>)
                return held;
            else
                return JoinArray(held);
        },
        value);
}

// ---- ColumnName ------------------------------------------------------------------------------

namespace {

// A text block: its size (a size_t), then the text and a NUL. Pooled blocks are carved from
// chunks that live as long as the process; owned ones are allocated each on its own.
constexpr size_t POOL_CAP = size_t { 1 } << 20;
constexpr size_t CHUNK_SIZE = 64 * 1024;

// Adds the size header and the NUL, then rounds up to the alignment of size_t. With 8-byte sizes a
// 2-character name needs 8 + 2 + 1 = 11 bytes and takes 16. The rounding keeps the next block in a
// chunk aligned, which leaves the low bit of every block address free for the OWNED flag.
size_t BlockBytes(size_t textSize) { return (sizeof(size_t) + textSize + 1 + alignof(size_t) - 1) & ~(alignof(size_t) - 1); }

char* BlockText(void* block) { return static_cast<char*>(block) + sizeof(size_t); }

// The block must have room for BlockBytes(text.size()) bytes. The NUL is there for c_str(); view()
// uses the stored size instead.
void* FillBlock(std::string_view text, void* block)
{
    const size_t size = text.size();
    std::memcpy(block, &size, sizeof size);
    std::memcpy(BlockText(block), text.data(), size);
    BlockText(block)[size] = '\0';
    return block;
}

// Uses malloc because Release hands the block to free; the two have to stay paired.
void* OwnedBlock(std::string_view text)
{
    void* memory = std::malloc(BlockBytes(text.size()));
    if (memory == nullptr)
        throw std::bad_alloc();
    return FillBlock(text, memory);
}

// Interns names: equal texts get the same block, so pooled names can be compared by address.
// Blocks are never moved or freed, which is what lets a ColumnName keep a bare pointer.
class NamePool {
public:
    // The pooled block of the text, or null once the pool is full.
    const void* Find(std::string_view text)
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_blocks.find(text); it != m_blocks.end())
            return it->second;
        const size_t bytes = BlockBytes(text.size());
        // The cap counts whole blocks, with header, NUL and padding. Texts already pooled are
        // still found above once it is reached. As m_pooled never shrinks, a text refused once is
        // refused from then on.
        if (m_pooled + bytes > POOL_CAP)
            return nullptr;
        if (m_chunks.empty() || m_used + bytes > m_chunkSize) {
            // A name larger than the usual chunk gets a chunk of its own size. Whatever was left
            // of the previous chunk stays unused, since only the last one is carved from.
            m_chunkSize = std::max(CHUNK_SIZE, bytes);
            // The division rounds down, and the extra element makes up for it, so the array holds
            // at least m_chunkSize bytes.
            m_chunks.push_back(std::make_unique<std::max_align_t[]>(m_chunkSize / sizeof(std::max_align_t) + 1));
            m_used = 0;
        }
        void* block = FillBlock(text, reinterpret_cast<char*>(m_chunks.back().get()) + m_used);
        m_used += bytes;
        m_pooled += bytes;
        // The key must view the block's own text, not the argument, whose characters may be gone
        // after the call.
        m_blocks.emplace(std::string_view(BlockText(block), text.size()), block);
        return block;
    }

private:
    // Guards all the members below.
    std::mutex m_mutex;
    std::unordered_map<std::string_view, const void*> m_blocks;
    std::vector<std::unique_ptr<std::max_align_t[]>> m_chunks;
    // Size of the last chunk in bytes; m_used is the offset of its first free byte.
    size_t m_chunkSize = 0;
    size_t m_used = 0;
    // Bytes handed out across all chunks, checked against POOL_CAP.
    size_t m_pooled = 0;
};

NamePool& Pool()
{
    static NamePool* s_pool = new NamePool(); // never destroyed: names may outlive static destruction
    return *s_pool;
}

// Clears the ownership bit to get the real address back; dereferencing the tagged value would be
// off by one byte.
void* BlockOf(uintptr_t bits) { return reinterpret_cast<void*>(bits & ~uintptr_t { 1 }); }

size_t BlockSize(const void* block)
{
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    return size;
}

} // namespace

// The empty name stays 0 and takes no block, so empty() is a test for zero. Otherwise the name
// points to the shared block or, when the pool has no room, to a private one marked OWNED that the
// destructor frees.
ColumnName::ColumnName(std::string_view text)
{
    if (text.empty())
        return;
    if (const void* pooled = Pool().Find(text))
        m_bits = reinterpret_cast<uintptr_t>(pooled);
    else
        m_bits = reinterpret_cast<uintptr_t>(OwnedBlock(text)) | OWNED;
}

// For a pooled name the view lasts as long as the process; for an owned one it ends with the name
// that holds it.
std::string_view ColumnName::view() const noexcept
{
    if (m_bits == 0)
        return {};
    void* block = BlockOf(m_bits);
    return { BlockText(block), BlockSize(block) };
}

// The bits must not be 0; c_str() handles the empty name before calling.
const char* ColumnName::Text(uintptr_t bits) noexcept { return BlockText(BlockOf(bits)); }

// Gives an owned name's copy its own block, so that each destructor frees a different one. It does
// not try the pool again.
uintptr_t ColumnName::Clone(uintptr_t bits)
{
    void* block = BlockOf(bits);
    return reinterpret_cast<uintptr_t>(OwnedBlock({ BlockText(block), BlockSize(block) })) | OWNED;
}

// Only for bits with OWNED set: a pooled block lies inside a chunk and did not come from malloc.
void ColumnName::Release(uintptr_t bits) noexcept { std::free(BlockOf(bits)); }

std::ostream& operator<<(std::ostream& out, const ColumnName& name) { return out << name.view(); }

// ---- Cells --------------------------------------------------------------------------------------

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
} // namespace

bool Detail::ParseIntCell(std::string_view text, int32_t& value)
{
    // Up to nine digits after an optional "-": no overflow, and nothing the lenient rules would
    // read otherwise.
    size_t digits = text.size();
    size_t i = 0;
    if (!text.empty() && text[0] == '-')
        ++i, --digits;
    // Nine digits reach at most 999999999, below the int32_t limit of 2147483647. "-12" has two
    // digits and takes this path, while "1234567890", "+5" or " 7" go to the lenient parser.
    if (digits > 0 && digits <= 9) {
        bool plain = true;
        for (size_t k = i; k < text.size() && plain; ++k)
            plain = IsDigit(text[k]);
        if (plain) {
            // The result needs no check: the text is known to be an optional minus and one to nine
            // digits.
            std::from_chars(text.data(), text.data() + text.size(), value);
            return true;
        }
    }
    return GeneralUtils::TryParseInt(text, *Culture::Invariant(), value);
}

bool Detail::ParseFloatCell(std::string_view text, float& value)
{
    size_t i = text.empty() || text[0] != '-' ? 0 : 1;
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i]))
            ++i, ++digits;
    }
    // Only digits with at most one point qualify: "-12.5" counts 3 digits and reaches the end.
    // "1e5" stops at the "e" and "." has no digits, so both go to the lenient parser.
    if (digits > 0 && digits <= 15 && i == text.size()) {
        const auto done = std::from_chars(text.data(), text.data() + text.size(), value);
        if (done.ec == std::errc {} && done.ptr == text.data() + text.size())
            return true;
    }
    return GeneralUtils::TryParseFloat(text, *Culture::Invariant(), value);
}

std::string Column::ToString() const
{
    return SafeFormat("name={0} dataType={1} comment={2}", m_name, EnumUtils::GetName(m_dataType), m_comment);
}

std::string Field::ToString() const { return SafeFormat("columnName={0} value={1}", m_columnName, FieldValueText(m_value)); }

// ---- Record ------------------------------------------------------------------------------------

namespace {
// Whether `name` upper-cased (ASCII) is exactly `key`.
bool UpperEquals(std::string_view name, std::string_view key)
{
    if (name.size() != key.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        // The key is compared as given, so a stored "Hp" matches "HP" but not "hp".
        if (c != key[i])
            return false;
    }
    return true;
}
} // namespace

bool Record::AddField(Field field)
{
    // A field whose name upper-cased equals this one's upper-cased: names equal ignoring case.
    const std::string_view name = field.m_columnName;
    for (const Field& held : m_fields) {
        if (EqualsIgnoreAsciiCase(held.m_columnName, name)) {
            Log::DataTable().Error("Record.AddField() - a field for column {0} is already present", field.m_columnName);
            return false;
        }
    }
    // Drops any cached id, so that the next GetId reads the field being added.
    if (EqualsIgnoreAsciiCase(name, "ID"))
        m_cachedId = -1;
    m_fields.push_back(std::move(field));
    return true;
}

std::unordered_map<std::string, size_t> Record::GetFieldMap() const
{
    std::unordered_map<std::string, size_t> map;
    // Indexes follow the order of the fields, and emplace keeps the first one if two names give
    // the same key.
    for (size_t i = 0; i < m_fields.size(); ++i)
        map.emplace(UpperAscii(m_fields[i].m_columnName), i);
    return map;
}

// The base of every look-up by column. The pointer leads into m_fields and may be invalidated by a
// later AddField.
const Field* Record::Find(std::string_view column) const
{
    if (column.empty())
        return nullptr;
    for (const Field& field : m_fields)
        if (UpperEquals(field.m_columnName, column))
            return &field;
    return nullptr;
}

bool Record::TryGetField(std::string_view column, const Field*& field) const
{
    field = Find(column);
    return field != nullptr;
}

// The cache uses -1 for "not known", so only ids of 0 or more can be kept; a negative id is worked
// out again on each call.
int32_t Record::GetId() const
{
    if (m_cachedId >= 0)
        return m_cachedId;
    const Field* field = Find("ID");
    if (field == nullptr)
        return 0;
    const int32_t id = std::visit(
        [&](const auto& held) -> int32_t {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return 0;
            else if constexpr (std::is_same_v<T, int32_t>)
                return held;
            else if constexpr (std::is_same_v<T, bool>)
                return held ? 1 : 0;
            else if constexpr (std::is_same_v<T, float>) {
                // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4.
                const double rounded = std::nearbyint(static_cast<double>(held)); // halves to even
                // Written as a negated range test so that NaN, for which both comparisons are
                // false, throws as well. It has to come before the cast, which is undefined for
                // values that do not fit.
                if (!(rounded >= std::numeric_limits<int32_t>::min() && rounded <= std::numeric_limits<int32_t>::max()))
                    throw FieldConversionError(SafeFormat("Record.GetId() - {0} is out of range for an id", Detail::FloatText(held)));
                return static_cast<int32_t>(rounded);
            } else if constexpr (std::is_same_v<T, std::string>)
                return TextToId(held);
            else
                throw FieldConversionError(SafeFormat("Record.GetId() - the ID field holds {0}", Detail::KindName<T>()));
        },
        field->m_value);
    if (id >= 0)
        m_cachedId = id;
    return id;
}

std::optional<std::string> Record::GetString(std::string_view column) const
{
    std::optional<std::string> value;
    TryGetString(column, value);
    return value;
}

// False means there is no such field; true with an empty optional means the field is there without
// a value. A value of another kind throws. GetString folds the first two cases into none.
bool Record::TryGetString(std::string_view column, std::optional<std::string>& value) const
{
    value.reset();
    const Field* field = Find(column);
    if (field == nullptr)
        return false;
    if (!field->HasValue())
        return true;
    if (const auto* text = std::get_if<std::string>(&field->m_value)) {
        value = *text;
        return true;
    }
    Detail::ThrowFieldTypeError(column, "String", field->m_value);
}

std::optional<std::string> Record::GetAssetName(std::string_view column) const
{
    std::optional<std::string> value;
    TryGetAssetName(column, value);
    return value;
}

bool Record::TryGetAssetName(std::string_view column, std::optional<std::string>& value) const
{
    if (!TryGetString(column, value))
        return false;
    if (value) {
        // "ui/icons/Sword" becomes "Sword", and a path ending in "/" becomes an empty text rather
        // than none.
        const size_t slash = value->rfind('/');
        if (slash != std::string::npos)
            value = value->substr(slash + 1);
    }
    return true;
}

// The current locale is read at each call, so the answer follows a language change.
std::optional<std::string> Record::GetLocValue(std::string_view column) const
{
    return GetLocValue(Localization::GetLocale(), column);
}

std::optional<std::string> Record::GetLocValue(Locale locale, std::string_view column) const
{
    std::optional<std::string> value;
    TryGetLocValue(locale, column, value);
    return value;
}

bool Record::TryGetLocValue(std::string_view column, std::optional<std::string>& value) const
{
    return TryGetLocValue(Localization::GetLocale(), column, value);
}

// Can return true with an empty optional, when the locale has an entry whose text is none.
// TryGetLocString treats that case as missing.
bool Record::TryGetLocValue(Locale locale, std::string_view column, std::optional<std::string>& value) const
{
    value.reset();
    const Field* field = Find(column);
    if (field == nullptr)
        return false;
    const auto* texts = std::get_if<LocTexts>(&field->m_value);
    if (texts == nullptr) {
        if (!field->HasValue())
            return false; // a LOC_STRING cell of the tab-separated form keeps no texts
        Detail::ThrowFieldTypeError(column, "LocString", field->m_value);
    }
    const LocValue* found = texts->Find(locale);
    if (found == nullptr)
        return false;
    value = found->m_value;
    return true;
}

std::string Record::GetLocString(std::string_view column) const { return GetLocString(Localization::GetLocale(), column); }

std::string Record::GetLocString(Locale locale, std::string_view column) const
{
    std::string value;
    if (TryGetLocString(locale, column, value))
        return value;
    // The placeholder shows which cell lacks a text, such as "ID=12 COLUMN=NAME". GetId may itself
    // throw here if the ID field cannot be converted.
    return SafeFormat("ID={0} COLUMN={1}", GetId(), column);
}

bool Record::TryGetLocString(std::string_view column, std::string& value) const
{
    return TryGetLocString(Localization::GetLocale(), column, value);
}

// On false the caller's value is left as it was, whereas TryGetLocValue resets it first.
bool Record::TryGetLocString(Locale locale, std::string_view column, std::string& value) const
{
    std::optional<std::string> text;
    if (!TryGetLocValue(locale, column, text) || !text)
        return false;
    value = std::move(*text);
    return true;
}

std::string Record::ToString() const { return SafeFormat("id={0} fields={1}", GetId(), m_fields.size()); }

// ---- DataTable ---------------------------------------------------------------------------------

void DataTable::Clear()
{
    // The table keeps its name. Pointers obtained earlier from GetColumn or GetRecord are dangling
    // after this.
    m_columns.clear();
    m_records.clear();
}

const Column* DataTable::GetColumn(std::string_view columnName) const
{
    if (columnName.empty())
        return nullptr;
    for (const Column& column : m_columns)
        if (EqualsIgnoreAsciiCase(column.m_name, columnName))
            return &column;
    return nullptr;
}

DataType DataTable::GetDataType(std::string_view columnName) const
{
    const Column* column = GetColumn(columnName);
    // An unknown column and a column declared INVALID give the same answer; HasColumn tells them
    // apart.
    return column ? column->m_dataType : DataType::INVALID;
}

// A record without an ID field counts as id 0, so asking for 0 may return one. An ID that cannot
// be converted throws if the scan reaches it before a match.
const Record* DataTable::GetRecord(int32_t id) const
{
    for (const Record& record : m_records)
        if (record.GetId() == id)
            return &record;
    return nullptr;
}

const Record* DataTable::GetRecord(std::string_view column, const FieldValue& comparedata) const
{
    // Variants are equal only when they hold the same kind, so an int 5 does not match a float
    // 5.0. An empty comparedata finds the first record whose field has no value.
    for (const Record& record : m_records)
        if (const Field* field = record.GetField(column); field && field->m_value == comparedata)
            return &record;
    return nullptr;
}

// Ids without a record are simply absent, so the result can be shorter than ids and need not
// follow its order. The pointers lead into m_records and may not survive an added record.
std::vector<const Record*> DataTable::GetRecords(const std::vector<int32_t>& ids) const
{
    std::vector<const Record*> found;
    for (const Record& record : m_records)
        if (std::find(ids.begin(), ids.end(), record.GetId()) != ids.end())
            found.push_back(&record);
    return found;
}

void DataTable::RelaceRecord(Record record)
{
    // The id is read before the loop because the record is moved from on a match. The replacement
    // keeps the old record's position.
    const int32_t id = record.GetId();
    for (Record& existing : m_records) {
        if (existing.GetId() == id) {
            existing = std::move(record);
            return;
        }
    }
    m_records.push_back(std::move(record));
}

bool DataTable::Save(const std::string& path) const { return TxtParser::Save(*this, path); }

void DataTable::SetTextAssetSource(TextAssetSource source)
{
    TextAssetSourceSlot& slot = SourceSlot();
    std::lock_guard lock(slot.mutex);
    slot.source = std::move(source);
}

bool DataTable::FetchTextAsset(const std::string& bundle, const std::string& asset, TextAssetArrived arrived)
{
    // The source is copied under the lock and called after it is released. The mutex is not
    // recursive, so a source that loads another asset or installs a new source during the call
    // would otherwise deadlock.
    TextAssetSource source;
    {
        TextAssetSourceSlot& slot = SourceSlot();
        std::lock_guard lock(slot.mutex);
        source = slot.source;
    }
    if (!source) {
        Log::DataTable().Error("DataTable.Load() - no asset loader to load {0} from {1}", asset, bundle);
        return false;
    }
    // True means only that the request was handed over; the outcome comes through arrived. In the
    // false case above, arrived is never called.
    source(bundle, asset, std::move(arrived));
    return true;
}

std::shared_ptr<DataTable> DataTable::Load(const std::string& assetBundleName, const std::string& assetName)
{
    // The caller gets this table back without any sign of whether the fetch could start, so an
    // empty table may be still waiting or never filled.
    auto table = std::make_shared<DataTable>(assetName);
    TxtParser::Load(table, assetBundleName, assetName);
    return table;
}

} // namespace Basalt
