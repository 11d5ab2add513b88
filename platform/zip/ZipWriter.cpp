/*
 * Builds a zip archive through libzip in two phases: the add methods only register entries with
 * their sources, and the contents of disk files are read later, while Close runs zip_close. The
 * order is Create, then any adds, then Close; an add or a Close without an open archive fails with
 * InvalidArgument. Impl holds the libzip handle, the last error text and the list of read errors,
 * which the file sources fill through a pointer while the archive is being written. Trouble in
 * reading a file therefore shows only after Close.
 */
#include "platform/zip/ZipArchive.h"
#include "platform/zip/ZipLibrary.h"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Platform {

namespace {

// A libzip source that reads a disk file in caller-sized chunks when the archive is written.
// A read failure ends the entry where it happened (and is recorded) instead of failing the
// whole archive: one unreadable file must not cost the user every other file.
struct FileSource {
    std::string path;
    size_t chunkSize = 1024;
    time_t mtime = 0;
    // -1 whenever no file is open; CLOSE and FREE both test it, so a descriptor is closed only
    // once.
    int fd = -1;
    bool failed = false;
    // Points into ZipWriter::Impl, which lives on the heap, so moving the ZipWriter leaves this
    // pointer valid.
    std::vector<std::string>* readErrors = nullptr;
    zip_error_t error;

    // Setting failed makes every later READ answer 0 until the next OPEN, and libzip takes 0 as
    // the end of the data.
    void Record(const std::string& why)
    {
        failed = true;
        readErrors->push_back(path + ": " + why);
    }
};

// libzip drives this with one command at a time; userdata is the FileSource that AddFile
// allocated. Returning -1 from OPEN or READ would make zip_close fail as a whole, so both put the
// trouble on record and answer as if the file had ended.
zip_int64_t FileSourceCallback(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto* src = static_cast<FileSource*>(userdata);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        src->failed = false;
        src->fd = ::open(src->path.c_str(), O_RDONLY | O_CLOEXEC);
        if (src->fd < 0)
            src->Record(std::strerror(errno));
        return 0;
    case ZIP_SOURCE_READ: {
        // After a failed open this gives an entry of zero bytes.
        if (src->failed || src->fd < 0)
            return 0;
        auto* out = static_cast<char*>(data);
        zip_uint64_t filled = 0;
        while (filled < len) {
            // No single read exceeds chunkSize or the room left: with a chunkSize of 1024 and a
            // len of 2500, full reads ask for 1024, 1024 and 452 bytes.
            size_t want = static_cast<size_t>(std::min<zip_uint64_t>(src->chunkSize, len - filled));
            ssize_t n = ::read(src->fd, out + filled, want);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                src->Record(std::strerror(errno));
                // Bytes gathered before the failure are still returned below, so the entry keeps
                // the part that could be read.
                break;
            }
            if (n == 0)
                break;
            filled += static_cast<zip_uint64_t>(n);
        }
        return static_cast<zip_int64_t>(filled);
    }
    case ZIP_SOURCE_CLOSE:
        if (src->fd >= 0)
            ::close(src->fd);
        src->fd = -1;
        return 0;
    case ZIP_SOURCE_STAT: {
        if (len < sizeof(zip_stat_t))
            return -1;
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        // Only the time is marked valid. The size stays unknown to libzip, which takes data until
        // a READ answers 0.
        st->mtime = src->mtime;
        st->valid |= ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&src->error, data, len);
    case ZIP_SOURCE_FREE:
        // The source owns src, and this is its last command: nothing may use src afterwards. The
        // descriptor is still open here if no CLOSE came before.
        if (src->fd >= 0)
            ::close(src->fd);
        zip_error_fini(&src->error);
        delete src;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // The -1 ends the argument list. No seek command is offered, so libzip can read this
        // source only from start to end.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&src->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// The end-of-central-directory record alone: a valid archive of no entries.
bool WriteEmptyArchive(const std::string& path, std::string& error)
{
    // The 18 bytes not listed are zero, which stands for no entries, no directory and no archive
    // comment.
    static const char EMPTY_ARCHIVE[22] = {'P', 'K', 5, 6};
    std::string part = path + ".part";
    // The record goes to a side file that is renamed into place, so path never holds half a
    // record. O_NOFOLLOW makes the open fail if the side name is a symbolic link.
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && ::write(fd, EMPTY_ARCHIVE, sizeof(EMPTY_ARCHIVE)) == sizeof(EMPTY_ARCHIVE);
    // close() stands before ok in the condition, so && cannot skip it after a failed write; a
    // failing close counts as a failed write too.
    if (fd >= 0)
        ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(part.c_str(), path.c_str()) != 0) {
        // The text is built before unlink, which could overwrite errno.
        error = "cannot write '" + path + "': " + std::strerror(errno);
        ::unlink(part.c_str());
        return false;
    }
    return true;
}

} // namespace

struct ZipWriter::Impl {
    zip_t* archive = nullptr;
    std::string path;
    int level = 9;
    std::vector<std::string> readErrors;
    std::string error;

    // Discarding frees the pending sources without writing the archive. It runs before the members
    // are destroyed, so readErrors still exists at that time.
    ~Impl()
    {
        if (archive)
            zip_discard(archive);
    }

    // Keeps the text for ErrorText and hands the code back, so a caller can fail in one return
    // statement. Later successful adds leave the text in place; a successful Create clears it.
    ZipResult Fail(ZipResult result, std::string text)
    {
        error = std::move(text);
        return result;
    }

    // The common check for AddFile and AddBytes. normalised is written only when the result is Ok.
    ZipResult FileName(const std::string& entryName, std::string& normalised)
    {
        if (!archive)
            return Fail(ZipResult::InvalidArgument, "no archive is being written");
        auto name = NormaliseEntryName(entryName);
        if (!name)
            return Fail(ZipResult::UnsafeEntryName, "unsafe entry name '" + std::string(entryName.c_str()) + "'");
        // Tests the name as it was passed in, because the normalised form carries no trailing
        // slash: AddFolder has to append one itself.
        if (IsFolderEntryName(entryName))
            return Fail(ZipResult::InvalidArgument, "'" + entryName + "' names a folder, not a file");
        normalised = std::move(*name);
        return ZipResult::Ok;
    }

    // Takes over source in every case: the archive owns it after a successful zip_file_add,
    // otherwise it is freed here. Callers must not free it after this call.
    ZipResult Add(const std::string& name, zip_source_t* source)
    {
        // With ZIP_FL_OVERWRITE a second entry of the same name replaces the first instead of
        // failing.
        zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // For a file source this sends ZIP_SOURCE_FREE to the callback, which deletes the
            // FileSource.
            zip_source_free(source);
            return Fail(ZipResult::WriteError, "cannot add '" + name + "': " + zip_strerror(archive));
        }
        // Level 0 has to select STORE, since libzip reads a deflate level of 0 as its default
        // level, not as no compression.
        zip_int32_t method = level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method,
                                     static_cast<zip_uint32_t>(level)) != 0)
            return Fail(ZipResult::WriteError, "cannot set compression of '" + name + "': " + zip_strerror(archive));
        return ZipResult::Ok;
    }
};

ZipWriter::ZipWriter() : m_impl(std::make_unique<Impl>()) {}
ZipWriter::~ZipWriter() = default;
// A moved-from writer has no Impl, so it may only be destroyed or assigned to.
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;

// Abandons an archive still in progress, unwritten, before anything is checked; a bad level or a
// failed open therefore also leaves no archive to add to.
ZipResult ZipWriter::Create(const std::string& path, int level)
{
    Impl& d = *m_impl;
    if (d.archive)
        zip_discard(d.archive);
    d.archive = nullptr;
    d.readErrors.clear();
    if (level < 0 || level > 9)
        return d.Fail(ZipResult::InvalidArgument, "compression level " + std::to_string(level) + " is outside 0..9");
    int code = 0;
    ZipDetail::PrepareLibzip();
    d.archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!d.archive) {
        zip_error_t zerr;
        zip_error_init_with_code(&zerr, code);
        std::string text = "cannot create '" + path + "': " + zip_error_strerror(&zerr);
        zip_error_fini(&zerr);
        return d.Fail(ZipResult::WriteError, text);
    }
    d.path = path;
    d.level = level;
    d.error.clear();
    return ZipResult::Ok;
}

// Only checks the file and notes its time; the contents are read in Close, so the file has to stay
// in place until then.
ZipResult ZipWriter::AddFile(const std::string& entryName, const std::string& sourcePath, size_t chunkSize)
{
    Impl& d = *m_impl;
    std::string name;
    ZipResult result = d.FileName(entryName, name);
    if (result != ZipResult::Ok)
        return result;
    struct stat st;
    if (::stat(sourcePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return d.Fail(ZipResult::NotFound, "no file '" + sourcePath + "' to add");
    auto* src = new FileSource;
    src->path = sourcePath;
    src->chunkSize = chunkSize ? chunkSize : 1024;
    src->mtime = st.st_mtime;
    src->readErrors = &d.readErrors;
    zip_error_init(&src->error);
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t* source = zip_source_function_create(FileSourceCallback, src, &zerr);
    // Without a source nobody else owns src, so it is released here by hand; from success on, the
    // callback's FREE does that.
    if (!source) {
        zip_error_fini(&src->error);
        delete src;
        std::string text = "cannot add '" + sourcePath + "': " + zip_error_strerror(&zerr);
        zip_error_fini(&zerr);
        return d.Fail(ZipResult::WriteError, text);
    }
    zip_error_fini(&zerr);
    return d.Add(name, source);
}

// Copies the bytes, so the caller's buffer is needed only during the call.
ZipResult ZipWriter::AddBytes(const std::string& entryName, std::string_view bytes)
{
    Impl& d = *m_impl;
    std::string name;
    ZipResult result = d.FileName(entryName, name);
    if (result != ZipResult::Ok)
        return result;
    // libzip frees the copy (freep = 1) once the archive is written or discarded.
    void* copy = std::malloc(bytes.empty() ? 1 : bytes.size());
    // Empty input asks for 1 byte, because malloc(0) may return null and would look like a lack of
    // memory here.
    if (!copy)
        return d.Fail(ZipResult::WriteError, "out of memory adding '" + name + "'");
    if (!bytes.empty())
        std::memcpy(copy, bytes.data(), bytes.size());
    zip_source_t* source = zip_source_buffer(d.archive, copy, bytes.size(), 1);
    if (!source) {
        std::free(copy);
        return d.Fail(ZipResult::WriteError, "cannot add '" + name + "': " + zip_strerror(d.archive));
    }
    return d.Add(name, source);
}

ZipResult ZipWriter::AddFolder(const std::string& entryName)
{
    Impl& d = *m_impl;
    if (!d.archive)
        return d.Fail(ZipResult::InvalidArgument, "no archive is being written");
    auto name = NormaliseEntryName(entryName);
    if (!name)
        return d.Fail(ZipResult::UnsafeEntryName, "unsafe entry name '" + std::string(entryName.c_str()) + "'");
    // There is no overwrite flag here, so adding the same folder twice fails.
    if (zip_dir_add(d.archive, (*name + "/").c_str(), ZIP_FL_ENC_UTF_8) < 0)
        return d.Fail(ZipResult::WriteError, "cannot add folder '" + *name + "': " + zip_strerror(d.archive));
    return ZipResult::Ok;
}

// The archive is gone afterwards whatever the result; another attempt has to start with Create and
// add everything again.
ZipResult ZipWriter::Close()
{
    Impl& d = *m_impl;
    if (!d.archive)
        return d.Fail(ZipResult::InvalidArgument, "no archive is being written");
    // Asked before zip_close, which frees the handle on success.
    const bool empty = zip_get_num_entries(d.archive, 0) == 0;
    if (zip_close(d.archive) != 0) {
        // A failed zip_close leaves the handle alive: its message is copied first, then the handle
        // is discarded.
        std::string text = "cannot write '" + d.path + "': " + zip_strerror(d.archive);
        zip_discard(d.archive);
        d.archive = nullptr;
        return d.Fail(ZipResult::WriteError, text);
    }
    d.archive = nullptr;
    // libzip writes no file at all for an archive without entries; callers expect one.
    if (empty && !WriteEmptyArchive(d.path, d.error))
        return ZipResult::WriteError;
    // The result stays Ok although entries may be cut short or empty, so callers have to look at
    // ReadErrors, which lists them all.
    if (!d.readErrors.empty())
        d.error = "some files could not be read completely: " + d.readErrors.front();
    return ZipResult::Ok;
}

// Filled during Close and kept until the next Create; the reference lasts as long as this writer's
// Impl.
const std::vector<std::string>& ZipWriter::ReadErrors() const
{
    return m_impl->readErrors;
}

const std::string& ZipWriter::ErrorText() const
{
    return m_impl->error;
}

} // namespace Platform
