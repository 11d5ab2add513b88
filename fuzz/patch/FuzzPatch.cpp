// bspath fed arbitrary bytes as a patch against a small fixed old file. Both decode modes must
// agree, a failure must leave no new file (nor its .part), a success must leave exactly one.
#include "FuzzPatchFiles.h"
#include "platform/patch/PatchTools.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

struct Workspace {
    std::filesystem::path dir;
    std::string oldPath, newPath, patchPath;

    Workspace()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-patch-XXXXXX").string();
        Require(::mkdtemp(pattern.data()) != nullptr);
        dir = pattern;
        oldPath = (dir / "old").string();
        newPath = (dir / "new").string();
        patchPath = (dir / "patch").string();
        Write(oldPath, FuzzPatch::OldFile());
    }
    ~Workspace()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    static void Write(const std::string& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        Require(static_cast<bool>(out));
    }

    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    bool Exists(const std::string& path) const { return ::access(path.c_str(), F_OK) == 0; }

    // Applies the patch; returns whether it succeeded and, if so, the new file's bytes.
    bool Apply(bool sequential, std::string& result)
    {
        std::string error = Platform::bspath(oldPath, newPath, patchPath, Platform::BspatchOptions{sequential});
        Require(!Exists(newPath + ".part"));
        if (!error.empty()) {
            Require(!Exists(newPath));
            return false;
        }
        Require(Exists(newPath));
        result = Read(newPath);
        std::filesystem::remove(newPath);
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Workspace ws;
    Workspace::Write(ws.patchPath, std::string(reinterpret_cast<const char*>(data), size));
    std::string threaded, sequential;
    bool ok1 = ws.Apply(false, threaded);
    bool ok2 = ws.Apply(true, sequential);
    Require(ok1 == ok2);
    Require(threaded == sequential);
    // The old file is only ever read.
    Require(Workspace::Read(ws.oldPath) == FuzzPatch::OldFile());
    return 0;
}
