/*
 * Keeps int, float and string values by key in one in-memory store, backed by a JSON file in the
 * persistent data folder. The file is read lazily: the first access to the values loads it, and
 * Reload merely drops them so that the next access reads again. A change edits the map and, while
 * auto-save is on, at once saves the whole store. Saving has two stages: TakeSnapshot turns the
 * values into text with a rising order number, and Write puts that text on disk under a lock,
 * skipping snapshots older than the last one written. A file that cannot be read or parsed is
 * moved aside and the store starts empty.
 */
#include "platform/Preferences.h"

#include "platform/Application.h"
#include "platform/Console.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <variant>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace Platform {

namespace {

using json = nlohmann::json;
using Value = std::variant<int, float, std::string>;

constexpr const char* FILE_NAME = "prefs.json";
// Followed by the writer's process id, as in prefs.json.tmp-1234; RemoveStaleTemporaries relies on
// this shape to find the owner of a leftover file.
constexpr const char* TEMP_INFIX = ".tmp-";
constexpr int FORMAT = 1;

struct Store {
    bool loaded = false;
    // One map for the three types, so a key holds one value of one type: SetString on a key that
    // held an int replaces the int.
    std::map<std::string, Value> values;
    bool autoSave = true;
    Preferences::SaveStepHook hook = nullptr;
};

Store& S()
{
    static Store store;
    return store;
}

// Tells the hook, if one is set, which stage of a save has just been reached. It runs inside Write
// while the write lock is held, so a hook must not save in turn.
void Step(const char* name)
{
    if (S().hook)
        S().hook(name);
}

std::string ErrnoText(int err) { return std::strerror(err); }

// Checked with the same rules the writer applies, so whatever is accepted can be saved.
bool IsUtf8(const std::string& text)
{
    // dump throws on text that is not valid UTF-8, which makes a trial dump the test.
    try {
        (void)json(text).dump();
        return true;
    } catch (const json::exception&) {
        return false;
    }
}

// Runs before a setter touches the store, so a refused key or text leaves the old value in place
// and triggers no save.
bool Accept(const char* what, const std::string& key, const std::string* text = nullptr)
{
    if (!IsUtf8(key)) {
        Console::LogError(std::string("Preferences.") + what + ": the key is not valid UTF-8");
        return false;
    }
    if (text && !IsUtf8(*text)) {
        Console::LogError(std::string("Preferences.") + what + ": the text of \"" + key + "\" is not valid UTF-8");
        return false;
    }
    return true;
}

// JSON has no spelling for these, so they are kept as words.
json FloatToJson(float v)
{
    // The library would write NaN and infinities as null, which FloatFromJson refuses, and that
    // would condemn the whole file on the next load.
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v > 0 ? "Infinity" : "-Infinity";
    // Widening to double is exact, so narrowing it again on load gives back the same float.
    return static_cast<double>(v);
}

bool FloatFromJson(const json& j, float& out)
{
    if (j.is_number()) {
        out = static_cast<float>(j.get<double>());
        return true;
    }
    if (!j.is_string())
        return false;
    const auto& s = j.get_ref<const std::string&>();
    if (s == "NaN")
        out = std::numeric_limits<float>::quiet_NaN();
    else if (s == "Infinity")
        out = std::numeric_limits<float>::infinity();
    else if (s == "-Infinity")
        out = -std::numeric_limits<float>::infinity();
    else
        return false;
    return true;
}

std::string Serialize(const std::map<std::string, Value>& values)
{
    json ints = json::object(), floats = json::object(), strings = json::object();
    for (const auto& [key, value] : values) {
        // Sorts each value into the section of its type; the section alone tells Parse which type
        // to restore, so 1 under "floats" comes back as a float.
        if (const int* i = std::get_if<int>(&value))
            ints[key] = *i;
        else if (const float* f = std::get_if<float>(&value))
            floats[key] = FloatToJson(*f);
        else
            strings[key] = std::get<std::string>(value);
    }
    json doc = json::object();
    doc["format"] = FORMAT;
    doc["ints"] = std::move(ints);
    doc["floats"] = std::move(floats);
    doc["strings"] = std::move(strings);
    return doc.dump(1) + "\n";
}

// Fills values from the file's text; false with the reason when the text is not a store.
bool Parse(const std::string& text, std::map<std::string, Value>& values, std::string& why)
{
    // With exceptions turned off, bad text yields a discarded value instead of a throw.
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        why = "not JSON";
        return false;
    }
    if (!doc.is_object()) {
        why = "not a JSON object";
        return false;
    }
    // Feeds each entry of a named section to take and stops at the first one refused. A missing
    // section counts as empty, not as an error.
    auto section = [&](const char* name, auto&& take) {
        auto it = doc.find(name);
        if (it == doc.end())
            return true;
        if (!it->is_object()) {
            why = std::string("\"") + name + "\" is not an object";
            return false;
        }
        for (const auto& [key, value] : it->items()) {
            if (!take(key, value)) {
                why = std::string("\"") + name + "\" holds a value of the wrong type at \"" + key + "\"";
                return false;
            }
        }
        return true;
    };
    // The sections run in order and stop at the first failure, so values may be partly filled when
    // this returns false; the caller has to clear it.
    return section("ints",
               [&](const std::string& key, const json& v) {
                   if (!v.is_number_integer())
                       return false;
                   // Unsigned numbers are compared as unsigned, because 18446744073709551615 read
                   // as int64_t would become -1 and pass the range check. 3000000000 is refused
                   // too, being above 2147483647.
                   if (v.is_number_unsigned() ? v.get<uint64_t>() > static_cast<uint64_t>(INT_MAX)
                                              : (v.get<int64_t>() < INT_MIN || v.get<int64_t>() > INT_MAX))
                       return false;
                   values[key] = static_cast<int>(v.get<int64_t>());
                   return true;
               })
        && section("floats",
            [&](const std::string& key, const json& v) {
                float f = 0;
                if (!FloatFromJson(v, f))
                    return false;
                values[key] = f;
                return true;
            })
        && section("strings", [&](const std::string& key, const json& v) {
               if (!v.is_string())
                   return false;
               values[key] = v.get<std::string>();
               return true;
           });
}

enum class ReadResult { Ok, Missing, Failed };

ReadResult ReadWhole(const std::string& path, std::string& out, int& err)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        // A missing file or folder is the normal state before the first save, so it is kept apart
        // from real read errors, which are logged.
        return err == ENOENT || err == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            err = errno;
            ::close(fd);
            return ReadResult::Failed;
        }
        if (n == 0)
            break;
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return ReadResult::Ok;
}

void MoveAside(const std::string& path)
{
    std::string bad = path + ".bad";
    std::error_code ec;
    // Clears an earlier .bad, even if it is a folder, which rename could not replace with a file.
    // Only the latest rejected file is therefore kept.
    std::filesystem::remove_all(bad, ec);
    if (::rename(path.c_str(), bad.c_str()) != 0)
        Console::LogError("Preferences: cannot move " + path + " aside to " + bad + ": " + ErrnoText(errno));
}

// Temporary files of writers that died before their rename; a live writer's file stays.
void RemoveStaleTemporaries(const std::string& folder)
{
    const std::string prefix = std::string(FILE_NAME) + TEMP_INFIX;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string digits = name.substr(prefix.size());
        // At most nine digits, so the number fits a 32-bit pid: 999999999 is below 2147483647.
        // Names with anything else after the infix are not ours to delete.
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        pid_t pid = static_cast<pid_t>(std::stol(digits));
        // Signal 0 sends nothing and only tests whether the process exists. Only ESRCH proves it
        // gone; a refusal such as EPERM means it is alive under another user, so its file stays.
        if (pid == ::getpid() || (::kill(pid, 0) == 0 || errno != ESRCH))
            continue;
        std::error_code removeError;
        std::filesystem::remove(it->path(), removeError);
    }
}

void Load()
{
    Store& s = S();
    s.values.clear();
    // Set before reading, so a missing or rejected file is not tried again on each access; the
    // store simply stays empty until Reload.
    s.loaded = true;
    const std::string folder = Application::PersistentDataPath();
    const std::string path = folder + "/" + FILE_NAME;
    RemoveStaleTemporaries(folder);
    std::string text;
    int err = 0;
    switch (ReadWhole(path, text, err)) {
    case ReadResult::Missing: return;
    case ReadResult::Failed:
        Console::LogError("Preferences: cannot read " + path + ": " + ErrnoText(err)
            + "; starting empty, the file is kept as " + FILE_NAME + ".bad");
        // Without the move, the next save would replace the file and lose what it held.
        MoveAside(path);
        return;
    case ReadResult::Ok: break;
    }
    std::string why;
    if (!Parse(text, s.values, why)) {
        // Drops entries that Parse took in before it met the bad one, so a corrupt file is never
        // half loaded.
        s.values.clear();
        Console::LogError("Preferences: " + path + " is corrupt (" + why + "); starting empty, the file is kept as "
            + FILE_NAME + ".bad");
        MoveAside(path);
    }
}

// The way to the values for getters, setters and snapshots; going through S() directly would miss
// the values still on disk.
Store& Loaded()
{
    if (!S().loaded)
        Load();
    return S();
}

// write may take fewer bytes than asked, so this continues from where it stopped until nothing is
// left.
bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The old file stays in place until the complete new one is on disk under another
// name; rename then swaps them in one step, so readers never see a mix.
bool WriteAtomically(const std::string& folder, const std::string& path, const std::string& text)
{
    auto fail = [&](const std::string& what, int err) {
        Console::LogError("Preferences.Save: " + what + ": " + ErrnoText(err));
        return false;
    };
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return fail("cannot create " + folder, ec.value());

    const std::string temp = path + TEMP_INFIX + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail("cannot create " + temp, errno);
    // Saves errno first, since close and unlink can overwrite it, then removes the temporary file;
    // the file at path is not touched.
    auto abandon = [&](const std::string& what) {
        int err = errno;
        if (fd >= 0)
            ::close(fd);
        ::unlink(temp.c_str());
        return fail(what, err);
    };
    Step("temp-created");
    // Written in two parts so that the hook can be called while the file is incomplete: 101 bytes
    // go out as 50, then 51.
    const size_t half = text.size() / 2;
    if (!WriteAll(fd, text.data(), half))
        return abandon("cannot write " + temp);
    Step("temp-half-written");
    if (!WriteAll(fd, text.data() + half, text.size() - half))
        return abandon("cannot write " + temp);
    // The data must reach the disk before the rename, or a crash could leave the final name
    // pointing at an incomplete file.
    if (::fsync(fd) != 0)
        return abandon("cannot flush " + temp);
    int closed = ::close(fd);
    // Marks the descriptor as spent, so abandon does not close it a second time.
    fd = -1;
    if (closed != 0)
        return abandon("cannot close " + temp);
    Step("temp-synced");
    if (::rename(temp.c_str(), path.c_str()) != 0)
        return abandon("cannot replace " + path);
    Step("renamed");

    // The rename itself is durable only once the folder's entry is on disk.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // From here on a failure returns false although the new file already stands at path; only its
    // durability is in doubt.
    if (dir < 0)
        return fail("cannot open " + folder + " to flush it", errno);
    int synced = ::fsync(dir);
    int err = errno;
    ::close(dir);
    // Some file systems cannot flush a folder; the rename is then as durable as they allow.
    if (synced != 0 && err != EINVAL && err != ENOTSUP)
        return fail("cannot flush " + folder, err);
    Step("folder-synced");
    return true;
}

// A failed save is logged further down and does not undo the change, which stays in memory for the
// next save.
void WriteThrough()
{
    if (S().autoSave)
        Preferences::Save();
}

template <class T>
void Set(const char* what, const std::string& key, T value)
{
    if (!Accept(what, key))
        return;
    Loaded().values[key] = Value(std::move(value));
    WriteThrough();
}

template <class T>
T Get(const std::string& key, const T& defaultValue)
{
    const auto& values = Loaded().values;
    auto it = values.find(key);
    if (it == values.end())
        return defaultValue;
    // Types are not converted: after SetInt("x", 3), GetFloat("x", 1.5f) returns 1.5.
    const T* v = std::get_if<T>(&it->second);
    return v ? *v : defaultValue;
}

} // namespace

int Preferences::GetInt(const std::string& key, int defaultValue) { return Get<int>(key, defaultValue); }
void Preferences::SetInt(const std::string& key, int value) { Set("SetInt", key, value); }

std::string Preferences::GetString(const std::string& key, const std::string& defaultValue)
{
    return Get<std::string>(key, defaultValue);
}

// Does not go through Set, because here the text has to be checked as well as the key.
void Preferences::SetString(const std::string& key, const std::string& value)
{
    if (!Accept("SetString", key, &value))
        return;
    Loaded().values[key] = Value(value);
    WriteThrough();
}

float Preferences::GetFloat(const std::string& key, float defaultValue) { return Get<float>(key, defaultValue); }
void Preferences::SetFloat(const std::string& key, float value) { Set("SetFloat", key, value); }

bool Preferences::HasKey(const std::string& key) { return Loaded().values.count(key) != 0; }

void Preferences::DeleteKey(const std::string& key)
{
    // Deleting a key that is not there changes nothing, so it causes no write.
    if (Loaded().values.erase(key) != 0)
        WriteThrough();
}

void Preferences::DeleteAll()
{
    Loaded().values.clear();
    WriteThrough();
}

bool Preferences::Save() { return Write(TakeSnapshot()); }

// Reads the store and raises the counter without a lock, so it must not run alongside other uses
// of the store. Write needs only the finished text, not the values.
Preferences::Snapshot Preferences::TakeSnapshot()
{
    static uint64_t s_taken = 0;
    return { Application::PersistentDataPath(), Serialize(Loaded().values), ++s_taken };
}

bool Preferences::Write(const Snapshot& snapshot)
{
    // One writer at a time: they share the temporary file's name, and the file must end as the
    // latest snapshot, whichever write finishes last.
    static std::mutex s_writing;
    static uint64_t s_written = 0;
    std::lock_guard lock(s_writing);
    // If snapshot 5 reached the disk first, a late snapshot 4 is dropped and still reports
    // success, as newer data is already saved.
    if (snapshot.order < s_written)
        return true;
    const bool ok = WriteAtomically(snapshot.folder, snapshot.folder + "/" + FILE_NAME, snapshot.text);
    // A failed write leaves the mark alone, so if 5 fails, a waiting 4 can still be written.
    if (ok)
        s_written = snapshot.order;
    return ok;
}

// Turning it on writes nothing by itself; changes made while it was off go out with the next
// change or Save.
void Preferences::SetAutoSave(bool autoSave) { S().autoSave = autoSave; }

bool Preferences::AutoSave() { return S().autoSave; }

// Changes not yet saved are lost here. The auto-save setting and the hook stay as they are.
void Preferences::Reload()
{
    S().values.clear();
    S().loaded = false;
}

std::string Preferences::FilePath() { return Application::PersistentDataPath() + "/" + FILE_NAME; }

void Preferences::SetSaveStepHookForTests(SaveStepHook hook) { S().hook = hook; }

} // namespace Platform
