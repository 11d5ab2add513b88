#include "framework/data/LocalOptions.h"

#define PCRE2_CODE_UNIT_WIDTH 8

#include "framework/core/Culture.h"
#include "framework/core/GeneralUtils.h"
#include "framework/data/DataTable.h"
#include "framework/data/Locale.h"
#include "framework/diagnostics/Log.h"
#include "framework/files/FileUtils.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <pcre2.h>
#include <sstream>
#include <unicode/coll.h>
#include <unicode/locid.h>

namespace Basalt {

namespace Detail {
void ThrowOptionTypeError(const std::string& key)
{
    throw OptionTypeError("LocalOptions - the value of " + key + " is of another type");
}
} // namespace Detail

namespace {

std::string ValueText(const OptionValue& value)
{
    return std::visit(
        [](const auto& held) -> std::string {
            using T = std::decay_t<decltype(held)>;
            if constexpr (std::is_same_v<T, bool>)
                return held ? "True" : "False";
            else if constexpr (std::is_same_v<T, float>)
                return Detail::FloatText(held);
            else if constexpr (std::is_same_v<T, std::string>)
                return held;
            else
                return std::to_string(held);
        },
        value);
}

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

// The current culture's case-insensitive order: an ICU collator at secondary strength, made once
// per culture name (making one reads the locale's rules).
icu::Collator* CollatorOfCurrentCulture()
{
    static std::mutex s_mutex;
    static std::map<std::string, std::unique_ptr<icu::Collator>> s_collators;
    std::string name = Culture::Current()->Name();
    std::replace(name.begin(), name.end(), '-', '_');
    std::lock_guard lock(s_mutex);
    auto& slot = s_collators[name];
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        slot.reset(icu::Collator::createInstance(icu::Locale(name.c_str()), status));
        if (U_FAILURE(status) || !slot) {
            status = U_ZERO_ERROR;
            slot.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        }
        if (slot)
            slot->setStrength(icu::Collator::SECONDARY);
    }
    return slot.get();
}

std::string_view TrimView(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n\v\f");
    return text.substr(first, last - first + 1);
}

} // namespace

struct LocalOptions::Patterns {
    Pattern version1 { "(?<key>[^\\:]+):(?<type>[bilds])=(?<value>.*)" };
    Pattern version2 { "(?<key>[^=]+)=(?<value>.*)" };
};

LocalOptions::LocalOptions() = default;
LocalOptions::~LocalOptions() = default;

LocalOptions& LocalOptions::Get()
{
    static LocalOptions s_instance;
    return s_instance;
}

void LocalOptions::Initialize()
{
    m_path = FileUtils::PersistentDataPath() + "/" + std::string(OPTIONS_FILE_NAME);
    if (!m_lineParsers)
        m_lineParsers = std::make_unique<Patterns>();
    Load();
}

std::optional<LocalOptions::ParsedLine> LocalOptions::Match(std::string_view line) const
{
    if (!m_lineParsers)
        m_lineParsers = std::make_unique<Patterns>(); // a Set before Initialize
    if (m_lineParsers->version1.Match(line)) {
        ParsedLine parsed { std::string(m_lineParsers->version1.Group("key")), std::string(m_lineParsers->version1.Group("value")), 1 };
        const std::string_view type = m_lineParsers->version1.Group("type");
        if (!parsed.key.empty() && type.size() == 1 && type[0] >= 'a' && type[0] <= 'z')
            return parsed;
    }
    if (m_lineParsers->version2.Match(line)) {
        ParsedLine parsed { std::string(m_lineParsers->version2.Group("key")), std::string(m_lineParsers->version2.Group("value")), 2 };
        if (!parsed.key.empty())
            return parsed;
    }
    return std::nullopt;
}

void LocalOptions::Load()
{
    m_options.clear();
    m_sortedKeys.clear();
    std::error_code ec;
    if (!std::filesystem::exists(m_path, ec)) {
        m_loadResult = LoadResult::SUCCESS;
        return;
    }
    std::string text;
    {
        std::ifstream in(m_path, std::ios::binary);
        std::ostringstream all;
        if (in.is_open())
            all << in.rdbuf();
        if (!in.is_open() || in.bad()) {
            Log::Config().Error("LocalOptions.LoadFile() - Failed to read {0}. Exception={1}", m_path,
                in.is_open() ? "a read error" : std::strerror(errno));
            m_loadResult = LoadResult::FAIL;
            return;
        }
        text = all.str();
    }
    if (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);

    bool formatChanged = false;
    int failures = 0;
    int lineNumber = 0;
    std::istringstream lines(text);
    for (std::string raw; std::getline(lines, raw);) {
        ++lineNumber;
        const std::string_view line = TrimView(raw);
        if (line.empty() || line[0] == '#')
            continue;
        std::optional<ParsedLine> parsed = Match(line);
        std::optional<OptionValue> value;
        bool rewritten = false;
        if (parsed) {
            Option option {};
            if (!EnumUtils::TryGetEnum(parsed->key, true, option)) {
                value = parsed->value;
            } else {
                const ICulture& invariant = *Culture::Invariant();
                switch (OptionDataTables::TypeOf(option).value_or(OptionType::String)) {
                case OptionType::Bool: value = GeneralUtils::ForceBool(parsed->value); break;
                case OptionType::Int: {
                    int32_t number = 0;
                    GeneralUtils::TryParseInt(parsed->value, invariant, number);
                    value = number;
                    break;
                }
                case OptionType::Long: {
                    int64_t number = 0;
                    GeneralUtils::TryParseLong(parsed->value, invariant, number);
                    value = number;
                    break;
                }
                case OptionType::ULong: {
                    uint64_t number = 0;
                    GeneralUtils::TryParseULong(parsed->value, invariant, number);
                    value = number;
                    break;
                }
                case OptionType::Float: {
                    float number = 0;
                    GeneralUtils::TryParseFloat(parsed->value, invariant, number);
                    value = number;
                    break;
                }
                case OptionType::String: value = parsed->value; break;
                }
                if (option == Option::LOCALE) {
                    int32_t number = 0;
                    if (GeneralUtils::TryParseInt(parsed->value, invariant, number)) {
                        for (const Locale locale : ALL_LOCALES) {
                            if (static_cast<int32_t>(locale) == number) {
                                value = std::string(EnumUtils::GetName(locale));
                                rewritten = true;
                            }
                        }
                    }
                }
            }
        }
        if (!value) {
            Log::Config().Error("LocalOptions.LoadAllLines() - Failed to load line {0}.", lineNumber);
            if (++failures > LOAD_LINE_FAIL_THRESHOLD) {
                m_loadResult = LoadResult::FAIL;
                return;
            }
            continue;
        }
        m_options[parsed->key] = std::move(*value);
        if (parsed->version != m_currentLineVersion || rewritten)
            formatChanged = true;
    }
    for (const auto& [key, value] : m_options)
        m_sortedKeys.push_back(key);
    SortKeys();
    m_loadResult = LoadResult::SUCCESS;
    if (formatChanged) {
        m_dirty = true;
        Save();
    }
}

void LocalOptions::SortKeys()
{
    icu::Collator* collator = CollatorOfCurrentCulture();
    if (!collator) {
        std::sort(m_sortedKeys.begin(), m_sortedKeys.end());
        return;
    }
    // Each key's sort key once, then byte comparisons; keys equal ignoring case keep a fixed order.
    std::vector<std::pair<std::string, size_t>> order;
    order.reserve(m_sortedKeys.size());
    for (size_t i = 0; i < m_sortedKeys.size(); ++i) {
        const icu::UnicodeString text = icu::UnicodeString::fromUTF8(m_sortedKeys[i]);
        std::string sortKey(static_cast<size_t>(collator->getSortKey(text, nullptr, 0)), '\0');
        collator->getSortKey(text, reinterpret_cast<uint8_t*>(sortKey.data()), static_cast<int32_t>(sortKey.size()));
        order.emplace_back(std::move(sortKey), i);
    }
    std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return m_sortedKeys[a.second] < m_sortedKeys[b.second];
    });
    std::vector<std::string> sorted;
    sorted.reserve(order.size());
    for (const auto& [sortKey, index] : order)
        sorted.push_back(std::move(m_sortedKeys[index]));
    m_sortedKeys = std::move(sorted);
}

std::optional<std::string> LocalOptions::GetString(const std::string& key) const
{
    auto it = m_options.find(key);
    if (it == m_options.end())
        return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&it->second))
        return *text;
    Detail::ThrowOptionTypeError(key);
}

bool LocalOptions::Set(const std::string& key, const OptionValue& value)
{
    const std::string text = ValueText(value);
    const std::string line = key + "=" + text;
    const bool breaks = line.find_first_of("\r\n") != std::string::npos;
    const std::optional<ParsedLine> back = breaks ? std::nullopt : Match(TrimView(line));
    if (key.empty() || key[0] == '#' || !back || back->version != m_currentLineVersion || back->key != key || back->value != text
        || TrimView(line) != line) {
        Log::Config().Error("LocalOptions.Set() - {0} is not stored: \"{1}\" would not read back as written", key, line);
        return false;
    }
    auto it = m_options.find(key);
    if (it != m_options.end() && it->second == value)
        return true;
    if (it == m_options.end()) {
        m_sortedKeys.push_back(key);
        SortKeys();
    }
    m_options[key] = value;
    m_dirty = true;
    if (m_loadResult == LoadResult::SUCCESS)
        Save();
    return true;
}

void LocalOptions::Delete(const std::string& key)
{
    if (m_options.erase(key) == 0)
        return;
    std::erase(m_sortedKeys, key);
    m_dirty = true;
    if (m_loadResult == LoadResult::SUCCESS)
        Save();
}

void LocalOptions::Clear()
{
    m_options.clear();
    m_sortedKeys.clear();
    m_dirty = false;
}

std::string LocalOptions::GenerateText() const
{
    std::string text;
    for (const std::string& key : m_sortedKeys) {
        text += key;
        text += '=';
        text += ValueText(m_options.at(key));
        text += '\n';
    }
    return text;
}

bool LocalOptions::Save()
{
    if (!m_dirty)
        return true;
    if (const std::string error = FileUtils::WriteFileAtomically(m_path, GenerateText()); !error.empty()) {
        Log::Config().Error("LocalOptions.Save() - Failed to save {0}. Exception={1}", m_path, error);
        return false;
    }
    m_dirty = false;
    return true;
}

} // namespace Basalt
