#pragma once
// PatchTools (libpatch_tools) — binary patches for the resource update and the packaging tool.
//
// Applying (what the launcher does for every "<name>.patch" in a package):
//   std::string error = Platform::bspath(installedFile, newFile, patchFile);
//   if (!error.empty()) report it;   // nothing was written at newFile
// The patch kind is told by its first bytes:
//   - "BSDIFF40": the classic bsdiff 4 format — a 32-byte header (magic, then three 8-byte
//     sign-magnitude numbers: the control block's compressed length, the diff block's
//     compressed length, the new file's size) and three bzip2 streams: control triples
//     (add length, copy length, old-position seek), diff bytes (added to old bytes), extra
//     bytes (copied as they are);
//   - the zstd frame magic 28 B5 2F FD: a frame made with the old file as reference prefix,
//     as `zstd --patch-from=old new` writes it.
//
// Making (the packaging tool, and tests that must not depend on external programs):
//   Platform::bsdiff(oldFile, newFile, patchFile);          // bsdiff 4, suffix array by libdivsufsort
//   Platform::zstd_patch(oldFile, newFile, patchFile, 19);   // --patch-from compatible
// Both return an empty text on success, else the error.
//
// Guarantees of bspath:
//   - a patch is outside input: every length, size and seek is checked before use; the old
//     position may wander outside the old file as the classic format allows (only bytes inside
//     it are added), but nothing is ever read or written out of bounds, and arithmetic that
//     would overflow is refused; truncated streams and data left over after the new file is
//     complete (in any of the three streams or after the last one) are errors;
//   - the new file is written as "<newfile>.part" and renamed once complete; on any failure no
//     new file is left behind (an existing file at newfile stays untouched). newfile may name
//     the old file itself;
//   - memory stays small: the old file is mapped, not read, its resident pages are given back
//     as the patch walks it, and the new file streams out through a 1 MiB buffer. The three
//     bzip2 streams are decoded on three threads into bounded buffers. A zstd frame's decoding
//     window is bounded by the old file's size and the expected new size (BspatchOptions), with
//     MAX_ZSTD_WINDOW_LOG above all, never by the sizes the frame itself declares: without an
//     expected size the bound is the old file's size or DEFAULT_ZSTD_WINDOW_LOG, the larger;
//   - with an expected new size, a patch that declares or produces any other size is refused
//     as soon as that shows, so a hostile patch cannot fill the disk either.
//
// What it will not do: make a durable copy (no fsync: the caller checks the result's hash
// anyway), or accept old files of 2 GiB and more in bsdiff (the suffix array is 32-bit).
#include <cstdint>
#include <string>

namespace Platform {

// Applies patchfile to oldfile and writes newfile. Empty text on success, else the error.
std::string bspath(const std::string& oldfile, const std::string& newfile, const std::string& patchfile);

// zstd decoding windows: 2^DEFAULT without an expected size (or above it when the old file
// needs more), never above 2^MAX (packages stay below 2 GiB, and so do their files).
constexpr unsigned DEFAULT_ZSTD_WINDOW_LOG = 27;
constexpr unsigned MAX_ZSTD_WINDOW_LOG = 31;

struct BspatchOptions {
    // Decode the three bzip2 streams on the calling thread, one after the other, instead of
    // on three threads (for comparison and for callers that must not start threads).
    bool sequentialDecode = false;
    // >= 0: the size the new file must have (from the package's own list); the patch may not
    // declare or produce another. -1: not known.
    int64_t expectedNewSize = -1;
};
std::string bspath(const std::string& oldfile, const std::string& newfile, const std::string& patchfile,
                   const BspatchOptions& options);

// Writes a bsdiff 4 patch turning oldfile into newfile (written as "<patchfile>.part", renamed).
std::string bsdiff(const std::string& oldfile, const std::string& newfile, const std::string& patchfile);

// Writes a zstd patch (one frame, old file as reference prefix, long-distance matching,
// content size and checksum recorded) that `zstd -d --patch-from=oldfile` also applies.
// level is 1..19 (values outside are clamped).
std::string zstd_patch(const std::string& oldfile, const std::string& newfile, const std::string& patchfile,
                       int level = 19);

} // namespace Platform
