#include "framework/diagnostics/Log.h"

#include "framework/core/GeneralUtils.h"
#include "framework/core/EnumUtils.h"
#include "framework/core/Report.h"
#include "platform/Application.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace Basalt {

namespace Detail {
// The slot points back at the info beside it, so an entry must stay at its address once published.
struct LogEntry {
    LogInfo info;
    LogSlot slot;
};
struct LogTable {
    // Map nodes do not move, which keeps the slots' addresses fixed. The transparent comparison
    // lets GetLogInfo search by string_view without building a string.
    std::map<std::string, LogEntry, std::less<>> entries; // names compare exactly
    LogSlot missing; // for names without an entry: nothing passes
};
} // namespace Detail

namespace {

using Detail::LogEntry;
using Detail::LogSlot;
using Detail::LogTable;

// A name's position is the index its accessor passes to LoggerAt, so a name inserted in the middle
// shifts every accessor after it.
constexpr const char* LOGGER_NAMES[] = {
    "System",
    "Net",
    "Input",
    "Asset",
    "Reset",
    "Scene",
    "Config",
    "DataTable",
    "GameString",
    "AnimatorEvent",
    "UpdateManager",
    "MissingAssets",
    "VersionChecker",
    "Act",
    "FullScreenFX",
};
constexpr size_t LOGGER_COUNT = std::size(LOGGER_NAMES);

// Every live Logger, so that tests can close their files.
struct LoggerRegistry {
    std::mutex mutex;
    std::vector<Logger*> loggers;
};
LoggerRegistry& Registry()
{
    static auto* s_registry = new LoggerRegistry(); // never destroyed: loggers may run at exit
    return *s_registry;
}

struct LogState {
    std::mutex loadMutex; // one Load (or web-player apply) at a time
    std::atomic<bool> loaded { false };
    std::atomic<bool> inited { false };
    // Every table ever put in force: loggers on other threads may still read an older one.
    // Load runs a handful of times per run, so keeping them costs next to nothing.
    std::vector<std::unique_ptr<LogTable>> tables;
    std::uint64_t generation = 0; // which Load a text arriving later belongs to
    Log::ConfigReader reader; // installed by the config-file layer; none: built-in entries only
    std::mutex sinkMutex;
    std::shared_ptr<const Log::ScreenSink> sink;
    Logger* loggers[LOGGER_COUNT] = {};

    LogState();
};

// Constant initialisation makes the null clock valid before any global constructor runs, so early
// log lines can ask for the time.
constinit std::atomic<Log::Clock> s_clock { nullptr };
thread_local bool t_loading = false; // this thread is inside Load: its own logging goes on

// Gives System and Config every output at Debug level. Other names have no entry here and get the
// table's `missing` slot.
std::unique_ptr<LogTable> BuiltInTable()
{
    auto table = std::make_unique<LogTable>();
    for (const char* name : { "System", "Config" }) {
        LogEntry entry;
        entry.info.m_name = name;
        entry.info.m_filePrinting = true;
        entry.info.m_consolePrinting = true;
        entry.info.m_screenPrinting = true;
        entry.info.m_showDate = true;
        entry.info.m_minLevel = LogLevel::Debug;
        table->entries.emplace(name, std::move(entry));
    }
    return table;
}

// The caller holds loadMutex, apart from the LogState constructor, where nobody else can see the
// state yet.
void Publish(LogState& state, std::unique_ptr<LogTable> table)
{
    for (auto& [name, entry] : table->entries) {
        const LogInfo& info = entry.info;
        const bool anyOutput = info.m_filePrinting || info.m_consolePrinting || info.m_screenPrinting;
        // With no output switched on the level becomes Off, so a level test alone is enough to
        // turn a line away.
        entry.slot = LogSlot { table.get(), anyOutput ? info.m_minLevel : LogLevel::Off, &entry.info };
    }
    table->missing = LogSlot { table.get(), LogLevel::Off, nullptr };
    const LogTable* current = table.get();
    state.tables.push_back(std::move(table));
    // Comes last: the release store makes the filled slots visible to threads that load the
    // pointer with acquire, and by now the state owns the table.
    Detail::s_currentLogTable.store(current, std::memory_order_release);
}

LogState::LogState()
{
    tzset();
    // Published before the loggers are made, so whoever obtains the state finds a current table.
    Publish(*this, BuiltInTable());
    for (size_t i = 0; i < LOGGER_COUNT; ++i)
        loggers[i] = new Logger(LOGGER_NAMES[i]);
}

LogState& State()
{
    static auto* s_state = new LogState(); // never destroyed: loggers may run at exit
    return *s_state;
}

Logger& LoggerAt(size_t index)
{
    Logger& logger = *State().loggers[index];
    return logger;
}

// Clears the flag on every way out, exceptions included. It need not restore an older value,
// because Load and EnsureLoaded turn back when the flag is already set.
struct LoadingScope {
    LoadingScope() { t_loading = true; }
    ~LoadingScope() { t_loading = false; }
};

// Reads the lines of a light-loaded "log.config" into a new table. Level names that LogLevel
// lacks leave the field unchanged and come back as warning texts.
std::unique_ptr<LogTable> BuildTable(const Log::ConfigLines& lines, std::vector<std::string>& warnings)
{
    auto table = BuiltInTable();
    for (const Log::ConfigLine& line : lines) {
        const std::string& section = line.section;
        auto it = table->entries.find(section);
        if (it == table->entries.end()) {
            LogEntry entry;
            entry.info.m_name = section;
            it = table->entries.emplace(section, std::move(entry)).first;
        }
        LogInfo& info = it->second.info;
        if (line.key.empty())
            continue; // a section of its own: known, with the built-in defaults
        const std::string& key = line.key;
        const std::string& value = line.value;
        using Detail::EqualsIgnoreAsciiCase;
        if (EqualsIgnoreAsciiCase(key, "ConsolePrinting")) {
            info.m_consolePrinting = GeneralUtils::ForceBool(value);
        } else if (EqualsIgnoreAsciiCase(key, "ScreenPrinting")) {
            info.m_screenPrinting = GeneralUtils::ForceBool(value);
        } else if (EqualsIgnoreAsciiCase(key, "ShowDate")) {
            info.m_showDate = GeneralUtils::ForceBool(value);
        } else if (EqualsIgnoreAsciiCase(key, "FilePrinting")) {
            info.m_filePrinting = GeneralUtils::ForceBool(value);
        } else if (EqualsIgnoreAsciiCase(key, "MinLevel") || EqualsIgnoreAsciiCase(key, "DefaultLevel")) {
            LogLevel& field = EqualsIgnoreAsciiCase(key, "MinLevel") ? info.m_minLevel : info.m_defaultLevel;
            try {
                field = EnumUtils::GetEnum<LogLevel>(value, true);
            } catch (const std::invalid_argument& e) {
                warnings.push_back(
                    SafeFormat("Log.LoadConfig - Failed to read \"{0}\" at \"{1}\". Exception={2}", value,
                        section, e.what()));
            }
        }
    }
    return table;
}

void ApplyLocked(LogState& state, const Log::ConfigLines& lines)
{
    std::vector<std::string> warnings;
    Publish(state, BuildTable(lines, warnings));
    state.inited.store(true, std::memory_order_release);
    // Printed once the new settings are in force, so they follow what the file asks of Config.
    for (const std::string& warning : warnings)
        Log::Config().Warning(warning);
}

void LoadLocked(LogState& state)
{
    LoadingScope scope;
    state.inited.store(false, std::memory_order_release);
    const std::uint64_t generation = ++state.generation; // a text still on its way is dropped
    Publish(state, BuiltInTable());

    std::optional<Log::ConfigLines> lines;
    if (state.reader) {
        const std::string persistentCopy
            = SafeFormat("{0}/{1}", Platform::Application::PersistentDataPath(), Log::CONFIG_FILE_NAME);
        std::error_code ec;
        const std::string path
            = std::filesystem::is_regular_file(persistentCopy, ec) ? persistentCopy : Log::CONFIG_FILE_NAME;
        lines = state.reader(path, [generation](Log::ConfigLines arrived) {
            LogState& s = State();
            std::lock_guard lock(s.loadMutex);
            if (s.generation == generation) // a later Load has not replaced this one
                ApplyLocked(s, arrived);
        });
    }
    state.loaded.store(true, std::memory_order_release);
    if (lines)
        ApplyLocked(state, *lines);
}

// Core helpers below the loggers write through the report hook; this sends their lines to the
// logger they name, so they read exactly as a direct call would.
void WriteReport(std::string_view name, Report::Level level, const std::string& text, const std::exception* error)
{
    size_t index = 0; // System, for a name that is none of the fifteen
    for (size_t i = 0; i < LOGGER_COUNT; ++i)
        if (name == LOGGER_NAMES[i])
            index = i;
    Logger& logger = LoggerAt(index); // writing resolves its settings, loading them first
    switch (level) {
    case Report::Level::Debug: logger.Debug(text); break;
    case Report::Level::Info: logger.Info(text); break;
    case Report::Level::Warning: logger.Warning(text); break;
    case Report::Level::Error: logger.Error(text); break;
    case Report::Level::Exception:
        if (error != nullptr)
            logger.Exception(*error);
        else
            logger.Warning(text);
        break;
    }
}

// Any program that logs links this file, so the core's lines reach the loggers from the start.
[[maybe_unused]] const bool s_reportSinkInstalled = (Report::SetSink(&WriteReport), true);

} // namespace

// ---- Logger parts that need the table ---------------------------------------------------------

Logger::Logger(std::string name)
    : m_name(std::move(name))
{
    // The registry is separate from LogState because the built-in loggers are constructed while
    // State() is still initialising its static; calling State() from here would re-enter that
    // initialisation.
    LoggerRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    registry.loggers.push_back(this);
}

Logger::~Logger()
{
    {
        LoggerRegistry& registry = Registry();
        std::lock_guard lock(registry.mutex);
        // The logger leaves the list before its file is closed, so ResetFilesForTests cannot reach
        // one that is half destroyed.
        std::erase(registry.loggers, this);
    }
    // A negative descriptor means no file is open.
    if (m_fileWriter >= 0)
        ::close(m_fileWriter);
}

// Looks the name up in the current table and caches the slot. Should a load publish a newer table
// in between, the cached slot belongs to the older one, which still exists.
const LogSlot& Logger::Resolve() const
{
    Log::EnsureLoaded();
    const LogTable* table = Detail::s_currentLogTable.load(std::memory_order_acquire);
    const auto it = table->entries.find(m_name);
    const LogSlot* slot = it != table->entries.end() ? &it->second.slot : &table->missing;
    m_slot.store(slot, std::memory_order_release);
    return *slot;
}

// ---- Log ---------------------------------------------------------------------------------------

Logger& Log::System()
{
    // The load comes first so that the caller's first line already meets the configured settings.
    // The index is the name's position in LOGGER_NAMES, as in the accessors below.
    return (EnsureLoaded(), LoggerAt(0));
}
Logger& Log::Net()
{
    return (EnsureLoaded(), LoggerAt(1));
}
Logger& Log::Input()
{
    return (EnsureLoaded(), LoggerAt(2));
}
Logger& Log::Asset()
{
    return (EnsureLoaded(), LoggerAt(3));
}
Logger& Log::Reset()
{
    return (EnsureLoaded(), LoggerAt(4));
}
Logger& Log::Scene()
{
    return (EnsureLoaded(), LoggerAt(5));
}
Logger& Log::Config()
{
    return (EnsureLoaded(), LoggerAt(6));
}
Logger& Log::DataTable()
{
    return (EnsureLoaded(), LoggerAt(7));
}
Logger& Log::GameString()
{
    return (EnsureLoaded(), LoggerAt(8));
}
Logger& Log::AnimatorEvent()
{
    return (EnsureLoaded(), LoggerAt(9));
}
Logger& Log::UpdateManager()
{
    return (EnsureLoaded(), LoggerAt(10));
}
Logger& Log::MissingAssets()
{
    return (EnsureLoaded(), LoggerAt(11));
}
Logger& Log::VersionChecker()
{
    return (EnsureLoaded(), LoggerAt(12));
}
Logger& Log::Act()
{
    return (EnsureLoaded(), LoggerAt(13));
}
Logger& Log::FullScreenFX()
{
    return (EnsureLoaded(), LoggerAt(14));
}

void Log::EnsureLoaded()
{
    LogState& state = State();
    // The acquire load keeps the usual path free of locks. The thread flag covers logging from
    // inside a load, where taking the mutex again would block the thread on itself.
    if (state.loaded.load(std::memory_order_acquire) || t_loading)
        return;
    std::lock_guard lock(state.loadMutex);
    // Another thread may have finished the load while this one waited. Relaxed order is enough
    // because the mutex already orders the two.
    if (!state.loaded.load(std::memory_order_relaxed))
        LoadLocked(state);
}

void Log::Load()
{
    LogState& state = State();
    if (t_loading)
        return; // called from inside a Load (a console subscriber, say): that Load is doing it
    // Unlike EnsureLoaded this does not look at `loaded`, so each call reads the configuration
    // again.
    std::lock_guard lock(state.loadMutex);
    LoadLocked(state);
}

void Log::SetConfigReader(ConfigReader reader)
{
    LogState& state = State();
    if (t_loading)
        return;
    std::lock_guard lock(state.loadMutex);
    const bool wasLoaded = state.loaded.load(std::memory_order_acquire);
    state.reader = std::move(reader);
    // Installed after a logger was first used (a static initialiser that logged): read the file
    // now, so that the order in which the program's parts start never loses "log.config".
    if (wasLoaded)
        LoadLocked(state);
}

bool Log::IsInited()
{
    // The first query triggers the load. The answer can stay false afterwards, when no file was
    // read or its text has yet to arrive.
    EnsureLoaded();
    return State().inited.load(std::memory_order_acquire);
}

std::optional<LogInfo> Log::GetLogInfo(std::string_view name)
{
    EnsureLoaded();
    const LogTable* table = Detail::s_currentLogTable.load(std::memory_order_acquire);
    const auto it = table->entries.find(name);
    if (it == table->entries.end())
        return std::nullopt;
    // Returns a copy, which a later load does not change.
    return it->second.info;
}

void Log::SetScreenSink(ScreenSink sink)
{
    LogState& state = State();
    // An empty function becomes a null pointer, which PrintScreen treats as no sink.
    auto shared = sink ? std::make_shared<const ScreenSink>(std::move(sink)) : nullptr;
    std::lock_guard lock(state.sinkMutex);
    state.sink = std::move(shared);
}

void Log::PrintScreen(const std::string& line)
{
    LogState& state = State();
    std::shared_ptr<const ScreenSink> sink;
    {
        std::lock_guard lock(state.sinkMutex);
        // Only the pointer is copied under the lock. The sink is called outside it, so it may
        // itself print or call SetScreenSink, and a sink replaced meanwhile lives until its call
        // returns.
        sink = state.sink;
    }
    if (!sink)
        return;
    try {
        (*sink)(line);
    } catch (...) {
        // Logging never raises to its caller; a failing on-screen console loses this line only.
    }
}

void Log::SetClockForTests(Clock clock)
{
    s_clock.store(clock, std::memory_order_release);
}

std::chrono::system_clock::time_point Log::Now()
{
    const Clock clock = s_clock.load(std::memory_order_acquire);
    // A null clock means real time, so passing null to SetClockForTests restores it.
    return clock ? clock() : std::chrono::system_clock::now();
}

void Log::ResetFilesForTests()
{
    LoggerRegistry& registry = Registry();
    // Held for the whole loop so no logger can be destroyed during it; ResetFileWriter must
    // therefore not create or destroy a Logger.
    std::lock_guard lock(registry.mutex);
    for (Logger* logger : registry.loggers)
        logger->ResetFileWriter();
}

} // namespace Basalt
