#pragma once

// LocalOptions: the small persistent key-value store "options.txt" in the persistent data folder.
//
//   Basalt::LocalOptions& options = Basalt::LocalOptions::Get();
//   options.Initialize();                        // reads the file (once, at start-up)
//   options.Set("lastServer", std::string("eu-2"));
//   float volume = options.GetFloat("SOUND_VOLUME");
//
// The file holds one "key=value" line per entry, sorted by key with the current culture's
// case-insensitive order (an ICU collator at secondary strength); blank lines and lines starting
// with "#" are skipped; lines are trimmed. The older form "key:t=value" (t one of b, i, l, d, s in
// lower case) is still read, and reading it rewrites the file at once in the current form. The
// two line patterns are matched case-insensitively and anywhere in the line, version 1 first. A
// key that names an Option (ignoring case) takes that option's type: bools "on", "1", "true" are
// true, numbers read leniently (0 when they do not parse), texts as they are; any other key keeps
// its text. A LOCALE value that is the number of a Locale becomes that locale's name (and the file
// is rewritten). Up to LOAD_LINE_FAIL_THRESHOLD unreadable lines are skipped; one more fails the
// load, and after a failed load changes stay in memory and are never written, so a damaged file
// is not overwritten.
//
// Numbers are read and written in the invariant culture ('.' decimals, ',' groups), whatever the
// game's language, so the file reads the same after a language switch; bools are written
// "True"/"False". Every change is saved at once (when the last load succeeded): written beside
// the file, flushed to the disk and renamed over it, so a crash leaves the old file or the new
// one, never half of one. The folder is not flushed after the rename: a crash in the moments
// after a change may bring back the file from before it.
//
// Lines and keys are read the quick way where it applies (OptionsLine): plain lines matched by
// hand, plain keys ordered by character ranks; both give what the patterns and the collator give.
//
// Set refuses (error on Config, store unchanged) an entry that would not read back as written: a
// key or value holding a line break, a key holding "=" or starting with "#" or with a byte-order
// mark (the reader drops one at the start of the file), blanks around the
// key or the value, or a line the older form's pattern would also match ("a:b=1", a value holding
// ":s=" after the key). Every other entry is stored exactly.
//
// Typed getters answer the zero value (none for a text) for a missing key and raise
// OptionTypeError for a value of another kind. Main thread only.

#include "framework/data/Options.h"
#include "framework/data/OptionsLine.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Basalt {

enum class LoadResult : int32_t { INVALID = 0, SUCCESS = 1, FAIL = 2 };

class OptionTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LocalOptions final {
public:
    static constexpr std::string_view OPTIONS_FILE_NAME = "options.txt";
    static constexpr int LOAD_LINE_FAIL_THRESHOLD = 4;

    static LocalOptions& Get();

    // Sets the path, compiles the line patterns and loads the file.
    void Initialize();

    bool Has(const std::string& key) const { return m_options.contains(key); }
    template <class T> T Get(const std::string& key) const;
    bool GetBool(const std::string& key) const { return Get<bool>(key); }
    int32_t GetInt(const std::string& key) const { return Get<int32_t>(key); }
    int64_t GetLong(const std::string& key) const { return Get<int64_t>(key); }
    uint64_t GetULong(const std::string& key) const { return Get<uint64_t>(key); }
    float GetFloat(const std::string& key) const { return Get<float>(key); }
    std::optional<std::string> GetString(const std::string& key) const;

    // False when the entry is refused (see the top).
    bool Set(const std::string& key, const OptionValue& value);
    void Delete(const std::string& key);
    // Empties the store and clears the dirty mark; nothing is written.
    void Clear();

    LoadResult loadResult() const { return m_loadResult; }
    const std::string& path() const { return m_path; }
    const std::vector<std::string>& SortedKeys() const { return m_sortedKeys; }
    // The file's text as Save writes it.
    std::string GenerateText() const;
    bool Save();

    ~LocalOptions();

private:
    LocalOptions();
    void Load();
    std::optional<OptionsLine::Parts> Match(std::string_view line) const;
    void SortKeys();

    std::unordered_map<std::string, OptionValue> m_options;
    std::vector<std::string> m_sortedKeys;
    mutable std::unique_ptr<OptionsLine::Parser> m_lineParsers;
    LoadResult m_loadResult = LoadResult::INVALID;
    int m_currentLineVersion = 2;
    std::string m_path;
    bool m_dirty = false;
};

namespace Detail {
[[noreturn]] void ThrowOptionTypeError(const std::string& key);
}

template <class T> T LocalOptions::Get(const std::string& key) const
{
    auto it = m_options.find(key);
    if (it == m_options.end())
        return T {};
    if (const T* value = std::get_if<T>(&it->second))
        return *value;
    Detail::ThrowOptionTypeError(key);
}

} // namespace Basalt
