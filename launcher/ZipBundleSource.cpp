/*
 * Reads one asset out of a bundle by walking the zip's entries until the name matches, then
 * collecting that entry chunk by chunk in memory. Reader and buffer are local to the call, so
 * calls share no state.
 */
#include "launcher/ZipBundleSource.h"

#include "framework/files/FileUtils.h"
#include "launcher/GameLog.h"
#include "platform/zip/ZipArchive.h"

#include <filesystem>

namespace Morrow {

std::string ZipBundleSource::BundlePath(std::string_view bundleName) { return Basalt::FileUtils::GetAssetPath(bundleName); }

std::optional<std::string> ZipBundleSource::ReadAsset(std::string_view bundleName, std::string_view assetName)
{
    const std::string path = BundlePath(bundleName);
    std::error_code ec;
    // With the error_code overload a file system error counts as a missing bundle instead of
    // throwing.
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    Platform::ZipReader reader;
    if (Platform::ZipResult r = reader.Open(path); r != Platform::ZipResult::Ok) {
        GameLog::Launcher().Error("ZipBundleSource.ReadAsset() - Cannot open bundle \"{0}\": {1} {2}", path,
            Platform::ZipResultName(r), reader.ErrorText());
        return std::nullopt;
    }
    Platform::ZipEntry entry;
    while (reader.Next(entry)) {
        if (entry.isDirectory || entry.name != assetName)
            continue;
        // Checked before the reserve below, so a damaged size field cannot demand a huge
        // allocation. An entry of exactly 536,870,912 bytes still passes.
        if (entry.size > MAX_ASSET_BYTES) {
            GameLog::Launcher().Error("ZipBundleSource.ReadAsset() - Asset \"{0}\" of \"{1}\" is too large ({2} bytes).",
                std::string(assetName), path, static_cast<int64_t>(entry.size));
            return std::nullopt;
        }
        std::string bytes;
        bytes.reserve(static_cast<size_t>(entry.size));
        Platform::ZipResult r = reader.OpenEntry(entry.index);
        char buffer[16384];
        size_t got = 0;
        // Ok with zero bytes marks the end of the entry; any other result leaves the loop in r and
        // is reported below, so a partly read asset is not returned. If each read fills the
        // buffer, 40,000 bytes arrive as 16,384, 16,384 and 7,232.
        while (r == Platform::ZipResult::Ok) {
            r = reader.ReadChunk(buffer, sizeof(buffer), got);
            if (r != Platform::ZipResult::Ok || got == 0)
                break;
            bytes.append(buffer, got);
        }
        if (r != Platform::ZipResult::Ok) {
            GameLog::Launcher().Error("ZipBundleSource.ReadAsset() - Cannot read asset \"{0}\" of \"{1}\": {2} {3}",
                std::string(assetName), path, Platform::ZipResultName(r), reader.ErrorText());
            return std::nullopt;
        }
        return bytes;
    }
    return std::nullopt;
}

} // namespace Morrow
