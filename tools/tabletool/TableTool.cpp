// tabletool: data tables before they ship.
//
//   tabletool check TABLE            reads TABLE (.txt tab-separated, .xml XML) with the game's own
//                                    readers; prints the columns and records read, or the first
//                                    failing line/cell with its reason; exit status 1 on failure
//   tabletool convert IN OUT         IN in one form, OUT in the other (chosen by extension);
//                                    refuses a table that does not read whole, or that OUT's form
//                                    could not give back (a TAB or line break in a text, ...)
//
// Exit status: 0 fine, 1 the table fails, 2 usage or file errors.
#include "framework/data/DataTable.h"
#include "framework/data/TxtParser.h"
#include "framework/data/XmlParser.h"
#include "framework/diagnostics/Log.h"
#include "platform/Console.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool IsXml(const std::string& path) { return path.size() >= 4 && path.compare(path.size() - 4, 4, ".xml") == 0; }

bool ReadWhole(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// How many lines the records take in a tab-separated text (after the two header lines).
size_t RecordLines(const std::string& text)
{
    size_t lines = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || text[i] == '\r') {
            ++lines;
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        }
    }
    if (!text.empty() && text.back() != '\n' && text.back() != '\r')
        ++lines;
    return lines >= 2 ? lines - 2 : 0;
}

// Reads a table; false with the reasons printed when it does not read whole.
bool Read(const std::string& path, Basalt::DataTable& table, std::vector<std::string>& problems)
{
    Platform::Console::ClearRecent();
    bool whole = true;
    if (IsXml(path)) {
        whole = Basalt::XmlParser::Load(table, path, true);
    } else {
        std::string text;
        if (!ReadWhole(path, text)) {
            problems.push_back("cannot read " + path);
            return false;
        }
        try {
            Basalt::TxtParser::LoadTable(table, text);
        } catch (const std::exception& e) {
            problems.push_back(e.what());
            whole = false;
        }
        if (table.Records().size() != RecordLines(text)) {
            whole = false;
            problems.push_back("line " + std::to_string(table.Records().size() + 3) + ": the load stopped there");
        }
    }
    for (const Platform::LogMessage& m : Platform::Console::Recent())
        if (m.message.starts_with("[DataTable] ") && m.type != Platform::LogType::Log) {
            problems.push_back(m.message.substr(12));
            whole = false;
        }
    return whole;
}

// The XML form keeps arrays as their "|"-joined text (its reader does not split them), so
// array values become that text before they are written there.
Basalt::DataTable ArraysAsTexts(const Basalt::DataTable& table)
{
    Basalt::DataTable out(table.name().value_or(""));
    for (const Basalt::Column& column : table.Columns())
        out.AddColumn(column);
    for (const Basalt::Record& record : table.Records()) {
        Basalt::Record copy;
        for (Basalt::Field field : record.Fields()) {
            const bool array = std::holds_alternative<std::vector<int32_t>>(field.m_value)
                || std::holds_alternative<std::vector<float>>(field.m_value) || std::holds_alternative<std::vector<bool>>(field.m_value)
                || std::holds_alternative<std::vector<std::string>>(field.m_value);
            if (array)
                field.m_value = Basalt::FieldValueText(field.m_value);
            copy.AddField(std::move(field));
        }
        out.AddRecord(std::move(copy));
    }
    return out;
}

int Usage()
{
    std::fprintf(stderr, "usage: tabletool check TABLE | tabletool convert IN OUT   (.txt tab-separated, .xml XML)\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return Usage();
    // Every DataTable line goes to the engine console, where this tool reads it back.
    Basalt::Log::SetConfigReader([](const std::string&, std::function<void(Basalt::Log::ConfigLines)>) {
        return std::optional<Basalt::Log::ConfigLines>(
            Basalt::Log::ConfigLines { { "DataTable", "ConsolePrinting", "on" }, { "DataTable", "MinLevel", "Warning" } });
    });
    if (args[0] == "check" && args.size() == 2) {
        Basalt::DataTable table(args[1]);
        std::vector<std::string> problems;
        const bool whole = Read(args[1], table, problems);
        std::printf("%s: %zu columns, %zu records\n", args[1].c_str(), table.Columns().size(), table.Records().size());
        for (const Basalt::Column& column : table.Columns())
            std::printf("  %s %s\n", std::string(Basalt::DataTypeDisplayName(column.m_dataType)).c_str(), column.m_name.c_str());
        for (const std::string& problem : problems)
            std::fprintf(stderr, "%s: %s\n", args[1].c_str(), problem.c_str());
        return whole ? 0 : 1;
    }
    if (args[0] == "convert" && args.size() == 3) {
        if (IsXml(args[1]) == IsXml(args[2])) {
            std::fprintf(stderr, "tabletool: convert between the two forms (.txt and .xml)\n");
            return 2;
        }
        Basalt::DataTable table(args[1]);
        std::vector<std::string> problems;
        if (!Read(args[1], table, problems)) {
            for (const std::string& problem : problems)
                std::fprintf(stderr, "%s: %s\n", args[1].c_str(), problem.c_str());
            return 1;
        }
        if (IsXml(args[2]))
            table = ArraysAsTexts(table);
        Platform::Console::ClearRecent();
        const bool saved = IsXml(args[2]) ? Basalt::XmlParser::Save(table, args[2]) : Basalt::TxtParser::Save(table, args[2]);
        for (const Platform::LogMessage& m : Platform::Console::Recent())
            if (m.message.starts_with("[DataTable] "))
                std::fprintf(stderr, "%s\n", m.message.substr(12).c_str());
        if (!saved)
            return 1;
        std::printf("%s -> %s: %zu columns, %zu records\n", args[1].c_str(), args[2].c_str(), table.Columns().size(),
            table.Records().size());
        return 0;
    }
    return Usage();
}
