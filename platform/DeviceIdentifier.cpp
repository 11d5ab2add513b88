// The engine layer's device identifier: made once per installation and kept in the persistent
// data folder, written beside its final name and renamed over it so that a crash never leaves a
// half-written identifier.
#include "platform/Application.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <system_error>

namespace Platform {

namespace {

namespace fs = std::filesystem;

bool IsIdentifier(const std::string& text)
{
    if (text.size() != 32)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

std::string MakeIdentifier()
{
    static constexpr char HEX[] = "0123456789abcdef";
    std::random_device random;
    std::string id;
    for (int i = 0; i < 32; ++i)
        id += HEX[random() & 0x0F];
    return id;
}

std::string ReadIdentifier(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string text;
    std::getline(in, text);
    return IsIdentifier(text) ? text : std::string();
}

bool WriteIdentifier(const fs::path& file, const std::string& id)
{
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    const fs::path temp = file.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << id << '\n';
        out.flush();
        if (!out)
            return false;
    }
    fs::rename(temp, file, ec);
    if (ec)
        fs::remove(temp, ec);
    return !ec;
}

} // namespace

std::string Device::UniqueIdentifier()
{
    if (const std::string& set = Get().deviceUniqueIdentifier; !set.empty())
        return set;
    // Read each time (it is asked for rarely), so that a host or a test that changes the
    // persistent data folder sees the identifier of that installation.
    static std::mutex s_lock;
    static const std::string s_processIdentifier = MakeIdentifier();
    const std::string folder = Application::PersistentDataPath();
    if (folder.empty())
        return s_processIdentifier;
    std::lock_guard lock(s_lock);
    const fs::path file = fs::path(folder) / IDENTIFIER_FILE_NAME;
    if (std::string id = ReadIdentifier(file); !id.empty())
        return id;
    if (!WriteIdentifier(file, MakeIdentifier()))
        return s_processIdentifier;
    // Another process of the same installation may have renamed its own over ours: the file
    // is what counts.
    const std::string kept = ReadIdentifier(file);
    return kept.empty() ? s_processIdentifier : kept;
}

} // namespace Platform
