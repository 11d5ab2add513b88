/*
 * Converts a bundle's index between a BundleIndex and its binary form, and holds the name rules
 * that both directions share. The form is a signature, version, flags and asset count, then the
 * bundle name and one record per asset; numbers are little-endian and each text follows its 16-bit
 * length. ReadBundleIndex walks the bytes with a Cursor that checks bounds, while WriteBundleIndex
 * appends with PutInt. Both apply the same record and repetition checks, and both empty their
 * output first and fill it on success alone.
 */
#include "platform/bundle/BundleIndex.h"

#include "platform/zip/ZipEntryName.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Platform {

// The texts are literals, so the caller does not free them. The switch has no default, which lets
// a compiler warn when an enumerator is added without a name; values outside the enumeration fall
// through to "Unknown".
const char* BundleResultName(BundleResult result)
{
    switch (result) {
    case BundleResult::Ok: return "Ok";
    case BundleResult::NotFound: return "NotFound";
    case BundleResult::NotAZip: return "NotAZip";
    case BundleResult::ReadError: return "ReadError";
    case BundleResult::MissingIndex: return "MissingIndex";
    case BundleResult::BadMagic: return "BadMagic";
    case BundleResult::UnsupportedVersion: return "UnsupportedVersion";
    case BundleResult::Truncated: return "Truncated";
    case BundleResult::InvalidIndex: return "InvalidIndex";
    case BundleResult::EntryMismatch: return "EntryMismatch";
    case BundleResult::AlreadyLoaded: return "AlreadyLoaded";
    case BundleResult::UnknownAsset: return "UnknownAsset";
    case BundleResult::WrongType: return "WrongType";
    case BundleResult::InvalidAsset: return "InvalidAsset";
    case BundleResult::Unloaded: return "Unloaded";
    case BundleResult::InvalidArgument: return "InvalidArgument";
    case BundleResult::WriteError: return "WriteError";
    case BundleResult::SceneNotFound: return "SceneNotFound";
    }
    return "Unknown";
}

namespace {

// Four characters without a terminating NUL, so each use has to pass the length 4.
constexpr char MAGIC[4] = { 'M', 'B', 'I', 'X' };
// Smallest record: three one-byte texts with their lengths and the size.
constexpr size_t MIN_RECORD_BYTES = 3 * (2 + 1) + 8;

// A reading position over bytes it does not own; they must outlive it. A read that does not fit
// returns false and changes neither the position nor the output.
class Cursor {
public:
    explicit Cursor(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    // Cannot wrap around, because m_at moves only after a check that the bytes are there and so
    // never passes the end.
    size_t Left() const { return m_bytes.size() - m_at; }
    bool U16(uint16_t& v) { return Int(v); }
    bool U32(uint32_t& v) { return Int(v); }
    bool U64(uint64_t& v) { return Int(v); }
    bool Text(size_t length, std::string& out)
    {
        // Compares with what is left and does not add length to m_at, a sum that could overflow.
        if (Left() < length)
            return false;
        out.assign(reinterpret_cast<const char*>(m_bytes.data() + m_at), length);
        m_at += length;
        return true;
    }
    bool Raw(void* out, size_t length)
    {
        if (Left() < length)
            return false;
        std::memcpy(out, m_bytes.data() + m_at, length);
        m_at += length;
        return true;
    }

private:
    // Builds the value byte by byte, lowest first, so it works on any host byte order and at
    // unaligned positions: 2c 01 reads as 0x2c + 0x01 * 256 = 300. Each byte is widened to T
    // before the shift, since the last byte of a 64-bit value moves up by 56 bits.
    template <class T>
    bool Int(T& v)
    {
        if (Left() < sizeof(T))
            return false;
        v = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            v |= static_cast<T>(static_cast<T>(m_bytes[m_at + i]) << (8 * i));
        m_at += sizeof(T);
        return true;
    }

    std::span<const uint8_t> m_bytes;
    size_t m_at = 0;
};

// The counterpart of Cursor::Int: a uint16_t of 300 is appended as 2c 01. T sets the number of
// bytes written, so callers name it explicitly.
template <class T>
void PutInt(std::string& out, T v)
{
    for (size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A null error is allowed and means that the caller wants the code alone.
BundleResult Fail(BundleResult code, std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
    return code;
}

// What is wrong with a record, or empty.
std::string CheckRecord(const BundleIndexEntry& e)
{
    if (e.name.empty() || e.name.size() > BundleIndex::MAX_ASSET_NAME)
        return "asset name must have 1 to 1024 bytes";
    // A name without NUL bytes also keeps the NUL-separated fields of BundleBuilder::ContentHash
    // unambiguous.
    if (e.name.find('\0') != std::string::npos)
        return "asset name holds a NUL byte";
    if (!IsValidAssetTypeName(e.type))
        return "type name \"" + e.type + "\" is not 1 to 64 characters of [A-Za-z0-9_.]";
    if (e.entry.empty() || e.entry.size() > BundleIndex::MAX_ENTRY_NAME)
        return "entry name must have 1 to 1024 bytes";
    // The name must already be in normalised form. If other spellings were accepted, two records
    // could name the same entry and still differ as texts, which FindRepeated would not notice.
    auto normalised = NormaliseEntryName(e.entry);
    if (!normalised || *normalised != e.entry || IsFolderEntryName(e.entry))
        return "entry name \"" + e.entry + "\" is not a safe, normalised zip entry name";
    if (e.entry == BundleIndex::INDEX_ENTRY_NAME)
        return "entry name is the index itself";
    return {};
}

// A text that two records share in the given field, or empty. Sorting views costs one
// allocation where a hash set would cost one per record.
std::string FindRepeated(const std::vector<BundleIndexEntry>& assets, std::string BundleIndexEntry::*field)
{
    std::vector<std::string_view> views;
    views.reserve(assets.size());
    for (const auto& a : assets)
        views.push_back(a.*field);
    // Sorting brings equal texts together, so comparing neighbours is enough: b, a, b becomes a,
    // b, b and the answer is "b". The views point into assets; the answer is copied out. Both
    // callers run CheckRecord first, so no field is empty and an empty answer can only mean that
    // nothing repeats.
    std::sort(views.begin(), views.end());
    auto it = std::adjacent_find(views.begin(), views.end());
    return it == views.end() ? std::string() : std::string(*it);
}

} // namespace

// The name becomes a file name in the output folder, so separators, the drive colon and the two
// folder names "." and ".." are refused. Other dots are fine, as in "ui.hd".
bool IsValidBundleName(std::string_view name)
{
    if (name.empty() || name.size() > BundleIndex::MAX_BUNDLE_NAME || name == "." || name == "..")
        return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || c == '\0')
            return false;
    return true;
}

bool IsValidAssetTypeName(std::string_view type)
{
    if (type.empty() || type.size() > BundleIndex::MAX_TYPE_NAME)
        return false;
    for (char c : type) {
        // Spelled-out ranges accept the same characters in every locale and also handle negative
        // char values, which isalnum does not.
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
        if (!ok)
            return false;
    }
    return true;
}

BundleResult ReadBundleIndex(std::string_view bytes, BundleIndex& out, std::string* error)
{
    return ReadBundleIndex(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), out, error);
}

// Checks in the order of the bytes, so the first problem met decides the code: Truncated when
// bytes run out, BadMagic or UnsupportedVersion for the header, InvalidIndex for content that
// breaks a rule.
BundleResult ReadBundleIndex(std::span<const uint8_t> bytes, BundleIndex& out, std::string* error)
{
    out = {};
    Cursor in(bytes);
    char magic[4];
    if (!in.Raw(magic, 4))
        return Fail(BundleResult::Truncated, error, "index ends inside its signature");
    if (std::memcmp(magic, MAGIC, 4) != 0)
        return Fail(BundleResult::BadMagic, error, "index does not start with \"MBIX\"");
    uint16_t version = 0, flags = 0;
    uint32_t count = 0;
    if (!in.U16(version) || !in.U16(flags))
        return Fail(BundleResult::Truncated, error, "index ends inside its header");
    if (version != BundleIndex::FORMAT_VERSION)
        return Fail(BundleResult::UnsupportedVersion, error, "index format version " + std::to_string(version) + " (this reader knows 1)");
    // Unknown flags could change the meaning of what follows, so they are treated like an unknown
    // version.
    if (flags != 0)
        return Fail(BundleResult::UnsupportedVersion, error, "index flags " + std::to_string(flags) + " are not known");
    if (!in.U32(count))
        return Fail(BundleResult::Truncated, error, "index ends inside its header");
    uint16_t length = 0;
    BundleIndex index;
    if (!in.U16(length) || !in.Text(length, index.bundleName))
        return Fail(BundleResult::Truncated, error, "index ends inside the bundle name");
    if (!IsValidBundleName(index.bundleName))
        return Fail(BundleResult::InvalidIndex, error, "bundle name \"" + index.bundleName + "\" is not a plain file name");
    if (count > BundleIndex::MAX_ASSETS)
        return Fail(BundleResult::InvalidIndex, error, "asset count " + std::to_string(count) + " exceeds the limit");
    // A record takes at least 3 * 3 + 8 = 17 bytes, so a count of 1000 needs 17000 bytes to
    // follow. Testing this before reserve() keeps a short input with a huge count from causing a
    // large allocation. The product is taken in 64 bits so that it cannot wrap.
    if (static_cast<uint64_t>(count) * MIN_RECORD_BYTES > in.Left())
        return Fail(BundleResult::Truncated, error, "asset count " + std::to_string(count) + " does not fit in the index");

    index.assets.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        BundleIndexEntry e;
        const std::string where = "asset " + std::to_string(i) + ": ";
        // One length variable serves all three texts; this works because || evaluates from left to
        // right and stops at the first failed read.
        if (!in.U16(length) || !in.Text(length, e.name) || !in.U16(length) || !in.Text(length, e.type)
            || !in.U16(length) || !in.Text(length, e.entry) || !in.U64(e.size))
            return Fail(BundleResult::Truncated, error, where + "index ends inside the record");
        if (std::string why = CheckRecord(e); !why.empty())
            return Fail(BundleResult::InvalidIndex, error, where + why);
        index.assets.push_back(std::move(e));
    }
    if (std::string repeated = FindRepeated(index.assets, &BundleIndexEntry::name); !repeated.empty())
        return Fail(BundleResult::InvalidIndex, error, "asset name \"" + repeated + "\" is repeated");
    if (std::string repeated = FindRepeated(index.assets, &BundleIndexEntry::entry); !repeated.empty())
        return Fail(BundleResult::InvalidIndex, error, "entry name \"" + repeated + "\" is repeated");
    // The index must end exactly after its last record, so leftover bytes are an error and not
    // ignored.
    if (in.Left() != 0)
        return Fail(BundleResult::InvalidIndex, error, std::to_string(in.Left()) + " bytes follow the last record");
    out = std::move(index);
    return BundleResult::Ok;
}

// Applies the reader's rules before producing a byte, but reports a violation as InvalidArgument,
// since here the fault lies with the caller's data and not with a stored index.
BundleResult WriteBundleIndex(const BundleIndex& index, std::string& out, std::string* error)
{
    out.clear();
    if (!IsValidBundleName(index.bundleName))
        return Fail(BundleResult::InvalidArgument, error, "bundle name \"" + index.bundleName + "\" is not a plain file name");
    if (index.assets.size() > BundleIndex::MAX_ASSETS)
        return Fail(BundleResult::InvalidArgument, error, "too many assets");
    for (size_t i = 0; i < index.assets.size(); ++i)
        if (std::string why = CheckRecord(index.assets[i]); !why.empty())
            return Fail(BundleResult::InvalidArgument, error, "asset " + std::to_string(i) + ": " + why);
    if (std::string repeated = FindRepeated(index.assets, &BundleIndexEntry::name); !repeated.empty())
        return Fail(BundleResult::InvalidArgument, error, "asset name \"" + repeated + "\" is repeated");
    if (std::string repeated = FindRepeated(index.assets, &BundleIndexEntry::entry); !repeated.empty())
        return Fail(BundleResult::InvalidArgument, error, "entry name \"" + repeated + "\" is repeated");
    // The order of writes from here on must match the order of reads in ReadBundleIndex. A bundle
    // named "a" without assets takes 4 + 2 + 2 + 4 + 2 + 1 = 15 bytes.
    std::string bytes(MAGIC, 4);
    PutInt<uint16_t>(bytes, BundleIndex::FORMAT_VERSION);
    // The flags field; the reader refuses anything but zero.
    PutInt<uint16_t>(bytes, 0);
    PutInt<uint32_t>(bytes, static_cast<uint32_t>(index.assets.size()));
    auto text = [&bytes](const std::string& s) {
        // The length field has 16 bits, so the name limits checked above must stay at or below
        // 65535 for this cast to keep the whole length.
        PutInt<uint16_t>(bytes, static_cast<uint16_t>(s.size()));
        bytes += s;
    };
    text(index.bundleName);
    for (const BundleIndexEntry& e : index.assets) {
        text(e.name);
        text(e.type);
        text(e.entry);
        PutInt<uint64_t>(bytes, e.size);
    }
    out = std::move(bytes);
    return BundleResult::Ok;
}

} // namespace Platform
