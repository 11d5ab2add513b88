#include "framework/data/OptionsLine.h"

#define PCRE2_CODE_UNIT_WIDTH 8

#include "framework/core/Culture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <numeric>
#include <pcre2.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>
#include <unicode/ustring.h>

namespace Basalt::OptionsLine {

namespace {

// A compiled pattern (just-in-time compiled where the library can) with its match data;
// matched anywhere in the subject. Groups are read from the match's offsets, without copies.
class Pattern {
public:
    explicit Pattern(const char* expression)
    {
        int error = 0;
        PCRE2_SIZE offset = 0;
        m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression), PCRE2_ZERO_TERMINATED, PCRE2_CASELESS | PCRE2_UTF, &error,
            &offset, nullptr);
        if (m_code) {
            pcre2_jit_compile(m_code, PCRE2_JIT_COMPLETE); // without JIT the interpreter matches
            m_match = pcre2_match_data_create_from_pattern(m_code, nullptr);
        }
    }
    ~Pattern()
    {
        pcre2_match_data_free(m_match);
        pcre2_code_free(m_code);
    }
    Pattern(const Pattern&) = delete;
    Pattern& operator=(const Pattern&) = delete;

    bool Match(std::string_view subject)
    {
        m_subject = subject;
        return m_code && pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, m_match, nullptr) >= 0;
    }
    std::string_view Group(const char* name) const
    {
        const int number = pcre2_substring_number_from_name(m_code, reinterpret_cast<PCRE2_SPTR>(name));
        if (number < 0)
            return {};
        const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(m_match);
        const PCRE2_SIZE start = offsets[2 * number];
        const PCRE2_SIZE end = offsets[2 * number + 1];
        if (start == PCRE2_UNSET || end < start)
            return {};
        return m_subject.substr(start, end - start);
    }

private:
    pcre2_code* m_code = nullptr;
    pcre2_match_data* m_match = nullptr;
    std::string_view m_subject;
};

bool IsPlain(unsigned char c) { return c == '\t' || (c >= 0x20 && c < 0x7F); }

bool IsTypeLetter(char c) { return c == 'b' || c == 'i' || c == 'l' || c == 'd' || c == 's'; }

// ---- Key order ----------------------------------------------------------------------------

// A culture's collator, and the rank of every character the quick order may compare (0: none).
struct CultureOrder {
    UCollator* collator = nullptr;
    std::array<uint8_t, 128> ranks {};
    bool anyRanks = false;

    ~CultureOrder()
    {
        if (collator)
            ucol_close(collator);
    }
};

int32_t Compare(UCollator* collator, UChar a, UChar b) { return ucol_strcoll(collator, &a, 1, &b, 1); }

// Every code point, and every character of every all-ASCII string, in the set: the characters
// that a contraction, an expansion or a context can give another weight than their own.
void ExcludeSetMembers(const USet* set, std::array<bool, 128>& candidate)
{
    const int32_t items = uset_getItemCount(set);
    std::vector<UChar> text(16);
    for (int32_t i = 0; i < items; ++i) {
        UChar32 start = 0;
        UChar32 end = 0;
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = uset_getItem(set, i, &start, &end, text.data(), static_cast<int32_t>(text.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            text.resize(static_cast<size_t>(length) + 1);
            status = U_ZERO_ERROR;
            length = uset_getItem(set, i, &start, &end, text.data(), static_cast<int32_t>(text.size()), &status);
        }
        if (U_FAILURE(status)) {
            candidate.fill(false);
            return;
        }
        if (length == 0) {
            for (UChar32 c = std::max<UChar32>(start, 0); c <= end && c < 128; ++c)
                candidate[static_cast<size_t>(c)] = false;
            continue;
        }
        // A string holding a non-ASCII character never occurs in an all-ASCII key.
        if (std::all_of(text.begin(), text.begin() + length, [](UChar c) { return c < 128; }))
            for (int32_t k = 0; k < length; ++k)
                candidate[text[static_cast<size_t>(k)]] = false;
    }
}

// Ranks such that, for keys made of ranked characters, comparing rank by rank (a shorter key
// first when it is a prefix) gives what the collator at secondary strength gives. That holds
// when each ranked character maps on its own to one collation element with a primary weight,
// characters of one rank share primary and secondary weights, and characters of different
// ranks differ in their primary weights: then the primary level decides wherever the ranks
// differ, and the secondary level finds nothing where they do not.
void BuildRanks(CultureOrder& order)
{
    UCollator* collator = order.collator;
    UErrorCode status = U_ZERO_ERROR;
    const bool plainAttributes = ucol_getAttribute(collator, UCOL_ALTERNATE_HANDLING, &status) == UCOL_NON_IGNORABLE
        && ucol_getAttribute(collator, UCOL_NUMERIC_COLLATION, &status) == UCOL_OFF
        && ucol_getAttribute(collator, UCOL_CASE_LEVEL, &status) == UCOL_OFF
        && ucol_getAttribute(collator, UCOL_STRENGTH, &status) == UCOL_SECONDARY;
    if (U_FAILURE(status) || !plainAttributes)
        return;

    std::array<bool, 128> candidate {};
    for (size_t c = 0; c < 128; ++c)
        candidate[c] = IsPlain(static_cast<unsigned char>(c));
    USet* contractions = uset_openEmpty();
    USet* expansions = uset_openEmpty();
    ucol_getContractionsAndExpansions(collator, contractions, expansions, true, &status);
    if (U_SUCCESS(status)) {
        ExcludeSetMembers(contractions, candidate);
        ExcludeSetMembers(expansions, candidate);
    }
    uset_close(contractions);
    uset_close(expansions);
    if (U_FAILURE(status))
        return;

    std::vector<UChar> chars;
    for (size_t c = 0; c < 128; ++c) {
        if (!candidate[c])
            continue;
        const UChar ch = static_cast<UChar>(c);
        UErrorCode elementStatus = U_ZERO_ERROR;
        UCollationElements* elements = ucol_openElements(collator, &ch, 1, &elementStatus);
        int count = 0;
        int32_t first = 0;
        for (int32_t element; U_SUCCESS(elementStatus) && (element = ucol_next(elements, &elementStatus)) != UCOL_NULLORDER;)
            if (count++ == 0)
                first = element;
        if (elements)
            ucol_closeElements(elements);
        if (U_SUCCESS(elementStatus) && count == 1 && ucol_primaryOrder(first) != 0)
            chars.push_back(ch);
    }

    ucol_setStrength(collator, UCOL_PRIMARY);
    std::stable_sort(chars.begin(), chars.end(), [&](UChar a, UChar b) { return Compare(collator, a, b) < 0; });
    std::vector<std::vector<UChar>> classes;
    for (size_t i = 0; i < chars.size(); ++i) {
        if (i == 0 || Compare(collator, chars[i - 1], chars[i]) != 0)
            classes.emplace_back();
        classes.back().push_back(chars[i]);
    }
    ucol_setStrength(collator, UCOL_SECONDARY);

    uint8_t rank = 0;
    for (const std::vector<UChar>& members : classes) {
        ++rank;
        const bool alike = std::all_of(members.begin(), members.end(), [&](UChar c) { return Compare(collator, members[0], c) == 0; });
        if (!alike)
            continue; // a secondary difference under one primary weight: the ranks cannot tell it
        for (const UChar c : members)
            order.ranks[c] = rank;
        order.anyRanks = true;
    }
}

// The current culture's order, made once per culture name (making a collator reads the
// locale's rules).
std::mutex s_ordersMutex;

CultureOrder& OrderOfCurrentCulture(std::unique_lock<std::mutex>& lock)
{
    static std::map<std::string, std::unique_ptr<CultureOrder>> s_orders;
    std::string name = Culture::Current()->Name();
    std::replace(name.begin(), name.end(), '-', '_');
    lock = std::unique_lock(s_ordersMutex);
    std::unique_ptr<CultureOrder>& slot = s_orders[name];
    if (!slot) {
        slot = std::make_unique<CultureOrder>();
        UErrorCode status = U_ZERO_ERROR;
        slot->collator = ucol_open(name.c_str(), &status);
        if (U_FAILURE(status) || !slot->collator) {
            if (slot->collator)
                ucol_close(slot->collator);
            status = U_ZERO_ERROR;
            slot->collator = ucol_open("", &status); // the root order
            if (U_FAILURE(status)) {
                if (slot->collator)
                    ucol_close(slot->collator);
                slot->collator = nullptr;
            }
        }
        if (slot->collator) {
            ucol_setStrength(slot->collator, UCOL_SECONDARY);
            BuildRanks(*slot);
        }
    }
    return *slot;
}

// Sorts keys by their order keys (compared as bytes), equal ones by their own bytes. Each order
// key's first eight bytes, packed most significant first and padded with zeros, order most keys
// on their own; keys with equal packs are ordered by the whole order keys.
void SortByOrderKeys(std::vector<std::string>& keys, const std::string& orderKeys, const std::vector<std::pair<uint32_t, uint32_t>>& spans)
{
    struct Entry {
        uint64_t head;
        uint32_t index;
    };
    std::vector<Entry> order(keys.size());
    const char* base = orderKeys.data();
    for (uint32_t i = 0; i < order.size(); ++i) {
        uint64_t head = 0;
        for (uint32_t k = 0; k < 8; ++k)
            head = (head << 8) | (k < spans[i].second ? static_cast<unsigned char>(base[spans[i].first + k]) : 0u);
        order[i] = { head, i };
    }
    // By the packs first, a byte at a time from the last (a stable radix sort, passing over
    // bytes that all packs share), then each run of equal packs by the whole order keys.
    std::vector<Entry> scratch(order.size());
    for (int shift = 0; shift < 64; shift += 8) {
        std::array<size_t, 257> starts {};
        for (const Entry& entry : order)
            ++starts[((entry.head >> shift) & 0xFF) + 1];
        if (std::find(starts.begin() + 1, starts.end(), order.size()) != starts.end())
            continue;
        for (size_t b = 1; b < starts.size(); ++b)
            starts[b] += starts[b - 1];
        for (const Entry& entry : order)
            scratch[starts[(entry.head >> shift) & 0xFF]++] = entry;
        order.swap(scratch);
    }
    const auto wholeKeyLess = [&](const Entry& a, const Entry& b) {
        const std::string_view ka(base + spans[a.index].first, spans[a.index].second);
        const std::string_view kb(base + spans[b.index].first, spans[b.index].second);
        if (const int c = ka.compare(kb); c != 0)
            return c < 0;
        return keys[a.index] < keys[b.index];
    };
    for (auto run = order.begin(); run != order.end();) {
        const auto end = std::find_if(run, order.end(), [&](const Entry& e) { return e.head != run->head; });
        if (end - run > 1)
            std::sort(run, end, wholeKeyLess);
        run = end;
    }
    std::vector<std::string> sorted;
    sorted.reserve(keys.size());
    for (const Entry& entry : order)
        sorted.push_back(std::move(keys[entry.index]));
    keys = std::move(sorted);
}

bool SortByRanks(std::vector<std::string>& keys, const CultureOrder& order)
{
    if (!order.anyRanks)
        return false;
    std::string ranks;
    std::vector<std::pair<uint32_t, uint32_t>> spans;
    spans.reserve(keys.size());
    size_t total = 0;
    for (const std::string& key : keys)
        total += key.size();
    ranks.resize(total);
    size_t at = 0;
    for (const std::string& key : keys) {
        spans.emplace_back(static_cast<uint32_t>(at), static_cast<uint32_t>(key.size()));
        for (const char c : key) {
            const unsigned char u = static_cast<unsigned char>(c);
            const uint8_t rank = u < 128 ? order.ranks[u] : 0;
            if (rank == 0)
                return false;
            ranks[at++] = static_cast<char>(rank);
        }
    }
    SortByOrderKeys(keys, ranks, spans);
    return true;
}

void SortByCollator(std::vector<std::string>& keys, const CultureOrder& order)
{
    if (!order.collator) {
        std::sort(keys.begin(), keys.end());
        return;
    }
    std::string sortKeys;
    std::vector<std::pair<uint32_t, uint32_t>> spans;
    spans.reserve(keys.size());
    std::vector<UChar> text;
    for (const std::string& key : keys) {
        // Each UTF-8 byte gives at most one UTF-16 unit; malformed bytes read as U+FFFD.
        text.resize(key.size() + 1);
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8WithSub(text.data(), static_cast<int32_t>(text.size()), &length, key.data(), static_cast<int32_t>(key.size()),
            0xFFFD, nullptr, &status);
        if (U_FAILURE(status))
            length = 0;
        const size_t at = sortKeys.size();
        const int32_t size = ucol_getSortKey(order.collator, text.data(), length, nullptr, 0);
        sortKeys.resize(at + static_cast<size_t>(size));
        ucol_getSortKey(order.collator, text.data(), length, reinterpret_cast<uint8_t*>(sortKeys.data() + at), size);
        spans.emplace_back(static_cast<uint32_t>(at), static_cast<uint32_t>(size));
    }
    SortByOrderKeys(keys, sortKeys, spans);
}

} // namespace

struct Parser::Patterns {
    Pattern version1 { "(?<key>[^\\:]+):(?<type>[bilds])=(?<value>.*)" };
    Pattern version2 { "(?<key>[^=]+)=(?<value>.*)" };
};

Parser::Parser() : m_patterns(std::make_unique<Patterns>()) {}
Parser::~Parser() = default;

std::optional<Parts> Parser::Match(std::string_view line)
{
    std::optional<Parts> parts;
    if (MatchPlain(line, parts))
        return parts;
    return MatchByPatterns(line);
}

std::optional<Parts> Parser::MatchByPatterns(std::string_view line)
{
    if (m_patterns->version1.Match(line)) {
        const Parts parts { m_patterns->version1.Group("key"), m_patterns->version1.Group("value"), 1 };
        const std::string_view type = m_patterns->version1.Group("type");
        if (!parts.key.empty() && type.size() == 1 && type[0] >= 'a' && type[0] <= 'z')
            return parts;
    }
    if (m_patterns->version2.Match(line)) {
        const Parts parts { m_patterns->version2.Group("key"), m_patterns->version2.Group("value"), 2 };
        if (!parts.key.empty())
            return parts;
    }
    return std::nullopt;
}

bool Parser::MatchPlain(std::string_view line, std::optional<Parts>& parts)
{
    if (!std::all_of(line.begin(), line.end(), [](char c) { return IsPlain(static_cast<unsigned char>(c)); }))
        return false;
    // The older form's leftmost match: a key runs from the last colon (or the start) to the
    // next colon, so the first colon with a non-empty run before it and a type letter and "="
    // after it is where the pattern matches. Its letter in upper case fails the form (the
    // pattern, ignoring case, matched there and looks no further).
    size_t runStart = 0;
    for (size_t colon = line.find(':'); colon != std::string_view::npos; runStart = colon + 1, colon = line.find(':', colon + 1)) {
        if (colon == runStart || colon + 2 >= line.size() || line[colon + 2] != '=')
            continue;
        const char type = line[colon + 1];
        const char lower = type >= 'A' && type <= 'Z' ? static_cast<char>(type - 'A' + 'a') : type;
        if (!IsTypeLetter(lower))
            continue;
        if (type == lower) {
            parts = Parts { line.substr(runStart, colon - runStart), line.substr(colon + 3), 1 };
            return true;
        }
        break;
    }
    // The current form: the key from the first character that is not "=" up to the next "=".
    const size_t start = line.find_first_not_of('=');
    const size_t equals = start == std::string_view::npos ? std::string_view::npos : line.find('=', start);
    if (equals == std::string_view::npos)
        parts = std::nullopt;
    else
        parts = Parts { line.substr(start, equals - start), line.substr(equals + 1), 2 };
    return true;
}

void SortKeys(std::vector<std::string>& keys)
{
    std::unique_lock<std::mutex> lock;
    const CultureOrder& order = OrderOfCurrentCulture(lock);
    if (!SortByRanks(keys, order))
        SortByCollator(keys, order);
}

void SortKeysByCollator(std::vector<std::string>& keys)
{
    std::unique_lock<std::mutex> lock;
    SortByCollator(keys, OrderOfCurrentCulture(lock));
}

bool SortKeysByRanks(std::vector<std::string>& keys)
{
    std::unique_lock<std::mutex> lock;
    return SortByRanks(keys, OrderOfCurrentCulture(lock));
}

} // namespace Basalt::OptionsLine
