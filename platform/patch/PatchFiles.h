#pragma once
// Private to platform/patch: the file plumbing shared by the patch readers and writers.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Platform::PatchDetail {

// A whole file mapped read-only. An empty file maps to no memory (Data() is a valid pointer
// to nothing).
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    // `what` names the file in the error text ("old file", "new file").
    bool Open(const std::string& path, const char* what, std::string& error);
    const uint8_t* Data() const { return m_data ? m_data : &m_empty; }
    uint64_t Size() const { return m_size; }

    // Gives the mapped pages of [begin, end) back (they stay in the page cache and fault in
    // again if read): a reader that walks a large file keeps its resident set bounded this way.
    void ReleaseResident(uint64_t begin, uint64_t end);

private:
    uint8_t* m_data = nullptr;
    uint64_t m_size = 0;
    uint8_t m_empty = 0;
};

// The file being produced: written as "<path>.part" through a buffer and renamed to its
// name only by Commit(). Destroying it uncommitted removes the partial file.
class OutputFile {
public:
    static constexpr size_t BUFFER_BYTES = 1u << 20;

    OutputFile() = default;
    ~OutputFile() { Abort(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool Open(const std::string& path, std::string& error);
    // Room in the buffer for up to `want` bytes (at least one, when want > 0); fill it, then
    // Advance by what was filled. Flushes as needed.
    uint8_t* Reserve(size_t want, size_t& granted, std::string& error);
    void Advance(size_t filled) { m_used += filled; }
    bool Write(const void* data, size_t size, std::string& error);
    bool Commit(std::string& error);
    void Abort();

private:
    bool Flush(std::string& error);

    std::string m_path;
    std::string m_part;
    int m_fd = -1;
    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_used = 0;
};

// A read-only file descriptor with positional reads.
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool Open(const std::string& path, const char* what, std::string& error);
    uint64_t Size() const { return m_size; }
    // Reads up to size bytes at offset; returns the count (short only at the end) or -1.
    int64_t ReadAt(uint64_t offset, void* buffer, size_t size) const;

private:
    int m_fd = -1;
    uint64_t m_size = 0;
};

// Applies a zstd frame made with the old file as its reference prefix (ZstdPatch.cpp).
// expectedNewSize >= 0 bounds the window and the output (see BspatchOptions).
std::string ApplyZstdPatch(const std::string& oldfile, const std::string& newfile, const InputFile& patch,
                           int64_t expectedNewSize);

} // namespace Platform::PatchDetail
