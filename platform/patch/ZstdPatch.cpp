/*
 * Makes and applies patches that are one zstd frame with the old file as its reference prefix.
 * Both directions run alike: map the old file, bound the window by the file sizes, hand the
 * mapping to the codec, then pump data through an OutputFile until zstd reports the frame
 * complete, and only then Commit. An earlier return leaves through OutputFile's destructor, which
 * removes the partial file. The applying side holds the frame to the expected size when one is
 * given.
 */
#include "platform/patch/PatchFiles.h"
#include "platform/patch/PatchTools.h"

#include <zstd.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace Platform {

using PatchDetail::InputFile;
using PatchDetail::MappedFile;
using PatchDetail::OutputFile;

namespace {


// The stable API gives the bounds at run time (the constants are in the unstable part).
int WindowLogMax()
{
    return ZSTD_dParam_getBounds(ZSTD_d_windowLogMax).upperBound;
}

int WindowLogMin()
{
    return ZSTD_cParam_getBounds(ZSTD_c_windowLog).lowerBound;
}

// Position of the highest set bit: 1 gives 0, 100 gives 6. Zero also gives 0, so an empty file
// needs no special case before the window is clamped.
unsigned HighBit(uint64_t v)
{
    unsigned bit = 0;
    while (v >>= 1)
        ++bit;
    return bit;
}

struct DCtxFree {
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};
struct CCtxFree {
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};

std::string ZstdError(const char* what, size_t code)
{
    return std::string(what) + ": " + ZSTD_getErrorName(code);
}

} // namespace

namespace PatchDetail {

std::string ApplyZstdPatch(const std::string& oldfile, const std::string& newfile, const InputFile& patch,
                           int64_t expectedNewSize)
try {
    std::string error;
    MappedFile old;
    if (!old.Open(oldfile, "old file", error))
        return error;

    const size_t inCapacity = ZSTD_DStreamInSize();
    std::vector<uint8_t> in(inCapacity);
    // The first block serves twice: its start is parsed as the frame header, and the same bytes
    // are then fed to the decoder, which is why offset begins at first. An empty patch yields 0
    // bytes and is refused as a bad header.
    int64_t first = patch.ReadAt(0, in.data(), in.size());
    if (first < 0)
        return "cannot read the patch file";
    unsigned long long contentSize = ZSTD_getFrameContentSize(in.data(), static_cast<size_t>(first));
    if (contentSize == ZSTD_CONTENTSIZE_ERROR)
        return "corrupt zstd patch: bad frame header";
    const bool expected = expectedNewSize >= 0;
    // Checked before the output is opened, so a wrong declared size creates no file. A frame that
    // does not state its size passes here and is caught by the produced count.
    if (expected && contentSize != ZSTD_CONTENTSIZE_UNKNOWN && contentSize != static_cast<uint64_t>(expectedNewSize))
        return "the patch declares a file of " + std::to_string(contentSize) + " bytes, but " +
               std::to_string(expectedNewSize) + " are expected";
    // The window must reach back over the old file and may span the new one, so the bigger of
    // the two files (one bit of slack for encoders that round up) is what it may need. Both
    // sizes are known without the patch's word: the frame's own content size is outside input
    // (a hostile frame declares gigabytes to make the decoder reserve them).
    const uint64_t largest = std::max<uint64_t>(old.Size(), expected ? static_cast<uint64_t>(expectedNewSize) : 0);
    // An old file of 100 MiB and an expected 120 MiB give HighBit 26 and so a limit of 28, one
    // more than zstd_patch picks for the same pair. A frame that needs a larger window fails in
    // ZSTD_decompressStream.
    unsigned windowLogMax = HighBit(largest) + 2;
    if (!expected)
        windowLogMax = std::max(windowLogMax, DEFAULT_ZSTD_WINDOW_LOG);
    windowLogMax = std::clamp<unsigned>(windowLogMax, static_cast<unsigned>(WindowLogMin()),
                                        std::min<unsigned>(MAX_ZSTD_WINDOW_LOG, static_cast<unsigned>(WindowLogMax())));

    std::unique_ptr<ZSTD_DCtx, DCtxFree> dctx(ZSTD_createDCtx());
    if (!dctx)
        return "cannot start the zstd decoder";
    size_t rc = ZSTD_DCtx_setParameter(dctx.get(), ZSTD_d_windowLogMax, static_cast<int>(windowLogMax));
    if (ZSTD_isError(rc))
        return ZstdError("cannot configure the zstd decoder", rc);
    // The prefix is referenced, not copied, and counts for one frame only. The mapping must
    // outlive the decoding, which holds because old is declared before dctx.
    rc = ZSTD_DCtx_refPrefix(dctx.get(), old.Data(), old.Size());
    if (ZSTD_isError(rc))
        return ZstdError("cannot use the old file as reference", rc);

    OutputFile out;
    if (!out.Open(newfile, error))
        return error;

    uint64_t offset = static_cast<uint64_t>(first);
    ZSTD_inBuffer input{in.data(), static_cast<size_t>(first), 0};
    bool frameDone = false;
    uint64_t produced = 0;
    for (;;) {
        if (input.pos == input.size) {
            if (offset >= patch.Size())
                break;
            int64_t n = patch.ReadAt(offset, in.data(), in.size());
            if (n <= 0)
                return "cannot read the patch file";
            offset += static_cast<uint64_t>(n);
            input = ZSTD_inBuffer{in.data(), static_cast<size_t>(n), 0};
        }
        // Reached with bytes still unread, either left in this block or just loaded, so the frame
        // must be the last thing in the patch.
        if (frameDone)
            return "corrupt zstd patch: unexpected data after the frame";
        // Decode until this input is used up and the decoder has flushed everything it holds.
        for (;;) {
            size_t granted = 0;
            uint8_t* dst = out.Reserve(OutputFile::BUFFER_BYTES, granted, error);
            if (!dst)
                return error;
            ZSTD_outBuffer output{dst, granted, 0};
            rc = ZSTD_decompressStream(dctx.get(), &output, &input);
            if (ZSTD_isError(rc))
                return ZstdError("corrupt zstd patch", rc);
            produced += output.pos;
            if (expected && produced > static_cast<uint64_t>(expectedNewSize))
                return "the patch makes more than the expected " + std::to_string(expectedNewSize) + " bytes";
            out.Advance(output.pos);
            if (rc == 0) {
                frameDone = true;
                break;
            }
            // A completely filled output may mean the decoder still holds data, so the loop goes
            // round again with fresh room even when the input is used up.
            if (input.pos == input.size && output.pos < output.size)
                break;
        }
    }
    if (!frameDone)
        return "the zstd patch is truncated";
    if (expected && produced != static_cast<uint64_t>(expectedNewSize))
        return "the patch makes " + std::to_string(produced) + " bytes, but " + std::to_string(expectedNewSize) +
               " are expected";
    if (!out.Commit(error))
        return error;
    return {};
} catch (const std::exception& e) {
    // Locals are destroyed before a function-level handler runs, so the partial file is already
    // dropped when this text is built.
    return std::string("cannot apply the patch: ") + e.what();
}

} // namespace PatchDetail

std::string zstd_patch(const std::string& oldfile, const std::string& newfile, const std::string& patchfile,
                       int level)
try {
    std::string error;
    MappedFile old;
    MappedFile now;
    if (!old.Open(oldfile, "old file", error) || !now.Open(newfile, "new file", error))
        return error;
    level = std::clamp(level, 1, std::min(19, ZSTD_maxCLevel()));

    std::unique_ptr<ZSTD_CCtx, CCtxFree> cctx(ZSTD_createCCtx());
    if (!cctx)
        return "cannot start the zstd encoder";
    // The window choice mirrors the command-line tool's patch mode (one more bit than the
    // larger file needs), so its decoder accepts our patches with its default memory limit.
    const uint64_t largest = std::max(old.Size(), now.Size());
    int windowLog = std::clamp(static_cast<int>(HighBit(largest)) + 1, WindowLogMin(),
                               ZSTD_cParam_getBounds(ZSTD_c_windowLog).upperBound);
    ZSTD_CCtx* c = cctx.get();
    size_t rc = 0;
    // Keeps the first failure: once rc holds an error the later settings are skipped, so one check
    // after the list is enough.
    auto set = [&](ZSTD_cParameter p, int v) {
        if (!ZSTD_isError(rc))
            rc = ZSTD_CCtx_setParameter(c, p, v);
    };
    set(ZSTD_c_compressionLevel, level);
    set(ZSTD_c_enableLongDistanceMatching, 1);
    set(ZSTD_c_windowLog, windowLog);
    set(ZSTD_c_checksumFlag, 1);
    set(ZSTD_c_contentSizeFlag, 1);
    if (ZSTD_isError(rc))
        return ZstdError("cannot configure the zstd encoder", rc);
    // The content size goes into the frame header, so zstd has to know it before the first output;
    // ApplyZstdPatch compares it with the expected size.
    rc = ZSTD_CCtx_setPledgedSrcSize(c, now.Size());
    if (ZSTD_isError(rc))
        return ZstdError("cannot configure the zstd encoder", rc);
    rc = ZSTD_CCtx_refPrefix(c, old.Data(), old.Size());
    if (ZSTD_isError(rc))
        return ZstdError("cannot use the old file as reference", rc);

    OutputFile out;
    if (!out.Open(patchfile, error))
        return error;
    ZSTD_inBuffer input{now.Data(), now.Size(), 0};
    for (;;) {
        size_t granted = 0;
        uint8_t* dst = out.Reserve(OutputFile::BUFFER_BYTES, granted, error);
        if (!dst)
            return error;
        ZSTD_outBuffer output{dst, granted, 0};
        // The whole input is present from the start, so each call passes ZSTD_e_end. The result is
        // the amount still to flush, and zero means the frame is complete. An empty new file still
        // makes a pass and yields a frame.
        rc = ZSTD_compressStream2(c, &output, &input, ZSTD_e_end);
        if (ZSTD_isError(rc))
            return ZstdError("zstd compression failed", rc);
        out.Advance(output.pos);
        if (rc == 0)
            break;
    }
    if (!out.Commit(error))
        return error;
    return {};
} catch (const std::exception& e) {
    return std::string("cannot make the patch: ") + e.what();
}

} // namespace Platform
