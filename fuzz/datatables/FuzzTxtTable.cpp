// The tab-separated reader fed arbitrary text. It raises nothing but the enumeration look-up
// error; a table it read and the writer accepts reads back to the same columns and values.
#include "Quiet.h"
#include "framework/data/DataTable.h"
#include "framework/data/TxtParser.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// An empty cell reads as the empty text whatever its column; a field without value writes one.
Basalt::FieldValue AsRead(const Basalt::FieldValue& value)
{
    return std::holds_alternative<std::monostate>(value) ? Basalt::FieldValue(std::string()) : value;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::QuietDataTableLogger();
    const std::string text(reinterpret_cast<const char*>(data), size);
    Basalt::DataTable table("fuzz");
    try {
        Basalt::TxtParser::LoadTable(table, text);
    } catch (const std::invalid_argument&) {
        return 0; // an unknown type name: the one error the reader raises
    }
    static const std::string path
        = (std::filesystem::temp_directory_path() / ("fuzz-txttable-" + std::to_string(::getpid()) + ".txt")).string();
    if (!Basalt::TxtParser::Save(table, path))
        return 0; // refused: a text the reader could not give back
    Basalt::DataTable back("back");
    Basalt::TxtParser::LoadTable(back, ReadFile(path));
    Require(back.Columns().size() == table.Columns().size());
    for (size_t i = 0; i < table.Columns().size(); ++i) {
        Require(back.Columns()[i].m_name == table.Columns()[i].m_name);
        Require(back.Columns()[i].m_dataType == table.Columns()[i].m_dataType);
    }
    Require(back.Records().size() == table.Records().size());
    for (size_t r = 0; r < table.Records().size(); ++r) {
        const auto& fields = table.Records()[r].Fields();
        const auto& again = back.Records()[r].Fields();
        Require(fields.size() == again.size());
        for (size_t f = 0; f < fields.size(); ++f) {
            Require(again[f].m_columnName == fields[f].m_columnName);
            Require(AsRead(again[f].m_value) == AsRead(fields[f].m_value));
        }
    }
    return 0;
}
