#include "platform/patch/PatchFiles.h"
#include "platform/patch/PatchTools.h"

#include <bzlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace Platform {

using PatchDetail::InputFile;
using PatchDetail::MappedFile;
using PatchDetail::OutputFile;

namespace {

// Eight bytes of magic and three 8-byte numbers.
constexpr size_t HEADER_BYTES = 32;
constexpr size_t INPUT_CHUNK = 64u << 10;
constexpr size_t RING_BLOCK = 256u << 10;
// With 256 KiB blocks, each threaded source holds 1 MiB, so the three together hold 3 MiB.
constexpr size_t RING_BLOCKS = 4;
// How many old bytes may be read before the mapping's resident pages are given back. The
// kernel maps more than was touched (fault-around, large folios), so this stays well below
// the resident budget.
// (Measured on a 64 MiB file: 8 MiB left 45 MiB resident, 1 MiB about 12 MiB.)
constexpr uint64_t RELEASE_EVERY = 1u << 20;

// The classic sign-magnitude encoding: 63 bits of magnitude, little endian, sign in the top bit.
int64_t OffIn(const uint8_t* b)
{
    // Gathers the bytes from the top down, then splits off the sign: 05, six zero bytes and 80
    // give -5. The magnitude has 63 bits, so negating it cannot overflow.
    uint64_t y = 0;
    for (int i = 7; i >= 0; --i)
        y = (y << 8) | b[i];
    bool negative = (y >> 63) != 0;
    int64_t magnitude = static_cast<int64_t>(y & 0x7fffffffffffffffull);
    return negative ? -magnitude : magnitude;
}

// One bzip2 stream that must fill its section of the patch file exactly.
class BzSection {
public:
    // begin and end are offsets in the patch file, end exclusive. The file is kept by reference
    // and must outlive the section.
    BzSection(const InputFile& file, uint64_t begin, uint64_t end, const char* name)
        : m_file(file), m_pos(begin), m_end(end), m_name(name), m_in(new char[INPUT_CHUNK])
    {
        // Zeroed allocator fields select the library's default allocator, and avail_in 0 makes the
        // first Decode read from the file. A failed start is remembered in m_ready and reported by
        // Decode, since a constructor has no error to return.
        std::memset(&m_strm, 0, sizeof(m_strm));
        m_ready = BZ2_bzDecompressInit(&m_strm, 0, 0) == BZ_OK;
    }
    ~BzSection()
    {
        if (m_ready)
            BZ2_bzDecompressEnd(&m_strm);
    }
    // bzip2's internal state points back to this very m_strm, and it must be released once, so a
    // section cannot be copied.
    BzSection(const BzSection&) = delete;
    BzSection& operator=(const BzSection&) = delete;

    const char* Name() const { return m_name; }

    // Decodes up to `want` bytes; fewer only when the stream has ended.
    bool Decode(uint8_t* out, size_t want, size_t& got, std::string& error)
    {
        got = 0;
        if (!m_ready) {
            error = std::string("cannot start decoding the ") + m_name + " block";
            return false;
        }
        // Stops as soon as the request is filled, even if the end marker has not been read yet.
        // The end is then noticed only by the next call, which gives 0 bytes and success.
        while (got < want && !m_ended) {
            if (m_strm.avail_in == 0) {
                size_t chunk = static_cast<size_t>(std::min<uint64_t>(INPUT_CHUNK, m_end - m_pos));
                // bzip2 reads its end marker after delivering the last output, so running out of
                // input before that means a cut stream.
                if (chunk == 0) {
                    error = std::string("the ") + m_name + " block is truncated";
                    return false;
                }
                // In threaded mode three sections call this on the same InputFile at once, each
                // with its own position, so ReadAt must remain usable from several threads.
                int64_t n = m_file.ReadAt(m_pos, m_in.get(), chunk);
                if (n != static_cast<int64_t>(chunk)) {
                    error = std::string("cannot read the ") + m_name + " block of the patch";
                    return false;
                }
                m_pos += chunk;
                m_strm.next_in = m_in.get();
                m_strm.avail_in = static_cast<unsigned>(chunk);
            }
            size_t step = std::min<size_t>(want - got, 1u << 30);
            m_strm.next_out = reinterpret_cast<char*>(out + got);
            m_strm.avail_out = static_cast<unsigned>(step);
            int rc = BZ2_bzDecompress(&m_strm);
            got += step - m_strm.avail_out;
            if (rc == BZ_STREAM_END) {
                m_ended = true;
                // The stream has to use up its section: neither bytes left in the buffer nor bytes
                // still unread in the file are accepted.
                if (m_strm.avail_in != 0 || m_pos != m_end) {
                    error = std::string("unexpected data after the ") + m_name + " block";
                    return false;
                }
            } else if (rc != BZ_OK) {
                error = std::string("the ") + m_name + " block is corrupt (bzip2 error " + std::to_string(rc) + ")";
                return false;
            }
        }
        return true;
    }

private:
    const InputFile& m_file;
    uint64_t m_pos;
    uint64_t m_end;
    const char* m_name;
    std::unique_ptr<char[]> m_in;
    bz_stream m_strm;
    bool m_ready = false;
    bool m_ended = false;
};

// The bytes of one stream as the apply loop consumes them.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Exactly `size` bytes, or an error (the stream ended early or is corrupt).
    virtual bool Read(uint8_t* out, size_t size, std::string& error) = 0;
    // The stream must hold nothing more and end cleanly.
    virtual bool Finish(std::string& error) = 0;
};

std::string EndsEarly(const char* name)
{
    return std::string("the ") + name + " block ends early (truncated or corrupt patch)";
}

std::string HasMore(const char* name)
{
    return std::string("the ") + name + " block holds more data than the patch uses";
}

// Decodes on the calling thread, straight into the caller's buffer, and only when bytes are asked
// for.
class InlineSource final : public ByteSource {
public:
    explicit InlineSource(BzSection& section) : m_section(section) {}

    bool Read(uint8_t* out, size_t size, std::string& error) override
    {
        size_t got = 0;
        if (!m_section.Decode(out, size, got, error))
            return false;
        // Decode succeeds with fewer bytes only at the end of the stream, so a shortfall means the
        // patch promised more than it holds.
        if (got != size) {
            error = EndsEarly(m_section.Name());
            return false;
        }
        return true;
    }

    bool Finish(std::string& error) override
    {
        // Asking for one more byte makes the decoder run on into the end marker, which also checks
        // the stream's checksum and its exact length.
        uint8_t probe;
        size_t got = 0;
        if (!m_section.Decode(&probe, 1, got, error))
            return false;
        if (got != 0) {
            error = HasMore(m_section.Name());
            return false;
        }
        return true;
    }

private:
    BzSection& m_section;
};

// Decodes on its own thread into a few fixed blocks; the apply loop takes them in order.
// The ring bounds memory whatever the stream's length.
class ThreadedSource final : public ByteSource {
public:
    explicit ThreadedSource(BzSection& section) : m_section(section)
    {
        // No further blocks are allocated later; these four circulate between m_free, the decoding
        // thread, m_full and m_current.
        for (size_t i = 0; i < RING_BLOCKS; ++i)
            m_free.push_back(Block{std::unique_ptr<uint8_t[]>(new uint8_t[RING_BLOCK]), 0});
        // The thread starts here and not in the initializer list, because it uses the mutex, the
        // condition and the flags, which are declared after m_thread.
        m_thread = std::thread([this] { Produce(); });
    }

    ~ThreadedSource() override
    {
        {
            // The apply loop may give up early while the thread waits for a free block. Setting
            // the flag under the lock keeps that wait from missing it; a decode in progress is
            // finished before the join returns.
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    bool Read(uint8_t* out, size_t size, std::string& error) override
    {
        // A read may span blocks. 262144 is not a multiple of 24, so after 10922 control records
        // 16 bytes remain, and the next record takes them plus 8 from the following block.
        while (size > 0) {
            if (m_offset == m_current.size && !NextBlock(error))
                return false;
            // NextBlock succeeded but left no block: the stream ended properly, yet more bytes are
            // wanted.
            if (!m_current.data) {
                error = EndsEarly(m_section.Name());
                return false;
            }
            size_t n = std::min(size, m_current.size - m_offset);
            std::memcpy(out, m_current.data.get() + m_offset, n);
            m_offset += n;
            out += n;
            size -= n;
        }
        return true;
    }

    bool Finish(std::string& error) override
    {
        if (m_offset < m_current.size) {
            error = HasMore(m_section.Name());
            return false;
        }
        // Waits for the thread to reach the end, so an error found after the last used byte still
        // surfaces here.
        if (!NextBlock(error))
            return false;
        if (m_current.data) {
            error = HasMore(m_section.Name());
            return false;
        }
        return true;
    }

private:
    struct Block {
        std::unique_ptr<uint8_t[]> data;
        size_t size = 0;
    };

    // Runs on the decoding thread. The lock is held only while blocks change hands, never during
    // Decode, so the apply loop can drain full blocks meanwhile.
    void Produce()
    {
        for (;;) {
            Block block;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stop || !m_free.empty(); });
                if (m_stop)
                    return;
                block = std::move(m_free.back());
                m_free.pop_back();
            }
            std::string error;
            size_t got = 0;
            bool ok = m_section.Decode(block.data.get(), RING_BLOCK, got, error);
            block.size = got;
            {
                std::lock_guard lock(m_mutex);
                if (!ok) {
                    m_failed = true;
                    m_error = std::move(error);
                }
                // An empty result goes back to the free list, as happens when the stream's length
                // is an exact multiple of the block size. So does a block cut short by an error;
                // its bytes are dropped.
                if (got > 0 && ok)
                    m_full.push_back(std::move(block));
                else
                    m_free.push_back(std::move(block));
                // A short block can only be the last one. m_done is set under the same lock as the
                // push, so the reader sees the final block and the flag together.
                if (!ok || got < RING_BLOCK)
                    m_done = true;
            }
            m_changed.notify_all();
            if (!ok || got < RING_BLOCK)
                return;
        }
    }

    // Hands the exhausted block back and takes the next; leaves m_current empty at the end.
    bool NextBlock(std::string& error)
    {
        std::unique_lock lock(m_mutex);
        // Giving the block back may wake a decoder waiting for room. m_current is reset so that a
        // null data pointer can stand for the end of the stream.
        if (m_current.data) {
            m_current.size = 0;
            m_free.push_back(std::move(m_current));
            m_current = Block{};
            m_changed.notify_all();
        }
        m_offset = 0;
        m_changed.wait(lock, [&] { return !m_full.empty() || m_done; });
        // Full blocks are handed out before any failure is looked at, so bytes decoded before an
        // error are still delivered in order.
        if (!m_full.empty()) {
            m_current = std::move(m_full.front());
            m_full.pop_front();
            return true;
        }
        if (m_failed) {
            error = m_error;
            return false;
        }
        return true;
    }

    BzSection& m_section;
    std::thread m_thread;
    // Guards the two block lists, the three flags and m_error, which both threads use.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Block> m_free;
    std::deque<Block> m_full;
    bool m_stop = false;
    bool m_done = false;
    bool m_failed = false;
    std::string m_error;
    // The block being read and the position in it belong to the apply loop's thread alone.
    Block m_current;
    size_t m_offset = 0;
};

// new[i] += old[oldpos + i] for the positions that fall inside the old file.
void AddOld(uint8_t* out, size_t size, int64_t oldpos, const uint8_t* old, int64_t oldSize)
{
    // The caller proved oldpos + size does not overflow; test the cheap ways out first so
    // that no expression below can overflow for a far-away position.
    const int64_t length = static_cast<int64_t>(size);
    if (oldpos >= oldSize || oldpos + length <= 0)
        return;
    // Bytes outside the old file count as zero and leave the diff byte as it is. With oldpos -3,
    // size 10 and a 100-byte old file, begin is 3 and end is 10: three bytes stay, and the other
    // seven get old[0] to old[6].
    int64_t begin = oldpos < 0 ? -oldpos : 0;
    int64_t end = std::min<int64_t>(length, oldSize - oldpos);
    const uint8_t* src = old + (oldpos + begin);
    uint8_t* dst = out + begin;
    for (int64_t i = 0, n = end - begin; i < n; ++i)
        dst[i] = static_cast<uint8_t>(dst[i] + src[i]);
}

std::string ApplyBsdiff(const std::string& oldfile, const std::string& newfile, const InputFile& patch,
                        const BspatchOptions& options)
{
    uint8_t header[HEADER_BYTES];
    if (patch.Size() < HEADER_BYTES || patch.ReadAt(0, header, HEADER_BYTES) != HEADER_BYTES)
        return "the patch is too short to be a bsdiff patch";
    if (std::memcmp(header, "BSDIFF40", 8) != 0)
        return "the patch is neither a bsdiff 4 nor a zstd patch";
    const int64_t ctrlLen = OffIn(header + 8);
    const int64_t diffLen = OffIn(header + 16);
    const int64_t newSize = OffIn(header + 24);
    if (ctrlLen < 0 || diffLen < 0 || newSize < 0)
        return "corrupt patch header: negative length";
    if (options.expectedNewSize >= 0 && newSize != options.expectedNewSize)
        return "the patch makes a file of " + std::to_string(newSize) + " bytes, but " +
               std::to_string(options.expectedNewSize) + " are expected";
    const uint64_t body = patch.Size() - HEADER_BYTES;
    if (static_cast<uint64_t>(ctrlLen) > body || static_cast<uint64_t>(diffLen) > body - static_cast<uint64_t>(ctrlLen))
        return "corrupt patch header: the blocks are longer than the patch (truncated patch)";
    const uint64_t ctrlBegin = HEADER_BYTES;
    const uint64_t diffBegin = ctrlBegin + static_cast<uint64_t>(ctrlLen);
    const uint64_t extraBegin = diffBegin + static_cast<uint64_t>(diffLen);

    std::string error;
    MappedFile old;
    if (!old.Open(oldfile, "old file", error))
        return error;
    const uint8_t* oldData = old.Data();
    const int64_t oldSize = static_cast<int64_t>(old.Size());

    BzSection ctrlSection(patch, ctrlBegin, diffBegin, "control");
    BzSection diffSection(patch, diffBegin, extraBegin, "diff");
    BzSection extraSection(patch, extraBegin, patch.Size(), "extra");
    std::unique_ptr<ByteSource> ctrl, diff, extra;
    if (options.sequentialDecode) {
        ctrl = std::make_unique<InlineSource>(ctrlSection);
        diff = std::make_unique<InlineSource>(diffSection);
        extra = std::make_unique<InlineSource>(extraSection);
    } else {
        ctrl = std::make_unique<ThreadedSource>(ctrlSection);
        diff = std::make_unique<ThreadedSource>(diffSection);
        extra = std::make_unique<ThreadedSource>(extraSection);
    }

    OutputFile out;
    if (!out.Open(newfile, error))
        return error;

    int64_t oldpos = 0;
    int64_t newpos = 0;
    // The old bytes read since the last release, as a range of the old file.
    uint64_t touched = 0;
    int64_t touchedLo = oldSize;
    int64_t touchedHi = 0;
    while (newpos < newSize) {
        uint8_t triple[24];
        if (!ctrl->Read(triple, sizeof(triple), error))
            return error;
        const int64_t addLen = OffIn(triple);
        const int64_t copyLen = OffIn(triple + 8);
        const int64_t seek = OffIn(triple + 16);
        if (addLen < 0 || copyLen < 0)
            return "corrupt patch: negative length in the control block";
        if (addLen > newSize - newpos)
            return "corrupt patch: the diff length runs past the new file's size";
        int64_t oldAfterAdd = 0;
        if (__builtin_add_overflow(oldpos, addLen, &oldAfterAdd))
            return "corrupt patch: the old position overflows";

        for (int64_t left = addLen; left > 0;) {
            size_t granted = 0;
            uint8_t* dst = out.Reserve(static_cast<size_t>(std::min<int64_t>(left, OutputFile::BUFFER_BYTES)),
                                       granted, error);
            if (!dst || !diff->Read(dst, granted, error))
                return error;
            AddOld(dst, granted, oldpos, oldData, oldSize);
            out.Advance(granted);
            const int64_t end = oldpos + static_cast<int64_t>(granted);
            if (oldpos < oldSize && end > 0) {
                touchedLo = std::min(touchedLo, std::max<int64_t>(oldpos, 0));
                touchedHi = std::max(touchedHi, std::min(end, oldSize));
                touched += granted;
            }
            oldpos = end;
            left -= static_cast<int64_t>(granted);
            if (touched >= RELEASE_EVERY) {
                old.ReleaseResident(static_cast<uint64_t>(touchedLo), static_cast<uint64_t>(touchedHi));
                touched = 0;
                touchedLo = oldSize;
                touchedHi = 0;
            }
        }
        newpos += addLen;

        if (copyLen > newSize - newpos)
            return "corrupt patch: the extra length runs past the new file's size";
        for (int64_t left = copyLen; left > 0;) {
            size_t granted = 0;
            uint8_t* dst = out.Reserve(static_cast<size_t>(std::min<int64_t>(left, OutputFile::BUFFER_BYTES)),
                                       granted, error);
            if (!dst || !extra->Read(dst, granted, error))
                return error;
            out.Advance(granted);
            left -= static_cast<int64_t>(granted);
        }
        newpos += copyLen;
        if (__builtin_add_overflow(oldpos, seek, &oldpos))
            return "corrupt patch: the old position overflows";
    }
    if (!ctrl->Finish(error) || !diff->Finish(error) || !extra->Finish(error))
        return error;
    if (!out.Commit(error))
        return error;
    return {};
}

} // namespace

std::string bspath(const std::string& oldfile, const std::string& newfile, const std::string& patchfile,
                   const BspatchOptions& options)
try {
    std::string error;
    InputFile patch;
    if (!patch.Open(patchfile, "patch file", error))
        return error;
    uint8_t magic[4] = {0, 0, 0, 0};
    if (patch.ReadAt(0, magic, sizeof(magic)) == static_cast<int64_t>(sizeof(magic)) && magic[0] == 0x28
        && magic[1] == 0xB5 && magic[2] == 0x2F && magic[3] == 0xFD)
        return PatchDetail::ApplyZstdPatch(oldfile, newfile, patch, options.expectedNewSize);
    return ApplyBsdiff(oldfile, newfile, patch, options);
} catch (const std::exception& e) {
    // Out of memory or threads; every file object has cleaned up on the way out.
    return std::string("cannot apply the patch: ") + e.what();
}

std::string bspath(const std::string& oldfile, const std::string& newfile, const std::string& patchfile)
{
    return bspath(oldfile, newfile, patchfile, BspatchOptions{});
}

} // namespace Platform
