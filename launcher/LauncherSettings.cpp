/*
 * Holds the host's settings in one process-wide object and picks the module key from the first
 * source that applies, reading key files anew on each call.
 */
#include "launcher/LauncherSettings.h"

#include "platform/Application.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace Morrow {

namespace {
std::optional<std::string> ReadTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Only a file that cannot be opened is none; an empty one answers an empty string.
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

LauncherSettings& LauncherSettings::Current()
{
    static LauncherSettings settings;
    return settings;
}

std::optional<std::string> LauncherSettings::ModulePublicKey()
{
    if (!Current().modulePublicKey.empty())
        return Current().modulePublicKey;
    // A variable set to empty text counts as unset, so the shipped file is tried.
    if (const char* file = std::getenv(std::string(PUBLIC_KEY_ENVIRONMENT_VARIABLE).c_str()); file && *file)
        return ReadTextFile(file);
    const std::string shipped = Platform::Application::StreamingAssetsPath();
    if (shipped.empty())
        return std::nullopt;
    return ReadTextFile(shipped + "/" + std::string(MODULE_PUBLIC_KEY_FILE_NAME));
}

} // namespace Morrow
