#pragma once
// Private to platform/bundle: an opened bundle file — its archive, its index and the look-up
// tables built from it. Made on a worker thread (asynchronous opens) or the main thread, then
// shared by the bundle object and any pending asset reads; the archive is read under `lock`.
#include "platform/bundle/BundleIndex.h"
#include "platform/zip/ZipArchive.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform::Detail {

struct BundleData {
    std::string path;
    BundleIndex index;
    // Asset name -> position in index.assets, sorted by name for binary search. Also holds each
    // path-like name's short form (the file name without extension: "ui/Panel.json" -> "Panel")
    // unless another asset has that name or short form first, so callers that know only the short
    // form find the asset. Flat and sorted: opening a bundle of n assets allocates once here.
    std::vector<std::pair<std::string_view, uint32_t>> byName;
    std::vector<uint64_t> zipIndex; // per asset: its entry's index in the archive

    std::mutex lock; // guards reader
    ZipReader reader;

    // Position of an asset in the index, or -1.
    int64_t Find(std::string_view name) const;
    // Reads one asset's bytes (any thread).
    BundleResult Read(uint32_t asset, std::string& out, std::string& error);
};

// Opens a bundle file; progress (when given) moves from 0 to 0.9 as the steps complete.
BundleResult OpenBundleData(const std::string& path, std::shared_ptr<BundleData>& out, std::string& error,
                            std::atomic<float>* progress = nullptr);

// The file name of a path without extension: "a/b/Panel.json" -> "Panel".
std::string_view ShortAssetName(std::string_view name);

} // namespace Platform::Detail
