#pragma once
// A temporary folder for one test, removed with everything in it when the object goes.
#include <filesystem>
#include <string>

namespace TestSupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string Str() const { return m_path.generic_string(); }
    // Path of a file or folder inside the temporary folder.
    std::string operator/(const std::string& relative) const { return (m_path / relative).generic_string(); }

    // Writes a whole file (creating parent folders) and reads one back.
    void Write(const std::string& relative, const std::string& content) const;
    std::string Read(const std::string& relative) const;

private:
    std::filesystem::path m_path;
};

} // namespace TestSupport
