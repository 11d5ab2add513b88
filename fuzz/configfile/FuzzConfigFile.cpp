// ConfigFile fed arbitrary text. Whatever it reads must be written back as a text that reads to
// the same lines and writes the same text again, in both load modes; a light load must be a full
// load without its comments, blank and invalid lines; and an entry set from input bytes must
// read back as set.
#include "framework/config/ConfigFile.h"
#include "framework/diagnostics/Log.h"
#include "platform/Application.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// Invalid lines are warned about on the Config logger; by default that writes a file below the
// current folder and a console entry with a stack trace per line. Silence it for the run.
struct QuietConfigLogger {
    std::filesystem::path folder;
    QuietConfigLogger()
    {
        folder = std::filesystem::temp_directory_path() / ("fuzz-configfile-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "log.config") << "[Config]\nMinLevel = Off\n";
        Platform::Application::SetPersistentDataPath(folder.string());
        Basalt::Log::Load();
    }
    ~QuietConfigLogger()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

bool SameLine(const Basalt::Line& a, const Basalt::Line& b, bool compareRaw)
{
    return a.m_type == b.m_type && a.m_sectionName == b.m_sectionName && a.m_lineKey == b.m_lineKey
        && a.m_fullKey == b.m_fullKey && a.m_value == b.m_value && a.m_quoteValue == b.m_quoteValue
        && (!compareRaw || a.m_raw == b.m_raw);
}

// The same meaning: entries and headers field by field (their raw text becomes canonical when
// written), every other line by its raw text.
bool SameMeaning(const std::vector<Basalt::Line>& a, const std::vector<Basalt::Line>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const bool canonical
            = a[i].m_type == Basalt::LineType::ENTRY || a[i].m_type == Basalt::LineType::SECTION;
        if (!SameLine(a[i], b[i], !canonical))
            return false;
    }
    return true;
}

Basalt::ConfigFile Read(std::string_view text, bool light)
{
    Basalt::ConfigFile file;
    file.LoadFromText(text, light);
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QuietConfigLogger s_quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const Basalt::ConfigFile full = Read(text, false);
    const Basalt::ConfigFile light = Read(text, true);

    std::vector<Basalt::Line> kept;
    for (const Basalt::Line& line : full.GetLines())
        if (line.m_type == Basalt::LineType::ENTRY || line.m_type == Basalt::LineType::SECTION)
            kept.push_back(line);
    Require(kept.size() == light.GetLines().size());
    for (size_t i = 0; i < kept.size(); ++i)
        Require(SameLine(kept[i], light.GetLines()[i], true));

    const std::string fullText = full.GenerateText();
    const Basalt::ConfigFile fullAgain = Read(fullText, false);
    Require(SameMeaning(full.GetLines(), fullAgain.GetLines()));
    Require(fullAgain.GenerateText() == fullText);

    const std::string lightText = light.GenerateText();
    const Basalt::ConfigFile lightAgain = Read(lightText, true);
    Require(SameMeaning(light.GetLines(), lightAgain.GetLines()));
    Require(lightAgain.GenerateText() == lightText);
    Require(Read(fullText, true).GenerateText() == lightText);

    // An entry set to bytes of the input reads back as set, or is refused.
    Basalt::ConfigFile edited = full;
    const std::string value(text.substr(0, 24));
    if (edited.Set("Fuzz.key", value)) {
        Require(edited.Get("fuzz.KEY", "") == value);
        Require(Read(edited.GenerateText(), false).Get("Fuzz.key", "") == value);
        edited.Delete("Fuzz.key", true);
        const std::string afterDelete = edited.GenerateText();
        Require(Read(afterDelete, false).GenerateText() == afterDelete);
    }
    return 0;
}
