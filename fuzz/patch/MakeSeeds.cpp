// Writes the fuzz seeds: real bsdiff and zstd patches of the fixed old file into a few new
// files, so the fuzzer starts from inputs that get past the headers.
#include "FuzzPatchFiles.h"
#include "platform/patch/PatchTools.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

static bool Write(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    fs::path out(argv[1]);
    // The full target files go beside the corpus folder, so that only patches are handed to the
    // fuzzer as seeds.
    fs::path work = out.parent_path() / "seed-work";
    fs::create_directories(out);
    fs::create_directories(work);
    const std::string old = FuzzPatch::OldFile();
    std::string edited = old;
    // The old file is 80 bytes: an 18-byte header line, 48 table bytes and a 14-byte ending.
    // Offset 20 is the third table byte, 85 or 'U', so 'X' really changes it. The insertion at 30
    // shifts everything behind it by 8, which makes 88 bytes.
    edited[20] = 'X';
    edited.insert(30, "inserted");
    const std::vector<std::pair<std::string, std::string>> targets = {
        {"edited", edited},
        {"empty", ""},
        {"same", old},
        {"longer", old + old + "more"},
    };
    const std::string oldPath = (work / "old").string();
    if (!Write(oldPath, old))
        return 1;
    for (const auto& [name, content] : targets) {
        std::string target = (work / name).string();
        if (!Write(target, content))
            return 1;
        // An empty string means success for both tools. Each target yields two seeds, for example
        // bsdiff-edited and zstd-edited, eight in all.
        std::string e1 = Platform::bsdiff(oldPath, target, (out / ("bsdiff-" + name)).string());
        std::string e2 = Platform::zstd_patch(oldPath, target, (out / ("zstd-" + name)).string(), 3);
        if (!e1.empty() || !e2.empty()) {
            std::fprintf(stderr, "%s%s\n", e1.c_str(), e2.c_str());
            return 1;
        }
    }
    // Reached only when every patch was made; an earlier return leaves the work folder in place.
    fs::remove_all(work);
    return 0;
}
