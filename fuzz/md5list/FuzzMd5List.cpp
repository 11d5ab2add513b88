// The "MD5.json" reader under arbitrary file contents. What a package's list says decides which
// patched files the launcher accepts, so the reader must take exactly the items written, in
// order, when the file is a JSON array of {"file": text, "MD5": text} objects (with a "size"
// when it is an unsigned integer; other members are ignored), and refuse anything else with a
// reason: a list read in part would let patched files through unchecked.
#include "launcher/UpdateManager.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// The items the rule gives, or none when the document breaks it.
std::optional<std::vector<Morrow::MD5Item>> Expected(std::string_view text)
{
    const nlohmann::json list = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (list.is_discarded() || !list.is_array())
        return std::nullopt;
    std::vector<Morrow::MD5Item> items;
    for (const nlohmann::json& element : list) {
        if (!element.is_object())
            return std::nullopt;
        const auto file = element.find("file");
        const auto md5 = element.find("MD5");
        if (file == element.end() || md5 == element.end() || !file->is_string() || !md5->is_string())
            return std::nullopt;
        // "size" counts only as an unsigned integer, capped where no package can reach.
        int64_t size = -1;
        const auto given = element.find("size");
        if (given != element.end() && given->is_number_unsigned())
            size = int64_t(std::min<uint64_t>(given->get<uint64_t>(), uint64_t(Morrow::UpdateManager::MAX_PACKAGE_BYTES) * 16));
        items.push_back({ file->get<std::string>(), md5->get<std::string>(), size });
    }
    return items;
}

// The file the reader is given, removed when the run ends.
struct ListFile {
    std::string path = "/tmp/fuzz-md5list-" + std::to_string(::getpid()) + ".json";
    ~ListFile() { std::remove(path.c_str()); }
};

const std::string& ListPath()
{
    static const ListFile file;
    return file.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    {
        std::FILE* out = std::fopen(ListPath().c_str(), "wb");
        Require(out != nullptr);
        Require(size == 0 || std::fwrite(data, 1, size, out) == size);
        Require(std::fclose(out) == 0);
    }
    std::string error;
    const std::optional<std::vector<Morrow::MD5Item>> read = Morrow::MD5Item::ReadList(ListPath(), error);
    const std::optional<std::vector<Morrow::MD5Item>> expected = Expected(text);
    Require(read.has_value() == expected.has_value());
    if (!read) {
        Require(!error.empty());
        return 0;
    }
    Require(read->size() == expected->size());
    for (size_t i = 0; i < read->size(); ++i)
        Require((*read)[i].file == (*expected)[i].file && (*read)[i].MD5 == (*expected)[i].MD5
                && (*read)[i].size == (*expected)[i].size);
    return 0;
}
