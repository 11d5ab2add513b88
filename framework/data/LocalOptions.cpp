/*
 * Keeps a set of typed key/value options in memory and mirrors them in a text file of key=value
 * lines. Initialize fixes the path and has Load read the file, giving each value the type its
 * option is declared with. From then on Set and Delete change the map and save at once, provided
 * the last load succeeded. The map holds the values and a separate sorted key list decides the
 * order of the written lines, so the two must change together. A dirty flag lets Save skip the
 * write when nothing changed.
 */
#include "framework/data/LocalOptions.h"

#include "framework/core/Culture.h"
#include "framework/core/GeneralUtils.h"
#include "framework/data/DataTable.h"
#include "framework/data/Locale.h"
#include "framework/data/OptionsLine.h"
#include "framework/diagnostics/Log.h"
#include "framework/files/FileUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Basalt {

namespace Detail {
void ThrowOptionTypeError(const std::string& key)
{
    throw OptionTypeError("LocalOptions - the value of " + key + " is of another type");
}
} // namespace Detail

namespace {

// Gives the text form that goes into the file, and that Set compares with what its line reads back
// as. Bool needs its own branch because std::to_string(true) would give "1" instead of "True".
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

// The result is a view into the argument, so the caller's text must outlive it. A text of nothing
// but blanks gives an empty view; for " ab " first is 1 and last is 2, which makes a length of 2.
std::string_view TrimView(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n\v\f");
    return text.substr(first, last - first + 1);
}

} // namespace

LocalOptions::LocalOptions() = default;
LocalOptions::~LocalOptions() = default;

LocalOptions& LocalOptions::Get()
{
    static LocalOptions s_instance;
    return s_instance;
}

void LocalOptions::Initialize()
{
    // The path has to be set before Load, which reads from it, and before any Save.
    m_path = FileUtils::PersistentDataPath() + "/" + std::string(OPTIONS_FILE_NAME);
    if (!m_lineParsers)
        m_lineParsers = std::make_unique<OptionsLine::Parser>();
    Load();
}

std::optional<OptionsLine::Parts> LocalOptions::Match(std::string_view line) const
{
    if (!m_lineParsers)
        m_lineParsers = std::make_unique<OptionsLine::Parser>(); // a Set before Initialize
    return m_lineParsers->Match(line);
}

namespace {

// The Option a key names, ignoring case (as EnumUtils::TryGetEnum(key, true) finds it: options
// are known by their names only), without that look-up's cache and lock: most keys name none.
std::optional<Option> OptionNamed(std::string_view key)
{
    for (const auto& [name, option] : EnumInfo<Option>::VALUES)
        if (name.size() == key.size() && Detail::EqualsIgnoreAsciiCase(name, key))
            return option;
    return std::nullopt;
}

// The whole file in one read: none (errno set) when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // The size from fstat is only a first guess and the loop goes on until read gives 0. With a
    // 100-byte file the first read fills the buffer, which then grows to 4096 so that the next
    // read has room to report the end; the last resize cuts it back to 100.
    std::string text;
    struct stat info { };
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
        text.resize(static_cast<size_t>(info.st_size));
    size_t size = 0;
    for (;;) {
        if (size == text.size())
            text.resize(std::max<size_t>(text.size() * 2, 4096));
        const ssize_t got = ::read(fd, text.data() + size, text.size() - size);
        // A read interrupted by a signal has delivered nothing and is simply tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // close may overwrite errno, and the caller reports the reason of the failed read, so
            // it is kept across the call.
            const int error = errno;
            ::close(fd);
            errno = error;
            return std::nullopt;
        }
        if (got == 0)
            break;
        size += static_cast<size_t>(got);
    }
    ::close(fd);
    text.resize(size);
    return text;
}

} // namespace

void LocalOptions::Load()
{
    m_options.clear();
    m_sortedKeys.clear();
    std::optional<std::string> read = ReadWholeFile(m_path);
    if (!read) {
        // Copied before stat below, which sets errno itself when it fails.
        const int error = errno;
        struct stat info { };
        if (::stat(m_path.c_str(), &info) != 0) {
            m_loadResult = LoadResult::SUCCESS; // no file (or none that can be seen): nothing stored yet
            return;
        }
        Log::Config().Error("LocalOptions.LoadFile() - Failed to read {0}. Exception={1}", m_path, std::strerror(error));
        m_loadResult = LoadResult::FAIL;
        return;
    }
    // The lines below are views into the buffer held by read, which therefore has to live until
    // the loop is done.
    std::string_view text = *read;
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);

    bool formatChanged = false;
    int failures = 0;
    int lineNumber = 0;
    // One more than the line feeds is an upper bound on the entries: "a=1\nb=2" has one line feed
    // and two lines.
    m_options.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    const ICulture& invariant = *Culture::Invariant();
    // Lines end at LF; a last line without one still counts, an LF at the very end starts none.
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = TrimView(text.substr(pos, end - pos));
        // For a last line without a line feed this lands one past the end of the text, which ends
        // the loop.
        pos = end + 1;
        // Counted before blank and comment lines are skipped, so the number in the error message
        // is the line's position in the file.
        ++lineNumber;
        if (line.empty() || line[0] == '#')
            continue;
        const std::optional<OptionsLine::Parts> parsed = Match(line);
        // Stays empty only when the line did not match; that is what counts as a failure further
        // down.
        std::optional<OptionValue> value;
        bool rewritten = false;
        if (parsed) {
            const std::optional<Option> option = OptionNamed(parsed->key);
            if (!option) {
                // Keys that name no option are kept as plain text, so they are written back on the
                // next save.
                value = std::string(parsed->value);
            } else {
                switch (OptionDataTables::TypeOf(*option).value_or(OptionType::String)) {
                case OptionType::Bool: value = GeneralUtils::ForceBool(parsed->value); break;
                case OptionType::Int: {
                    int32_t number = 0;
                    // The result is ignored on purpose of the flow here: a number that does not
                    // parse still yields a value, so the line is not counted as failed.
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
                case OptionType::String: value = std::string(parsed->value); break;
                }
                // A locale stored as a number is turned into the locale's name, and rewritten
                // makes the load end with a save in that form. A number that matches no locale
                // leaves the value as read above.
                if (*option == Option::LOCALE) {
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
            // Exactly LOAD_LINE_FAIL_THRESHOLD bad lines are tolerated; the next one gives up the
            // whole load.
            if (++failures > LOAD_LINE_FAIL_THRESHOLD) {
                m_sortedKeys.clear(); // the key list is filled only by a load that succeeds
                m_loadResult = LoadResult::FAIL;
                return;
            }
            continue;
        }
        // When a key occurs twice the later line's value wins, while the key enters the list only
        // once, as GenerateText would otherwise write it twice.
        auto [it, added] = m_options.try_emplace(std::string(parsed->key));
        it->second = std::move(*value);
        if (added)
            m_sortedKeys.push_back(it->first);
        if (parsed->version != m_currentLineVersion || rewritten)
            formatChanged = true;
    }
    SortKeys();
    m_loadResult = LoadResult::SUCCESS;
    if (formatChanged) {
        // Save does nothing unless the flag is set.
        m_dirty = true;
        Save();
    }
}

void LocalOptions::SortKeys() { OptionsLine::SortKeys(m_sortedKeys); }

std::optional<std::string> LocalOptions::GetString(const std::string& key) const
{
    auto it = m_options.find(key);
    if (it == m_options.end())
        return std::nullopt;
    // An absent key gives an empty result, but a value held as another type throws instead of
    // being converted.
    if (const auto* text = std::get_if<std::string>(&it->second))
        return *text;
    Detail::ThrowOptionTypeError(key);
}

// Builds the line as it would stand in the file, parses it back and refuses the value unless key,
// value and line version all return unchanged. A value "x " is refused, for example, because Load
// trims the line and would read "x". True means the value is held in memory; the outcome of the
// save is not passed on.
bool LocalOptions::Set(const std::string& key, const OptionValue& value)
{
    const std::string text = ValueText(value);
    const std::string line = key + "=" + text;
    // A line break inside the key or value would split the entry into two lines on the next load,
    // so such a line is not even matched.
    const bool breaks = line.find_first_of("\r\n") != std::string::npos;
    const std::optional<OptionsLine::Parts> back = breaks ? std::nullopt : Match(TrimView(line));
    // A key starting with a byte-order mark would lose it when its line comes first in the file.
    if (key.empty() || key[0] == '#' || key.starts_with("\xEF\xBB\xBF") || !back || back->version != m_currentLineVersion || back->key != key || back->value != text
        || TrimView(line) != line) {
        Log::Config().Error("LocalOptions.Set() - {0} is not stored: \"{1}\" would not read back as written", key, line);
        return false;
    }
    auto it = m_options.find(key);
    // Variants are equal only when type and value both agree, so replacing the int 1 by the bool
    // true counts as a change. An equal value causes no write.
    if (it != m_options.end() && it->second == value)
        return true;
    if (it == m_options.end()) {
        m_sortedKeys.push_back(key);
        SortKeys();
    }
    m_options[key] = value;
    m_dirty = true;
    // After a failed load the change stays in memory, still marked dirty, and the file that could
    // not be read is not overwritten from here.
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

// Empties the memory only: with the flag reset, a following Save writes nothing and the file keeps
// its contents.
void LocalOptions::Clear()
{
    m_options.clear();
    m_sortedKeys.clear();
    m_dirty = false;
}

std::string LocalOptions::GenerateText() const
{
    std::string text;
    text.reserve(m_sortedKeys.size() * 24);
    for (const std::string& key : m_sortedKeys) {
        text += key;
        text += '=';
        // at throws for a key missing from the map, so a listed key must always have its entry
        // there.
        const OptionValue& value = m_options.at(key);
        if (const auto* held = std::get_if<std::string>(&value))
            text += *held;
        else
            text += ValueText(value);
        text += '\n';
    }
    return text;
}

bool LocalOptions::Save()
{
    if (!m_dirty)
        return true;
    // The data reaches the disk before the rename, so a crash leaves the old file or the new one;
    // the folder is not flushed after it: the file is written again at every change, and a crash
    // in the moments after one may at most bring the file from before that change back.
    if (const std::string error = FileUtils::WriteFileAtomically(m_path, GenerateText(), {}, false); !error.empty()) {
        // The flag stays set on failure, so the next Save tries the write again.
        Log::Config().Error("LocalOptions.Save() - Failed to save {0}. Exception={1}", m_path, error);
        return false;
    }
    m_dirty = false;
    return true;
}

} // namespace Basalt
