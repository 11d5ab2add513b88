/*
 * Tests a key-value store that keeps ints, floats and strings in one JSON file and a copy of them
 * in memory. The store is static, so the fixture points it at a fresh temporary folder and resets
 * its settings around each test. Reload drops the memory copy and the next access reads the file,
 * which is why tests call it before checking what was really stored. Restarts and crashes are
 * played out in forked child processes, with a hook that the save calls at named steps to kill or
 * slow the writer. Other tests cover damaged files, snapshots written from several threads and
 * text encoding.
 */
#include "platform/Application.h"
#include "platform/Console.h"
#include "platform/Preferences.h"
#include "support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using App = Platform::Application;
using Prefs = Platform::Preferences;
using Platform::Console;
using Platform::LogType;

namespace fs = std::filesystem;

// Picks the errors out of the console's recent messages. Expected counts therefore start from the
// last ClearRecent, in SetUp or inside the test.
std::vector<std::string> Errors()
{
    std::vector<std::string> out;
    for (const auto& m : Console::Recent())
        if (m.type == LogType::Error)
            out.push_back(m.message);
    return out;
}

// Runs body in a child process and returns how it ended (waitpid status).
int InChild(const std::function<int()>& body)
{
    // The child gets a copy of the parent's memory, including the data path and the globals set
    // before this call. Nothing it changes there comes back; only the files and the exit status
    // do.
    pid_t pid = fork();
    if (pid == 0) {
        // The child starts from the file, like a new run of the program.
        Prefs::Reload();
        // Leaves at once with the body's result as exit code. A normal return would carry on with
        // the remaining tests in the child, and exit() would run handlers copied from the parent.
        _exit(body());
    }
    int status = 0;
    EXPECT_GT(pid, 0);
    // A signal may interrupt the wait, which is then repeated. When fork failed, pid is -1 and
    // waitpid would wait for any child, so the loop is skipped; status then stays 0, which reads
    // as a normal exit, and the check above reports the failure.
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted to compare them with a
    // written-out list. The folder must exist, or the iterator throws.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test an empty store of its own. The data folder is named but not created, so tests
// can watch the first write make it. dir has to stay declared before folder, whose initial value
// is built from it.
class Preferences : public ::testing::Test {
protected:
    TestSupport::TempDir dir;
    std::string folder = dir / "data";

    void SetUp() override
    {
        App::ResetForTests();
        App::SetPersistentDataPath(folder);
        Prefs::SetAutoSave(true);
        Prefs::SetSaveStepHookForTests(nullptr);
        // Comes after the new path is set, so that the next access loads from this test's folder
        // and not from values cached for an earlier one.
        Prefs::Reload();
        // Last, so that a message from the steps above does not count in a test.
        Console::ClearRecent();
    }
    void TearDown() override
    {
        Prefs::SetSaveStepHookForTests(nullptr);
        Prefs::SetAutoSave(true);
        // Drops this test's values before the path is reset, so they cannot be taken for the
        // contents of another folder.
        Prefs::Reload();
        App::ResetForTests();
    }
    std::string File() const { return folder + "/prefs.json"; }
    std::string ReadFile() const { return dir.Read("data/prefs.json"); }
};

TEST_F(Preferences, LivesInThePersistentDataFolder)
{
    EXPECT_EQ(Prefs::FilePath(), folder + "/prefs.json");
    EXPECT_FALSE(fs::exists(folder)); // reading creates nothing
    EXPECT_EQ(Prefs::GetInt("missing", 5), 5);
    EXPECT_FALSE(fs::exists(folder));
    Prefs::SetInt("a", 1); // the first write creates the folder
    EXPECT_TRUE(fs::is_regular_file(File()));
    // The exact listing also proves that the write left no temporary file behind.
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string> { "prefs.json" });
}

TEST_F(Preferences, ValuesSurviveAReload)
{
    // The smallest and largest floats show whether the number text in the file keeps full
    // precision over the whole range.
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float big = std::numeric_limits<float>::max();
    struct IntCase {
        const char* key;
        int value;
    } ints[] = { { "zero", 0 }, { "min", INT_MIN }, { "max", INT_MAX }, { "neg", -42 } };
    struct FloatCase {
        const char* key;
        float value;
    } floats[] = { { "f.third", 1.0f / 3 }, { "f.tiny", tiny }, { "f.big", big }, { "f.negzero", -0.0f },
        { "f.inf", std::numeric_limits<float>::infinity() }, { "f.minf", -std::numeric_limits<float>::infinity() } };
    struct StringCase {
        const char* key;
        std::string value;
    } strings[] = { { "s.empty", "" }, { "s.plain", "hello" }, { "s.json", "{\"ints\": {}}" },
        { "s.long", std::string(100000, 'x') } };

    for (const auto& c : ints)
        Prefs::SetInt(c.key, c.value);
    for (const auto& c : floats)
        Prefs::SetFloat(c.key, c.value);
    for (const auto& c : strings)
        Prefs::SetString(c.key, c.value);
    // Kept out of the table because a NaN may come back with other bits; it is only asked to still
    // be a NaN.
    Prefs::SetFloat("f.nan", std::numeric_limits<float>::quiet_NaN());
    Prefs::Reload();

    // The default of 7 is not among the stored numbers, so a lost key cannot pass as a correct
    // value.
    for (const auto& c : ints)
        EXPECT_EQ(Prefs::GetInt(c.key, 7), c.value) << c.key;
    for (const auto& c : floats) {
        float got = Prefs::GetFloat(c.key, 7);
        // Compares bits, since == would accept 0.0 for the stored -0.0.
        EXPECT_EQ(std::memcmp(&got, &c.value, sizeof got), 0) << c.key << " read back as " << got;
    }
    for (const auto& c : strings)
        EXPECT_EQ(Prefs::GetString(c.key, "default"), c.value) << c.key;
    EXPECT_TRUE(std::isnan(Prefs::GetFloat("f.nan", 7)));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Preferences, ValuesSurviveARestartOfTheProcess)
{
    // A second process writes; this one reads.
    int status = InChild([] {
        Prefs::SetInt("ResVersion", 3);
        Prefs::SetString("Server", "127.0.0.1:8080");
        Prefs::SetFloat("Volume", 0.75f);
        // From here the child's changes stay in its memory until Save, unlike the three values
        // above, which went to the file as they were set.
        Prefs::SetAutoSave(false);
        Prefs::SetInt("Unsaved", 1);
        Prefs::SetInt("Saved", 2);
        // A failed check in the child would not reach the parent's test result, so success travels
        // as the exit code.
        return Prefs::Save() ? 0 : 1;
    });
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The parent's memory knows nothing of what the child wrote; it has to read the file.
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("ResVersion", 0), 3);
    EXPECT_EQ(Prefs::GetString("Server"), "127.0.0.1:8080");
    EXPECT_EQ(Prefs::GetFloat("Volume"), 0.75f);
    EXPECT_EQ(Prefs::GetInt("Saved"), 2);
    EXPECT_EQ(Prefs::GetInt("Unsaved"), 1); // Save writes everything, written through or not

    // This one writes; a second process reads.
    Prefs::SetInt("ResVersion", 4);
    Prefs::DeleteKey("Server");
    status = InChild([] {
        // InChild reloads before this runs, so these answers come from the file and not from the
        // values copied by fork.
        bool ok = Prefs::GetInt("ResVersion") == 4 && !Prefs::HasKey("Server") && Prefs::GetFloat("Volume") == 0.75f;
        return ok ? 0 : 1;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(Preferences, AutoSaveWritesThroughEverySetAndDelete)
{
    // One change to the store, and whether it should alter the file when auto-save is on.
    struct Step {
        const char* what;
        std::function<void()> change;
        bool changesFile;
    };
    const Step steps[] = {
        { "SetInt", [] { Prefs::SetInt("i", 1); }, true },
        { "SetFloat", [] { Prefs::SetFloat("f", 2.5f); }, true },
        { "SetString", [] { Prefs::SetString("s", "x"); }, true },
        { "DeleteKey", [] { Prefs::DeleteKey("i"); }, true },
        { "DeleteKey of a missing key", [] { Prefs::DeleteKey("never"); }, false },
        { "DeleteAll", [] { Prefs::DeleteAll(); }, true },
    };
    Prefs::SetString("seed", "0");
    for (bool autoSave : { true, false }) {
        Prefs::SetAutoSave(true);
        // Written with auto-save on, so both rounds start from a file that holds just the seed:
        // the DeleteAll that ends the first round emptied the store. Each later step then makes a
        // real difference if it is written.
        Prefs::SetString("seed", autoSave ? "1" : "2");
        Prefs::SetAutoSave(autoSave);
        for (const auto& s : steps) {
            SCOPED_TRACE(std::string(s.what) + (autoSave ? " (auto-save)" : " (no auto-save)"));
            const std::string before = ReadFile();
            s.change();
            // Compares contents, not times: the file must differ exactly when auto-save is on and
            // the step changes something.
            EXPECT_EQ(ReadFile() != before, autoSave && s.changesFile);
        }
    }
    // Without auto-save the cache went on; Save makes the file follow.
    Prefs::SetInt("later", 9);
    ASSERT_TRUE(Prefs::Save());
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("later"), 9);
    // In the second round DeleteAll touched memory alone and the seed was still in the file. Save
    // has to carry deletions over too, not just add new values.
    EXPECT_FALSE(Prefs::HasKey("seed")); // DeleteAll ran before
}

TEST_F(Preferences, SnapshotsWrittenFromOtherThreadsLeaveTheLatestOne)
{
    // Without this each SetInt would write the file itself, and the test could not tell what Write
    // did.
    Prefs::SetAutoSave(false);
    std::vector<Prefs::Snapshot> snapshots;
    for (int v = 1; v <= 8; ++v) {
        // Each snapshot keeps the values of its moment, so the list runs from v = 1 to v = 8,
        // oldest first.
        Prefs::SetInt("v", v);
        snapshots.push_back(Prefs::TakeSnapshot());
    }
    EXPECT_FALSE(fs::exists(File())) << "taking a snapshot writes nothing";
    // The latest first, then the older ones after it: they leave it as it is.
    ASSERT_TRUE(std::async(std::launch::async, [&] { return Prefs::Write(snapshots.back()); }).get());
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("v"), 8);
    // Writing an outdated snapshot still returns true: being overtaken by a newer one is not a
    // failure.
    EXPECT_TRUE(std::async(std::launch::async, [&] { return Prefs::Write(snapshots.front()); }).get());
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("v"), 8) << "an older snapshot does not replace a newer one";

    // All at once, in any order: one whole file, the latest, and no temporary file left.
    Prefs::SetInt("v", 9);
    snapshots.push_back(Prefs::TakeSnapshot());
    std::vector<std::thread> writers;
    // Nine threads are started from the newest snapshot to the oldest, each with its own copy.
    // Whatever order they reach Write in, the one with v = 9 must win.
    for (auto it = snapshots.rbegin(); it != snapshots.rend(); ++it)
        writers.emplace_back([snapshot = *it] { EXPECT_TRUE(Prefs::Write(snapshot)); });
    // All writers have to be done before the file is read and the folder listed.
    for (std::thread& writer : writers)
        writer.join();
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("v"), 9);
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string> { "prefs.json" });
    // Save takes its own snapshot: it is the latest.
    Prefs::SetInt("v", 10);
    ASSERT_TRUE(Prefs::Save());
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("v"), 10);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Preferences, ReloadForgetsTheCache)
{
    Prefs::SetInt("k", 1);
    // Changes the file behind the store's back. It has no floats section, so a missing section
    // counts as empty.
    dir.Write("data/prefs.json", R"({"ints": {"k": 2}, "strings": {"other": "yes"}})");
    EXPECT_EQ(Prefs::GetInt("k"), 1); // still the loaded values
    EXPECT_FALSE(Prefs::HasKey("other"));
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("k"), 2);
    EXPECT_EQ(Prefs::GetString("other"), "yes");

    // A host that moves the persistent folder reloads and sees the other store.
    TestSupport::TempDir other;
    App::SetPersistentDataPath(other.Str());
    Prefs::Reload();
    // The other folder holds no file yet, so a value still found here would come from the old
    // store.
    EXPECT_FALSE(Prefs::HasKey("k"));
}

TEST_F(Preferences, GetOfAnotherTypeReturnsTheDefault)
{
    Prefs::SetInt("int", 5);
    Prefs::SetFloat("float", 1.5f);
    Prefs::SetString("string", "7");
    // The first pass asks the values as they were set, the second as they were read from the file.
    // The Reload at the end of the body makes the difference.
    for (bool reloaded : { false, true }) {
        SCOPED_TRACE(reloaded ? "after reload" : "cached");
        EXPECT_EQ(Prefs::GetString("int", "d"), "d");
        EXPECT_EQ(Prefs::GetFloat("int", -1), -1);
        EXPECT_EQ(Prefs::GetInt("float", -1), -1);
        EXPECT_EQ(Prefs::GetString("float", "d"), "d");
        // The text is "7", yet it is not parsed as a number; nor are ints and floats converted
        // into each other.
        EXPECT_EQ(Prefs::GetInt("string", -1), -1);
        EXPECT_EQ(Prefs::GetFloat("string", -1), -1);
        EXPECT_TRUE(Prefs::HasKey("int") && Prefs::HasKey("float") && Prefs::HasKey("string"));
        Prefs::Reload();
    }
    // Setting another type replaces the value.
    Prefs::SetString("int", "now text");
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("int", -1), -1);
    EXPECT_EQ(Prefs::GetString("int"), "now text");
}

TEST_F(Preferences, KeysAndTextsKeepAnyUnicode)
{
    // Texts with a NUL are built with an explicit length, because a plain literal would end at it.
    // The two spellings of é differ in bytes and must stay two keys, so nothing may normalize
    // them. All entries are stored before the first is read, so keys that collided would show up
    // as wrong values.
    const std::vector<std::pair<std::string, std::string>> entries = {
        { "ключ", "значение" },
        { "鍵🔑", "値 — ✓ 𝄞" },
        { "", "empty key" },
        { "quote\"back\\slash", "tab\tnew\nline\r" },
        { std::string("nul\0inside", 10), std::string("a\0b", 3) },
        { "\x01\x1f control", "\x7f" },
        { "ints", "a key named like a section" },
        { "e\xcc\x81", "decomposed é stays decomposed" },
        { "\xc3\xa9", "composed é is another key" },
    };
    for (const auto& [k, v] : entries)
        Prefs::SetString(k, v);
    Prefs::Reload();
    for (const auto& [k, v] : entries)
        EXPECT_EQ(Prefs::GetString(k, "missing"), v) << k;
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Preferences, InvalidUtf8IsRefusedAndTheStoreStaysSaveable)
{
    Prefs::SetInt("good", 1);
    const std::string before = ReadFile();
    // Auto-save is on, so each accepted call would alter the file. The first two have a bad key
    // and the third a bad value, and each logs one error.
    Prefs::SetString("bad\xff", "v");
    Prefs::SetInt("\xc0\xaf", 1); // overlong '/'
    Prefs::SetString("k", "\xed\xa0\x80"); // a lone surrogate
    EXPECT_EQ(Errors().size(), 3u);
    EXPECT_FALSE(Prefs::HasKey("k"));
    EXPECT_EQ(ReadFile(), before);
    // Had a bad text entered the memory copy, it would be part of every later save. A valid write
    // that survives a reload shows that none did.
    Prefs::SetInt("good", 2);
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("good"), 2);
}

TEST_F(Preferences, CorruptFileStartsEmptyAndIsKeptAside)
{
    // Each content fails at a different depth: no JSON at all, the wrong outer type, a wrong
    // section, a wrong value. 2147483648 is one more than the largest int, so it is refused and
    // not wrapped. An empty file counts as damaged, unlike a missing one.
    const std::vector<std::pair<const char*, std::string>> bad = {
        { "empty file", "" },
        { "truncated", R"({"ints": {"a": 1)" },
        { "not JSON", "a=1\n" },
        { "binary", std::string("\xff\xfe\x00\x01", 4) },
        { "invalid UTF-8 in a text", "{\"strings\": {\"a\": \"\xff\"}}" },
        { "an array", "[1, 2]" },
        { "a section that is not an object", R"({"ints": 3})" },
        { "text among the ints", R"({"ints": {"a": "1"}})" },
        { "fraction among the ints", R"({"ints": {"a": 1.5}})" },
        { "int out of range", R"({"ints": {"a": 2147483648}})" },
        { "int below range", R"({"ints": {"a": -2147483649}})" },
        { "a word among the floats", R"({"floats": {"a": "fast"}})" },
        { "a number among the strings", R"({"strings": {"a": 1}})" },
    };
    for (const auto& [what, content] : bad) {
        SCOPED_TRACE(what);
        Prefs::SetAutoSave(false);
        dir.Write("data/prefs.json", content);
        // Removes the copy kept by the previous round, so that the one found below is from this
        // content.
        fs::remove(File() + ".bad");
        Prefs::Reload();
        // Reload by itself reads nothing, so clearing the messages after it loses none: the load
        // and its error come with the first access below.
        Console::ClearRecent();

        EXPECT_EQ(Prefs::GetInt("a", 7), 7);
        EXPECT_FALSE(Prefs::HasKey("a"));
        auto errors = Errors();
        // Two reads give one error: the load runs once, and then the empty store in memory
        // answers.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(File()), std::string::npos) << errors[0];
        // The damaged file is moved away, not copied, so the next save finds the path free. The
        // kept copy must match byte for byte.
        EXPECT_FALSE(fs::exists(File()));
        EXPECT_EQ(dir.Read("data/prefs.json.bad"), content);

        // The store works again at once.
        Prefs::SetAutoSave(true);
        Prefs::SetInt("a", 8);
        Prefs::Reload();
        EXPECT_EQ(Prefs::GetInt("a", 7), 8);
        // Still the one error from the damaged file: the newly written one loads without
        // complaint.
        EXPECT_EQ(Errors().size(), 1u);
    }
}

TEST_F(Preferences, UnreadableFileStartsEmptyAndIsKeptAside)
{
    // The path exists but cannot be read as a file. The folder has to be moved aside with its
    // contents, which the inner folder proves.
    fs::create_directories(File() + "/inside"); // a folder where the file should be
    EXPECT_FALSE(Prefs::HasKey("a"));
    EXPECT_EQ(Errors().size(), 1u);
    EXPECT_TRUE(fs::is_directory(File() + ".bad/inside"));
    Prefs::SetInt("a", 1);
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("a"), 1);
}

TEST_F(Preferences, SaveReportsAFolderThatCannotBeMade)
{
    // A regular file stands where a parent folder is needed, so the data folder cannot be created
    // below it.
    dir.Write("blocker", "a file, not a folder");
    App::SetPersistentDataPath(dir / "blocker/data");
    Prefs::Reload();
    // Otherwise SetInt would try to save as well and could add an error of its own to the count.
    Prefs::SetAutoSave(false);
    Prefs::SetInt("a", 1);
    EXPECT_FALSE(Prefs::Save());
    EXPECT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Prefs::GetInt("a"), 1); // the values stay in memory
}

// Entry k of generation g: its text names both, and lengths vary so that a mix of two
// generations cannot line up by accident.
std::string EntryKey(int k) { return "key" + std::to_string(k); }

// EntryText(2, 5) is "g2/5/" followed by 64 + 5 = 69 times 'c'. The letters repeat after 26
// generations, but the number in front still tells them apart.
std::string EntryText(int generation, int k)
{
    std::string text = "g";
    text += std::to_string(generation);
    text += '/';
    text += std::to_string(k);
    text += '/';
    text.append(static_cast<size_t>(64 + k % 64), static_cast<char>('a' + generation % 26));
    return text;
}

// The store a test writes before a save it interrupts, and the one that save writes.
void FillStore(int generation, int count)
{
    // Uses the same keys for every generation, so a newer one replaces the older completely.
    // Callers turn auto-save off first, or each of these sets would be written to the file by
    // itself.
    Prefs::SetInt("generation", generation);
    for (int k = 0; k < count; ++k)
        Prefs::SetString(EntryKey(k), EntryText(generation, k));
}

// The generation of the stored values, or -1 when they are not one whole generation.
int WholeGeneration(int count)
{
    int g = Prefs::GetInt("generation", -1);
    if (g < 0)
        return -1;
    // The number names the generation, and each text must then match it; one entry from another
    // save is enough to fail.
    for (int k = 0; k < count; ++k)
        if (Prefs::GetString(EntryKey(k)) != EntryText(g, k))
            return -1;
    // The key just past the end must be missing, so that a store with more entries than expected
    // does not pass.
    return Prefs::HasKey(EntryKey(count)) ? -1 : g;
}

// The step at which the hook kills its process, or null for none. It is set before the fork, so
// the child inherits it.
const char* g_killAt = nullptr;

void KillAtStep(const char* step)
{
    // SIGKILL cannot be caught, so no cleanup or flush runs, as in a real crash.
    if (g_killAt && std::strcmp(step, g_killAt) == 0)
        raise(SIGKILL);
}

TEST_F(Preferences, WriterKilledAtEachStepLeavesTheOldOrTheNewStore)
{
    constexpr int COUNT = 200;
    struct Case {
        const char* step;
        int expectedGeneration;
    };
    // The rename is the turning point. Before it the finished generation 1 is still the file,
    // however much of the temporary one is written; from it on, readers get generation 2.
    const Case cases[] = {
        { "temp-created", 1 },
        { "temp-half-written", 1 },
        { "temp-synced", 1 },
        { "renamed", 2 },
        { "folder-synced", 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        Prefs::SetAutoSave(false);
        Prefs::DeleteAll();
        FillStore(1, COUNT);
        ASSERT_TRUE(Prefs::Save());
        g_killAt = c.step;
        int status = InChild([] {
            // Set in the child alone: in the parent, its own next save would kill the test.
            Prefs::SetSaveStepHookForTests(&KillAtStep);
            Prefs::SetAutoSave(false);
            FillStore(2, COUNT);
            Prefs::Save();
            return 0; // not reached: the hook kills the writer
        });
        g_killAt = nullptr;
        // A normal exit would mean that the save never reported this step and the case tested
        // nothing.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        Console::ClearRecent();
        Prefs::Reload();
        EXPECT_EQ(WholeGeneration(COUNT), c.expectedGeneration);
        EXPECT_TRUE(Errors().empty());
        // The dead writer's temporary file is cleared away on load.
        EXPECT_EQ(FolderEntries(folder), std::vector<std::string> { "prefs.json" });
    }
}

TEST_F(Preferences, TemporaryFileOfALiveWriterIsLeftAlone)
{
    Prefs::SetInt("a", 1);
    // Temporary files end in their writer's process id. The parent of this test process is alive,
    // so its id stands for a writer still at work. The content is broken JSON, which would fail to
    // load if it were taken for the store.
    const std::string live = "prefs.json.tmp-" + std::to_string(getppid());
    dir.Write("data/" + live, "{");
    Prefs::Reload();
    EXPECT_EQ(Prefs::GetInt("a"), 1);
    EXPECT_EQ(FolderEntries(folder), (std::vector<std::string> { "prefs.json", live }));
}

// Widens the moments while the temporary file is being written, so that random kills land
// inside a save often.
void PauseAtEachStep(const char* step)
{
    // The save reports three such steps, so each save takes at least 30 ms longer, all of it while
    // the temporary file exists.
    if (std::strncmp(step, "temp-", 5) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST_F(Preferences, WriterKilledAtRandomMomentsLeavesAWholeStore)
{
    constexpr int COUNT = 500;
    constexpr int ROUNDS = 20;
    Prefs::SetAutoSave(false);
    FillStore(0, COUNT);
    ASSERT_TRUE(Prefs::Save());
    // What one round of the writer below costs on this machine and build.
    Prefs::SetSaveStepHookForTests(&PauseAtEachStep);
    auto start = std::chrono::steady_clock::now();
    Prefs::Reload();
    FillStore(0, COUNT);
    ASSERT_TRUE(Prefs::Save());
    const auto cycle = std::chrono::steady_clock::now() - start;
    Prefs::SetSaveStepHookForTests(nullptr);

    int lastSeen = 0;
    int newerSeen = 0;
    int killedWhileWriting = 0;
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // InChild would wait for the child to end, but here the parent has to go on and kill it
        // while it runs.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Prefs::Reload();
            Prefs::SetSaveStepHookForTests(&PauseAtEachStep);
            Prefs::SetAutoSave(false);
            // Save whole new generations until killed.
            for (int g = Prefs::GetInt("generation") + 1;; ++g) {
                FillStore(g, COUNT);
                Prefs::Save();
            }
        }
        // From within the first load to several saves in, a different phase every round.
        std::this_thread::sleep_for(cycle / 5 + cycle * round / 6 + cycle * ((round * 7) % 10) / 30);
        kill(pid, SIGKILL);
        int status = 0;
        // The child must be gone before the folder is examined; until then it could still be
        // writing.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ASSERT_TRUE(WIFSIGNALED(status));
        // Has to come before the next load, which clears away a dead writer's temporary file. If
        // the file is there, the kill fell between its creation and the rename.
        killedWhileWriting += fs::exists(File() + ".tmp-" + std::to_string(pid));

        Console::ClearRecent();
        Prefs::Reload();
        int g = WholeGeneration(COUNT);
        // A mix yields -1 and fails, since lastSeen is never below 0. An equal generation is fine:
        // the writer died before its first rename.
        ASSERT_GE(g, lastSeen) << "a mix or an older store";
        newerSeen += g > lastSeen;
        lastSeen = g;
        EXPECT_TRUE(Errors().empty());
        EXPECT_FALSE(fs::exists(File() + ".bad"));
    }
    // Kills landed both inside saves and after whole ones, so both paths were tried.
    EXPECT_GT(killedWhileWriting, 0);
    EXPECT_GT(newerSeen, 0);
}

} // namespace
