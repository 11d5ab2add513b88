#pragma once

// ConfigFile: small text files of sections and "key = value" entries, read, edited and written
// back without losing their layout. "log.config" (Log.h) and "client.config" (Vars.h) use it.
//
//   ; a comment
//   [Audio]
//   Volume = 0.8
//   Title = "Hello"            ; quotes (straight or typographic) are removed and remembered
//
//   Basalt::ConfigFile file;
//   if (file.FullLoad(path)) {                         // everything kept, for editing
//       float volume = file.Get("audio.volume", 1.0f); // full key: section '.' key, any case
//       file.Set("Audio.Muted", false);
//       file.Save();                                   // back to the file it was read from
//   }
//
// The format. Lines end with LF, CR or CR LF; blanks around a line do not count. A line whose
// first non-blank character is ';' is a comment. "[name]" (at least the two brackets) starts a
// section; "[]" is the section with the empty name, as are entries above the first section.
// "key = value" is an entry: the trimmed text before the first '=' and the trimmed text after
// it. A value of more than two characters that starts and ends with a quotation mark (U+0022,
// U+201C or U+201D, in any combination) loses both marks and is written back between straight
// ones. A line that starts with '[' but is not a section, or has no '=', is invalid: it is
// reported on the Config logger and kept as it stands (full load) or dropped (light load).
//
// Loading (Load, LightLoad, FullLoad): a file at the path is read as it is; otherwise the path
// is taken as the name of the application's own copy (FileUtils: the downloaded copy in the
// update folder, else the one shipped in the package). A missing or unreadable file gives false
// and a warning on Config; nothing throws. On the web player the text is fetched by a frame
// routine: Load returns false at once, and the callback receives this file when the text has
// arrived and been parsed (the callback is never called on the synchronous path). A file that
// is destroyed, or loaded again, before its text arrives drops that text.
//
// Saving writes the generated text (UTF-8, no byte-order mark) to a temporary file in the same
// folder, flushes it to the disk and renames it over the target: a crash or a failed write
// leaves the old file intact, never half a file. The target folder must exist.
//
// Look-ups ignore ASCII case in section names and keys; the first matching line wins. Typed
// reads fall back silently: a missing entry gives the default, a number that does not parse
// gives 0, any text but "on", "1", "true" reads false (GeneralUtils.h has the exact rules).
//
// Main thread only.

#include "framework/core/FormatArg.h"
#include "framework/core/SafeFormat.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Basalt {

enum class LineType : int32_t { UNKNOWN = 0, COMMENT = 1, SECTION = 2, ENTRY = 3 };

// One line of the file. UNKNOWN is a blank line or a line that could not be read, kept as is.
struct Line {
    std::string m_raw; // exactly as read; empty for lines made in memory
    std::string m_sectionName; // the section it belongs to (a SECTION line: its own name)
    std::string m_lineKey; // ENTRY: the key as written, trimmed
    std::string m_fullKey; // ENTRY: "{section}.{key}"
    std::string m_value; // ENTRY: the value, without its quotes
    LineType m_type = LineType::UNKNOWN;
    bool m_quoteValue = false; // ENTRY: written in quotes, and written back in quotes
};

class ConfigFile {
public:
    using Callback = std::function<void(ConfigFile& file)>;

    ConfigFile();
    // A copy takes the lines and the path, not a web load in flight; a move takes that too.
    ConfigFile(const ConfigFile& other);
    ConfigFile(ConfigFile&& other) noexcept;
    ConfigFile& operator=(const ConfigFile& other);
    ConfigFile& operator=(ConfigFile&& other) noexcept;
    ~ConfigFile();

    // Replaces the contents. ignoreUselessLines drops blank lines, comments and invalid lines.
    bool Load(std::string_view path, bool ignoreUselessLines, Callback callback = {});
    bool LightLoad(std::string_view path, Callback callback = {})
    {
        return Load(path, true, std::move(callback));
    }
    bool FullLoad(std::string_view path) { return Load(path, false); }
    // Replaces the contents with the lines of a text; the path is forgotten.
    void LoadFromText(std::string_view text, bool ignoreUselessLines);

    // Writes GenerateText() to path, or with none to the path it was read from or last written to.
    bool Save(std::optional<std::string> path = std::nullopt);
    // One line per Line, each followed by '\n': entries as "{0} = {1}" (or "{0} = \"{1}\"" when
    // quoted), sections as "[{0}]", everything else as it was read.
    std::string GenerateText() const;

    bool Has(std::string_view fullKey) const;
    std::string Get(std::string_view fullKey, std::string_view defaultValue) const;
    std::string Get(std::string_view fullKey, const char* defaultValue) const
    {
        return Get(fullKey, std::string_view(defaultValue ? defaultValue : ""));
    }
    std::string Get(std::string_view fullKey, const std::string& defaultValue) const
    {
        return Get(fullKey, std::string_view(defaultValue));
    }
    bool Get(std::string_view fullKey, bool defaultValue) const;
    int32_t Get(std::string_view fullKey, int32_t defaultValue) const;
    float Get(std::string_view fullKey, float defaultValue) const;

    // Sets an entry, creating it (and its section) when missing: a new entry goes at the end of
    // its section, just before the next section header; a new section goes at the end of the
    // file. Refused (false): a full key without '.', and keys or values that could not be read
    // back as written (a line break anywhere, '=' in the key, a key starting with '[' or ';').
    bool Set(std::string_view fullKey, std::string_view value);
    bool Set(std::string_view fullKey, const char* value)
    {
        return Set(fullKey, std::string_view(value ? value : ""));
    }
    bool Set(std::string_view fullKey, const std::string& value)
    {
        return Set(fullKey, std::string_view(value));
    }
    bool Set(std::string_view fullKey, bool value)
    {
        return Set(fullKey, std::string_view(value ? "true" : "false"));
    }
    // Any other value by its text form (FormatArg.h); none gives the empty text.
    // clang-format off
    template <Formattable T>
        requires(!std::is_same_v<T, bool> && !std::is_convertible_v<const T&, std::string_view>)
    bool Set(std::string_view fullKey, const T& value)
    {
        return Set(fullKey, std::string_view(SafeFormat("{0}", value)));
    }
    // clang-format on

    // Removes the entry. With removeEmptySections, a section header left with no entry, comment
    // or other non-blank line goes too, with its blank lines.
    bool Delete(std::string_view fullKey, bool removeEmptySections);

    void Clear();
    const std::vector<Line>& GetLines() const { return m_lines; }
    const std::optional<std::string>& GetPath() const { return m_path; }

    // Tests: called in Save after the temporary file is written and flushed, right before it
    // replaces the target; an exception thrown here makes that Save fail. Null removes it.
    using SaveHook = std::function<void(const std::string& temporaryPath)>;
    static void SetBeforeReplaceHookForTests(SaveHook hook);

private:
    void Parse(std::string_view text, bool ignoreUselessLines, std::string_view path);
    void FinishWebLoad(const std::string& path, const std::string& text);
    const Line* FindEntry(std::string_view fullKey) const;
    std::ptrdiff_t FindEntryIndex(std::string_view fullKey) const;

    std::vector<Line> m_lines;
    std::optional<std::string> m_path;
    Callback m_callback;
    bool m_ignoreUselessLines = true; // how the web player's text will be parsed
    // Points at this file while a web load is in flight; the routine holds it weakly.
    std::shared_ptr<ConfigFile*> m_webLoad;
};

} // namespace Basalt
