/*
 * Reads a tab-separated string file into a tag-to-text map and answers look-ups from it. The Load
 * overloads lead to the one taking a path, which empties the table and then either reads at once
 * through LoadFile or, on the web player, starts a coroutine that delivers the text in a later
 * frame. Both routes meet in ParseFile, which fills a header and an entry list, and in FinishLoad,
 * which logs a failure or has Build move the entries into the map. A shared token ties a running
 * fetch to its table.
 */
#include "framework/data/GameStringTable.h"

#include "framework/app/ApplicationMgr.h"
#include "framework/core/SafeFormat.h"
#include "framework/data/GameStrings.h"
#include "framework/data/Localization.h"
#include "framework/data/TextUtils.h"
#include "framework/diagnostics/Log.h"
#include "framework/files/FileUtils.h"
#include "platform/Application.h"
#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Routine.h"
#include "platform/Time.h"

#include <algorithm>
#include <exception>
#include <istream>
#include <iterator>
#include <unordered_set>
#include <utility>

namespace Basalt {

namespace {

constexpr std::string_view READ_FAILED = "GameStringTable.LoadFile() - Failed to read \"{0}\".\n\nException: {1}";
constexpr std::string_view MALFORMED_HEADER = "GameStringTable.LoadFile() - \"{0}\" had a malformed header.";
constexpr std::string_view NO_ENTRIES = "GameStringTable.Load() - There are no entries for cat {0}.";
constexpr std::string_view MALFORMED_LINE = "GameStringTable.LoadFileEntries() - line {0} in \"{1}\" is malformed";
constexpr std::string_view DUPLICATE_TAG
    = "GameStringTable.CheckConflicts() - Tag {0} appears more than once in {1}. All tags must be unique.";
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// Walks a text line by line: LF, CR LF (the CR dropped), and a last line without a break.
class LineReader {
public:
    explicit LineReader(std::string_view text)
        : m_text(text)
    { }

    // The line is a view into the text given to the constructor, which must stay alive as long as
    // the line is used. "a\r\n\nb\n" gives "a", "" and "b": the empty line in the middle is
    // returned, but the final break does not open a fourth line.
    bool Next(std::string_view& line)
    {
        if (m_at >= m_text.size())
            return false;
        const std::size_t end = m_text.find('\n', m_at);
        const std::size_t stop = end == std::string_view::npos ? m_text.size() : end;
        line = m_text.substr(m_at, stop - m_at);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        m_at = end == std::string_view::npos ? m_text.size() : end + 1;
        ++m_number;
        return true;
    }
    int Number() const { return m_number; }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
    int m_number = 0;
};

bool IsIgnored(std::string_view line)
{
    return line.empty() || line.front() == '#';
}

// The cells of a line, split at TAB, without copying.
void SplitCells(std::string_view line, std::vector<std::string_view>& cells)
{
    // Clearing lets one vector serve the whole file. Neighbouring TABs give empty cells, which
    // keeps the columns aligned with the header: "A\t\tB" becomes "A", "" and "B".
    cells.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            cells.push_back(line.substr(start));
            return;
        }
        cells.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

std::string ToLowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The web player's fetch. The text is handed over in a later frame even when the file utilities
// read it on the spot, so a category is always registered before its entries arrive.
Platform::Routine FetchText(std::string path, std::function<void(const std::string&)> finish)
{
    const int64_t startFrame = Platform::Time::FrameCount();
    // Owned jointly by this frame and the receiving callback, so the callback has a valid target
    // however long it is kept. If nothing is received the text stays empty, and ParseFile rejects
    // it for want of a header.
    auto text = std::make_shared<std::string>();
    std::function<void(const std::string&)> receive = [text](const std::string& arrived) { *text = arrived; };
    // Named rather than a temporary of the co_await expression: GCC 12 mishandles temporaries
    // that live across a suspension.
    Platform::Routine fetch = FileUtils::LoadTextByWebRequest(path, std::move(receive));
    co_await std::move(fetch);
    if (Platform::Time::FrameCount() == startFrame)
        co_await Platform::Wait::NextFrame();
    finish(*text);
}

} // namespace

GameStringTable::GameStringTable() = default;

GameStringTable::~GameStringTable()
{
    // A callback that has already locked the token still holds it after this member is gone; the
    // null tells it that the table is no longer there.
    if (m_fetchToken)
        *m_fetchToken = nullptr;
}

std::string GameStringTable::GetFileName(std::string_view cat)
{
    return SafeFormat("{0}.txt", cat);
}

bool GameStringTable::Load(std::string_view cat)
{
    return Load(cat, Localization::GetLocale());
}

bool GameStringTable::Load(std::string_view cat, Locale locale)
{
    return Load(cat, GameStrings::GetAssetPath(locale, GetFileName(cat)));
}

bool GameStringTable::Load(std::string_view cat, std::string_view pathView)
{
    m_table.clear();
    m_isLoaded = false;
    // The temporary string lets cat be a view of m_category itself, as when a table is reloaded
    // under its own category.
    m_category = std::string(cat);
    if (m_fetchToken) {
        *m_fetchToken = nullptr; // a fetch still in flight is dropped
        m_fetchToken.reset();
    }
    const std::string path(pathView);

    if (Platform::Application::IsWebPlayer()) {
        Platform::Component* host = ApplicationMgr::RoutineHost();
        if (host == nullptr) {
            Log::GameString().Warning(READ_FAILED, path, "no engine is running to fetch the text on");
            Log::GameString().Error(NO_ENTRIES, m_category);
            return false;
        }
        // The callback gets only a weak reference. This member is the lasting owner, so resetting
        // it makes lock() fail in the callback, and a newer Load makes a token of its own that an
        // older fetch cannot reach.
        m_fetchToken = std::make_shared<GameStringTable*>(this);
        std::weak_ptr<GameStringTable*> token = m_fetchToken;
        host->StartRoutine(FetchText(path, [token, path](const std::string& text) {
            const std::shared_ptr<GameStringTable*> alive = token.lock();
            if (!alive || *alive == nullptr)
                return;
            GameStringTable& table = **alive;
            table.m_fetchToken.reset();
            Header header;
            std::vector<Entry> entries;
            const bool ok = ParseFile(text, path, header, entries);
            table.FinishLoad(ok, path, entries);
        }));
        return true;
    }

    Header header;
    std::vector<Entry> entries;
    const bool ok = LoadFile(path, header, entries);
    return FinishLoad(ok, path, entries);
}

// Common end of the direct read and the web fetch. LoadFile or ParseFile has already logged the
// cause of a failure; this adds the error naming the category. Load emptied the table beforehand,
// so there is nothing to undo.
bool GameStringTable::FinishLoad(bool ok, std::string_view path, std::vector<Entry>& entries)
{
    if (!ok) {
        Log::GameString().Error(NO_ENTRIES, m_category);
        return false;
    }
    Build(path, entries);
    return true;
}

void GameStringTable::Build(std::string_view path, std::vector<Entry>& entries)
{
    m_isLoaded = !entries.empty();
    // Must run before the loop below moves the keys out of the entries. The comparison ignores
    // case while the map does not: "Ok" and "OK" are reported here, yet both stay in the table as
    // separate tags.
    if (ApplicationMgr::IsInternal()) {
        std::unordered_set<std::string> seen; // tags lower-cased
        seen.reserve(entries.size());
        for (const Entry& entry : entries)
            if (!seen.insert(ToLowerAscii(entry.key)).second)
                Log::GameString().Error(DUPLICATE_TAG, entry.key, path);
    }
    m_table.reserve(entries.size());
    for (Entry& entry : entries)
        m_table.insert_or_assign(std::move(entry.key), std::move(entry.value));
}

const std::string* GameStringTable::Get(std::string_view tag) const
{
    const auto found = m_table.find(tag);
    return found != m_table.end() ? &found->second : nullptr;
}

bool GameStringTable::LoadFile(std::string_view pathView, Header& header, std::vector<Entry>& entries)
{
    header = Header {};
    entries.clear();
    const std::string path(pathView);
    std::string text;
    try {
        std::unique_ptr<std::istream> reader = FileUtils::LoadText(path);
        if (!reader) {
            Log::GameString().Warning(READ_FAILED, path,
                SafeFormat("Could not find file \"{0}\".", FileUtils::GetAssetPath(path)));
            return false;
        }
        text.assign(std::istreambuf_iterator<char>(*reader), std::istreambuf_iterator<char>());
        if (reader->bad()) {
            Log::GameString().Warning(READ_FAILED, path, "The file could not be read to its end.");
            return false;
        }
    } catch (const std::exception& e) {
        Log::GameString().Warning(READ_FAILED, path, e.what());
        return false;
    }
    return ParseFile(text, path, header, entries);
}

bool GameStringTable::ParseFile(std::string_view text, std::string_view path, Header& header, std::vector<Entry>& entries)
{
    header = Header {};
    entries.clear();
    // Left in place, the mark would become part of the first cell, so "TAG" would not match there,
    // or it would hide a leading '#'.
    if (text.starts_with(UTF8_BOM))
        text.remove_prefix(UTF8_BOM.size());

    LineReader lines(text);
    std::vector<std::string_view> cells;
    std::string_view line;
    bool haveHeader = false;
    while (lines.Next(line)) {
        if (IsIgnored(line))
            continue;
        SplitCells(line, cells);
        // When a column name occurs twice the leftmost one wins, because an index is set only
        // while it is still negative.
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (header.keyIndex < 0 && cells[i] == KEY_FIELD_NAME)
                header.keyIndex = static_cast<int>(i);
            if (header.valueIndex < 0 && cells[i] == VALUE_FIELD_NAME)
                header.valueIndex = static_cast<int>(i);
        }
        haveHeader = true;
        break;
    }
    header.lineNum = lines.Number();
    if (!haveHeader || header.keyIndex < 0 || header.valueIndex < 0) {
        Log::GameString().Warning(MALFORMED_HEADER, path);
        return false;
    }

    // Highest cell index an entry must have. With the columns TAG, NOTE and TEXT the indexes are 0
    // and 2, so needed is 2: a line of two cells is reported and skipped, one of three is taken,
    // and cells beyond that are ignored.
    const auto needed = static_cast<std::size_t>(std::max(header.keyIndex, header.valueIndex));
    while (lines.Next(line)) {
        if (IsIgnored(line))
            continue;
        SplitCells(line, cells);
        if (cells.size() <= needed) {
            Log::GameString().Error(MALFORMED_LINE, lines.Number(), path);
            continue;
        }
        entries.push_back(Entry { std::string(cells[static_cast<std::size_t>(header.keyIndex)]),
            TextUtils::DecodeWhitespaces(cells[static_cast<std::size_t>(header.valueIndex)]) });
    }
    return true;
}

} // namespace Basalt
