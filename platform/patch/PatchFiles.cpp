/*
 * Brings whole files in through a read-only mapping or positional reads, and sends results out
 * through a fixed buffer into a temporary file. Both input paths share one opener that accepts
 * only regular files. An output is opened first, then filled through Reserve and Advance or
 * through Write, and finally committed. A non-negative descriptor marks an output as unfinished,
 * so cleanup acts only then.
 */
#include "platform/patch/PatchFiles.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace Platform::PatchDetail {

namespace {

// Callers build this text before they close or unlink, because those calls may change errno.
std::string Errno()
{
    return std::strerror(errno);
}

// Opens a regular file for reading and returns its size.
int OpenRegular(const std::string& path, const char* what, uint64_t& size, std::string& error)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot open ") + what + " '" + path + "': " + Errno();
        return -1;
    }
    struct stat st;
    // Directories, pipes and devices are refused, because st_size is used later as the exact byte
    // count.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = std::string(what) + " '" + path + "' is not a regular file";
        ::close(fd);
        return -1;
    }
    size = static_cast<uint64_t>(st.st_size);
    return fd;
}

} // namespace

MappedFile::~MappedFile()
{
    if (m_data)
        ::munmap(m_data, m_size);
}

bool MappedFile::Open(const std::string& path, const char* what, std::string& error)
{
    uint64_t size = 0;
    int fd = OpenRegular(path, what, size, error);
    if (fd < 0)
        return false;
    m_size = size;
    // mmap rejects a zero length, so an empty file succeeds with m_data left null.
    if (size > 0) {
        void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (p == MAP_FAILED) {
            error = std::string("cannot map ") + what + " '" + path + "': " + Errno();
            ::close(fd);
            return false;
        }
        // The mapping outlives the descriptor, which can be closed right away.
        m_data = static_cast<uint8_t*>(p);
    }
    ::close(fd);
    return true;
}

void MappedFile::ReleaseResident(uint64_t begin, uint64_t end)
{
    static const uint64_t PAGE = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    end = std::min(end, m_size);
    if (!m_data || begin >= end)
        return;
    // madvise needs a page-aligned start: with 4096-byte pages, 10000 becomes 8192. The bytes
    // before begin on that page are released too.
    begin -= begin % PAGE;
    ::madvise(m_data + begin, static_cast<size_t>(end - begin), MADV_DONTNEED);
}

bool OutputFile::Open(const std::string& path, std::string& error)
{
    m_path = path;
    m_part = path + ".part";
    ::unlink(m_part.c_str());
    // O_EXCL makes this fail if the name reappears after the unlink, so an existing file is not
    // overwritten.
    m_fd = ::open(m_part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        error = "cannot create '" + m_part + "': " + Errno();
        return false;
    }
    m_buffer.reset(new uint8_t[BUFFER_BYTES]);
    m_used = 0;
    return true;
}

bool OutputFile::Flush(std::string& error)
{
    const uint8_t* p = m_buffer.get();
    size_t left = m_used;
    // write may take only part of the data, so p and left advance until nothing remains.
    while (left > 0) {
        ssize_t n = ::write(m_fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = "cannot write '" + m_part + "': " + Errno();
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    m_used = 0;
    return true;
}

uint8_t* OutputFile::Reserve(size_t want, size_t& granted, std::string& error)
{
    granted = 0;
    // Flushing waits until the buffer is completely full, so a grant can be smaller than asked:
    // with 576 bytes free, a request for 4096 gets 576, and Write loops for the other 3520.
    if (m_used == BUFFER_BYTES && !Flush(error))
        return nullptr;
    granted = std::min(want, BUFFER_BYTES - m_used);
    return m_buffer.get() + m_used;
}

bool OutputFile::Write(const void* data, size_t size, std::string& error)
{
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        size_t granted = 0;
        uint8_t* dst = Reserve(size, granted, error);
        if (!dst)
            return false;
        std::memcpy(dst, p, granted);
        Advance(granted);
        p += granted;
        size -= granted;
    }
    return true;
}

bool OutputFile::Commit(std::string& error)
{
    if (!Flush(error)) {
        Abort();
        return false;
    }
    // Cleared before close so that the destructor's Abort neither closes the descriptor again nor
    // unlinks. The failure paths below must therefore unlink the partial file themselves.
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        error = "cannot write '" + m_part + "': " + Errno();
        ::unlink(m_part.c_str());
        return false;
    }
    if (::rename(m_part.c_str(), m_path.c_str()) != 0) {
        error = "cannot rename '" + m_part + "' to '" + m_path + "': " + Errno();
        ::unlink(m_part.c_str());
        return false;
    }
    return true;
}

void OutputFile::Abort()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_part.c_str());
    }
    m_fd = -1;
}

InputFile::~InputFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool InputFile::Open(const std::string& path, const char* what, std::string& error)
{
    m_fd = OpenRegular(path, what, m_size, error);
    return m_fd >= 0;
}

// pread takes its own offset, so calls don't depend on a shared file position. An error after some
// bytes discards the count and returns -1.
int64_t InputFile::ReadAt(uint64_t offset, void* buffer, size_t size) const
{
    size_t done = 0;
    auto* p = static_cast<uint8_t*>(buffer);
    while (done < size) {
        ssize_t n = ::pread(m_fd, p + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

} // namespace Platform::PatchDetail
