/*
 * Runs zstd_patch and bspath against each other, against the zstd command and against patches
 * damaged or built by hand. Both functions return an empty string on success and an error text
 * otherwise, so the tests compare with "" or search the text. The usual path writes an old and a
 * target file into the temporary folder of a Files, makes a patch from the two, applies it to the
 * old file and compares the new file with the target. Where bspath must refuse, the tests also
 * check that neither the new file nor its ".part" file is left.
 */
#include "PatchTestSupport.h"
#include "platform/patch/PatchTools.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <cstdio>
#include <fstream>

using Platform::bspath;
using Platform::zstd_patch;
using namespace PatchTest;

namespace {

// tmp has to stay the first member: members are initialised in the order of declaration, and the
// four paths are built from it.
struct Files {
    TestSupport::TempDir tmp;
    std::string oldPath = tmp / "old.bin";
    std::string newPath = tmp / "new.bin";
    std::string target = tmp / "target.bin";
    std::string patchPath = tmp / "patch.zst";

    bool NoNewFile() const { return !Exists(newPath) && !Exists(newPath + ".part"); }
};

// Quotes a path for the shell. The path must not hold a single quote itself, which would end the
// quoting early.
std::string Q(const std::string& path)
{
    return "'" + path + "'";
}

} // namespace

TEST(ZstdPatch, PatchesApplyByteExact)
{
    std::string random = RandomBytes(21, 80000);
    struct Case {
        const char* what;
        std::string oldData;
        std::string newData;
    };
    for (const Case& c : std::vector<Case>{{"10% edits", random, Edit(random, 22, 0.1)},
                                           {"empty old file", "", RandomBytes(23, 5000)},
                                           {"empty new file", random, ""},
                                           {"equal files", random, random}}) {
        SCOPED_TRACE(c.what);
        Files f;
        WriteFile(f.oldPath, c.oldData);
        WriteFile(f.target, c.newData);
        ASSERT_EQ(zstd_patch(f.oldPath, f.target, f.patchPath, 19), "");
        std::string patch = ReadFile(f.patchPath);
        ASSERT_GE(patch.size(), 4u);
        // The four bytes are the magic number that starts a zstd frame, so the patch is a plain
        // frame without a header of its own.
        EXPECT_EQ(patch.substr(0, 4), "\x28\xB5\x2F\xFD");
        // Random bytes do not compress by themselves, so 80000 of them fit in under 200 bytes only
        // if the patch refers back to the old file.
        if (c.oldData == c.newData) {
            EXPECT_LT(patch.size(), 200u) << "the old file must serve as reference";
        }
        ASSERT_EQ(bspath(f.oldPath, f.newPath, f.patchPath), "");
        EXPECT_EQ(ReadFile(f.newPath), c.newData);
        EXPECT_FALSE(Exists(f.newPath + ".part"));
    }
}

TEST(ZstdPatch, InteroperatesWithTheZstdCommand)
{
    Files f;
    std::string old = RandomBytes(24, 300000);
    std::string now = Edit(old, 25, 0.1);
    WriteFile(f.oldPath, old);
    WriteFile(f.target, now);

    ASSERT_EQ(Shell("zstd -q -19 --patch-from=" + Q(f.oldPath) + " " + Q(f.target) + " -o " + Q(f.tmp / "cli.zst")), 0);
    ASSERT_EQ(bspath(f.oldPath, f.newPath, f.tmp / "cli.zst"), "");
    EXPECT_EQ(ReadFile(f.newPath), now);

    ASSERT_EQ(zstd_patch(f.oldPath, f.target, f.patchPath, 19), "");
    // The target is nearly incompressible alone; a patch below a quarter of its size shows that
    // the old file was used before the command is asked to decode it.
    EXPECT_LT(ReadFile(f.patchPath).size(), now.size() / 4);
    ASSERT_EQ(Shell("zstd -q -d --patch-from=" + Q(f.oldPath) + " " + Q(f.patchPath) + " -o " + Q(f.tmp / "cli.bin")),
              0);
    EXPECT_EQ(ReadFile(f.tmp / "cli.bin"), now);
}

TEST(ZstdPatch, DamagedPatchesFailAndLeaveNoFile)
{
    Files f;
    std::string old = RandomBytes(26, 20000);
    WriteFile(f.oldPath, old);
    WriteFile(f.target, Edit(old, 27, 0.1));
    ASSERT_EQ(zstd_patch(f.oldPath, f.target, f.patchPath, 3), "");
    const std::string patch = ReadFile(f.patchPath);

    std::vector<std::pair<std::string, std::string>> damaged;
    // Cuts at every byte from 0 to 24, where the headers lie, then at 61, 98 and so on in steps of
    // 37. Cut 0 is an empty patch.
    for (size_t cut = 0; cut < patch.size(); cut += cut < 24 ? 1 : 37)
        damaged.emplace_back("cut at " + std::to_string(cut), patch.substr(0, cut));
    damaged.emplace_back("garbage after the frame", patch + "garbage");
    damaged.emplace_back("a second frame", patch + patch);
    // Starts at 4 to keep the magic number whole, so that the damage lies in what the decoder
    // reads after it.
    for (size_t at = 4; at < patch.size(); at += 53) {
        std::string bad = patch;
        bad[at] = static_cast<char>(bad[at] ^ 0xff);
        damaged.emplace_back("flipped at " + std::to_string(at), bad);
    }
    for (const auto& [what, bytes] : damaged) {
        SCOPED_TRACE(what);
        WriteFile(f.tmp / "bad.zst", bytes);
        EXPECT_NE(bspath(f.oldPath, f.newPath, f.tmp / "bad.zst"), "");
        EXPECT_TRUE(f.NoNewFile());
    }
}

TEST(ZstdPatch, FrameAskingForAHugeWindowIsRefused)
{
    // A frame with no content size and a 1 GiB window: a decoder that trusted it would
    // allocate the window before noticing anything.
    Files f;
    WriteFile(f.oldPath, RandomBytes(28, 1000));
    ZSTD_CCtx* c = ZSTD_createCCtx();
    ASSERT_EQ(ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, 30)), 0u);
    ASSERT_EQ(ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 0)), 0u);
    std::string input = RandomBytes(29, 2000);
    // One buffer takes the whole frame, so neither call below has to be repeated for lack of room.
    std::string out(ZSTD_compressBound(input.size()) + 64, '\0');
    ZSTD_outBuffer o{out.data(), out.size(), 0};
    ZSTD_inBuffer i{input.data(), input.size(), 0};
    // Streaming (continue, then end) keeps the size unknown, so the window stays as asked.
    ASSERT_EQ(ZSTD_isError(ZSTD_compressStream2(c, &o, &i, ZSTD_e_continue)), 0u);
    ZSTD_inBuffer none{nullptr, 0, 0};
    // With ZSTD_e_end, 0 means that the frame is finished and fully flushed; a positive result
    // would mean output still waiting.
    ASSERT_EQ(ZSTD_compressStream2(c, &o, &none, ZSTD_e_end), 0u);
    ZSTD_freeCCtx(c);
    // Drops the unused tail, which would otherwise follow the frame as zero bytes.
    out.resize(o.pos);
    WriteFile(f.patchPath, out);

    std::string error = bspath(f.oldPath, f.newPath, f.patchPath);
    EXPECT_NE(error.find("too much memory"), std::string::npos) << error;
    EXPECT_TRUE(f.NoNewFile()) << error;
}

TEST(ZstdPatch, MissingOldFileIsReported)
{
    Files f;
    WriteFile(f.oldPath, "old");
    WriteFile(f.target, "new");
    ASSERT_EQ(zstd_patch(f.oldPath, f.target, f.patchPath), "");
    EXPECT_NE(bspath(f.tmp / "gone", f.newPath, f.patchPath).find("old file"), std::string::npos);
    EXPECT_TRUE(f.NoNewFile());
    EXPECT_NE(zstd_patch(f.tmp / "gone", f.target, f.tmp / "p2"), "");
    EXPECT_FALSE(Exists(f.tmp / "p2"));
}

namespace {

// A zstd frame built by hand: `blocks` RLE blocks (4 bytes apiece on disk), declaring
// `contentSize` as a single-segment frame (the window is then the declared size; blocks of
// 128 KiB) or, with contentSize 0, no size at all and a 4 KiB window (blocks of 4 KiB).
// A 64 KiB file that unpacks to GiBs.
std::string RleFrame(uint64_t contentSize, size_t blocks)
{
    // A block may not exceed the window or 128 KiB, whichever is smaller, so the small window
    // limits blocks to 4 KiB.
    const uint32_t blockBytes = contentSize > 0 ? 128 * 1024 : 4096;
    std::string frame = "\x28\xB5\x2F\xFD";
    if (contentSize > 0) {
        frame += static_cast<char>(0xA0); // 4-byte content size, single segment, no checksum
        // The size is written low byte first and must fit in 32 bits: 2^31 becomes 00 00 00 80.
        for (int i = 0; i < 4; ++i)
            frame += static_cast<char>((contentSize >> (8 * i)) & 0xFF);
    } else {
        frame += static_cast<char>(0x00); // no content size, a window descriptor follows
        // The exponent above 10 sits in the upper five bits and the mantissa in the lower three is
        // 0, so the byte is 0x10.
        frame += static_cast<char>((12 - 10) << 3); // 2^12
    }
    for (size_t b = 0; b < blocks; ++b) {
        // Bit 0 marks the last block, bits 1 and 2 hold the type (1 is RLE) and the size follows.
        // For 128 KiB that is 0x100002, stored as 02 00 10, and 03 00 10 for the last block.
        const uint32_t header = (blockBytes << 3) | (1u << 1) | (b + 1 == blocks ? 1u : 0u);
        frame += static_cast<char>(header & 0xFF);
        frame += static_cast<char>((header >> 8) & 0xFF);
        frame += static_cast<char>((header >> 16) & 0xFF);
        frame += 'z';
    }
    return frame;
}

// The process's peak resident size in KiB since the last ResetPeakResident().
long PeakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

bool ResetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // The flush forces the write to happen here, so a refusal by the kernel shows in the result.
    return static_cast<bool>(clear.flush());
}

} // namespace

TEST(ZstdPatch, ALyingContentSizeNeitherReservesMemoryNorFillsTheDisk)
{
    // 16384 blocks of 128 KiB: 2 GiB out of 64 KiB of patch, declared as a 2 GiB frame (whose
    // single-segment window is then 2 GiB too); or 64 MiB undeclared, with a small window.
    const std::string declared = RleFrame(uint64_t(1) << 31, 16384);
    const std::string undeclared = RleFrame(0, 16384);
    ASSERT_LT(declared.size(), 70000u);
    Files f;
    const std::string old = RandomBytes(30, 4096);
    WriteFile(f.oldPath, old);
    const long budgetKiB = 24 * 1024; // the decoder's context and a 1 MiB output buffer fit many times
    struct Case {
        const char* what;
        const std::string* patch;
        int64_t expected;
        const char* error;
    };
    // Each case is stopped by a different check: the declared size against the expected one, the
    // window when nothing is expected (-1), and the count of bytes produced when the frame
    // declares no size.
    const Case cases[] = {
        {"declared 2 GiB, 4 KiB expected", &declared, 4096, "declares a file of 2147483648 bytes"},
        {"declared 2 GiB, nothing expected", &declared, -1, "too much memory"},
        {"undeclared, 4 KiB expected", &undeclared, 4096, "more than the expected 4096 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(f.patchPath, *c.patch);
        const long before = PeakResidentKiB();
        ASSERT_TRUE(ResetPeakResident()) << "cannot reset the peak resident size";
        // Read after the reset, so the difference below counts only what bspath adds and not the
        // peak of earlier tests.
        const long base = PeakResidentKiB();
        Platform::BspatchOptions options;
        options.expectedNewSize = c.expected;
        const std::string error = bspath(f.oldPath, f.newPath, f.patchPath, options);
        const long peak = PeakResidentKiB();
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_LT(peak - base, budgetKiB) << "peak " << peak << " KiB, base " << base << " KiB (before " << before << ")";
        EXPECT_TRUE(f.NoNewFile());
    }
}

TEST(ZstdPatch, TheExpectedSizeMustBeWhatThePatchMakes)
{
    Files f;
    const std::string old = RandomBytes(31, 20000);
    const std::string now = Edit(old, 32, 0.1);
    WriteFile(f.oldPath, old);
    WriteFile(f.target, now);
    ASSERT_EQ(zstd_patch(f.oldPath, f.target, f.patchPath, 3), "");
    ASSERT_EQ(Platform::bsdiff(f.oldPath, f.target, f.tmp / "patch.bsdiff"), "");
    for (const std::string& patch : {f.patchPath, f.tmp / "patch.bsdiff"}) {
        SCOPED_TRACE(patch);
        // 0 is a real expectation here, unlike -1; the other two miss the true size by one byte on
        // either side.
        for (const int64_t wrong : {int64_t(0), int64_t(now.size()) - 1, int64_t(now.size()) + 1}) {
            Platform::BspatchOptions options;
            options.expectedNewSize = wrong;
            EXPECT_NE(bspath(f.oldPath, f.newPath, patch, options).find("expected"), std::string::npos) << wrong;
            EXPECT_TRUE(f.NoNewFile());
        }
        Platform::BspatchOptions right;
        right.expectedNewSize = int64_t(now.size());
        ASSERT_EQ(bspath(f.oldPath, f.newPath, patch, right), "");
        EXPECT_EQ(ReadFile(f.newPath), now);
        // The next patch format begins with NoNewFile checks, which this result would fail.
        std::remove(f.newPath.c_str());
    }
}
