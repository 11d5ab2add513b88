/*
 * Checks bsdiff and bspath against each other, against the packaged command line tools and against
 * deliberately broken patches. Both functions return an error text that is empty on success, so
 * the tests compare it with "" or search it for a phrase. Good patches come from bsdiff; bad ones
 * are made by cutting or flipping a good one, or put together from parts with BuildPatch and
 * BuildHeader. Each run gets its own Files folder, and after a failure the tests look at the disk
 * as well, because a rejected patch must leave no output behind.
 */
#include "PatchTestSupport.h"
#include "platform/patch/PatchTools.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <limits>

using Platform::bsdiff;
using Platform::bspath;
using Platform::BspatchOptions;
using namespace PatchTest;

namespace {

// The top bit of a number in the patch format is the sign, so this is the largest magnitude it can
// hold, and -MAX64 can be written too.
constexpr int64_t MAX64 = std::numeric_limits<int64_t>::max();

struct FilePair {
    const char* what;
    std::string oldData;
    std::string newData;
};

// The data comes from fixed seeds except for /bin/ls, whose content depends on the machine running
// the tests.
std::vector<FilePair> Pairs()
{
    std::string random = RandomBytes(1, 60000);
    std::string binary = ReadFile("/bin/ls");
    std::string edited = Edit(binary, 3, 0.02);
    edited.insert(edited.size() / 3, "a new section of the program, inserted as a build would do");
    std::string text;
    // 7 and 1000 share no factor, so the numbers repeat only after 1000 lines and each line occurs
    // twice, which gives the matcher competing candidates. The text is 61780 bytes long; it must
    // stay above 40000 or substr below throws.
    for (int i = 0; i < 2000; ++i)
        text += "line " + std::to_string(i * 7 % 1000) + " of the resource table\n";
    return {
        {"random bytes with 10% edits", random, Edit(random, 2, 0.10)},
        {"a real binary with edits", binary, edited},
        {"text grown and reordered", text, text.substr(40000) + text.substr(0, 40000) + "tail\n"},
        {"empty old file", "", RandomBytes(4, 3000)},
        {"empty new file", RandomBytes(5, 3000), ""},
        {"equal files", random, random},
        {"both empty", "", ""},
        {"one byte to one byte", "a", "b"},
    };
}

// Paths of one patch run inside a temporary folder.
struct Files {
    // Must stay the first member: the paths below are initialised from it, and members are
    // constructed in the order they are declared.
    TestSupport::TempDir tmp;
    std::string oldPath = tmp / "old.bin";
    std::string newPath = tmp / "new.bin";
    std::string patchPath = tmp / "patch.bin";

    // A ".part" file beside the new path counts as a leftover too.
    bool NoNewFile() const { return !Exists(newPath) && !Exists(newPath + ".part"); }
};

// Quotes a path for the shell. The path must not contain a single quote itself, as that would end
// the quoting early.
std::string Q(const std::string& path)
{
    return "'" + path + "'";
}

} // namespace

// The second decode mode runs with the first one's output still at the new path, so it also covers
// replacing an existing file.
TEST(Bsdiff, PatchesApplyByteExactInBothDecodeModes)
{
    for (const FilePair& pair : Pairs()) {
        SCOPED_TRACE(pair.what);
        Files f;
        WriteFile(f.oldPath, pair.oldData);
        WriteFile(f.newPath + ".orig", pair.newData);
        ASSERT_EQ(bsdiff(f.oldPath, f.newPath + ".orig", f.patchPath), "");
        EXPECT_FALSE(Exists(f.patchPath + ".part"));
        EXPECT_EQ(ReadFile(f.patchPath).substr(0, 8), "BSDIFF40");
        for (bool sequential : {false, true}) {
            SCOPED_TRACE(sequential ? "sequential" : "threaded");
            ASSERT_EQ(bspath(f.oldPath, f.newPath, f.patchPath, BspatchOptions{sequential}), "");
            EXPECT_EQ(ReadFile(f.newPath), pair.newData);
            EXPECT_FALSE(Exists(f.newPath + ".part"));
        }
    }
}

// Changes one byte in every 5000, which is 40 bytes out of 200000. Random data does not compress,
// so a patch below 4000 bytes is only possible if the unchanged stretches are taken from the old
// file.
TEST(Bsdiff, SimilarFilesGiveSmallPatches)
{
    Files f;
    std::string old = RandomBytes(6, 200000);
    std::string now = old;
    for (size_t i = 0; i < now.size(); i += 5000)
        now[i] = static_cast<char>(now[i] ^ 0x5a);
    WriteFile(f.oldPath, old);
    WriteFile(f.newPath, now);
    ASSERT_EQ(bsdiff(f.oldPath, f.newPath, f.patchPath), "");
    EXPECT_LT(ReadFile(f.patchPath).size(), 4000u);
}

// Goes both ways: bspatch applies a patch made here, then bspath applies one made by the packaged
// bsdiff. Both tools must be on the PATH; a missing one makes Shell return non-zero and fails the
// test instead of skipping it.
TEST(Bsdiff, InteroperatesWithTheDebianTools)
{
    for (const FilePair& pair : Pairs()) {
        // The packaged tools cannot map empty files.
        if (pair.oldData.empty() || pair.newData.empty())
            continue;
        SCOPED_TRACE(pair.what);
        Files f;
        WriteFile(f.oldPath, pair.oldData);
        WriteFile(f.tmp / "expected.bin", pair.newData);

        ASSERT_EQ(bsdiff(f.oldPath, f.tmp / "expected.bin", f.tmp / "ours.patch"), "");
        ASSERT_EQ(Shell("bspatch " + Q(f.oldPath) + " " + Q(f.tmp / "by-them.bin") + " " + Q(f.tmp / "ours.patch")), 0);
        EXPECT_EQ(ReadFile(f.tmp / "by-them.bin"), pair.newData);

        ASSERT_EQ(Shell("bsdiff " + Q(f.oldPath) + " " + Q(f.tmp / "expected.bin") + " " + Q(f.tmp / "theirs.patch")), 0);
        ASSERT_EQ(bspath(f.oldPath, f.newPath, f.tmp / "theirs.patch"), "");
        EXPECT_EQ(ReadFile(f.newPath), pair.newData);
    }
}

// The searched phrases tie the tests to the wording of the messages, which must say which of the
// two inputs could not be read.
TEST(Bsdiff, MissingInputsAreReported)
{
    Files f;
    WriteFile(f.oldPath, "old");
    EXPECT_NE(bsdiff(f.tmp / "none", f.oldPath, f.patchPath).find("old file"), std::string::npos);
    EXPECT_NE(bsdiff(f.oldPath, f.tmp / "none", f.patchPath).find("new file"), std::string::npos);
    EXPECT_FALSE(Exists(f.patchPath));
}

TEST(Bspatch, TruncatedPatchesFailAndLeaveNoFile)
{
    Files f;
    std::string old = RandomBytes(7, 4000);
    WriteFile(f.oldPath, old);
    WriteFile(f.tmp / "target", Edit(old, 8, 0.1));
    ASSERT_EQ(bsdiff(f.oldPath, f.tmp / "target", f.tmp / "full.patch"), "");
    const std::string patch = ReadFile(f.tmp / "full.patch");
    // Makes sure there is data well past the header to cut into.
    ASSERT_GT(patch.size(), 200u);

    // Tries every length from 0 to 40, which covers any cut inside the 32-byte header, then steps
    // by 7 to save time. The full length is never reached, so each attempt has to fail.
    for (size_t cut = 0; cut < patch.size(); cut += cut < 40 ? 1 : 7) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        WriteFile(f.patchPath, patch.substr(0, cut));
        for (bool sequential : {false, true}) {
            EXPECT_NE(bspath(f.oldPath, f.newPath, f.patchPath, BspatchOptions{sequential}), "");
            EXPECT_TRUE(f.NoNewFile());
        }
    }
}

TEST(Bspatch, FlippedBytesFailAndLeaveNoFile)
{
    Files f;
    std::string old = RandomBytes(9, 4000);
    WriteFile(f.oldPath, old);
    WriteFile(f.tmp / "target", Edit(old, 10, 0.1));
    ASSERT_EQ(bsdiff(f.oldPath, f.tmp / "target", f.tmp / "full.patch"), "");
    const std::string patch = ReadFile(f.tmp / "full.patch");

    // Flips each of the 32 header bytes in turn, then every fifth byte of the compressed blocks.
    // There the CRCs that bzip2 stores expose a change even if the data still decodes.
    for (size_t at = 0; at < patch.size(); at += at < 32 ? 1 : 5) {
        SCOPED_TRACE("flipped at " + std::to_string(at));
        std::string bad = patch;
        bad[at] = static_cast<char>(bad[at] ^ 0xff);
        WriteFile(f.patchPath, bad);
        EXPECT_NE(bspath(f.oldPath, f.newPath, f.patchPath), "");
        EXPECT_TRUE(f.NoNewFile());
    }
}

TEST(Bspatch, HostileControlValuesFailAndLeaveNoFile)
{
    struct Case {
        const char* what;
        CraftedPatch patch;
    };
    // Four diff bytes of value 1, exactly what a single add of 4 uses up. Rows with this string
    // and a new size of 4 are therefore correct except for the one thing they name.
    const std::string four(4, '\x01');
    // A row lists the add, copy and seek triples, then the diff bytes, extra bytes and new size,
    // and optionally trailing bytes and raw control bytes. Rows that go beyond the new size still
    // supply the bytes they ask for, so the length itself must be refused and not a short block.
    // In the seek overflow row the first add moves the position to 1, and 1 + MAX64 no longer
    // fits. Half a triple is 5 bytes of 24, met after only 2 of the 4 new bytes exist.
    const std::vector<Case> cases = {
        {"negative add length", {{{-1, 0, 0}}, "", "", 4}},
        {"negative copy length", {{{0, -5, 0}}, "", "", 4}},
        {"negative add length, most negative magnitude", {{{-MAX64, 0, 0}}, "", "", 4}},
        {"add length beyond the new size", {{{10, 0, 0}}, std::string(10, '\x01'), "", 4}},
        {"copy length beyond the new size", {{{0, 10, 0}}, "", std::string(10, 'x'), 4}},
        {"add and copy together beyond the new size", {{{3, 3, 0}}, "\x01\x01\x01", "xyz", 4}},
        {"huge new size", {{{4, 0, 0}}, four, "", int64_t{1} << 62}},
        {"largest new size", {{{4, 0, 0}}, four, "", MAX64}},
        {"negative new size", {{{4, 0, 0}}, four, "", -4}},
        {"seek overflowing the old position", {{{1, 0, MAX64}, {1, 0, MAX64}, {1, 0, 0}}, "\x01\x01\x01", "", 3}},
        {"add overflowing the old position", {{{0, 0, MAX64 - 1}, {4, 0, 0}}, four, "", 4}},
        {"control triples left over", {{{4, 0, 0}, {0, 0, 0}}, four, "", 4}},
        {"diff bytes left over", {{{4, 0, 0}}, std::string(8, '\x01'), "", 4}},
        {"extra bytes left over", {{{2, 2, 0}}, "\x01\x01", "xyzw", 4}},
        {"garbage after the last block", {{{4, 0, 0}}, four, "", 4, "junk"}},
        {"half a control triple", {{{2, 0, 0}}, "\x01\x01", "", 4, "", std::string(5, '\0')}},
        {"too few diff bytes", {{{4, 0, 0}}, "\x01\x01", "", 4}},
        {"too few extra bytes", {{{0, 4, 0}}, "", "xy", 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Files f;
        WriteFile(f.oldPath, "0123456789abcdef");
        WriteFile(f.patchPath, BuildPatch(c.patch));
        for (bool sequential : {false, true}) {
            std::string error = bspath(f.oldPath, f.newPath, f.patchPath, BspatchOptions{sequential});
            EXPECT_NE(error, "");
            EXPECT_TRUE(f.NoNewFile()) << error;
        }
    }
}

TEST(Bspatch, HostileHeadersFail)
{
    // Three compressed empty blocks. Behind a header of z, z and 0 they would describe an empty
    // new file, so the rows that use this body fail because of what was altered in the header.
    const std::string body = Bzip2("") + Bzip2("") + Bzip2("");
    const int64_t z = static_cast<int64_t>(Bzip2("").size());
    struct Case {
        const char* what;
        std::string bytes;
    };
    // For the other magic, substr(8) drops the real one and keeps the 24 bytes of lengths. A
    // control length of z - 1 cuts the last byte off the control block and makes the diff block
    // start one byte early. MAX64 + MAX64 wraps round to -2 in 64 bits, so a check on the sum
    // alone would let it through.
    const std::vector<Case> cases = {
        {"empty file", ""},
        {"magic only", "BSDIFF40"},
        {"other magic", "BSDIFF41" + BuildHeader(z, z, 0).substr(8) + body},
        {"plain text", "this is not a patch at all, just text that is long enough"},
        {"negative control length", BuildHeader(-z, z, 0) + body},
        {"negative diff length", BuildHeader(z, -z, 0) + body},
        {"control length beyond the file", BuildHeader(int64_t{1} << 40, z, 0) + body},
        {"lengths that overflow when added", BuildHeader(MAX64, MAX64, 0) + body},
        {"control block cut short", BuildHeader(z - 1, z, 0) + body},
        {"no blocks at all", BuildHeader(0, 0, 0)},
        {"zero-length blocks", BuildHeader(0, 0, 0) + Bzip2("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Files f;
        WriteFile(f.oldPath, "0123456789abcdef");
        WriteFile(f.patchPath, c.bytes);
        EXPECT_NE(bspath(f.oldPath, f.newPath, f.patchPath), "");
        EXPECT_TRUE(f.NoNewFile());
    }
}

TEST(Bspatch, OldPositionOutsideTheOldFileAddsOnlyInRangeBytes)
{
    // The classic format lets the old position wander outside the old file; only the bytes
    // that fall inside it are added. Results are also checked against the packaged tool,
    // except where it crashes (a position 2^62 bytes away).
    struct Case {
        const char* what;
        CraftedPatch patch;
        std::string expected;
        // Left out of most rows, which then also run through the packaged bspatch.
        bool debianCopes = true;
    };
    // A diff byte of 1 turns an old '0' into '1', while outside the old file it comes out as a
    // plain 1. That shows in the result which positions counted as inside.
    const std::string ones(8, '\x01');
    // The seek of a triple applies after its add and copy, so an empty first triple is how a row
    // picks its starting position. Starting at -3, three bytes fall outside and "01234" becomes
    // "12345". Starting at 12, "cdef" becomes "defg" and four bytes fall past the end. In the last
    // row the add reads positions 0 and 1, the copy leaves the old position at 2, and the seek of
    // 4 leads to 6, where "67" becomes "78".
    const std::vector<Case> cases = {
        {"starting before the old file", {{{0, 0, -3}, {8, 0, 0}}, ones, "", 8}, std::string(3, '\x01') + "12345"},
        {"running past its end", {{{0, 0, 12}, {8, 0, 0}}, ones, "", 8}, "defg" + std::string(4, '\x01')},
        {"far beyond its end", {{{0, 0, 1000000}, {8, 0, 0}}, ones, "", 8}, ones},
        {"far before it and back",
         {{{0, 0, -(int64_t{1} << 62)}, {4, 0, 0}, {0, 0, (int64_t{1} << 62) - 4}, {4, 0, 0}}, ones, "", 8},
         std::string(4, '\x01') + "1234", false},
        {"seeks between extra runs", {{{2, 2, 4}, {2, 0, 0}}, std::string(4, '\x01'), "XY", 6}, "12XY78"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Files f;
        WriteFile(f.oldPath, "0123456789abcdef");
        WriteFile(f.patchPath, BuildPatch(c.patch));
        ASSERT_EQ(bspath(f.oldPath, f.newPath, f.patchPath), "");
        EXPECT_EQ(ReadFile(f.newPath), c.expected);
        if (!c.debianCopes)
            continue;
        ASSERT_EQ(Shell("bspatch " + Q(f.oldPath) + " " + Q(f.tmp / "debian.bin") + " " + Q(f.patchPath)), 0);
        EXPECT_EQ(ReadFile(f.tmp / "debian.bin"), c.expected);
    }
}

TEST(Bspatch, MissingFilesAreReportedAndAnExistingNewFileIsKept)
{
    Files f;
    WriteFile(f.oldPath, "old content");
    WriteFile(f.tmp / "target", "new content");
    ASSERT_EQ(bsdiff(f.oldPath, f.tmp / "target", f.patchPath), "");

    EXPECT_NE(bspath(f.tmp / "missing-old", f.newPath, f.patchPath).find("old file"), std::string::npos);
    EXPECT_TRUE(f.NoNewFile());
    EXPECT_NE(bspath(f.oldPath, f.newPath, f.tmp / "missing.patch").find("patch file"), std::string::npos);
    EXPECT_TRUE(f.NoNewFile());
    EXPECT_NE(bspath(f.oldPath, f.tmp / "no/such/folder/new.bin", f.patchPath), "");

    // A failing patch leaves whatever was at the new path untouched.
    WriteFile(f.newPath, "precious");
    // 50 bytes keep the 32-byte header whole and end inside the compressed blocks, so the failure
    // comes after the header has been read.
    WriteFile(f.tmp / "cut.patch", ReadFile(f.patchPath).substr(0, 50));
    EXPECT_NE(bspath(f.oldPath, f.newPath, f.tmp / "cut.patch"), "");
    EXPECT_EQ(ReadFile(f.newPath), "precious");
    EXPECT_FALSE(Exists(f.newPath + ".part"));
}

// Old and new path are the same file here, so bspath must not truncate its output path while it
// still needs the old content.
TEST(Bspatch, NewFileMayReplaceTheOldFileInPlace)
{
    Files f;
    std::string old = RandomBytes(11, 20000);
    std::string now = Edit(old, 12, 0.1);
    WriteFile(f.oldPath, old);
    WriteFile(f.tmp / "target", now);
    ASSERT_EQ(bsdiff(f.oldPath, f.tmp / "target", f.patchPath), "");
    ASSERT_EQ(bspath(f.oldPath, f.oldPath, f.patchPath), "");
    EXPECT_EQ(ReadFile(f.oldPath), now);
}
