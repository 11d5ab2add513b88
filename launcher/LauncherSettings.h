#pragma once
// LauncherSettings: what the host tells the launcher before the first scene.
//
//     Morrow::LauncherSettings::Current().modulePublicKey = ReadFile("dev_public.pem");
//     Morrow::LauncherSettings::Current().serverUrl = "http://127.0.0.1:8080/";
//
// The module public key. The game module arrives as downloaded code; the launcher runs it only
// when its detached signature verifies against this key (CodeSignature.h: a PEM public key or
// 64 hexadecimal digits). ModulePublicKey() answers the first of:
//   1. Current().modulePublicKey, when not empty (the morrow host's --public-key <file>);
//   2. the contents of the file named by the environment variable MORROW_PUBLIC_KEY_FILE (a named
//      file that cannot be read is no key: the shipped one does not silently stand in for it);
//   3. the file MODULE_PUBLIC_KEY_FILE_NAME in the streaming-assets folder (shipped with the
//      application package);
// and none when there is no key at all, which refuses every module.
// The key is never taken from the persistent data folder or its update folder: downloaded
// content must not bring the key it is checked with.
//
// serverUrl is the version server's base address for the launcher's update manager; empty
// leaves the build's own choice.
// Main thread.
#include <optional>
#include <string>
#include <string_view>

namespace Morrow {

struct LauncherSettings {
    static constexpr std::string_view PUBLIC_KEY_ENVIRONMENT_VARIABLE = "MORROW_PUBLIC_KEY_FILE";
    static constexpr std::string_view MODULE_PUBLIC_KEY_FILE_NAME = "module_public_key.pem";

    std::string modulePublicKey;
    std::string serverUrl;

    static LauncherSettings& Current();
    // The key text to verify the game module with (see above), or none.
    static std::optional<std::string> ModulePublicKey();
};

} // namespace Morrow
