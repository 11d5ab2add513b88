// Writes real packages as fuzz seeds, made by packtool from two versions whose first matches
// what FuzzPackage ships: the full package, and incremental packages with bsdiff and zstd
// patches and their "MD5.json", so the fuzzer starts with packages that install.
#include "tools/packtool/PackTool.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool Pack(const fs::path& work, Morrow::PackTool::PatchFormat format, const fs::path& out, const std::string& suffix)
{
    Morrow::PackTool::BuildOptions options;
    options.versionFolders = { (work / "1").string(), (work / "2").string() };
    options.outFolder = (work / ("out-" + suffix)).string();
    options.patchFormat = format;
    options.threads = 1;
    const Morrow::PackTool::BuildResult result = Morrow::PackTool::Build(options);
    if (result.code != Morrow::PackTool::PackResult::Ok) {
        std::fprintf(stderr, "%s\n", result.error.c_str());
        return false;
    }
    fs::copy_file(work / ("out-" + suffix) / "2/1.zip", out / ("incremental-" + suffix + ".zip"),
                  fs::copy_options::overwrite_existing);
    fs::copy_file(work / ("out-" + suffix) / "2.zip", out / "full.zip", fs::copy_options::overwrite_existing);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    fs::create_directories(out);
    const fs::path work = out.parent_path() / "package-seed-work";
    fs::remove_all(work);

    // Version 1 is what the fuzzed device ships (FuzzPackage.cpp).
    std::string ui = "shipped ui bundle, version one\n";
    Write(work / "1/ui.bundle", ui);
    Write(work / "1/Strings.txt", "HELLO=hello\n");
    for (int i = 0; i < 20; ++i)
        ui += "panel " + std::to_string(i) + " of the second version\n";
    Write(work / "2/ui.bundle", ui);
    Write(work / "2/Strings.txt", "HELLO=hello again\nBYE=bye\n");
    Write(work / "2/bundle.json", "{\"v\":2}\n");
    Write(work / "2/assembly.bundle", "new code\n");

    const bool ok = Pack(work, Morrow::PackTool::PatchFormat::Bsdiff, out, "bsdiff")
        && Pack(work, Morrow::PackTool::PatchFormat::Zstd, out, "zstd");
    fs::remove_all(work);
    return ok ? 0 : 1;
}
