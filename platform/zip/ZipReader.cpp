/*
 * Reads zip archives through libzip from a read-only memory mapping and unpacks them to disk.
 * Opening maps the file, lets libzip parse it, then walks the raw directory records and refuses
 * entries that overlap. An extracted file passes from a size-checking stream through one buffer
 * into a temporary file, which is renamed into place when whole. Extracting everything checks all
 * entries first, makes the folders, then writes the files on the calling thread or on workers with
 * archive handles of their own. The reader's state sits in Impl, whose error string holds the text
 * of the last failure.
 */
#include "platform/zip/ZipArchive.h"
#include "platform/zip/ZipLibrary.h"

#include <zip.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

namespace Platform {

// The switch has no default, so a compiler can warn about an enumerator without a name; a value
// outside the enum ends as "Unknown".
const char* ZipResultName(ZipResult result)
{
    switch (result) {
    case ZipResult::Ok: return "Ok";
    case ZipResult::NotFound: return "NotFound";
    case ZipResult::NotAZip: return "NotAZip";
    case ZipResult::ReadError: return "ReadError";
    case ZipResult::UnsafeEntryName: return "UnsafeEntryName";
    case ZipResult::SizeMismatch: return "SizeMismatch";
    case ZipResult::WriteError: return "WriteError";
    case ZipResult::Suspended: return "Suspended";
    case ZipResult::LimitExceeded: return "LimitExceeded";
    case ZipResult::InvalidArgument: return "InvalidArgument";
    }
    return "Unknown";
}

namespace {

// Applies when the caller leaves maxTotalBytes at 0: 16 << 30 is 16 GiB of declared, unpacked file
// data.
constexpr uint64_t DEFAULT_MAX_TOTAL_BYTES = 16ull << 30;
// One read and one write per MiB keeps the per-chunk cost (libzip layers, write syscalls)
// far below the inflate cost.
constexpr size_t EXTRACT_BUFFER_BYTES = 1u << 20;
// Bounds the automatic choice only; a thread count set by the caller is limited just by the number
// of files.
constexpr int MAX_AUTO_THREADS = 4;
// Below these a thread pool costs more than it saves.
constexpr size_t PARALLEL_MIN_FILES = 8;
// Both minimums must be met: 1000 tiny files that add up to 1 MiB are still written on one thread.
constexpr uint64_t PARALLEL_MIN_BYTES = 4u << 20;

std::string Errno(int err)
{
    return std::strerror(err);
}

// Reading a central or local header makes libzip convert its DOS time with mktime, which
// rewrites glibc's time-zone state under a lock that thread sanitizers cannot see. Header
// reads are rare (once per archive and per entry), so they are simply serialised.
std::mutex s_headerLock;

// The archive is mapped once; every zip_t (the reader's and each worker's) reads from the
// mapping, so entry reads are memory copies instead of seek+read system calls.
zip_t* OpenOnMapping(const void* data, size_t size, zip_error_t* error)
{
    ZipDetail::PrepareLibzip();
    std::lock_guard lock(s_headerLock);
    // The 0 tells libzip not to free the memory. It reads the mapping in place, so the mapping
    // must outlive every handle opened on it.
    zip_source_t* source = zip_source_buffer_create(data, size, 0, error);
    if (!source)
        return nullptr;
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, error);
    // Only a successful open takes over the source; after a failure it still belongs to this
    // function.
    if (!archive)
        zip_source_free(source);
    return archive;
}

// For entries made on Unix the upper 16 bits of the external attributes hold the file mode:
// 0xA1FF0000 gives 0xA1FF, octal 120777, whose type bits say symbolic link. Entries from other
// systems, or with unreadable attributes, count as no link.
bool IsSymlinkEntry(zip_t* archive, uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0)
        return false;
    return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

bool IsUnixFolderEntry(zip_t* archive, uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0)
        return false;
    return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFDIR;
}

// Fields that libzip does not mark as valid become 0 or an empty name. A size of 0 set this way is
// still enforced when reading, so data in such an entry ends in SizeMismatch.
ZipResult StatEntry(zip_t* archive, uint64_t index, ZipEntry& out, std::string& error)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) != 0) {
        error = "entry " + std::to_string(index) + ": " + zip_strerror(archive);
        return ZipResult::ReadError;
    }
    out.index = index;
    out.name = (st.valid & ZIP_STAT_NAME) && st.name ? st.name : "";
    out.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    out.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    out.isSymlink = IsSymlinkEntry(archive, index);
    // Either sign is enough: a folder may be marked by its Unix mode alone, without a trailing
    // slash in its name.
    out.isDirectory = IsFolderEntryName(out.name) || IsUnixFolderEntry(archive, index);
    return ZipResult::Ok;
}

// Reads an entry while holding it to its declared size: at most declared + 1 bytes are ever
// asked for, so a lying size is noticed after one surplus byte whatever the real length.
class EntryStream {
public:
    ~EntryStream() { Close(); }

    ZipResult Open(zip_t* archive, const ZipEntry& entry, std::string& error)
    {
        // The stream is reused from entry to entry, so the previous libzip handle is released
        // before a new one replaces it.
        Close();
        {
            std::lock_guard lock(s_headerLock);
            m_file = zip_fopen_index(archive, entry.index, 0);
        }
        if (!m_file) {
            error = "cannot open entry '" + entry.name + "': " + zip_strerror(archive);
            return ZipResult::ReadError;
        }
        m_name = entry.name;
        m_declared = entry.size;
        m_read = 0;
        m_finished = false;
        return ZipResult::Ok;
    }

    bool IsOpen() const { return m_file != nullptr; }

    // Ok with `got` at 0 means the end, reported only once the byte count equals the declared
    // size, and repeated on further calls. A failed read or a size mismatch closes the stream, so
    // the next call returns InvalidArgument.
    ZipResult Read(void* buffer, size_t capacity, size_t& got, std::string& error)
    {
        got = 0;
        if (!m_file) {
            error = "no entry is open";
            return ZipResult::InvalidArgument;
        }
        if (m_finished)
            return ZipResult::Ok;
        // With 10 bytes declared and a capacity of 4, the requests are 4, 4 and 3. If the third
        // brings 2 bytes the total is 10, and one more request for 1 byte confirms the end; if it
        // brings 3, the total of 11 is a mismatch. m_read never exceeds m_declared here, because a
        // surplus closes the stream.
        uint64_t allowed = m_declared - m_read + 1;
        size_t want = static_cast<size_t>(std::min<uint64_t>(capacity, allowed));
        zip_int64_t n = zip_fread(m_file, buffer, want);
        if (n < 0) {
            zip_error_t* zerr = zip_file_get_error(m_file);
            bool inconsistent = zip_error_code_zip(zerr) == ZIP_ER_INCONS;
            error = "reading entry '" + m_name + "' failed: " + zip_error_strerror(zerr);
            Close();
            // libzip reports a stream that ends before its declared size as inconsistent.
            return inconsistent ? ZipResult::SizeMismatch : ZipResult::ReadError;
        }
        m_read += static_cast<uint64_t>(n);
        if (m_read > m_declared) {
            error = "entry '" + m_name + "' holds more than its declared " + std::to_string(m_declared) + " bytes";
            Close();
            return ZipResult::SizeMismatch;
        }
        if (n == 0) {
            if (m_read != m_declared) {
                error = "entry '" + m_name + "' ends after " + std::to_string(m_read) + " of its declared "
                    + std::to_string(m_declared) + " bytes";
                Close();
                return ZipResult::SizeMismatch;
            }
            m_finished = true;
        }
        got = static_cast<size_t>(n);
        return ZipResult::Ok;
    }

    void Close()
    {
        if (m_file)
            zip_fclose(m_file);
        m_file = nullptr;
    }

private:
    zip_file_t* m_file = nullptr;
    std::string m_name;
    uint64_t m_declared = 0;
    uint64_t m_read = 0;
    bool m_finished = false;
};

// A file written beside its final place and renamed into it once complete.
class PartFile {
public:
    ~PartFile() { Abort(); }

    // The temporary file lies in the same folder as the final one, so the later rename stays
    // within one file system. A leftover from an interrupted run is removed first, since O_EXCL
    // would otherwise fail on it.
    bool Open(const std::string& finalPath, std::string& error)
    {
        m_final = finalPath;
        m_part = UnpackingName(finalPath);
        ::unlink(m_part.c_str());
        // O_EXCL|O_NOFOLLOW: never write through a link someone placed at the .part name.
        m_fd = ::open(m_part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (m_fd < 0) {
            error = "cannot create '" + m_part + "': " + Errno(errno);
            return false;
        }
        return true;
    }

    // write may take fewer bytes than it was given, so the loop goes on with the rest; a call
    // interrupted by a signal is simply repeated.
    bool Write(const void* data, size_t size, std::string& error)
    {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            ssize_t n = ::write(m_fd, p, size);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                error = "cannot write '" + m_part + "': " + Errno(errno);
                return false;
            }
            p += n;
            size -= static_cast<size_t>(n);
        }
        return true;
    }

    bool Commit(std::string& error)
    {
        // The descriptor is given up before close is tried, so Abort cannot close it a second
        // time. Abort does nothing from then on, which is why both failure paths below remove the
        // temporary file themselves.
        int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0) {
            error = "cannot write '" + m_part + "': " + Errno(errno);
            ::unlink(m_part.c_str());
            return false;
        }
        // rename replaces an existing file in one step: a reader of the final path finds either
        // the old content or the complete new one.
        if (::rename(m_part.c_str(), m_final.c_str()) != 0) {
            error = "cannot rename '" + m_part + "' to '" + m_final + "': " + Errno(errno);
            ::unlink(m_part.c_str());
            return false;
        }
        return true;
    }

    // Run by the destructor, so every early return in WriteFileEntry discards the unfinished file.
    // After Commit, or when Open failed, m_fd is -1 and nothing happens.
    void Abort()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            ::unlink(m_part.c_str());
        }
        m_fd = -1;
    }

private:
    std::string m_final;
    std::string m_part;
    int m_fd = -1;
};

// Creates root/relative segment by segment, refusing to pass through a symbolic link or a
// non-folder that already exists below root.
ZipResult EnsureFolder(const std::string& root, const std::string& relative, std::string& error)
{
    // With root "out" and relative "a/b" this checks or makes "out/a", then "out/a/b". An empty
    // relative path means the root itself and returns Ok at once.
    std::string path = root;
    size_t start = 0;
    while (start < relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        path += '/';
        path.append(relative, start, end - start);
        start = end + 1;

        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            if (::mkdir(path.c_str(), 0755) == 0)
                continue;
            // EEXIST means something appeared between lstat and mkdir. It is looked at again and
            // must pass the same link and folder checks as anything that was there before.
            if (errno != EEXIST || ::lstat(path.c_str(), &st) != 0) {
                error = "cannot create folder '" + path + "': " + Errno(errno);
                return ZipResult::WriteError;
            }
        }
        if (S_ISLNK(st.st_mode)) {
            error = "'" + path + "' is a symbolic link; refusing to extract through it";
            return ZipResult::UnsafeEntryName;
        }
        if (!S_ISDIR(st.st_mode)) {
            error = "'" + path + "' exists and is not a folder";
            return ZipResult::WriteError;
        }
    }
    return ZipResult::Ok;
}

ZipResult EnsureRoot(const std::string& root, std::string& error)
{
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    // The error of create_directories is passed over, because what counts is whether a folder is
    // there afterwards. is_directory follows links, so the root itself may be a link to a folder,
    // unlike the folders below it.
    if (!std::filesystem::is_directory(root, ec)) {
        error = "cannot create target folder '" + root + "'";
        return ZipResult::WriteError;
    }
    return ZipResult::Ok;
}

// Gives a root to which "/" and a relative path can be appended: "out\" becomes "out", an empty
// string becomes ".", and a lone "/" is kept.
std::string TrimRoot(std::string root)
{
    std::replace(root.begin(), root.end(), '\\', '/');
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root.empty() ? std::string(".") : root;
}

// "a/b/c.txt" gives "a/b"; a name without a slash gives an empty string, which EnsureFolder takes
// as the root.
std::string ParentOf(const std::string& relative)
{
    size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

// The checks every entry passes before anything is written.
ZipResult CheckEntry(const ZipEntry& entry, std::string& relative, std::string& error)
{
    if (entry.isSymlink) {
        error = "entry '" + entry.name + "' is a symbolic link";
        return ZipResult::UnsafeEntryName;
    }
    auto normalised = NormaliseEntryName(entry.name);
    if (!normalised) {
        // The name may hold a NUL or control bytes; show it as far as it is printable.
        error = "unsafe entry name '" + std::string(entry.name.c_str()) + "'";
        return ZipResult::UnsafeEntryName;
    }
    // `relative` is set only on success; after a refusal the caller must not use it.
    relative = std::move(*normalised);
    return ZipResult::Ok;
}

// A null flag means the work cannot be cancelled. Relaxed order is enough, since the flag
// publishes no other data.
bool Cancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

ZipResult WriteFileEntry(zip_t* archive, const ZipEntry& entry, const std::string& finalPath, char* buffer,
                         size_t bufferSize, const std::atomic<bool>* cancel, std::string& error)
{
    // The entry is opened before the temporary file is made, so an entry that libzip cannot open
    // leaves nothing on disk. The cancel flag is looked at before each chunk, which lets a large
    // file stop midway.
    EntryStream stream;
    ZipResult result = stream.Open(archive, entry, error);
    if (result != ZipResult::Ok)
        return result;
    PartFile file;
    if (!file.Open(finalPath, error))
        return ZipResult::WriteError;
    for (;;) {
        if (Cancelled(cancel)) {
            error = "extraction suspended";
            return ZipResult::Suspended;
        }
        size_t got = 0;
        result = stream.Read(buffer, bufferSize, got, error);
        if (result != ZipResult::Ok)
            return result;
        // Read returns 0 bytes with Ok only after the declared size has been confirmed, so Commit
        // is reached only for a complete entry. An empty entry breaks out on the first pass and
        // still produces an empty file.
        if (got == 0)
            break;
        if (!file.Write(buffer, got, error))
            return ZipResult::WriteError;
    }
    return file.Commit(error) ? ZipResult::Ok : ZipResult::WriteError;
}

// --- The archive's layout, checked before any entry is trusted --------------------------------
//
// Every entry's local header and data must lie in a stretch of the file of its own, apart from
// the other entries and from the central directory. Central entries that share one stretch are
// the classic zip bomb: a small file that unpacks to the same data over and over.

uint64_t Le(const uint8_t* p, int bytes)
{
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

constexpr uint32_t EOCD_SIGNATURE = 0x06054b50;
constexpr uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
constexpr uint32_t ZIP64_EOCD_SIGNATURE = 0x06064b50;
constexpr uint32_t CENTRAL_SIGNATURE = 0x02014b50;
constexpr uint32_t LOCAL_SIGNATURE = 0x04034b50;
constexpr size_t EOCD_BYTES = 22;
constexpr size_t MAX_COMMENT_BYTES = 0xFFFF;

// A half-open stretch [begin, end) of the file, so two spans that merely touch do not overlap.
// `index` is the entry's place in the central directory, kept for messages after sorting.
struct Span {
    uint64_t begin = 0;
    uint64_t end = 0;
    uint64_t index = 0;
};

// The central directory at the end-of-directory record `eocd`: its spans, or a reason.
std::string ReadLayout(const uint8_t* data, uint64_t size, uint64_t eocd, uint64_t expected,
                       std::vector<Span>& spans, Span& directory)
{
    const uint8_t* e = data + eocd;
    uint64_t count = Le(e + 10, 2);
    uint64_t cdSize = Le(e + 12, 4);
    uint64_t cdOffset = Le(e + 16, 4);
    // A field with all bits set says that the real value is in the zip64 end record. Its locator
    // takes the 20 bytes right before this record and holds the zip64 record's offset at byte 8.
    if (count == 0xFFFF || cdSize == 0xFFFFFFFF || cdOffset == 0xFFFFFFFF) {
        if (eocd < 20 || Le(data + eocd - 20, 4) != ZIP64_LOCATOR_SIGNATURE)
            return "the zip64 locator is missing";
        const uint64_t at = Le(data + eocd - 20 + 8, 8);
        // The offset comes from the file, so it is compared with the size first; only then can the
        // subtraction not wrap. The same order is kept in the range checks further down.
        if (at > size || size - at < 56 || Le(data + at, 4) != ZIP64_EOCD_SIGNATURE)
            return "the zip64 end record is missing";
        count = Le(data + at + 32, 8);
        cdSize = Le(data + at + 40, 8);
        cdOffset = Le(data + at + 48, 8);
    }
    // `expected` is libzip's own entry count. A directory with another count is not the one libzip
    // will read from, so checking its spans would prove nothing about the entries.
    if (count != expected)
        return "the directory lists " + std::to_string(count) + " entries";
    if (cdOffset > size || cdSize > size - cdOffset)
        return "the central directory lies outside the file";
    directory = {cdOffset, cdOffset + cdSize, 0};
    spans.clear();
    // A central entry takes at least 46 bytes, so the directory's size bounds the reservation
    // whatever count is claimed: 460 bytes reserve room for at most 11 spans.
    spans.reserve(static_cast<size_t>(std::min<uint64_t>(count, cdSize / 46 + 1)));
    uint64_t at = cdOffset;
    const uint64_t cdEnd = cdOffset + cdSize;
    for (uint64_t i = 0; i < count; ++i) {
        // `at` cannot pass cdEnd, because the whole entry is checked against the remaining bytes
        // before `at` moves on.
        if (cdEnd - at < 46 || Le(data + at, 4) != CENTRAL_SIGNATURE)
            return "central entry " + std::to_string(i) + " is damaged";
        const uint8_t* c = data + at;
        uint64_t compressed = Le(c + 20, 4);
        const uint64_t uncompressed = Le(c + 24, 4);
        const uint64_t nameBytes = Le(c + 28, 2);
        const uint64_t extraBytes = Le(c + 30, 2);
        const uint64_t commentBytes = Le(c + 32, 2);
        uint64_t local = Le(c + 42, 4);
        const uint64_t entryBytes = 46 + nameBytes + extraBytes + commentBytes;
        if (cdEnd - at < entryBytes)
            return "central entry " + std::to_string(i) + " runs past the directory";
        // Zip64 sizes and offset: in the extra field, each present only where its field is full.
        for (uint64_t x = 46 + nameBytes; x + 4 <= 46 + nameBytes + extraBytes;) {
            const uint64_t id = Le(c + x, 2);
            const uint64_t length = Le(c + x + 2, 2);
            if (x + 4 + length > 46 + nameBytes + extraBytes)
                break;
            if (id == 0x0001) {
                uint64_t field = x + 4;
                const uint64_t fieldEnd = x + 4 + length;
                auto take = [&](uint64_t& value) {
                    if (field + 8 <= fieldEnd) {
                        value = Le(c + field, 8);
                        field += 8;
                    }
                };
                // The values stand in a fixed order with no tags of their own, so a full
                // uncompressed size must be stepped over although it is not needed. If only it and
                // the offset are full, the first 8 bytes are skipped and the next 8 are the
                // offset.
                uint64_t ignored = uncompressed;
                if (uncompressed == 0xFFFFFFFF)
                    take(ignored);
                if (compressed == 0xFFFFFFFF)
                    take(compressed);
                if (local == 0xFFFFFFFF)
                    take(local);
                break;
            }
            x += 4 + length;
        }
        if (local > size || size - local < 30 || Le(data + local, 4) != LOCAL_SIGNATURE)
            return "entry " + std::to_string(i) + " points at no local header";
        // The lengths come from the local header because its name and extra field may differ in
        // length from the central ones. A header at 100 with a 5-byte name, no extra field and 20
        // bytes of data gives the span 100 to 155.
        const uint64_t header = 30 + Le(data + local + 26, 2) + Le(data + local + 28, 2);
        if (size - local < header || size - local - header < compressed)
            return "entry " + std::to_string(i) + " runs past the end of the file";
        spans.push_back({local, local + header + compressed, i});
        at += entryBytes;
    }
    return {};
}

// Empty when every entry has a stretch of its own; else which ones overlap (or why the layout
// cannot be read).
std::string CheckLayout(const uint8_t* data, uint64_t size, uint64_t expected)
{
    if (size < EOCD_BYTES)
        return "the file is too short for a zip archive";
    // The end record may be followed by a comment; try every candidate from the end, the way a
    // reader looking for it backwards does, and take the first whose directory reads whole.
    const uint64_t lowest = size - EOCD_BYTES > MAX_COMMENT_BYTES ? size - EOCD_BYTES - MAX_COMMENT_BYTES : 0;
    std::string firstProblem;
    std::vector<Span> spans;
    Span directory;
    // The test comes before the decrement, so `at` runs from size - 22 down to `lowest` inclusive
    // without wrapping below 0. A 22-byte file gets exactly one try, at 0, and every candidate has
    // its full 22 bytes inside the file.
    for (uint64_t at = size - EOCD_BYTES + 1; at-- > lowest;) {
        if (Le(data + at, 4) != EOCD_SIGNATURE)
            continue;
        std::string problem = ReadLayout(data, size, at, expected, spans, directory);
        if (!problem.empty()) {
            if (firstProblem.empty())
                firstProblem = problem;
            continue;
        }
        std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
        for (size_t i = 0; i < spans.size(); ++i) {
            const Span& s = spans[i];
            // Comparing neighbours is enough: the spans are sorted by begin, and while no
            // neighbours overlap their ends rise as well, so no span can reach past the next one.
            if (i > 0 && s.begin < spans[i - 1].end)
                return "entries " + std::to_string(spans[i - 1].index) + " and " + std::to_string(s.index) +
                       " overlap (a zip bomb)";
            if (s.begin < directory.end && directory.begin < s.end)
                return "entry " + std::to_string(s.index) + " overlaps the central directory";
        }
        return {};
    }
    // The reason kept is from the candidate nearest the end of the file, the first one tried.
    return firstProblem.empty() ? "no end of central directory" : firstProblem;
}

} // namespace

// Owns the descriptor, the mapping, the main libzip handle and the open entry. `cursor` belongs to
// Next and Rewind alone, apart from the reset in Close.
struct ZipReader::Impl {
    std::string path;
    int fd = -1;
    void* map = nullptr;
    size_t mapSize = 0;
    zip_t* archive = nullptr;
    EntryStream entry;
    uint64_t cursor = 0;
    std::string error;

    ~Impl() { Close(); }

    // The order matters: the entry reads through the archive and the archive reads from the
    // mapping, so each goes before what it depends on. Everything is reset, so a second call does
    // nothing; `path` and `error` stay, which lets a failed Open close first and still report.
    void Close()
    {
        entry.Close();
        if (archive)
            zip_discard(archive);
        archive = nullptr;
        if (map)
            ::munmap(map, mapSize);
        map = nullptr;
        mapSize = 0;
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        cursor = 0;
    }

    // Stores the message and hands the code back, so a failure can be reported in a single return
    // statement.
    ZipResult Fail(ZipResult result, std::string text)
    {
        error = std::move(text);
        return result;
    }

    bool CheckOpen()
    {
        if (archive)
            return true;
        error = "no archive is open";
        return false;
    }

    ZipResult ExtractOne(zip_t* za, const ZipEntry& e, const std::string& root, char* buffer, size_t bufferSize,
                         const std::atomic<bool>* cancel, std::string& err);
};

ZipReader::ZipReader() : m_impl(std::make_unique<Impl>()) {}
// Defined here because destroying or replacing m_impl needs the complete Impl, which the public
// header does not have. A moved-from reader has no Impl, so it may only be destroyed or assigned
// to.
ZipReader::~ZipReader() = default;
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;

// Closes any archive already open, even if the new path then fails. After each later failure the
// reader is closed again, so IsOpen is true only when the layout check has passed too.
ZipResult ZipReader::Open(const std::string& path)
{
    Impl& d = *m_impl;
    d.Close();
    d.path = path;
    d.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (d.fd < 0) {
        int err = errno;
        return d.Fail(err == ENOENT || err == ENOTDIR ? ZipResult::NotFound : ZipResult::ReadError,
                      "cannot open '" + path + "': " + Errno(err));
    }
    struct stat st;
    if (::fstat(d.fd, &st) != 0) {
        // errno is saved first, because the calls made by Close may change it.
        int err = errno;
        d.Close();
        return d.Fail(ZipResult::ReadError, "cannot read '" + path + "': " + Errno(err));
    }
    // Folders and devices are refused here, and empty files too, since mmap does not accept a
    // length of 0.
    if (!S_ISREG(st.st_mode) || st.st_size == 0) {
        d.Close();
        return d.Fail(ZipResult::NotAZip, "'" + path + "' is not a zip archive (" +
                                              (S_ISREG(st.st_mode) ? "empty file" : "not a file") + ")");
    }
    d.mapSize = static_cast<size_t>(st.st_size);
    d.map = ::mmap(nullptr, d.mapSize, PROT_READ, MAP_PRIVATE, d.fd, 0);
    if (d.map == MAP_FAILED) {
        int err = errno;
        // MAP_FAILED is not null, so without this reset Close would try to unmap it.
        d.map = nullptr;
        d.Close();
        return d.Fail(ZipResult::ReadError, "cannot map '" + path + "': " + Errno(err));
    }
    zip_error_t zerr;
    zip_error_init(&zerr);
    d.archive = OpenOnMapping(d.map, d.mapSize, &zerr);
    if (!d.archive) {
        int code = zip_error_code_zip(&zerr);
        std::string text = "cannot read '" + path + "' as a zip archive: " + zip_error_strerror(&zerr);
        zip_error_fini(&zerr);
        d.Close();
        // Trouble with reading or memory says nothing about the file's format, so only the other
        // libzip errors become NotAZip.
        bool io = code == ZIP_ER_READ || code == ZIP_ER_SEEK || code == ZIP_ER_MEMORY;
        return d.Fail(io ? ZipResult::ReadError : ZipResult::NotAZip, text);
    }
    zip_error_fini(&zerr);
    const zip_int64_t entries = zip_get_num_entries(d.archive, 0);
    if (std::string problem = CheckLayout(static_cast<const uint8_t*>(d.map), d.mapSize,
                                          entries < 0 ? 0 : static_cast<uint64_t>(entries));
        !problem.empty()) {
        d.Close();
        return d.Fail(ZipResult::NotAZip, "'" + path + "' is not a well-formed zip archive: " + problem);
    }
    d.error.clear();
    return ZipResult::Ok;
}

void ZipReader::Close()
{
    m_impl->Close();
}

bool ZipReader::IsOpen() const
{
    return m_impl->archive != nullptr;
}

// Callers inside this class test for an open archive before casting the result to unsigned; -1
// would otherwise become a huge count.
int64_t ZipReader::EntryCount() const
{
    if (!m_impl->archive)
        return -1;
    return zip_get_num_entries(m_impl->archive, 0);
}

ZipResult ZipReader::Entry(uint64_t index, ZipEntry& out)
{
    Impl& d = *m_impl;
    if (!d.CheckOpen())
        return ZipResult::InvalidArgument;
    if (index >= static_cast<uint64_t>(EntryCount()))
        return d.Fail(ZipResult::InvalidArgument, "entry index " + std::to_string(index) + " is out of range");
    return StatEntry(d.archive, index, out, d.error);
}

// Returns false at the end, with no archive open, or when an entry cannot be read; the last two
// also set the error text. The cursor moves only on success, so a call after a read failure tries
// the same entry again.
bool ZipReader::Next(ZipEntry& out)
{
    Impl& d = *m_impl;
    if (!d.CheckOpen() || d.cursor >= static_cast<uint64_t>(EntryCount()))
        return false;
    if (StatEntry(d.archive, d.cursor, out, d.error) != ZipResult::Ok)
        return false;
    ++d.cursor;
    return true;
}

void ZipReader::Rewind()
{
    m_impl->cursor = 0;
}

ZipResult ZipReader::OpenEntry(uint64_t index)
{
    Impl& d = *m_impl;
    // The old entry is closed before the index is looked at, so a failed call leaves no entry
    // open. The cursor used by Next is not touched.
    d.entry.Close();
    ZipEntry e;
    ZipResult result = Entry(index, e);
    if (result != ZipResult::Ok)
        return result;
    return d.entry.Open(d.archive, e, d.error);
}

ZipResult ZipReader::ReadChunk(void* buffer, size_t capacity, size_t& got)
{
    Impl& d = *m_impl;
    got = 0;
    // A capacity of 0 must not reach Read: it would get 0 bytes back and take that for the end of
    // the entry.
    if (capacity == 0 || !buffer)
        return d.Fail(ZipResult::InvalidArgument, "ReadChunk needs a buffer of at least one byte");
    return d.entry.Read(buffer, capacity, got, d.error);
}

void ZipReader::CloseEntry()
{
    m_impl->entry.Close();
}

// Checks the name again, then makes the folders on the way before the file itself. A folder entry
// ends after the folder step and has no data read.
ZipResult ZipReader::Impl::ExtractOne(zip_t* za, const ZipEntry& e, const std::string& root, char* buffer,
                                      size_t bufferSize, const std::atomic<bool>* cancel, std::string& err)
{
    std::string relative;
    ZipResult result = CheckEntry(e, relative, err);
    if (result != ZipResult::Ok)
        return result;
    if (e.isDirectory)
        return EnsureFolder(root, relative, err);
    result = EnsureFolder(root, ParentOf(relative), err);
    if (result != ZipResult::Ok)
        return result;
    return WriteFileEntry(za, e, root + "/" + relative, buffer, bufferSize, cancel, err);
}

ZipResult ZipReader::ExtractEntryTo(uint64_t index, const std::string& targetFolder)
{
    Impl& d = *m_impl;
    ZipEntry e;
    ZipResult result = Entry(index, e);
    if (result != ZipResult::Ok)
        return result;
    std::string root = TrimRoot(targetFolder);
    std::string relative;
    // ExtractOne repeats this check, but here it comes before EnsureRoot, so a refused entry does
    // not even create the target folder.
    if ((result = CheckEntry(e, relative, d.error)) != ZipResult::Ok)
        return result;
    if ((result = EnsureRoot(root, d.error)) != ZipResult::Ok)
        return result;
    size_t bufferSize = static_cast<size_t>(std::min<uint64_t>(EXTRACT_BUFFER_BYTES, e.size + 1));
    std::unique_ptr<char[]> buffer(new char[bufferSize]);
    return d.ExtractOne(d.archive, e, root, buffer.get(), bufferSize, nullptr, d.error);
}

// Works in stages: plan and check, make folders, write files. A refusal while planning leaves the
// disk untouched, but files already renamed into place stay there when a later one fails or the
// work is cancelled.
ZipResult ZipReader::ExtractAll(const std::string& targetFolder, const ZipProgress& progress,
                                const std::atomic<bool>* cancel, const ExtractLimits& limits)
{
    Impl& d = *m_impl;
    if (!d.CheckOpen())
        return ZipResult::InvalidArgument;
    // An entry opened with OpenEntry does not survive this call; the cursor of Next does.
    d.entry.Close();
    const uint64_t total = static_cast<uint64_t>(EntryCount());
    const uint64_t cap = limits.maxTotalBytes ? limits.maxTotalBytes : DEFAULT_MAX_TOTAL_BYTES;
    const std::string root = TrimRoot(targetFolder);

    // Plan: every entry is checked before the first byte is written.
    struct Planned {
        ZipEntry entry;
        std::string relative;
    };
    std::vector<Planned> folders;
    std::vector<Planned> files;
    std::unordered_map<std::string, size_t> fileByPath;
    uint64_t totalBytes = 0;
    uint64_t skipped = 0;
    for (uint64_t i = 0; i < total; ++i) {
        Planned p;
        ZipResult result = StatEntry(d.archive, i, p.entry, d.error);
        if (result != ZipResult::Ok)
            return result;
        if ((result = CheckEntry(p.entry, p.relative, d.error)) != ZipResult::Ok)
            return result;
        if (p.entry.isDirectory) {
            folders.push_back(std::move(p));
            continue;
        }
        // Subtracting from the cap avoids an overflow in the sum. With a cap of 100 and 70 already
        // planned, an entry of 30 passes and one of 31 fails, as 70 > 69. Entries replaced by a
        // later duplicate still count.
        if (p.entry.size > cap || totalBytes > cap - p.entry.size)
            return d.Fail(ZipResult::LimitExceeded, "archive '" + d.path + "' would extract more than "
                                                        + std::to_string(cap) + " bytes");
        totalBytes += p.entry.size;
        // The key is the normalised path, so "a/x" and "./a/x" meet in one slot. This also keeps
        // two workers from writing the same temporary file at once.
        auto [it, inserted] = fileByPath.emplace(p.relative, files.size());
        if (inserted) {
            files.push_back(std::move(p));
        } else {
            // A later entry of the same name overwrites the earlier one; only the last is written.
            files[it->second] = std::move(p);
            ++skipped;
        }
    }

    if (Cancelled(cancel))
        return d.Fail(ZipResult::Suspended, "extraction suspended");
    ZipResult result = EnsureRoot(root, d.error);
    if (result != ZipResult::Ok)
        return result;

    // Folders are made up front on this thread, so workers only ever create files in folders
    // already checked to be real folders below the root.
    std::set<std::string> made;
    // Remembers finished paths, so many files in one folder cost a single walk of its segments.
    // The empty path is the root, which EnsureRoot has already handled.
    auto ensure = [&](const std::string& relative) {
        if (relative.empty() || made.count(relative))
            return ZipResult::Ok;
        ZipResult r = EnsureFolder(root, relative, d.error);
        if (r == ZipResult::Ok)
            made.insert(relative);
        return r;
    };
    // Starting at the number of replaced entries lets the progress reach `total`. With 5 entries,
    // being 1 folder and 4 files of which one is replaced, it starts at 1, is 2 after the folder
    // and 5 after the 3 files.
    uint64_t done = skipped;
    for (const Planned& p : folders) {
        if ((result = ensure(p.relative)) != ZipResult::Ok)
            return result;
        ++done;
        if (progress)
            progress(done, total);
    }
    for (const Planned& p : files) {
        if ((result = ensure(ParentOf(p.relative))) != ZipResult::Ok)
            return result;
    }

    int threads = limits.threads;
    if (threads <= 0) {
        // hardware_concurrency may return 0 when the number is unknown. A big archive gets 2
        // threads on 2 cores and 4 on 16.
        unsigned hw = std::max(1u, std::thread::hardware_concurrency());
        bool big = files.size() >= PARALLEL_MIN_FILES && totalBytes >= PARALLEL_MIN_BYTES;
        threads = big ? static_cast<int>(std::min<unsigned>(MAX_AUTO_THREADS, hw)) : 1;
    }
    // There are never more threads than files: 16 asked for with 3 files gives 3. Without files
    // the result is 1, and extractHere returns Ok straight away.
    threads = static_cast<int>(std::min<size_t>(static_cast<size_t>(threads), std::max<size_t>(files.size(), 1)));

    // The single-threaded way, on the reader's own handle; also the fallback when no worker could
    // be started.
    auto extractHere = [&]() {
        std::unique_ptr<char[]> buffer(new char[EXTRACT_BUFFER_BYTES]);
        for (const Planned& p : files) {
            if (Cancelled(cancel))
                return d.Fail(ZipResult::Suspended, "extraction suspended");
            ZipResult r = WriteFileEntry(d.archive, p.entry, root + "/" + p.relative, buffer.get(),
                                         EXTRACT_BUFFER_BYTES, cancel, d.error);
            if (r != ZipResult::Ok)
                return r;
            ++done;
            if (progress)
                progress(done, total);
        }
        return ZipResult::Ok;
    };
    if (threads == 1)
        return extractHere();

    // Each worker has its own zip_t over the shared mapping: libzip handles are not thread-safe.
    std::mutex mutex;
    std::condition_variable changed;
    // Hands out file indexes: fetch_add gives each one to a single worker. `files` is only read
    // from here on and needs no lock, while the counters and the first failure below are guarded
    // by `mutex`.
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    uint64_t finishedFiles = 0;
    int running = threads;
    ZipResult firstFailure = ZipResult::Ok;
    std::string firstError;

    // Keeps its error in a local string and never touches d.error, which the workers would
    // otherwise share. A worker that cannot open its handle skips the loop but still reports its
    // failure and counts itself out at the end.
    auto worker = [&]() {
        ZipResult failure = ZipResult::Ok;
        std::string error;
        zip_error_t zerr;
        zip_error_init(&zerr);
        zip_t* za = OpenOnMapping(d.map, d.mapSize, &zerr);
        if (!za) {
            failure = ZipResult::ReadError;
            error = std::string("cannot reopen archive: ") + zip_error_strerror(&zerr);
        }
        zip_error_fini(&zerr);
        std::unique_ptr<char[]> buffer(za ? new char[EXTRACT_BUFFER_BYTES] : nullptr);
        // After a failure elsewhere, a worker finishes the file it is on and then stops here.
        while (za && !stop.load(std::memory_order_relaxed)) {
            size_t i = next.fetch_add(1);
            if (i >= files.size())
                break;
            if (Cancelled(cancel)) {
                failure = ZipResult::Suspended;
                error = "extraction suspended";
                break;
            }
            failure = WriteFileEntry(za, files[i].entry, root + "/" + files[i].relative, buffer.get(),
                                     EXTRACT_BUFFER_BYTES, cancel, error);
            if (failure != ZipResult::Ok)
                break;
            std::lock_guard lock(mutex);
            ++finishedFiles;
            changed.notify_one();
        }
        if (za)
            zip_discard(za);
        std::lock_guard lock(mutex);
        // Only the first failure is kept; later ones are dropped, and `stop` keeps the others from
        // taking new files.
        if (failure != ZipResult::Ok && firstFailure == ZipResult::Ok) {
            firstFailure = failure;
            firstError = std::move(error);
            stop = true;
        }
        --running;
        changed.notify_one();
    };

    std::vector<std::thread> pool;
    try {
        pool.reserve(static_cast<size_t>(threads));
        for (int t = 0; t < threads; ++t)
            pool.emplace_back(worker);
    } catch (const std::exception&) {
        // The system gave fewer threads than asked for: those that started share the work.
        std::lock_guard lock(mutex);
        // Takes off the threads that never started: with 4 asked for and 2 running, 4 becomes 2.
        // Workers already under way may have lowered the count too, hence the lock and the
        // subtraction instead of an assignment.
        running -= threads - static_cast<int>(pool.size());
    }
    if (pool.empty())
        return extractHere();
    {
        uint64_t reported = 0;
        std::unique_lock lock(mutex);
        for (;;) {
            // The calling thread does no extraction itself; it waits and reports, so `progress` is
            // never called from a worker.
            changed.wait(lock, [&] { return finishedFiles != reported || running == 0; });
            if (finishedFiles != reported) {
                reported = finishedFiles;
                if (progress && firstFailure == ZipResult::Ok) {
                    // The lock is released during the callback so that a slow one does not hold up
                    // the workers. Files finished meanwhile are reported together: with `done` at
                    // 1 and three files completed since the last look, the next call gets 4.
                    lock.unlock();
                    progress(done + reported, total);
                    lock.lock();
                }
            }
            // Both conditions are needed: workers may have finished more files and ended while the
            // callback ran, and those must still be reported.
            if (running == 0 && finishedFiles == reported)
                break;
        }
    }
    // The workers use this function's local variables by reference, so all of them must have ended
    // before it returns.
    for (std::thread& t : pool)
        t.join();
    if (firstFailure != ZipResult::Ok)
        return d.Fail(firstFailure, firstError);
    return ZipResult::Ok;
}

// The reference points into Impl, so a later call may change the text behind it. Among the
// successful calls only Open clears it; look at it after a failure.
const std::string& ZipReader::ErrorText() const
{
    return m_impl->error;
}

} // namespace Platform
