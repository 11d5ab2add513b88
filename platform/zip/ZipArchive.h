#pragma once
// ZipArchive — reading and writing zip archives for the file utilities and the resource update.
//
// Reading, one entry at a time (what a frame-by-frame unpacker does):
//   1. Platform::ZipReader reader;  if (reader.Open(path) != ZipResult::Ok) report reader.ErrorText();
//   2. for (uint64_t i = 0; i < reader.EntryCount(); ++i) { ZipEntry e; reader.Entry(i, e); ... }
//      or, as a cursor: while (reader.Next(e)) { ... }
//   3. Copy one entry in chunks of your own size:
//        reader.OpenEntry(e.index);
//        size_t got; while (reader.ReadChunk(buf, 2048, got) == ZipResult::Ok && got > 0) write(buf, got);
//      or let the reader write it: reader.ExtractEntryTo(e.index, targetFolder).
// Reading all of it: reader.ExtractAll(targetFolder, progress, &cancelFlag) unpacks every entry,
// on a few worker threads when the archive is large enough to gain from it.
//
// Writing:
//   Platform::ZipWriter w;  w.Create(path, 9);  w.AddFile("a/b.txt", "/disk/b.txt");
//   w.AddBytes("c.bin", bytes);  w.AddFolder("empty/");  w.Close();
// Nothing reaches the disk before Close(), which writes a temporary file and renames it.
//
// Safety. Entry names are outside input. Every name that becomes a path goes through
// NormaliseEntryName (ZipEntryName.h); unsafe names and symbolic-link entries are refused with
// UnsafeEntryName, and extraction never writes outside the target folder nor through a
// symbolic link found below it. An entry must produce exactly its declared uncompressed size:
// reading stops one byte past it and fails with SizeMismatch (a zip bomb that under-declares
// its size cannot fill the disk), and ExtractLimits caps the total. Open refuses (NotAZip) an
// archive whose entries overlap each other or the central directory: many directory entries
// pointing at one stored stretch are the classic zip bomb. A file is written under its
// UnpackingName ("<name>:part", a name no entry can have) beside its final place and renamed
// only once complete and checked, so an interrupted extraction never leaves a file that looks
// complete, and no entry is ever mistaken for another's unfinished file.
//
// What it will not do: encrypted entries (refused as ReadError), preserve permissions, times
// or links, or repair damaged archives. Results are codes plus ErrorText(); nothing throws.
// A reader or writer belongs to one thread at a time.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/zip/ZipEntryName.h"

namespace Platform {

enum class ZipResult : int {
    Ok = 0,
    NotFound = 1,        // the archive (or a file to add) does not exist
    NotAZip = 2,         // the archive exists but is not a readable zip archive
    ReadError = 3,       // reading the archive or an entry failed (damaged data, bad CRC, encryption)
    UnsafeEntryName = 4, // an entry's name or kind would leave the target folder
    SizeMismatch = 5,    // an entry's data is longer or shorter than its declared size
    WriteError = 6,      // creating a folder or writing a file failed
    Suspended = 7,       // the caller's cancel flag was set
    LimitExceeded = 8,   // the archive would extract more than ExtractLimits allows
    InvalidArgument = 9, // no archive or entry open, index out of range, level outside 0..9
};

// "Ok", "NotFound", ... for logs.
const char* ZipResultName(ZipResult result);

struct ZipEntry {
    uint64_t index = 0;
    std::string name;            // as stored (UTF-8 when the archive says so)
    bool isDirectory = false;    // the name ends with '/' or '\'
    bool isSymlink = false;      // unix mode in the external attributes says S_IFLNK
    uint64_t size = 0;           // declared uncompressed size
    uint64_t compressedSize = 0;
};

// Extraction knobs; every zero value is the default.
struct ExtractLimits {
    uint64_t maxTotalBytes = 0; // cap on the sum of extracted sizes; 0 = 16 GiB
    int threads = 0;            // ExtractAll workers; 0 = up to 4 when the archive is big enough
};

// Called on the calling thread as entries complete: entries done (folders included) and the
// total. With worker threads several completions may arrive as one call; the last call says
// total when everything was extracted.
using ZipProgress = std::function<void(uint64_t done, uint64_t total)>;

class ZipReader {
public:
    ZipReader();
    ~ZipReader();
    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Opens an archive for reading (closing any previous one).
    ZipResult Open(const std::string& path);
    void Close();
    bool IsOpen() const;

    // Number of entries, folders included; -1 when no archive is open.
    int64_t EntryCount() const;

    // The entry at an index.
    ZipResult Entry(uint64_t index, ZipEntry& out);
    // Cursor over the entries: fills `out` with the next one and returns true, false after the
    // last (or on an error, see ErrorText). Rewind() starts again at the first.
    bool Next(ZipEntry& out);
    void Rewind();

    // Chunked reading of one entry. OpenEntry closes any entry already open. ReadChunk fills
    // up to `capacity` bytes and sets `got`; got == 0 with Ok means the entry is complete and
    // its size and CRC were right. Any error closes the entry.
    ZipResult OpenEntry(uint64_t index);
    ZipResult ReadChunk(void* buffer, size_t capacity, size_t& got);
    void CloseEntry();

    // Writes one entry below targetFolder (created when missing): a folder entry makes the
    // folder, a file entry is written under its UnpackingName and renamed over any existing file.
    ZipResult ExtractEntryTo(uint64_t index, const std::string& targetFolder);

    // Extracts every entry. All names, kinds and the size cap are checked before anything is
    // written, so a hostile archive is refused whole. Stops at the first failure (a partial
    // file is removed; entries finished before it stay). `cancel` is polled between entries
    // and between chunks and ends the call with Suspended.
    ZipResult ExtractAll(const std::string& targetFolder, const ZipProgress& progress = {},
                         const std::atomic<bool>* cancel = nullptr, const ExtractLimits& limits = {});

    // What went wrong in the last call that did not return Ok.
    const std::string& ErrorText() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

class ZipWriter {
public:
    ZipWriter();
    ~ZipWriter(); // discards an archive that was not closed
    ZipWriter(ZipWriter&&) noexcept;
    ZipWriter& operator=(ZipWriter&&) noexcept;
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Starts a new archive at path (replacing an existing file on Close). Level 0 stores,
    // 1..9 deflates.
    ZipResult Create(const std::string& path, int level = 9);

    // Adds the file at sourcePath, read in chunks of chunkSize bytes when Close() writes the
    // archive. A read error there ends that entry at the bytes read so far and is listed in
    // ReadErrors(); the rest of the archive is still written.
    ZipResult AddFile(const std::string& entryName, const std::string& sourcePath, size_t chunkSize = 1024);
    // Adds bytes (copied now).
    ZipResult AddBytes(const std::string& entryName, std::string_view bytes);
    // Adds a folder entry; a '/' is appended when missing.
    ZipResult AddFolder(const std::string& entryName);

    // Writes the archive. Entry names were checked with IsSafeEntryName when added.
    ZipResult Close();

    // Files whose reading failed during Close(), with the reason: "path: reason".
    const std::vector<std::string>& ReadErrors() const;
    const std::string& ErrorText() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace Platform
