/*
 * Keeps an INI-style text as an ordered list of typed lines, looks entries up by "section.key" and
 * writes the list back as text. Loading fills the list through Parse, whether the text comes from
 * a file, a string or a web fetch that finishes on a later frame. Lookups, edits and deletions all
 * go through FindEntryIndex, so they agree on which entry a key means. GenerateText rebuilds the
 * text from the list, and Save hands it to the file utilities. A shared cell holding the file's
 * current address links a running fetch to its file. Static initialization also installs this
 * reader for the loggers and the application mode.
 */
#include "framework/config/ConfigFile.h"

#include "framework/config/Vars.h"

#include "framework/app/ApplicationMgr.h"

#include "framework/core/GeneralUtils.h"
#include "framework/core/EnumUtils.h"
#include "framework/diagnostics/Log.h"
#include "framework/files/FileUtils.h"
#include "platform/Application.h"
#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Routine.h"
#include "platform/Time.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace Basalt {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
// Each typographic mark takes three bytes in UTF-8, hence the 3 that the two functions below
// return for them.
constexpr std::string_view LEFT_QUOTE = "\xE2\x80\x9C"; // U+201C
constexpr std::string_view RIGHT_QUOTE = "\xE2\x80\x9D"; // U+201D

// Length in bytes of the quotation mark a text starts (or ends) with; 0 when there is none.
size_t QuoteAtStart(std::string_view text)
{
    if (text.starts_with('"'))
        return 1;
    // Either typographic mark counts at either end, and the two ends need not match, so a value
    // opened with a curly mark and closed with a plain one is still unquoted.
    if (text.starts_with(LEFT_QUOTE) || text.starts_with(RIGHT_QUOTE))
        return 3;
    return 0;
}
size_t QuoteAtEnd(std::string_view text)
{
    if (text.ends_with('"'))
        return 1;
    if (text.ends_with(LEFT_QUOTE) || text.ends_with(RIGHT_QUOTE))
        return 3;
    return 0;
}

// The value between its quotation marks when it is longer than two characters and has a mark at
// each end; none otherwise.
std::optional<std::string_view> Unquoted(std::string_view value)
{
    const size_t front = QuoteAtStart(value);
    const size_t back = QuoteAtEnd(value);
    // The size test also keeps the subtraction below from wrapping. A lone " is both front and
    // back mark, 1 <= 1 + 1, and stays as it is; so does "", 2 <= 2. For "a" the size 3 passes and
    // substr(1, 1) gives a.
    if (front == 0 || back == 0 || value.size() <= front + back)
        return std::nullopt;
    return value.substr(front, value.size() - front - back);
}

// A value written without quotes reads back trimmed and unquoted; one that would change that way
// has to be written in quotes to survive a save.
bool NeedsQuotes(std::string_view value)
{
    // The second test protects values that carry their own marks. The five characters "abc" are
    // saved as ""abc"", and Parse then strips one mark from each end and gets "abc" back; written
    // bare, they would read back as abc.
    return GeneralUtils::Trim(value).size() != value.size() || Unquoted(value).has_value();
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b)
{
    return Detail::EqualsIgnoreAsciiCase(a, b);
}

// Removes a leading UTF-8 byte order mark, so that a first line such as [Display] really begins
// with its bracket when Parse looks at it.
std::string StripBom(std::string text)
{
    if (std::string_view(text).starts_with(UTF8_BOM))
        text.erase(0, UTF8_BOM.size());
    return text;
}

// Returns the whole stream with its line breaks untouched, since Parse does the splitting. An
// exception from here ends in Load's catch block.
std::string ReadAll(std::istream& in, const std::string& path)
{
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw std::runtime_error("Could not read \"" + path + "\".");
    return StripBom(std::move(text));
}

// ---- The web player's fetch -----------------------------------------------------------------

// Runs the file utilities' fetch and hands the text to the file, if it still waits for it. A
// text that is there at once (a local file) is handed over a frame later, so that the callback
// never runs before Load has returned.
Platform::Routine FetchForFile(std::weak_ptr<ConfigFile*> token, std::string path,
    std::function<void(ConfigFile&, const std::string&)> finish)
{
    // Taken before the fetch starts and compared after it, to tell whether any frame has passed in
    // between.
    const int64_t startFrame = Platform::Time::FrameCount();
    // Shared with the receive callback, so the text has a home however long either side lives. It
    // stays empty if the fetch ends without delivering anything, and the file is then finished
    // with an empty text.
    auto text = std::make_shared<std::string>();
    std::function<void(const std::string&)> receive = [text](const std::string& arrived) { *text = arrived; };
    // Named, not a temporary of the co_await expression: GCC 12 mishandles the lifetime of
    // temporaries that live across a suspension.
    Platform::Routine fetch = FileUtils::LoadTextByWebRequest(path, std::move(receive));
    co_await std::move(fetch);
    if (Platform::Time::FrameCount() == startFrame)
        co_await Platform::Wait::NextFrame();
    // The token has expired if the file was destroyed or began another load, and the text is then
    // dropped. Otherwise the cell gives the file's present address, which may differ from the one
    // at the start if the file was moved. The lock also keeps the cell alive while finish runs,
    // although FinishWebLoad releases the file's own hold on it.
    if (auto file = token.lock())
        finish(**file, *text);
}

// ---- Saving ----------------------------------------------------------------------------------

std::mutex s_hookMutex;
// Read and written only under s_hookMutex.
ConfigFile::SaveHook s_beforeReplaceHook;

} // namespace

// ---- Life ------------------------------------------------------------------------------------

ConfigFile::ConfigFile() = default;

// A fetch still running is not copied: its text goes to the source alone, and the copy keeps the
// lines present at this moment.
ConfigFile::ConfigFile(const ConfigFile& other)
    : m_lines(other.m_lines)
    , m_path(other.m_path)
    , m_callback(other.m_callback)
    , m_ignoreUselessLines(other.m_ignoreUselessLines)
{ }

ConfigFile::ConfigFile(ConfigFile&& other) noexcept
    : m_lines(std::move(other.m_lines))
    , m_path(std::move(other.m_path))
    , m_callback(std::move(other.m_callback))
    , m_ignoreUselessLines(other.m_ignoreUselessLines)
    , m_webLoad(std::move(other.m_webLoad))
{
    // The running fetch finds its file through this cell, so it must point to the new object
    // before the old one goes away.
    if (m_webLoad)
        *m_webLoad = this;
}

ConfigFile& ConfigFile::operator=(const ConfigFile& other)
{
    if (this != &other) {
        m_lines = other.m_lines;
        m_path = other.m_path;
        m_callback = other.m_callback;
        m_ignoreUselessLines = other.m_ignoreUselessLines;
        // Drops this file's own pending fetch. Parse appends, so a late text would otherwise be
        // added to the lines just copied.
        m_webLoad.reset();
    }
    return *this;
}

ConfigFile& ConfigFile::operator=(ConfigFile&& other) noexcept
{
    if (this != &other) {
        m_lines = std::move(other.m_lines);
        m_path = std::move(other.m_path);
        m_callback = std::move(other.m_callback);
        m_ignoreUselessLines = other.m_ignoreUselessLines;
        // Replacing the pointer releases this file's former cell, which cancels its own fetch, and
        // takes over the one the source was waiting for.
        m_webLoad = std::move(other.m_webLoad);
        if (m_webLoad)
            *m_webLoad = this;
    }
    return *this;
}

ConfigFile::~ConfigFile() = default;

// ---- Loading ---------------------------------------------------------------------------------

bool ConfigFile::Load(std::string_view pathView, bool ignoreUselessLines, Callback callback)
{
    // State is reset before either branch, so a load that fails leaves an empty file without a
    // path instead of the previous content. The callback is used only when a web text arrives; the
    // direct read below reports through the return value.
    m_lines.clear();
    m_path.reset();
    m_callback = std::move(callback);
    m_ignoreUselessLines = ignoreUselessLines;
    m_webLoad.reset(); // a fetch still in flight is dropped
    const std::string path(pathView);

    if (Platform::Application::IsWebPlayer()) {
        Log::Config().Debug("path:{0} LoadTextByWebRequest", path);
        Platform::Component* host = ApplicationMgr::RoutineHost();
        if (host == nullptr) {
            Log::Config().Warning("ConfigFile.Load() - Failed to read \"{0}\".\n\nException: {1}", path,
                "no engine is running to fetch the text on");
            return false;
        }
        // The file holds the only lasting strong reference and the routine gets a weak one.
        // Resetting or destroying m_webLoad is therefore all it takes to cancel the fetch.
        m_webLoad = std::make_shared<ConfigFile*>(this);
        host->StartRoutine(FetchForFile(m_webLoad, path,
            [path](ConfigFile& file, const std::string& text) { file.FinishWebLoad(path, text); }));
        // False here means that no text has arrived yet, not that reading failed; completion is
        // reported through the callback.
        return false;
    }

    try {
        std::string text;
        std::error_code ec;
        // A regular file on disk comes first, and anything else is left to FileUtils::LoadText.
        // The error_code overload makes a failed check count as "not a file" instead of throwing.
        if (fs::is_regular_file(path, ec)) {
            Log::Config().Debug("path:{0} OpenText", path);
            std::ifstream in(path, std::ios::binary);
            if (!in.is_open())
                throw std::runtime_error("Could not open \"" + path + "\".");
            text = ReadAll(in, path);
        } else {
            Log::Config().Debug("path:{0} LoadText", path);
            std::unique_ptr<std::istream> in = FileUtils::LoadText(path);
            if (!in)
                throw std::runtime_error("Could not find file \"" + path + "\".");
            text = ReadAll(*in, path);
        }
        // Set only once the text has been read, so after a failed load Save without an argument
        // has no target and refuses.
        m_path = path;
        Parse(text, ignoreUselessLines, path);
        return true;
    } catch (const std::exception& e) {
        m_lines.clear();
        m_path.reset();
        Log::Config().Warning(
            "ConfigFile.Load() - Failed to read \"{0}\".\n\nException: {1}", path, e.what());
        return false;
    }
}

void ConfigFile::FinishWebLoad(const std::string& path, const std::string& text)
{
    Log::Config().Debug("path:{0} LoadTextByWebRequest Start", path);
    m_path = path;
    Parse(StripBom(text), m_ignoreUselessLines, path);
    Log::Config().Debug("path:{0} LoadTextByWebRequest End", path);
    // Released before the callback runs, because the callback may start a new Load on this file; a
    // reset afterwards would cancel that new fetch.
    m_webLoad.reset();
    if (m_callback) {
        Callback callback = m_callback; // the callback may replace or destroy this file
        callback(*this);
    }
}

void ConfigFile::LoadFromText(std::string_view text, bool ignoreUselessLines)
{
    // The text has no file behind it, so the path is cleared and the first Save must name one.
    m_lines.clear();
    m_path.reset();
    m_webLoad.reset();
    Parse(text, ignoreUselessLines, {});
}

// Splits the text into lines and appends them to m_lines; callers clear the list beforehand when
// they want a fresh start. CR, LF and CR LF each end one line, so "a\r\n\nb" gives a, an empty
// line and b. A break at the very end adds no further line.
void ConfigFile::Parse(std::string_view text, bool ignoreUselessLines, std::string_view path)
{
    // Stays empty until the first header, so an entry above it, such as Width = 800, gets the full
    // key ".Width".
    std::string section;
    size_t lineNumber = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find_first_of("\r\n", pos);
        const std::string_view raw
            = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (end == std::string_view::npos) {
            pos = text.size();
        } else {
            pos = end + 1;
            if (text[end] == '\r' && pos < text.size() && text[pos] == '\n')
                ++pos;
        }
        // Counted before anything is skipped, so the warnings name the real line of the source
        // text.
        ++lineNumber;

        const std::string trimmed = GeneralUtils::Trim(raw);
        // Only a semicolon at the start of the trimmed line makes a comment. In Width = 800 ; px
        // the value is "800 ; px".
        const bool comment = !trimmed.empty() && trimmed.front() == ';';
        if (ignoreUselessLines && (trimmed.empty() || comment))
            continue;

        Line line;
        line.m_raw = std::string(raw);
        line.m_sectionName = section;
        if (comment) {
            line.m_type = LineType::COMMENT;
        } else if (trimmed.empty()) {
            line.m_type = LineType::UNKNOWN;
        } else if (trimmed.front() == '[') {
            // Blanks inside the brackets belong to the name, and [] returns to the empty section
            // name. A header without its closing bracket leaves the section unchanged, so the
            // entries after it still join the previous one.
            if (trimmed.size() >= 2 && trimmed.back() == ']') {
                section = trimmed.substr(1, trimmed.size() - 2);
                line.m_sectionName = section;
                line.m_type = LineType::SECTION;
            } else {
                Log::Config().Warning("ConfigFile.Load() - invalid section \"{0}\" on line {1} in file {2}",
                    raw, lineNumber, path);
                if (ignoreUselessLines)
                    continue;
                line.m_type = LineType::UNKNOWN;
            }
        } else if (const size_t equals = trimmed.find('='); equals != std::string::npos) {
            line.m_type = LineType::ENTRY;
            line.m_lineKey = GeneralUtils::Trim(std::string_view(trimmed).substr(0, equals));
            std::string value = GeneralUtils::Trim(std::string_view(trimmed).substr(equals + 1));
            if (auto inner = Unquoted(value)) {
                line.m_value = std::string(*inner);
                // Remembered so that saving puts quotes round the value again; typographic marks
                // come back as plain ones.
                line.m_quoteValue = true;
            } else {
                line.m_value = std::move(value);
            }
            // With the section Display and the line Width = 800 this gives "Display.Width", the
            // form that lookups compare against.
            line.m_fullKey = section + "." + line.m_lineKey;
        } else {
            Log::Config().Warning(
                "ConfigFile.Load() - invalid entry \"{0}\" on line {1} in file {2}", raw, lineNumber, path);
            if (ignoreUselessLines)
                continue;
            line.m_type = LineType::UNKNOWN;
        }
        m_lines.push_back(std::move(line));
    }
}

// ---- Writing ---------------------------------------------------------------------------------

std::string ConfigFile::GenerateText() const
{
    // Entries and headers are rebuilt from their fields, so Width=800 is written as Width = 800,
    // while comments and unrecognized lines are written as they were read. Each line ends in a
    // single LF whatever the source used. Lines skipped by a load with ignoreUselessLines are not
    // in the list, so a save after such a load leaves them out of the file.
    std::string text;
    for (const Line& line : m_lines) {
        switch (line.m_type) {
        case LineType::ENTRY:
            text += line.m_lineKey;
            if (line.m_quoteValue || NeedsQuotes(line.m_value)) {
                text += " = \"";
                text += line.m_value;
                text += '"';
            } else {
                text += " = ";
                text += line.m_value;
            }
            break;
        case LineType::SECTION:
            text += '[';
            text += line.m_sectionName;
            text += ']';
            break;
        case LineType::UNKNOWN:
        case LineType::COMMENT:
            text += line.m_raw;
            break;
        }
        text += '\n';
    }
    return text;
}

bool ConfigFile::Save(std::optional<std::string> path)
{
    if (!path) {
        if (!m_path) {
            Log::Config().Error("ConfigFile.Save() - no path given");
            return false;
        }
        path = m_path;
    }
    // Copied under the lock and used after it is released, so the mutex is not held during the
    // write and a hook may itself call the setter without deadlock.
    ConfigFile::SaveHook hook;
    {
        std::lock_guard lock(s_hookMutex);
        hook = s_beforeReplaceHook;
    }
    const std::string error = FileUtils::WriteFileAtomically(*path, GenerateText(), hook);
    // An empty string means success; otherwise it holds the reason for the failure.
    if (!error.empty()) {
        Log::Config().Error("ConfigFile.Save() - Failed to write file at {0}. Exception={1}", *path, error);
        return false;
    }
    // The target becomes the file's own path only after a successful write, so a failed save
    // elsewhere does not redirect later ones.
    m_path = std::move(path);
    return true;
}

void ConfigFile::SetBeforeReplaceHookForTests(SaveHook hook)
{
    std::lock_guard lock(s_hookMutex);
    s_beforeReplaceHook = std::move(hook);
}

// ---- Entries ---------------------------------------------------------------------------------

std::ptrdiff_t ConfigFile::FindEntryIndex(std::string_view fullKey) const
{
    // A linear search that ignores ASCII letter case and takes the first match. Of two entries
    // with the same full key only the earlier is seen, until Delete removes it and the later one
    // comes to light.
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].m_type == LineType::ENTRY && EqualsIgnoreCase(m_lines[i].m_fullKey, fullKey))
            return static_cast<std::ptrdiff_t>(i);
    return -1;
}

const Line* ConfigFile::FindEntry(std::string_view fullKey) const
{
    // The pointer leads into m_lines and is valid only until lines are added, removed or reloaded.
    const std::ptrdiff_t index = FindEntryIndex(fullKey);
    return index < 0 ? nullptr : &m_lines[static_cast<size_t>(index)];
}

bool ConfigFile::Has(std::string_view fullKey) const
{
    return FindEntry(fullKey) != nullptr;
}

std::string ConfigFile::Get(std::string_view fullKey, std::string_view defaultValue) const
{
    // The default stands in for a missing entry only; an entry with an empty value answers the
    // empty string.
    const Line* line = FindEntry(fullKey);
    return std::string(line ? std::string_view(line->m_value) : defaultValue);
}

bool ConfigFile::Get(std::string_view fullKey, bool defaultValue) const
{
    // As with the numeric overloads below, a value that is present goes through the conversion
    // whatever it holds, and the default is not used as a fallback for unreadable text.
    const Line* line = FindEntry(fullKey);
    return line ? GeneralUtils::ForceBool(line->m_value) : defaultValue;
}

int32_t ConfigFile::Get(std::string_view fullKey, int32_t defaultValue) const
{
    const Line* line = FindEntry(fullKey);
    return line ? GeneralUtils::ForceInt(line->m_value) : defaultValue;
}

float ConfigFile::Get(std::string_view fullKey, float defaultValue) const
{
    const Line* line = FindEntry(fullKey);
    return line ? GeneralUtils::ForceFloat(line->m_value) : defaultValue;
}

bool ConfigFile::Set(std::string_view fullKey, std::string_view value)
{
    // The first point separates section from key: "Display.Mode.Full" means the key Mode.Full in
    // Display, and ".Width" means Width in the section with the empty name. A key without a point
    // is refused.
    const size_t point = fullKey.find('.');
    if (fullKey.empty() || point == std::string_view::npos)
        return false;
    const std::string_view section = fullKey.substr(0, point);
    const std::string_view key = fullKey.substr(point + 1);

    // The tests for '[' and ';' look at the trimmed key because Parse trims a line before it
    // classifies it, so leading blanks would not hide either character.
    const std::string trimmedKey = GeneralUtils::Trim(key);
    const bool breaks = fullKey.find_first_of("\r\n") != std::string_view::npos
        || value.find_first_of("\r\n") != std::string_view::npos;
    // A key a=b with the value 1 would be read back as the key a with the value b=1. An equals
    // sign in the value does no harm, since the first one on the line splits it.
    if (breaks || key.find('=') != std::string_view::npos
        || (!trimmedKey.empty() && (trimmedKey.front() == '[' || trimmedKey.front() == ';'))) {
        Log::Config().Warning(
            "ConfigFile.Set() - \"{0}\" refused: a line break, or a key holding '=' or starting "
            "with '[' or ';', would not read back as written",
            fullKey);
        return false;
    }

    // An existing entry is reused wherever it stands, so that Get finds the value just set.
    if (const std::ptrdiff_t index = FindEntryIndex(fullKey); index >= 0) {
        // Only the value changes. The spelling of the key, its position and its quoting stay, so
        // setting "display.width" keeps a line written as Width.
        m_lines[static_cast<size_t>(index)].m_value = std::string(value);
        return true;
    }

    Line entry;
    entry.m_sectionName = std::string(section);
    entry.m_lineKey = std::string(key);
    entry.m_fullKey = std::string(fullKey);
    entry.m_value = std::string(value);
    entry.m_type = LineType::ENTRY;

    // Index of the next header at or after from, or the size of the list when there is none; that
    // is the place just behind the section's last line. With [A], x, [B], adding to A starts at 1
    // and finds 2, so the entry goes in before [B].
    auto firstSection = [this](size_t from) {
        size_t i = from;
        while (i < m_lines.size() && m_lines[i].m_type != LineType::SECTION)
            ++i;
        return i;
    };
    // When a section name occurs more than once, the new entry goes to its first occurrence.
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].m_type == LineType::SECTION && EqualsIgnoreCase(m_lines[i].m_sectionName, section)) {
            m_lines.insert(
                m_lines.begin() + static_cast<std::ptrdiff_t>(firstSection(i + 1)), std::move(entry));
            return true;
        }
    }
    if (section.empty()) {
        // Entries above the first header belong to the section with the empty name already.
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(firstSection(0)), std::move(entry));
        return true;
    }
    // The section does not exist yet, so its header goes to the end of the list with the entry
    // right behind it.
    Line header;
    header.m_sectionName = std::string(section);
    header.m_type = LineType::SECTION;
    m_lines.push_back(std::move(header));
    m_lines.push_back(std::move(entry));
    return true;
}

bool ConfigFile::Delete(std::string_view fullKey, bool removeEmptySections)
{
    const std::ptrdiff_t found = FindEntryIndex(fullKey);
    if (found < 0)
        return false;
    const size_t index = static_cast<size_t>(found);
    std::optional<size_t> header;
    // Looks upward for the header the entry stands under. The decrement inside the condition lets
    // the unsigned index reach 0 without wrapping. An entry above the first header finds none, and
    // then only the entry itself is removed.
    for (size_t i = index; i-- > 0;) {
        if (m_lines[i].m_type == LineType::SECTION) {
            header = i;
            break;
        }
    }
    // The header lies before the erased line, so its index still holds afterwards.
    m_lines.erase(m_lines.begin() + found);

    // The header goes only if nothing but blank lines is left under it; a comment or an
    // unrecognized line keeps it. With [A], x = 1, a blank line and [B], deleting A.x leaves
    // header 0 and end 2, so [A] and the blank line go and [B] remains.
    if (removeEmptySections && header) {
        bool keep = false;
        size_t end = *header + 1;
        for (; end < m_lines.size() && m_lines[end].m_type != LineType::SECTION; ++end) {
            const Line& line = m_lines[end];
            if (line.m_type == LineType::ENTRY || line.m_type == LineType::COMMENT
                || !GeneralUtils::Trim(line.m_raw).empty())
                keep = true;
        }
        if (!keep)
            m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(*header),
                m_lines.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return true;
}

void ConfigFile::Clear()
{
    // The path stays, so a Save without an argument afterwards writes an empty text to the same
    // file.
    m_lines.clear();
}

// ---- What this layer installs below it -------------------------------------------------------

namespace {

// The loggers' "log.config": a light load, every remaining line as (section, key, value); a
// section line has no key and still makes its logger known.
Log::ConfigLines ToLogLines(const ConfigFile& file)
{
    Log::ConfigLines lines;
    lines.reserve(file.GetLines().size());
    for (const Line& line : file.GetLines())
        lines.push_back({ line.m_sectionName, line.m_lineKey, line.m_value });
    return lines;
}

std::optional<Log::ConfigLines> ReadLogConfig(const std::string& path, std::function<void(Log::ConfigLines)> arrived)
{
    // The loggers call this under their load lock, one load at a time; the file stays until the
    // next load replaces it, since a web-player text reaches it later.
    static std::unique_ptr<ConfigFile> s_file;
    s_file = std::make_unique<ConfigFile>();
    const bool loaded = s_file->LightLoad(path, [arrived = std::move(arrived)](ConfigFile& file) { arrived(ToLogLines(file)); });
    // No lines now can mean a failed read or a web text still on its way; in the second case they
    // reach the logger through arrived.
    if (!loaded)
        return std::nullopt;
    return ToLogLines(*s_file);
}

} // namespace

} // namespace Basalt

// Named by the library's link options, so that every program linking the config layer keeps this
// object file and with it the two readers it installs.
extern "C" const bool basalt_config_readers_installed;
// The initializer runs during static initialization and exists for its side effects. A const at
// namespace scope would have internal linkage by default; the extern declaration above makes the
// name visible to the linker.
const bool basalt_config_readers_installed = [] {
    Basalt::Log::SetConfigReader(&Basalt::ReadLogConfig);
    // The variable is looked up when the mode text is requested, not while the reader is being
    // installed.
    Basalt::ApplicationMgr::SetModeTextSource([] { return Basalt::Vars::Key("Application.Mode").GetStr("Public"); });
    return true;
}();
