#pragma once

// Vars: the application's settings, read from "client.config" (the ConfigFile format).
//
//   std::string mode = Basalt::Vars::Key("Application.Mode").GetStr("Public");
//   bool send = Basalt::Vars::Key("Application").Key("SendExceptions").GetBool(true);
//
// The file is read once, on first use, with a light load of the bare name "client.config"
// (a plain file of that name, else the application's own copy: the downloaded copy in the
// update folder, else the one shipped in the package). Every entry becomes a setting under its
// full key, "{section}.{key}" exactly as written; keys compare case-sensitively, and a later
// entry with the same full key replaces an earlier one. No file, or one that cannot be read:
// every read gives its default (the config reader has reported why on the Config logger).
// RefreshVars() reads the file again and replaces the settings as a whole; VarKey objects stay
// valid, since they hold only their key.
//
// Reads of a present setting:
//   GetStr    the text as written ("public" stays "public")
//   GetInt    the text as a 32-bit integer, GetFloat as a float (lenient: blanks, sign,
//             parentheses, thousands separators, exponent, currency symbol; current culture);
//             a text that does not parse gives 0, not the default
//   GetBool   true for "on", "1", "true" after trimming and lower-casing, false for anything else
//
// The settings the framework reads:
//   "Application.Mode"            text, "Public" (any other value makes an internal build)
//   "Localization.Locale"         text, the default locale's name
//   "Application.SendExceptions"  bool, true
//   "Application.SendErrors"      bool, false
//   "Application.SendAsserts"     bool, false
//
// Threads: reads may come from any thread (the error reporter reads from where an error was
// logged); the settings in force are swapped as a whole. On the web player the file arrives in a
// later frame; until then every read gives its default.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace Basalt {

// A setting's full key: section name, a point, entry key.
class VarKey {
public:
    explicit VarKey(std::string key);
    // key + "." + subKey
    VarKey(std::string_view key, std::string_view subKey);

    // A new key for this key + "." + subKey.
    VarKey Key(std::string_view subKey) const { return VarKey(m_key, subKey); }
    const std::string& FullKey() const { return m_key; }

    std::string GetStr(std::string_view defaultValue) const;
    int32_t GetInt(int32_t defaultValue) const;
    float GetFloat(float defaultValue) const;
    bool GetBool(bool defaultValue) const;

private:
    std::string m_key;
};

// The settings read from one version of the file.
class VarsInternal {
public:
    // The settings in force (read on first use). Keep the pointer for a consistent view.
    static std::shared_ptr<const VarsInternal> Get();
    static void RefreshVars();

    bool Contains(std::string_view key) const;
    // The key must be present: std::out_of_range otherwise.
    const std::string& Value(std::string_view key) const;

private:
    static std::shared_ptr<const VarsInternal> Read();

    std::map<std::string, std::string, std::less<>> m_vars;
};

class Vars {
public:
    Vars() = delete;

    static constexpr const char* CONFIG_FILE_NAME = "client.config";

    static VarKey Key(std::string key) { return VarKey(std::move(key)); }
    static void RefreshVars() { VarsInternal::RefreshVars(); }
    static std::string GetClientConfigPath() { return CONFIG_FILE_NAME; }
};

} // namespace Basalt
