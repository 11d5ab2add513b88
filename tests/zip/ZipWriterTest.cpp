/*
 * Checks ZipWriter by reading its archives back with the unzip command and with ZipReader, so an
 * error shared by writer and reader would still show in the unzip tests. The order of calls is
 * Create, any number of adds, then Close, which is when added files are read and the archive
 * appears on disk. Failures come back at once as result codes, except for source files that cannot
 * be read at Close, which are listed in ReadErrors.
 */
#include "ZipTestSupport.h"
#include "platform/zip/ZipArchive.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using Platform::ZipEntry;
using Platform::ZipReader;
using Platform::ZipResult;
using Platform::ZipWriter;
using namespace ZipTest;

TEST(ZipWriter, ArchiveUnpacksWithTheUnzipCommand)
{
    TestSupport::TempDir tmp;
    WriteFile(tmp / "disk/big.bin", MixedBytes(4, 300000));
    WriteFile(tmp / "disk/empty.txt", "");

    ZipWriter w;
    ASSERT_EQ(w.Create(tmp / "out.zip", 9), ZipResult::Ok);
    ASSERT_EQ(w.AddFile("assets/big.bin", tmp / "disk/big.bin"), ZipResult::Ok) << w.ErrorText();
    ASSERT_EQ(w.AddFile("assets\\empty.txt", tmp / "disk/empty.txt"), ZipResult::Ok) << w.ErrorText();
    ASSERT_EQ(w.AddBytes("readme.txt", "hello zip"), ZipResult::Ok);
    ASSERT_EQ(w.AddFolder("hollow"), ZipResult::Ok);
    EXPECT_FALSE(fs::exists(tmp / "out.zip")) << "nothing reaches the disk before Close";
    ASSERT_EQ(w.Close(), ZipResult::Ok) << w.ErrorText();
    EXPECT_TRUE(w.ReadErrors().empty());

    ASSERT_EQ(Shell("unzip -q '" + tmp.Str() + "/out.zip' -d '" + tmp.Str() + "/unzipped'"), 0);
    EXPECT_EQ(ReadFile(tmp / "unzipped/assets/big.bin"), MixedBytes(4, 300000));
    // Existence is tested here because ReadFile would give the same empty string for a missing
    // file.
    EXPECT_TRUE(fs::exists(tmp / "unzipped/assets/empty.txt"));
    EXPECT_EQ(ReadFile(tmp / "unzipped/readme.txt"), "hello zip");
    EXPECT_TRUE(fs::is_directory(tmp / "unzipped/hollow"));

    ZipReader reader;
    ASSERT_EQ(reader.Open(tmp / "out.zip"), ZipResult::Ok);
    EXPECT_EQ(reader.EntryCount(), 4);
    ZipEntry e;
    std::vector<std::string> names;
    while (reader.Next(e))
        names.push_back(e.name);
    // Backslashes are written as '/', folders end with '/'.
    EXPECT_EQ(names, (std::vector<std::string>{"assets/big.bin", "assets/empty.txt", "readme.txt", "hollow/"}));
}

TEST(ZipWriter, LevelZeroStoresAndLevelNineCompresses)
{
    TestSupport::TempDir tmp;
    const std::string text(100000, 'r');
    // At level 0 the stored size must equal the text exactly. At level 9 a single repeated letter
    // has to shrink below 100000 / 50 = 2000 bytes.
    for (int level : {0, 9}) {
        SCOPED_TRACE(level);
        std::string path = tmp / ("l" + std::to_string(level) + ".zip");
        ZipWriter w;
        ASSERT_EQ(w.Create(path, level), ZipResult::Ok);
        ASSERT_EQ(w.AddBytes("t.txt", text), ZipResult::Ok);
        ASSERT_EQ(w.Close(), ZipResult::Ok);
        ZipReader reader;
        ASSERT_EQ(reader.Open(path), ZipResult::Ok);
        ZipEntry e;
        ASSERT_EQ(reader.Entry(0, e), ZipResult::Ok);
        EXPECT_EQ(e.size, text.size());
        if (level == 0)
            EXPECT_EQ(e.compressedSize, text.size());
        else
            EXPECT_LT(e.compressedSize, text.size() / 50);
    }
}

TEST(ZipWriter, RefusesBadArgumentsWithTheirCodes)
{
    TestSupport::TempDir tmp;
    WriteFile(tmp / "f.txt", "x");
    ZipWriter w;
    // Nothing has been created yet, so both adding and closing are refused.
    EXPECT_EQ(w.AddBytes("a.txt", "x"), ZipResult::InvalidArgument);
    EXPECT_EQ(w.Close(), ZipResult::InvalidArgument);
    // 10 and -1 lie just outside the levels 0 to 9. A refused Create must leave the writer usable,
    // since the next valid one succeeds.
    EXPECT_EQ(w.Create(tmp / "a.zip", 10), ZipResult::InvalidArgument);
    EXPECT_EQ(w.Create(tmp / "a.zip", -1), ZipResult::InvalidArgument);
    ASSERT_EQ(w.Create(tmp / "a.zip", 6), ZipResult::Ok);
    EXPECT_EQ(w.AddFile("missing.txt", tmp / "missing.txt"), ZipResult::NotFound);
    // The path exists but is a folder, which counts as not found for a source file.
    EXPECT_EQ(w.AddFile("folder.txt", tmp.Str()), ZipResult::NotFound);
    // The three ways of adding must share one rule for names, and an empty name falls under it as
    // well.
    for (const char* name : {"../x", "/abs", "C:x", "a/../../x", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(w.AddBytes(name, "x"), ZipResult::UnsafeEntryName);
        EXPECT_EQ(w.AddFile(name, tmp / "f.txt"), ZipResult::UnsafeEntryName);
        EXPECT_EQ(w.AddFolder(name), ZipResult::UnsafeEntryName);
    }
    // A trailing slash marks a folder, which cannot carry bytes. The name itself is harmless, so
    // the code is InvalidArgument and not UnsafeEntryName.
    EXPECT_EQ(w.AddBytes("dir/", "x"), ZipResult::InvalidArgument);
    ASSERT_EQ(w.Close(), ZipResult::Ok);
    // Every add was refused: the archive is written, empty.
    ZipReader reader;
    ASSERT_EQ(reader.Open(tmp / "a.zip"), ZipResult::Ok) << reader.ErrorText();
    EXPECT_EQ(reader.EntryCount(), 0);
    // Extracting an archive without entries is a success, not an error.
    EXPECT_EQ(reader.ExtractAll(tmp / "out"), ZipResult::Ok);
}

TEST(ZipWriter, FileThatCannotBeReadAtCloseIsReportedAndTheRestIsWritten)
{
    TestSupport::TempDir tmp;
    WriteFile(tmp / "gone.txt", "soon deleted");
    WriteFile(tmp / "kept.txt", "kept");
    ZipWriter w;
    ASSERT_EQ(w.Create(tmp / "a.zip"), ZipResult::Ok);
    ASSERT_EQ(w.AddFile("gone.txt", tmp / "gone.txt"), ZipResult::Ok);
    ASSERT_EQ(w.AddFile("kept.txt", tmp / "kept.txt"), ZipResult::Ok);
    // Removed after a successful add and before Close, so the failure can only arise while Close
    // reads the file.
    fs::remove(tmp / "gone.txt");
    ASSERT_EQ(w.Close(), ZipResult::Ok) << w.ErrorText();
    // Close still returns Ok, so a caller has to look at ReadErrors to learn that a file was lost.
    ASSERT_EQ(w.ReadErrors().size(), 1u);
    EXPECT_NE(w.ReadErrors()[0].find("gone.txt"), std::string::npos);

    ZipReader reader;
    ASSERT_EQ(reader.Open(tmp / "a.zip"), ZipResult::Ok);
    ASSERT_EQ(reader.ExtractAll(tmp / "out"), ZipResult::Ok) << reader.ErrorText();
    EXPECT_EQ(ReadFile(tmp / "out/kept.txt"), "kept");
    // Holds whether gone.txt was written empty or not at all, since ReadFile returns an empty
    // string for both.
    EXPECT_EQ(ReadFile(tmp / "out/gone.txt"), "");
}

TEST(ZipWriter, ChunkSizeDoesNotChangeTheContent)
{
    TestSupport::TempDir tmp;
    const std::string data = MixedBytes(5, 12345);
    WriteFile(tmp / "src.bin", data);
    // For 12345 bytes, chunks of 1024 give 12 full ones and a rest of 57, while 65536 takes the
    // whole file at once. Every round writes c.zip again, so Create also has to replace an
    // existing archive.
    for (size_t chunk : {size_t{1}, size_t{1024}, size_t{1} << 16}) {
        SCOPED_TRACE(chunk);
        ZipWriter w;
        ASSERT_EQ(w.Create(tmp / "c.zip"), ZipResult::Ok);
        ASSERT_EQ(w.AddFile("src.bin", tmp / "src.bin", chunk), ZipResult::Ok);
        ASSERT_EQ(w.Close(), ZipResult::Ok);
        // With -p unzip sends only the entry's content to standard output, so back.bin holds
        // exactly the unpacked bytes.
        ASSERT_EQ(Shell("unzip -p '" + tmp.Str() + "/c.zip' src.bin > '" + tmp.Str() + "/back.bin'"), 0);
        EXPECT_EQ(ReadFile(tmp / "back.bin"), data);
    }
}
