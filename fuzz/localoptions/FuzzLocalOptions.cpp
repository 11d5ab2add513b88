// "options.txt" fed arbitrary text, then an entry set from the input: the input is
// "<file text>\0<key>\0<value>". Loading never crashes; every line of the text gets the same
// parts from the hand matcher as from the patterns, and the loaded keys the same order from
// character ranks as from the collator; an entry that Set accepts into an empty store reads
// back, after the file is loaded again, with exactly its key and its text.
#include "framework/data/LocalOptions.h"
#include "framework/data/OptionsLine.h"
#include "framework/diagnostics/Log.h"
#include "platform/Application.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>
#include <unistd.h>

namespace {

struct Folder {
    std::filesystem::path path;
    Folder()
    {
        path = std::filesystem::temp_directory_path() / ("fuzz-localoptions-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        Platform::Application::SetPersistentDataPath(path.string());
        Basalt::Log::SetConfigReader([](const std::string&, std::function<void(Basalt::Log::ConfigLines)>) {
            return std::optional<Basalt::Log::ConfigLines>(Basalt::Log::ConfigLines { { "Config", "MinLevel", "Off" } });
        });
    }
    ~Folder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Folder s_folder;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t first = input.find('\0');
    const size_t second = first == std::string::npos ? std::string::npos : input.find('\0', first + 1);
    const std::string file = input.substr(0, first);
    {
        std::ofstream out(s_folder.path / "options.txt", std::ios::binary | std::ios::trunc);
        out << file;
    }
    static Basalt::OptionsLine::Parser s_parser;
    for (size_t pos = 0; pos <= file.size();) {
        size_t end = file.find('\n', pos);
        if (end == std::string::npos)
            end = file.size();
        const std::string_view line = std::string_view(file).substr(pos, end - pos);
        std::optional<Basalt::OptionsLine::Parts> plain;
        if (Basalt::OptionsLine::Parser::MatchPlain(line, plain) && plain != s_parser.MatchByPatterns(line))
            std::abort();
        pos = end + 1;
    }
    Basalt::LocalOptions& options = Basalt::LocalOptions::Get();
    options.Clear();
    options.Initialize();
    std::vector<std::string> byRanks = options.SortedKeys();
    std::vector<std::string> byCollator = byRanks;
    Basalt::OptionsLine::SortKeysByCollator(byCollator);
    if (byCollator != options.SortedKeys() || (Basalt::OptionsLine::SortKeysByRanks(byRanks) && byRanks != byCollator))
        std::abort();
    if (second == std::string::npos)
        return 0;
    // The entry is set into an empty store: entries read from arbitrary text may not have been
    // written by Set, and only Set promises that what it stores reads back.
    std::filesystem::remove(s_folder.path / "options.txt");
    options.Clear();
    options.Initialize();
    const std::string key = input.substr(first + 1, second - first - 1);
    const std::string value = input.substr(second + 1);
    Basalt::Option option {};
    if (Basalt::EnumUtils::TryGetEnum(key, true, option))
        return 0; // an option's key takes its option's type when read: a text may read as a number
    if (!options.Set(key, value))
        return 0;
    options.Clear();
    options.Initialize();
    if (options.loadResult() != Basalt::LoadResult::SUCCESS || options.GetString(key) != value)
        std::abort();
    return 0;
}
