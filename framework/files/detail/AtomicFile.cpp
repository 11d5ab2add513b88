#include "framework/files/detail/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace Basalt::Detail {

namespace fs = std::filesystem;

bool ReadWholeFile(const std::string& path, std::string& out)
{
    out.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0)
        return false;
    in.seekg(0, std::ios::beg);
    out.resize(size_t(size));
    in.read(out.data(), size);
    if (in.gcount() != size) {
        out.clear();
        return false;
    }
    return true;
}

std::string TemporaryPathFor(const std::string& path) { return path + ".part"; }

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error, bool durable)
{
    const auto fail = [error](std::string text) {
        if (error != nullptr)
            *error = std::move(text);
        return false;
    };
    std::error_code ec;
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty())
        fs::create_directories(parent, ec);
    const std::string temp = TemporaryPathFor(path);
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (file == nullptr)
        return fail("cannot create \"" + temp + "\": " + std::strerror(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool flushed = std::fflush(file) == 0 && (!durable || ::fsync(::fileno(file)) == 0);
    const bool closed = std::fclose(file) == 0;
    if (!written || !flushed || !closed) {
        const std::string reason = std::strerror(errno);
        fs::remove(temp, ec);
        return fail("cannot write \"" + temp + "\": " + reason);
    }
    fs::rename(temp, path, ec);
    if (ec) {
        fs::remove(temp, ec);
        return fail("cannot rename \"" + temp + "\" to \"" + path + "\": " + ec.message());
    }
    return true;
}

} // namespace Basalt::Detail
