// The XML reader (text form) fed arbitrary text. Whatever it reads, the writer's document reads
// back to a table whose document is the same again.
#include "Quiet.h"
#include "framework/data/DataTable.h"
#include "framework/data/XmlParser.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::QuietDataTableLogger();
    const std::string text(reinterpret_cast<const char*>(data), size);
    Basalt::DataTable table("fuzz");
    Basalt::XmlParser::Load(table, text); // false is fine: what was read before the fault stays
    const std::string written = Basalt::XmlParser::ToText(table);
    Basalt::DataTable back("back");
    if (!Basalt::XmlParser::Load(back, written))
        std::abort(); // the writer's own document always reads
    if (back.Records().size() != table.Records().size() || back.Columns().size() != table.Columns().size())
        std::abort();
    if (Basalt::XmlParser::ToText(back) != written)
        std::abort();
    return 0;
}
