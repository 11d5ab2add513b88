#pragma once
// The preferences store: integer, float and text values by key, kept in one file in the
// persistent data folder ("prefs.json").
//
//     Platform::Preferences::SetInt("ResVersion", 3);
//     Platform::Preferences::Save();               // durable now
//     int v = Platform::Preferences::GetInt("ResVersion", 0);
//
// The file is replaced atomically (write a temporary file, flush it to disk, rename over
// the old one), so after a crash at any point it holds the old or the new content, never
// a mix. Values are loaded on first use; Set… writes through at once unless
// SetAutoSave(false). A corrupt or unreadable file is reported on the console and the
// store starts empty (the bad file is kept aside as "prefs.json.bad").
//
// A key holds one value of one type: Set… of another type replaces it, Get… of another
// type returns the default. Keys and texts are UTF-8 with any characters; one that is
// not valid UTF-8 is refused with a console error. The file is JSON:
// { "format": 1, "ints": { key: n }, "floats": { key: x }, "strings": { key: text } }.
// Main thread only, but for Write below.
//
// Writing off the main thread: a store flushes the disk twice per write, which a busy disk can
// make last longer than a frame. A caller that keeps such waits off its main thread changes
// values with SetAutoSave(false), takes a Snapshot on the main thread and hands it to Write on
// another thread. Writes go one at a time and in the order their snapshots were taken: a
// snapshot older than the one last written leaves the file as it is (Save takes one too, and
// waits for a Write in progress).
#include <cstdint>
#include <optional>
#include <string>

namespace Platform {

class Preferences {
public:
    static int GetInt(const std::string& key, int defaultValue = 0);
    static void SetInt(const std::string& key, int value);
    static std::string GetString(const std::string& key, const std::string& defaultValue = {});
    static void SetString(const std::string& key, const std::string& value);
    static float GetFloat(const std::string& key, float defaultValue = 0);
    static void SetFloat(const std::string& key, float value);
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    // Writes the file now; false (and a console error) when it cannot be written.
    static bool Save();
    static void SetAutoSave(bool autoSave);
    static bool AutoSave();

    // The file's content as Save would write it now, and where.
    struct Snapshot {
        std::string folder;
        std::string text;
        uint64_t order = 0;
    };
    static Snapshot TakeSnapshot();
    // Writes a snapshot as Save does, from any thread; true also when a later one is written
    // already (this one is then left out).
    static bool Write(const Snapshot& snapshot);
    // Forgets the loaded values so the next access reads the file again (tests, and a
    // host that changes the persistent data folder).
    static void Reload();
    // The file's path.
    static std::string FilePath();

    // Tests: called at each step of Save ("temp-created", "temp-half-written",
    // "temp-synced", "renamed", "folder-synced") so a test can stop the writer there.
    using SaveStepHook = void (*)(const char* step);
    static void SetSaveStepHookForTests(SaveStepHook hook);
};

} // namespace Platform
