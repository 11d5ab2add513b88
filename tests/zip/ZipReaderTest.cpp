/*
 * Drives ZipReader from opening an archive through listing and chunked reading to extraction on
 * disk, and checks both the result codes and what the file system holds afterwards. The archives
 * come from the zip command, from ZipWriter, from CraftArchive or from bytes laid out by hand,
 * depending on how far they must stray from what a normal writer produces. A reader has to be
 * opened before its entries can be used, and OpenEntry has to come before ReadChunk. Refusal tests
 * compare snapshots of the folders, so a correct error code does not hide a file that was written
 * anyway.
 */
#include "ZipTestSupport.h"
#include "platform/zip/ZipArchive.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <zlib.h>

namespace fs = std::filesystem;
using Platform::ExtractLimits;
using Platform::ZipEntry;
using Platform::ZipReader;
using Platform::ZipResult;
using Platform::ZipWriter;
using namespace ZipTest;

namespace {

// A small tree on disk: two levels of folders and files of several sizes.
void MakeTree(const TestSupport::TempDir& tmp, const std::string& root)
{
    WriteFile(tmp / (root + "/top.txt"), "top level\n");
    WriteFile(tmp / (root + "/empty.bin"), "");
    // The seeds 1 and 2 give the two files different content, so mixing them up would be noticed.
    // The empty file and the empty folder "hollow" have no data to carry them, only their entries.
    WriteFile(tmp / (root + "/a/one.bin"), MixedBytes(1, 5000));
    WriteFile(tmp / (root + "/a/b/two.bin"), MixedBytes(2, 70000));
    fs::create_directories(tmp / (root + "/a/hollow"));
}

// The end of an entry is Ok with zero bytes, so both conditions have to stop the loop. After an
// error the text read so far is returned, and the caller's comparison then fails as well.
std::string ReadWholeEntry(ZipReader& reader, uint64_t index, size_t chunk)
{
    std::string out;
    EXPECT_EQ(reader.OpenEntry(index), ZipResult::Ok) << reader.ErrorText();
    std::vector<char> buffer(chunk);
    for (;;) {
        size_t got = 0;
        ZipResult r = reader.ReadChunk(buffer.data(), buffer.size(), got);
        EXPECT_EQ(r, ZipResult::Ok) << reader.ErrorText();
        if (r != ZipResult::Ok || got == 0)
            break;
        // A count above the buffer size would mean that the reader had written past the buffer.
        EXPECT_LE(got, chunk);
        out.append(buffer.data(), got);
    }
    return out;
}

// Lays out parent/{archive.zip, target/} and remembers the parent's content, so a test can
// prove nothing appeared beside the target folder.
struct Sandbox {
    // tmp must stay the first member: the two paths below are built from it, and members are
    // initialised in the order of their declaration.
    TestSupport::TempDir tmp;
    std::string archive = tmp / "archive.zip";
    std::string target = tmp / "target";

    std::map<std::string, std::string> Outside() const
    {
        auto tree = Snapshot(tmp.Str());
        // Erasing yields the next iterator, so the loop advances either through erase or through
        // std::next and never from an erased element. The folder "target/" is dropped along with
        // its content, so creating it changes nothing here.
        for (auto it = tree.begin(); it != tree.end();)
            it = it->first.rfind("target/", 0) == 0 ? tree.erase(it) : std::next(it);
        return tree;
    }
};

} // namespace

TEST(ZipReader, CountsIteratesAndReadsAnArchiveOfTheZipCommand)
{
    TestSupport::TempDir tmp;
    MakeTree(tmp, "src");
    // Zipping "." from inside src keeps the names relative to it, such as "a/one.bin". The test
    // needs a zip command on the machine.
    ASSERT_EQ(Shell("cd '" + tmp.Str() + "/src' && zip -q -r ../tool.zip ."), 0);

    ZipReader reader;
    ASSERT_EQ(reader.Open(tmp / "tool.zip"), ZipResult::Ok) << reader.ErrorText();
    // zip -r stores folders as entries: a/, a/b/, a/hollow/ plus four files.
    EXPECT_EQ(reader.EntryCount(), 7);

    std::map<std::string, ZipEntry> byName;
    ZipEntry e;
    while (reader.Next(e))
        byName[e.name] = e;
    ASSERT_EQ(byName.size(), 7u);
    EXPECT_TRUE(byName.at("a/").isDirectory);
    EXPECT_TRUE(byName.at("a/hollow/").isDirectory);
    EXPECT_FALSE(byName.at("top.txt").isDirectory);
    EXPECT_EQ(byName.at("a/b/two.bin").size, 70000u);
    // This holds only while MixedBytes produces data that deflate can shrink.
    EXPECT_LT(byName.at("a/b/two.bin").compressedSize, 70000u);
    EXPECT_EQ(byName.at("empty.bin").size, 0u);
    EXPECT_FALSE(byName.at("top.txt").isSymlink);

    // After the last entry Next keeps returning false until Rewind puts the reader back on index
    // 0.
    EXPECT_FALSE(reader.Next(e));
    reader.Rewind();
    ASSERT_TRUE(reader.Next(e));
    EXPECT_EQ(e.index, 0u);

    // The sizes run from a single byte to a buffer larger than the whole entry. With 2048 the
    // 70000 bytes fill 34 buffers and leave 368 for a short last one.
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{2048}, size_t{1} << 20}) {
        SCOPED_TRACE(chunk);
        // Entries are opened again and again on one reader, so each OpenEntry has to start from
        // the beginning, whatever was read before it.
        EXPECT_EQ(ReadWholeEntry(reader, byName.at("a/b/two.bin").index, chunk), MixedBytes(2, 70000));
        EXPECT_EQ(ReadWholeEntry(reader, byName.at("empty.bin").index, chunk), "");
    }
}

TEST(ZipReader, ReadChunkKeepsReportingTheEndAndRefusesMisuse)
{
    TestSupport::TempDir tmp;
    ZipWriter w;
    ASSERT_EQ(w.Create(tmp / "a.zip"), ZipResult::Ok);
    ASSERT_EQ(w.AddBytes("x.txt", "hello"), ZipResult::Ok);
    ASSERT_EQ(w.Close(), ZipResult::Ok);

    ZipReader reader;
    ASSERT_EQ(reader.Open(tmp / "a.zip"), ZipResult::Ok);
    char buffer[16];
    // Starting at 99 shows that a refused call still sets the count to 0, so a caller who ignores
    // the result does not use stale bytes.
    size_t got = 99;
    EXPECT_EQ(reader.ReadChunk(buffer, sizeof(buffer), got), ZipResult::InvalidArgument);
    EXPECT_EQ(got, 0u);
    ASSERT_EQ(reader.OpenEntry(0), ZipResult::Ok);
    // An empty buffer is refused, since zero bytes with Ok would look like the end of the entry.
    EXPECT_EQ(reader.ReadChunk(buffer, 0, got), ZipResult::InvalidArgument);
    ASSERT_EQ(reader.ReadChunk(buffer, sizeof(buffer), got), ZipResult::Ok);
    EXPECT_EQ(std::string(buffer, got), "hello");
    // Asking again after the end is allowed and gives the same answer each time.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(reader.ReadChunk(buffer, sizeof(buffer), got), ZipResult::Ok);
        EXPECT_EQ(got, 0u);
    }
    // The archive has a single entry, so index 1 is already the first one out of range.
    EXPECT_EQ(reader.OpenEntry(1), ZipResult::InvalidArgument);
    ZipEntry e;
    EXPECT_EQ(reader.Entry(5, e), ZipResult::InvalidArgument);
}

TEST(ZipReader, OpenTellsMissingFromUnreadable)
{
    TestSupport::TempDir tmp;
    tmp.Write("garbage.zip", MixedBytes(3, 4000));
    tmp.Write("empty.zip", "");
    tmp.Write("text.zip", "PK not really\n");
    // A folder does exist under this name, so the answer is that it is no archive, not that it is
    // missing.
    fs::create_directories(tmp / "folder.zip");

    struct Case {
        std::string file;
        ZipResult expected;
    };
    for (const Case& c : std::vector<Case>{{"missing.zip", ZipResult::NotFound},
                                           {"nofolder/x.zip", ZipResult::NotFound},
                                           {"garbage.zip", ZipResult::NotAZip},
                                           {"empty.zip", ZipResult::NotAZip},
                                           {"text.zip", ZipResult::NotAZip},
                                           {"folder.zip", ZipResult::NotAZip}}) {
        SCOPED_TRACE(c.file);
        ZipReader reader;
        EXPECT_EQ(reader.Open(tmp / c.file), c.expected);
        // The reader keeps the error text although the open failed, and the text names the file
        // that was asked for.
        EXPECT_NE(reader.ErrorText().find(c.file), std::string::npos) << reader.ErrorText();
        EXPECT_FALSE(reader.IsOpen());
        // -1 means that nothing is open, which stays distinct from the 0 of an archive without
        // entries.
        EXPECT_EQ(reader.EntryCount(), -1);
    }
}

TEST(ZipReader, ExtractAllRebuildsTheTreeOfTheZipCommand)
{
    TestSupport::TempDir tmp;
    MakeTree(tmp, "src");
    ASSERT_EQ(Shell("cd '" + tmp.Str() + "/src' && zip -q -r ../tool.zip ."), 0);

    ZipReader reader;
    ASSERT_EQ(reader.Open(tmp / "tool.zip"), ZipResult::Ok);
    std::vector<std::pair<uint64_t, uint64_t>> calls;
    ASSERT_EQ(reader.ExtractAll(tmp / "out", [&](uint64_t done, uint64_t total) { calls.emplace_back(done, total); }),
              ZipResult::Ok)
        << reader.ErrorText();
    // Both snapshots include folders, so the empty "a/hollow" has to be recreated as well.
    EXPECT_EQ(Snapshot(tmp / "out"), Snapshot(tmp / "src"));
    ASSERT_FALSE(calls.empty());
    // Progress counts entries, folders included: four files and three folders end at 7 of 7.
    EXPECT_EQ(calls.back(), std::make_pair(uint64_t{7}, uint64_t{7}));
    // The count must rise with every call, so no step may be reported twice or out of order.
    for (size_t i = 1; i < calls.size(); ++i)
        EXPECT_LT(calls[i - 1].first, calls[i].first);
}

TEST(ZipReader, ExtractAllOnWorkerThreadsGivesTheSameFiles)
{
    // Big enough (>= 8 files, >= 4 MiB) for the automatic choice to use workers too.
    TestSupport::TempDir tmp;
    std::vector<std::pair<std::string, std::string>> files;
    // Twelve files of at least 360000 bytes make 4320066 bytes in all, just over 4 MiB (4194304).
    // The remainder by 3 spreads them over d0, d1 and d2, so files in the same folder may be
    // written at the same time.
    for (int i = 0; i < 12; ++i)
        files.emplace_back("d" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".bin",
                           MixedBytes(static_cast<uint32_t>(i), 360000 + static_cast<size_t>(i)));
    ZipWriter w;
    ASSERT_EQ(w.Create(tmp / "big.zip", 1), ZipResult::Ok);
    for (const auto& [name, data] : files)
        ASSERT_EQ(w.AddBytes(name, data), ZipResult::Ok);
    ASSERT_EQ(w.Close(), ZipResult::Ok);

    // One thread, three workers and 0, which leaves the number to the reader, have to give
    // identical files.
    for (int threads : {1, 3, 0}) {
        SCOPED_TRACE(threads);
        std::string out = tmp / ("out" + std::to_string(threads));
        ZipReader reader;
        ASSERT_EQ(reader.Open(tmp / "big.zip"), ZipResult::Ok);
        uint64_t last = 0;
        ExtractLimits limits;
        limits.threads = threads;
        ASSERT_EQ(reader.ExtractAll(out, [&](uint64_t done, uint64_t) { last = done; }, nullptr, limits),
                  ZipResult::Ok)
            << reader.ErrorText();
        EXPECT_EQ(last, files.size());
        for (const auto& [name, data] : files)
            ASSERT_EQ(ReadFile(out + "/" + name), data) << name;
        // Twelve files and three folders make 15 paths; a temporary file left behind would raise
        // the count.
        EXPECT_EQ(Snapshot(out).size(), files.size() + 3); // the files, 3 folders, no .part left
    }
}

TEST(ZipReader, ExtractionOverwritesFilesAndStaleParts)
{
    Sandbox box;
    CraftArchive(box.archive, {{"dir/x.txt", "new content"}});
    // The old text is longer than the new one, so writing over it without cutting it off would
    // leave its tail in the file.
    WriteFile(box.target + "/dir/x.txt", "old content that is longer");
    WriteFile(box.target + "/dir/x.txt:part", "stale part of an earlier crash");

    ZipReader reader;
    ASSERT_EQ(reader.Open(box.archive), ZipResult::Ok);
    ASSERT_EQ(reader.ExtractEntryTo(0, box.target), ZipResult::Ok) << reader.ErrorText();
    EXPECT_EQ(ReadFile(box.target + "/dir/x.txt"), "new content");
    EXPECT_FALSE(fs::exists(box.target + "/dir/x.txt:part"));
}

TEST(ZipReader, AnEntryNamedLikeAnotherEntrysTemporaryFileIsKept)
{
    // "x.part" before and after "x", in a folder and at the top, many times over so that the
    // worker threads get them too: every entry arrives with its own bytes.
    std::vector<RawEntry> entries;
    std::map<std::string, std::string> expected;
    for (int i = 0; i < 10; ++i) {
        // Odd numbers go into the folder "d/" and even ones to the top level.
        const std::string name = (i % 2 ? "d/" : "") + std::string("f") + std::to_string(i);
        // Every third pair stores the ".part" name first: 0 gives "f0.part" then "f0", while 1
        // gives "d/f1" then "d/f1.part". Either order could otherwise lose a file.
        const std::string partFirst = i % 3 == 0 ? name + ".part" : name;
        const std::string partLast = i % 3 == 0 ? name : name + ".part";
        for (const std::string& n : {partFirst, partLast}) {
            // The seed mixes name length and number, so all twenty entries differ: "f0" gets 14
            // and "f0.part" gets 49. Bytes that ended up under the partner's name would be
            // noticed.
            entries.emplace_back(n, MixedBytes(static_cast<uint32_t>(n.size() * 7 + i), 450000));
            expected[n] = entries.back().data;
        }
    }
    // If the temporary name of "a/x" were "a/x.part", unpacking "x" would write over a real entry.
    // The next check goes further: the temporary name is one that an entry is not allowed to have.
    EXPECT_NE(Platform::UnpackingName("a/x"), "a/x.part");
    EXPECT_FALSE(Platform::IsSafeEntryName(Platform::UnpackingName("x"))) << "no entry can have the name";
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        Sandbox box;
        CraftArchive(box.archive, entries);
        ZipReader reader;
        ASSERT_EQ(reader.Open(box.archive), ZipResult::Ok) << reader.ErrorText();
        ExtractLimits limits;
        limits.threads = threads;
        ASSERT_EQ(reader.ExtractAll(box.target, {}, nullptr, limits), ZipResult::Ok) << reader.ErrorText();
        // The comparison sits inside EXPECT_TRUE, so a mismatch prints the name and not two
        // strings of 450000 bytes.
        for (const auto& [name, data] : expected)
            EXPECT_TRUE(ReadFile(box.target + "/" + name) == data) << name;
        // One entry at a time as well.
        const std::string one = box.tmp / "one";
        for (uint64_t i = 0; i < entries.size(); ++i)
            ASSERT_EQ(reader.ExtractEntryTo(i, one), ZipResult::Ok) << reader.ErrorText();
        for (const auto& [name, data] : expected)
            EXPECT_TRUE(ReadFile(one + "/" + name) == data) << name;
        size_t files = 0;
        // Folder paths end in a slash and are skipped, which leaves the files to be compared with
        // the twenty entries.
        for (const auto& [path, content] : Snapshot(box.target))
            files += path.back() != '/';
        EXPECT_EQ(files, expected.size()) << "no temporary file is left";
    }
}

TEST(ZipReader, HostileNamesAreRefusedAndNothingIsWritten)
{
    struct Case {
        std::string name;
        bool folder;
    };
    // This sandbox lives through all the cases and only provides an absolute path outside each
    // case's own folder, where a file written by mistake can be looked for.
    Sandbox probe;
    const std::string absolute = probe.tmp / "abs-escape.txt";
    // "a/../../escape.txt" enters one folder and leaves two, so it ends above the target although
    // it does not begin with dots. Backslashes and drive letters must be refused on systems where
    // they are ordinary characters too.
    const std::vector<Case> cases = {
        {"../escape.txt", false},
        {"a/../../escape.txt", false},
        {"..\\escape.txt", false},
        {"a\\..\\..\\escape.txt", false},
        {absolute, false},
        {"\\\\server\\share\\escape.txt", false},
        {"C:escape.txt", false},
        {"C:/escape.txt", false},
        {"../escape-folder/", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        // A harmless entry first: refusing the archive must not even write it.
        CraftArchive(box.archive, {{"harmless.txt", "fine"}, {c.name, c.folder ? "" : "evil", c.folder}});
        // Taken after the archive was written, so the archive itself is part of both snapshots.
        auto before = box.Outside();
        ZipReader reader;
        ASSERT_EQ(reader.Open(box.archive), ZipResult::Ok) << reader.ErrorText();
        ASSERT_EQ(reader.EntryCount(), 2);

        // The harmless entry is stored first, so all names have to be judged before anything is
        // extracted; checking each name just before writing it would leave harmless.txt behind.
        EXPECT_EQ(reader.ExtractAll(box.target), ZipResult::UnsafeEntryName);
        EXPECT_NE(reader.ErrorText().find("unsafe entry name"), std::string::npos) << reader.ErrorText();
        EXPECT_EQ(Snapshot(box.target).size(), 0u);
        // Extracting a single entry does not go through ExtractAll here, so it has to refuse the
        // name by itself.
        EXPECT_EQ(reader.ExtractEntryTo(1, box.target), ZipResult::UnsafeEntryName);
        EXPECT_EQ(box.Outside(), before);
        // The absolute path lies outside this case's sandbox, so the snapshot above could not show
        // it.
        EXPECT_FALSE(fs::exists(absolute));
    }
}

TEST(ZipReader, HostileNameAppearsInTheErrorText)
{
    Sandbox box;
    CraftArchive(box.archive, {{"../../up/evil.txt", "x"}});
    ZipReader reader;
    ASSERT_EQ(reader.Open(box.archive), ZipResult::Ok);
    EXPECT_EQ(reader.ExtractAll(box.target), ZipResult::UnsafeEntryName);
    // The name is quoted as it is stored, so a user can find the entry in the archive.
    EXPECT_NE(reader.ErrorText().find("../../up/evil.txt"), std::string::npos) << reader.ErrorText();
}

TEST(ZipReader, NameWithANulByteCannotEscape)
{
    // libzip ends a stored name at its first NUL; whatever part of it is judged, the bytes
    // after the NUL must not decide where the file goes.
    Sandbox box;
    // The "#" holds the place of the NUL. Exchanging one byte for another keeps every length and
    // offset in the archive valid.
    CraftArchive(box.archive, {{"ok.txt#/../../escape.txt", "data"}});
    std::string bytes = ReadFile(box.archive);
    // The loop does not stop at the first hit because the name is stored twice, in the local
    // header and in the central directory.
    for (size_t at = bytes.find('#'); at != std::string::npos; at = bytes.find('#', at + 1))
        bytes[at] = '\0';
    WriteFile(box.archive, bytes);
    auto before = box.Outside();

    ZipReader reader;
    ASSERT_EQ(reader.Open(box.archive), ZipResult::Ok) << reader.ErrorText();
    ZipResult r = reader.ExtractAll(box.target);
    // Both outcomes are acceptable: the shortened name may be extracted, or the entry may be
    // refused. After a refusal the loop below must have nothing but "ok.txt" to look at, or
    // nothing at all.
    EXPECT_TRUE(r == ZipResult::Ok || r == ZipResult::UnsafeEntryName) << Platform::ZipResultName(r);
    EXPECT_EQ(box.Outside(), before);
    for (const auto& [path, content] : Snapshot(box.target))
        EXPECT_EQ(path, "ok.txt");
}

TEST(ZipReader, SymbolicLinkEntriesAreRefused)
{
    // One made by the zip command from a real link, one crafted with unix attributes.
    Sandbox box;
    fs::create_directories(box.tmp / "src");
    WriteFile(box.tmp / "src/real.txt", "real");
    fs::create_symlink("../outside-secret", box.tmp / "src/link");
    // With -y zip stores the link itself instead of the file it points to. That matters here, as
    // the link's target does not exist.
    ASSERT_EQ(Shell("cd '" + box.tmp.Str() + "/src' && zip -q -y ../links.zip real.txt link"), 0);
    // The octal mode 0120777 is the Unix type for a symbolic link with full permissions, and the
    // entry's data is the path it points to.
    CraftArchive(box.tmp / "crafted.zip", {{"real.txt", "real"}, {"link", "/etc/passwd", false, false, 0120777}});

    for (const std::string& archive : {box.tmp / "links.zip", box.tmp / "crafted.zip"}) {
        SCOPED_TRACE(archive);
        auto before = box.Outside();
        ZipReader reader;
        ASSERT_EQ(reader.Open(archive), ZipResult::Ok);
        ZipEntry e;
        bool sawLink = false;
        while (reader.Next(e)) {
            // Exactly the entry called "link" may be flagged, so the regular file beside it guards
            // against flagging everything.
            EXPECT_EQ(e.isSymlink, e.name == "link") << e.name;
            if (e.isSymlink) {
                sawLink = true;
                EXPECT_EQ(reader.ExtractEntryTo(e.index, box.target), ZipResult::UnsafeEntryName);
                EXPECT_NE(reader.ErrorText().find("symbolic link"), std::string::npos);
            }
        }
        EXPECT_TRUE(sawLink);
        EXPECT_EQ(reader.ExtractAll(box.target), ZipResult::UnsafeEntryName);
        // symlink_status looks at the link and does not follow it. A plain exists would report a
        // dangling link as absent and miss one that had been created.
        EXPECT_FALSE(fs::exists(fs::symlink_status(box.target + "/link")));
        EXPECT_EQ(box.Outside(), before);
    }
}

TEST(ZipReader, ExtractionDoesNotFollowALinkAlreadyInTheTarget)
{
    Sandbox box;
    fs::create_directories(box.tmp / "elsewhere");
    fs::create_directories(box.target);
    // The link is resolved from the target folder, so "sub" leads to the "elsewhere" beside it.
    // The entry's name is harmless in itself; only a look at the disk shows where it would end up.
    fs::create_directory_symlink("../elsewhere", box.target + "/sub");
    CraftArchive(box.archive, {{"sub/planted.txt", "evil"}});

    ZipReader reader;
    ASSERT_EQ(reader.Open(box.archive), ZipResult::Ok);
    EXPECT_EQ(reader.ExtractAll(box.target), ZipResult::UnsafeEntryName);
    EXPECT_EQ(reader.ExtractEntryTo(0, box.target), ZipResult::UnsafeEntryName);
    EXPECT_TRUE(fs::is_empty(box.tmp / "elsewhere"));
}

namespace {

// Rewrites the uncompressed-size field of the first local header and of the first central
// directory header, leaving the data (and its compressed size) as it is.
void PatchDeclaredSize(const std::string& archive, uint32_t size)
{
    std::string bytes = ReadFile(archive);
    auto put = [&](size_t at) {
        // Writes the low byte first, as zip fields are stored: 40000 is 0x9C40 and becomes 40 9C
        // 00 00.
        for (int i = 0; i < 4; ++i)
            bytes[at + static_cast<size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xff);
    };
    size_t local = bytes.find("PK\x03\x04");
    size_t central = bytes.find("PK\x01\x02");
    // An ASSERT in a helper returns from the helper only. The calling test goes on, with an
    // archive that was not changed.
    ASSERT_EQ(local, 0u);
    ASSERT_NE(central, std::string::npos);
    // The uncompressed size stands 22 bytes into a local header and 24 bytes into a directory
    // header. Both are changed so that the two headers still agree with each other.
    put(local + 22);
    put(central + 24);
    WriteFile(archive, bytes);
}

uint64_t Crc(const std::string& data)
{
    return ::crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
}

// A stored archive written byte by byte: `locals` are the entries' data as written in order;
// `central` lists, per directory entry, its name and which local entry it points at. So a test
// can make directory entries share one stretch of the file, which no writer does.
std::string HandMadeZip(const std::vector<std::string>& locals,
                        const std::vector<std::pair<std::string, size_t>>& central,
                        int64_t directoryShift = 0)
{
    // Appends the lowest bytes of v, low byte first, so the number 0x04034b50 comes out as "PK"
    // followed by 3 and 4.
    auto le = [](std::string& out, uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    std::string zip;
    std::vector<uint64_t> offsets;
    for (size_t i = 0; i < locals.size(); ++i) {
        // Noted before the header is written, because a directory entry has to point at the header
        // and not at the data.
        offsets.push_back(zip.size());
        const std::string name = "local" + std::to_string(i);
        le(zip, 0x04034b50, 4);
        le(zip, 10, 2); // version needed
        le(zip, 0, 2);  // flags
        le(zip, 0, 2);  // stored
        le(zip, 0, 4);  // time, date
        le(zip, Crc(locals[i]), 4);
        // The compressed and the uncompressed size are equal because the data is stored as it is.
        le(zip, locals[i].size(), 4);
        le(zip, locals[i].size(), 4);
        le(zip, name.size(), 2);
        le(zip, 0, 2);
        zip += name + locals[i];
    }
    const uint64_t cdOffset = zip.size();
    for (const auto& [name, local] : central) {
        // Several directory entries may name the same local entry. They then carry the same
        // checksum, size and offset and differ in nothing but the name.
        const std::string& data = locals[local];
        le(zip, 0x02014b50, 4);
        le(zip, 20, 2);
        le(zip, 10, 2);
        le(zip, 0, 2);
        le(zip, 0, 2);
        le(zip, 0, 4);
        le(zip, Crc(data), 4);
        le(zip, data.size(), 4);
        le(zip, data.size(), 4);
        le(zip, name.size(), 2);
        le(zip, 0, 2);
        le(zip, 0, 2);
        le(zip, 0, 2);
        le(zip, 0, 2);
        le(zip, 0, 4);
        le(zip, offsets[local], 4);
        zip += name;
    }
    const uint64_t cdSize = zip.size() - cdOffset;
    le(zip, 0x06054b50, 4);
    // Two disk numbers of two bytes each, written as one zero of four bytes.
    le(zip, 0, 4);
    le(zip, central.size(), 2);
    le(zip, central.size(), 2);
    le(zip, cdSize, 4);
    // A shift other than 0 makes the end record claim a directory start that differs from the real
    // one. The sum is formed with signed numbers so that the shift may also be negative.
    le(zip, uint64_t(int64_t(cdOffset) + directoryShift), 4);
    le(zip, 0, 2);
    return zip;
}

} // namespace

TEST(ZipReader, OverlappingEntriesAreRefusedWhenOpened)
{
    const std::string block = MixedBytes(5, 64 * 1024);
    struct Case {
        const char* what;
        std::vector<std::string> locals;
        std::vector<std::pair<std::string, size_t>> central;
        bool refused;
    };
    std::vector<std::pair<std::string, size_t>> sixteen;
    // Every name points at local entry 0, so one block of 64 KiB would unpack to 1 MiB.
    for (int i = 0; i < 16; ++i)
        sixteen.emplace_back("copy" + std::to_string(i) + ".bin", 0);
    // In the last case the two entries that overlap are not neighbours in the directory, since
    // "b.bin" stands between them. Comparing each entry with the one listed before it would miss
    // that.
    const std::vector<Case> cases = {
        {"two entries of their own", {block, "small"}, {{"a.bin", 0}, {"b.bin", 1}}, false},
        {"sixteen entries over one stretch", {block}, sixteen, true},
        {"a second entry over the first", {block, "small"}, {{"a.bin", 0}, {"b.bin", 1}, {"c.bin", 0}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        WriteFile(box.archive, HandMadeZip(c.locals, c.central));
        ZipReader reader;
        const ZipResult opened = reader.Open(box.archive);
        // The accepted case shows that an archive laid out by hand can be read at all, so the
        // refusals are due to the overlap.
        if (!c.refused) {
            ASSERT_EQ(opened, ZipResult::Ok) << reader.ErrorText();
            ASSERT_EQ(reader.ExtractAll(box.target), ZipResult::Ok) << reader.ErrorText();
            EXPECT_EQ(ReadFile(box.target + "/a.bin"), block);
            continue;
        }
        EXPECT_EQ(opened, ZipResult::NotAZip);
        EXPECT_NE(reader.ErrorText().find("overlap"), std::string::npos) << reader.ErrorText();
        EXPECT_FALSE(reader.IsOpen());
        // After the failed open the reader counts as closed, and extraction stops before it even
        // creates the target folder.
        EXPECT_EQ(reader.ExtractAll(box.target), ZipResult::InvalidArgument);
        EXPECT_FALSE(fs::exists(box.target));
    }
}

TEST(ZipReader, AnEntryReachingIntoTheCentralDirectoryIsRefused)
{
    // The directory claims to start inside the last entry's data, so that entry overlaps it.
    Sandbox box;
    const std::string data = MixedBytes(6, 4000);
    std::string zip = HandMadeZip({data}, {{"a.bin", 0}});
    WriteFile(box.archive, zip);
    ZipReader reader;
    ASSERT_EQ(reader.Open(box.archive), ZipResult::Ok) << reader.ErrorText();
    // Put a copy of the directory inside the data and point the end record at it.
    const size_t cdOffset = zip.size() - 22 - (46 + 5);
    // A directory entry has 46 fixed bytes plus the 5 of "a.bin", and the end record has 22. The
    // file has 4036 + 51 + 22 = 4109 bytes, so the directory starts at 4036.
    const std::string directory = zip.substr(cdOffset, 46 + 5);
    std::string hostile = zip.substr(0, cdOffset);
    // 30 bytes of local header, 6 for the name "local0" and 1000 bytes of data put the copy at
    // 1036, well before the data ends at 4036.
    const size_t inside = 30 + 6 + 1000;
    // As many bytes are put in as are taken out, so the data keeps its length and still runs past
    // the claimed start of the directory.
    hostile.replace(inside, directory.size(), directory);
    std::string end = zip.substr(zip.size() - 22);
    // Bytes 16 to 19 of the end record hold the directory's offset; 1036 is 0x040C and becomes 0C
    // 04 00 00.
    for (int i = 0; i < 4; ++i)
        end[16 + i] = static_cast<char>((inside >> (8 * i)) & 0xFF);
    WriteFile(box.archive, hostile + end);
    EXPECT_EQ(reader.Open(box.archive), ZipResult::NotAZip);
    EXPECT_NE(reader.ErrorText().find("central directory"), std::string::npos) << reader.ErrorText();
    // The same reader had this path open before, so a failed Open must also let go of the earlier
    // archive.
    EXPECT_FALSE(reader.IsOpen());
}

TEST(ZipReader, DeclaredSizeMustMatchTheData)
{
    struct Case {
        const char* what;
        bool stored;
        uint32_t declared;
    };
    const std::string data = MixedBytes(9, 30000);
    for (const Case& c : std::vector<Case>{{"stored, declared smaller", true, 100},
                                           {"deflated, declared smaller", false, 100},
                                           {"deflated, declared zero", false, 0},
                                           {"stored, declared larger", true, 40000},
                                           {"deflated, declared larger", false, 40000}}) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        CraftArchive(box.archive, {{"bomb.bin", data, false, c.stored}});
        PatchDeclaredSize(box.archive, c.declared);
        auto before = box.Outside();

        ZipReader reader;
        ASSERT_EQ(reader.Open(box.archive), ZipResult::Ok) << reader.ErrorText();
        ZipEntry e;
        ASSERT_EQ(reader.Entry(0, e), ZipResult::Ok);
        // Opening succeeds and the entry reports the declared figure. The contradiction shows only
        // when the data is read, so a size from Entry is a claim and not a measurement.
        EXPECT_EQ(e.size, c.declared);

        EXPECT_EQ(reader.ExtractAll(box.target), ZipResult::SizeMismatch) << reader.ErrorText();
        EXPECT_NE(reader.ErrorText().find("bomb.bin"), std::string::npos) << reader.ErrorText();
        // Tried separately, because extracting one entry has to compare the sizes just as
        // extracting all of them does.
        EXPECT_EQ(reader.ExtractEntryTo(0, box.target), ZipResult::SizeMismatch);
        EXPECT_FALSE(fs::exists(box.target + "/bomb.bin"));
        EXPECT_FALSE(fs::exists(box.target + "/bomb.bin.part"));
        EXPECT_EQ(box.Outside(), before);

        // Chunked reading stops at most one byte past the declared size.
        ASSERT_EQ(reader.OpenEntry(0), ZipResult::Ok) << reader.ErrorText();
        uint64_t total = 0;
        ZipResult r = ZipResult::Ok;
        char buffer[2048];
        for (;;) {
            size_t got = 0;
            r = reader.ReadChunk(buffer, sizeof(buffer), got);
            if (r != ZipResult::Ok || got == 0)
                break;
            total += got;
        }
        // The loop may end only through the error. A clean end with zero bytes would leave Ok in r
        // and pass a cut or short entry off as complete.
        EXPECT_EQ(r, ZipResult::SizeMismatch);
        // With 100 declared, at most 101 bytes may come out of the 30000 present. With 40000
        // declared the data runs out first, far below the bound.
        EXPECT_LE(total, uint64_t{c.declared} + 1);
    }
}

TEST(ZipReader, TotalSizeCapRefusesTheArchiveBeforeWriting)
{
    Sandbox box;
    CraftArchive(box.archive, {{"a.bin", std::string(800, 'a')}, {"b.bin", std::string(800, 'b')}});
    ZipReader reader;
    ASSERT_EQ(reader.Open(box.archive), ZipResult::Ok);
    ExtractLimits limits;
    // Each file of 800 bytes would fit on its own, but their sum of 1600 does not, so the sizes
    // have to be added up before the first file is written.
    limits.maxTotalBytes = 1000;
    EXPECT_EQ(reader.ExtractAll(box.target, {}, nullptr, limits), ZipResult::LimitExceeded);
    EXPECT_EQ(Snapshot(box.target).size(), 0u);
    // A total equal to the limit is still allowed.
    limits.maxTotalBytes = 1600;
    EXPECT_EQ(reader.ExtractAll(box.target, {}, nullptr, limits), ZipResult::Ok) << reader.ErrorText();
    EXPECT_EQ(ReadFile(box.target + "/b.bin"), std::string(800, 'b'));
}

TEST(ZipReader, CancelFlagSuspendsExtraction)
{
    Sandbox box;
    std::vector<RawEntry> entries;
    for (int i = 0; i < 6; ++i)
        entries.push_back({"f" + std::to_string(i) + ".txt", MixedBytes(static_cast<uint32_t>(i), 3000)});
    CraftArchive(box.archive, entries);

    ZipReader reader;
    ASSERT_EQ(reader.Open(box.archive), ZipResult::Ok);
    // The flag is already set when extraction begins, so it has to be looked at before the first
    // file and not only between files.
    std::atomic<bool> cancel{true};
    EXPECT_EQ(reader.ExtractAll(box.target, {}, &cancel), ZipResult::Suspended);
    EXPECT_EQ(Snapshot(box.target).size(), 0u);

    cancel = false;
    ExtractLimits oneThread;
    oneThread.threads = 1;
    // The callback raises the flag once two entries are done. With a single thread no other file
    // is in progress at that moment, which makes the count of two exact.
    EXPECT_EQ(reader.ExtractAll(box.target, [&](uint64_t done, uint64_t) { cancel = done >= 2; }, &cancel, oneThread),
              ZipResult::Suspended);
    auto written = Snapshot(box.target);
    // Files finished before the stop stay in place, and the one that would have come next leaves
    // no trace.
    EXPECT_EQ(written.size(), 2u);
    for (const auto& [path, content] : written)
        EXPECT_EQ(path.find(".part"), std::string::npos) << path;
}

TEST(ZipReader, EncryptedEntryIsAReadError)
{
    TestSupport::TempDir tmp;
    WriteFile(tmp / "src/secret.txt", "classified");
    ASSERT_EQ(Shell("cd '" + tmp.Str() + "/src' && zip -q -P pw ../enc.zip secret.txt"), 0);
    ZipReader reader;
    // Opening succeeds because the password covers an entry's data and not the directory; the
    // failure comes with the attempt to read.
    ASSERT_EQ(reader.Open(tmp / "enc.zip"), ZipResult::Ok);
    EXPECT_EQ(reader.ExtractAll(tmp / "out"), ZipResult::ReadError);
    EXPECT_FALSE(fs::exists(tmp / "out/secret.txt"));
    EXPECT_FALSE(fs::exists(tmp / "out/secret.txt.part"));
}

TEST(ZipReader, CorruptedDataFailsTheCrcAndLeavesNoFile)
{
    TestSupport::TempDir tmp;
    const std::string data(5000, 'z');
    // The last flag stores the data uncompressed, so its bytes can be found and changed in the
    // archive.
    CraftArchive(tmp / "a.zip", {{"s.bin", data, false, true}});
    std::string bytes = ReadFile(tmp / "a.zip");
    size_t at = bytes.find(std::string(100, 'z'));
    ASSERT_NE(at, std::string::npos);
    // One byte changes and the length stays the same, so the size check is satisfied and only the
    // checksum can reveal it. That is why the result is ReadError and not SizeMismatch.
    bytes[at + 50] = 'y';
    WriteFile(tmp / "a.zip", bytes);

    ZipReader reader;
    ASSERT_EQ(reader.Open(tmp / "a.zip"), ZipResult::Ok);
    EXPECT_EQ(reader.ExtractAll(tmp / "out"), ZipResult::ReadError);
    EXPECT_FALSE(fs::exists(tmp / "out/s.bin"));
    EXPECT_FALSE(fs::exists(tmp / "out/s.bin.part"));
}
