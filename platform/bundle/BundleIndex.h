#pragma once
// BundleIndex — the table of contents every bundle file carries.
//
// A bundle file is a zip archive. Its assets are ordinary entries; one more entry, named
// INDEX_ENTRY_NAME ("bundle.index"), says which assets the archive holds: for each asset its
// name, its type name, the zip entry holding its bytes and the size of those bytes. Readers never
// guess from entry names; an archive without a valid index is not a bundle.
//
// Index format, version 1 (all integers little-endian, texts UTF-8 without terminator):
//
//     offset  size  field
//     0       4     signature "MBIX"
//     4       2     format version, 1
//     6       2     flags, 0 (a reader refuses flags it does not know)
//     8       4     asset count N
//     12      2+L   bundle name: length L (1..255), then L bytes
//     then N asset records, in the order GetAllAssetNames lists them:
//             2+A   asset name: length A (1..1024), then A bytes
//             2+T   type name: length T (1..64), then T bytes of [A-Za-z0-9_.]
//             2+E   entry name: length E (1..1024), then E bytes
//             8     size of the asset's bytes (uncompressed)
//     nothing follows the last record.
//
// Rules beyond the layout, all checked by ReadBundleIndex:
//   - the bundle name is a plain file name: no '/', '\\' or ':', not "." or "..";
//   - asset names are unique within the bundle; entry names are unique, are safe and already
//     normalised zip entry names (platform/zip/ZipEntryName.h) and are never the index itself;
//   - N is at most MAX_ASSETS and must fit in the bytes that are left, so a hostile count never
//     makes the reader reserve memory it will not fill.
// Version 1 is what WriteBundleIndex writes. A later version that only appends fields to the
// records must raise the version; a reader of version 1 refuses it with UnsupportedVersion
// rather than misreading it.
//
// The reader is pure (bytes in, table or result code out), so it is also the fuzz target's entry
// point (fuzz/bundleindex).
#include "platform/bundle/BundleResult.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

struct BundleIndexEntry {
    std::string name;  // the asset name callers ask for
    std::string type;  // "TextAsset", "ObjectTemplate", "Scene", "AssetBundleManifest", or any other type name
    std::string entry; // the zip entry holding the bytes
    uint64_t size = 0; // uncompressed size of the entry
};

struct BundleIndex {
    static constexpr std::string_view INDEX_ENTRY_NAME = "bundle.index";
    static constexpr uint16_t FORMAT_VERSION = 1;
    static constexpr uint32_t MAX_ASSETS = 1u << 20;
    static constexpr size_t MAX_BUNDLE_NAME = 255;
    static constexpr size_t MAX_ASSET_NAME = 1024;
    static constexpr size_t MAX_TYPE_NAME = 64;
    static constexpr size_t MAX_ENTRY_NAME = 1024;

    std::string bundleName;
    std::vector<BundleIndexEntry> assets;
};

// Reads an index. On anything but Ok, `out` is left empty and *error (when given) says what and
// where ("asset 3: entry name is not a safe zip entry name").
BundleResult ReadBundleIndex(std::span<const uint8_t> bytes, BundleIndex& out, std::string* error = nullptr);
BundleResult ReadBundleIndex(std::string_view bytes, BundleIndex& out, std::string* error = nullptr);

// Checks an index against the rules above and writes it; InvalidArgument (and *error) when it
// breaks one, so a writer can never produce what the reader refuses.
BundleResult WriteBundleIndex(const BundleIndex& index, std::string& out, std::string* error = nullptr);

// Whether a text may be a bundle's name (a plain file name, see above).
bool IsValidBundleName(std::string_view name);
// Whether a text may be an asset type name.
bool IsValidAssetTypeName(std::string_view type);

} // namespace Platform
