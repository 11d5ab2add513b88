/*
 * Builds archives through libzip and moves test content to and from the disk, so tests can compare
 * whole folders as plain maps. CraftArchive turns a list of entries into a zip file, and Snapshot
 * walks a folder and loads each file through ReadFile. MixedBytes supplies repeatable content,
 * which lets a test generate the expected bytes again instead of keeping them.
 */
#include "ZipTestSupport.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace ZipTest {

void CraftArchive(const std::string& path, const std::vector<RawEntry>& entries)
{
    int code = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(za, nullptr) << "zip_open " << code;
    for (const RawEntry& e : entries) {
        zip_int64_t index = -1;
        if (e.folder) {
            index = zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            // With the last argument 0 libzip neither copies nor frees the buffer. It is read only
            // in zip_close, so the entries must live until then.
            zip_source_t* src = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
            ASSERT_NE(src, nullptr);
            index = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_RAW);
            // libzip takes ownership of the source only when the add succeeds; after a failure it
            // is still ours to free.
            if (index < 0)
                zip_source_free(src);
        }
        ASSERT_GE(index, 0) << e.name << ": " << zip_strerror(za);
        if (e.stored) {
            ASSERT_EQ(zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0), 0);
        }
        if (e.unixMode) {
            // The unix mode belongs in the upper 16 bits: 0120777 is 0xA1FF and becomes
            // 0xA1FF0000.
            ASSERT_EQ(zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                                       *e.unixMode << 16),
                      0);
        }
    }
    ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

std::map<std::string, std::string> Snapshot(const std::string& root)
{
    std::map<std::string, std::string> tree;
    std::error_code ec;
    // With an error code a missing root gives the end iterator instead of an exception, so the
    // result is an empty map.
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& p = it->path();
        std::string rel = fs::relative(p, root).generic_string();
        // Must come before the folder test, because is_directory follows links and would list a
        // link to a folder as a folder.
        if (it->is_symlink())
            tree[rel] = "->" + fs::read_symlink(p).generic_string();
        else if (it->is_directory())
            tree[rel + "/"] = "";
        else
            tree[rel] = ReadFile(p.string());
    }
    return tree;
}

int Shell(const std::string& command)
{
    int status = std::system(command.c_str());
    // A command that was ended by a signal or could not be started gives -1, which no exit status
    // can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string MixedBytes(uint32_t seed, size_t size)
{
    static const char* const WORDS[] = {"alpha ", "bundle ", "texture ", "mesh ", "0001 ", "scene\n", "{ }"};
    std::mt19937 rng(seed);
    std::string out;
    out.reserve(size);
    while (out.size() < size) {
        // About one draw in four adds up to 64 noise bytes; the others add a word, which keeps the
        // result compressible.
        if (rng() % 4 == 0) {
            for (int i = 0; i < 64 && out.size() < size; ++i)
                out += static_cast<char>(rng());
        } else {
            out += WORDS[rng() % 7];
        }
    }
    // The last word can run past the size, so the surplus is cut off.
    out.resize(size);
    return out;
}

std::string ReadFile(const std::string& path)
{
    // A missing file gives an empty string, so comparing with "" does not prove that the file
    // exists.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& content)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

} // namespace ZipTest
