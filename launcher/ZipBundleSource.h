#pragma once
// ZipBundleSource: the launcher's stand-in for taking assets out of bundles, until the asset
// loader (framework/assets) lands. The default LauncherServices hooks read through it.
//
//     std::optional<std::string> bytes = Morrow::ZipBundleSource::ReadAsset("assembly.bundle", "Morrow.Game.bytes");
//
// A bundle here is a zip archive whose entries are its assets, each entry named exactly as the
// asset (case-sensitive); the bundle file is found as every shipped file is, the downloaded copy
// in the update folder first (Basalt::FileUtils::GetAssetPath). The archive is opened for one
// read and closed again, so there is no cache to clear. A missing bundle or asset answers none
// without a message (the launcher skips missing metadata silently); a damaged one is reported
// on GameLog::Launcher.
// Main thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Morrow {

class ZipBundleSource {
public:
    // An asset larger than this is refused as damaged.
    static constexpr uint64_t MAX_ASSET_BYTES = uint64_t(512) << 20;

    static std::string BundlePath(std::string_view bundleName);
    static std::optional<std::string> ReadAsset(std::string_view bundleName, std::string_view assetName);
};

} // namespace Morrow
