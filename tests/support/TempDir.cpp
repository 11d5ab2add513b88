/*
 * Makes a uniquely named folder under the system's temporary path, writes and reads whole files in
 * it, and deletes the tree on destruction.
 */
#include "TempDir.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace TestSupport {

TempDir::TempDir()
{
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("morrow-test-" + std::to_string(rd()) + std::to_string(attempt));
        // create_directory returns false if the folder already exists, so a folder owned by
        // someone else is not adopted and later deleted; the next attempt draws a new name.
        if (std::filesystem::create_directory(candidate)) {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("TempDir: cannot create a temporary folder");
}

TempDir::~TempDir()
{
    // With an error_code, a failed removal is not thrown out of the destructor, which would
    // terminate the program.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

void TempDir::Write(const std::string& relative, const std::string& content) const
{
    auto file = m_path / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out)
        throw std::runtime_error("TempDir: cannot write " + file.string());
}

std::string TempDir::Read(const std::string& relative) const
{
    std::ifstream in(m_path / relative, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace TestSupport
