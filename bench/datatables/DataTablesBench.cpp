// Three pairs, each ours against what a team would write by hand, in one run; medians of several
// rounds, and each ratio as ours ÷ baseline (below 1: ours is faster):
//   txt-load      TxtParser::LoadTable of 20,000 records × 20 columns of mixed kinds, against
//                 splitting the same text at line breaks and TABs into
//                 vector<vector<string>> and converting the numeric columns with from_chars;
//   xml-load      XmlParser::Load of 5,000 records with two localized columns in three locales,
//                 against a raw pugixml walk reading the same attributes and texts into vectors;
//   options-load  LocalOptions load of 1,000 keys, against splitting each line at its first '='
//                 into an unordered_map;
//   options-save  LocalOptions save, against writing the same lines beside the file and renaming;
//                 ours also flushes the new file before the rename (without it a crash can leave
//                 an empty file behind the rename), so a second ratio compares it with a writer
//                 that flushes the same way, and a third with one that also flushes the folder.
//
//     datatables_bench [rounds] [pair]   (a pair's name runs only that pair, for profiling)
#include "framework/data/DataTable.h"
#include "framework/data/LocalOptions.h"
#include "framework/data/TxtParser.h"
#include "framework/data/XmlParser.h"
#include "framework/diagnostics/Log.h"
#include "platform/Application.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "bench/support/Median.h"

using BenchSupport::Median;

namespace {

using Clock = std::chrono::steady_clock;

template <class F> double Time(F&& f)
{
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

volatile size_t g_sink = 0; // results are folded in here so no side can be optimised away

// 20 columns: ID, 7 ints, 5 floats, 2 bools, 3 strings, an int array and a string array.
const char* const TYPES[20] = { "Int", "Int", "Int", "Int", "Int", "Int", "Int", "Int", "Float", "Float", "Float", "Float", "Float",
    "Bool", "Bool", "String", "String", "String", "Int[]", "String[]" };

std::string MakeTxt(int records)
{
    std::string text;
    for (int c = 0; c < 20; ++c)
        text += std::string(c ? "\t" : "") + TYPES[c];
    text += '\n';
    for (int c = 0; c < 20; ++c)
        text += std::string(c ? "\t" : "") + (c == 0 ? std::string("ID") : "C" + std::to_string(c));
    text += '\n';
    for (int r = 0; r < records; ++r) {
        for (int c = 0; c < 20; ++c) {
            if (c)
                text += '\t';
            const std::string type = TYPES[c];
            if (type == "Int")
                text += std::to_string(c == 0 ? r : (r * 37 + c * 11) % 100000);
            else if (type == "Float")
                text += std::to_string((r % 1000) * 0.25 + c).substr(0, 7);
            else if (type == "Bool")
                text += (r + c) % 2 ? "true" : "0";
            else if (type == "String")
                text += "name-" + std::to_string(r) + "-" + std::to_string(c);
            else if (type == "Int[]")
                text += std::to_string(r % 7) + "|" + std::to_string(r % 11) + "|" + std::to_string(r % 13);
            else
                text += "a|b" + std::to_string(r % 5);
        }
        text += '\n';
    }
    return text;
}

size_t BaselineTxt(const std::string& text)
{
    std::vector<std::vector<std::string>> rows;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::vector<std::string> cells;
        size_t start = pos;
        for (;;) {
            const size_t tab = text.find('\t', start);
            if (tab == std::string::npos || tab > end) {
                cells.emplace_back(text, start, end - start);
                break;
            }
            cells.emplace_back(text, start, tab - start);
            start = tab + 1;
        }
        rows.push_back(std::move(cells));
        pos = end + 1;
    }
    size_t sum = 0;
    std::vector<int> ints;
    std::vector<float> floats;
    for (size_t r = 2; r < rows.size(); ++r) {
        for (int c = 0; c < 20; ++c) {
            const std::string& cell = rows[r][c];
            if (c < 8) {
                int v = 0;
                std::from_chars(cell.data(), cell.data() + cell.size(), v);
                sum += size_t(v);
            } else if (c < 13) {
                float v = 0;
                std::from_chars(cell.data(), cell.data() + cell.size(), v);
                sum += size_t(v);
            }
        }
    }
    return sum + rows.size();
}

std::string MakeXml(int records)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Dbf>\n\t<Column name=\"ID\" type=\"Int\" />\n"
                      "\t<Column name=\"NAME\" type=\"LocString\" />\n\t<Column name=\"DESC\" type=\"LocString\" />\n"
                      "\t<Column name=\"HP\" type=\"Int\" />\n";
    for (int r = 0; r < records; ++r) {
        xml += "\t<Record>\n\t\t<Field column=\"ID\">" + std::to_string(r) + "</Field>\n";
        for (const char* column : { "NAME", "DESC" }) {
            xml += std::string("\t\t<Field column=\"") + column + "\" loc_ID=\"" + std::to_string(r) + "\">\n";
            for (const char* locale : { "zhCN", "enUS", "deDE" })
                xml += std::string("\t\t\t<") + locale + ">" + column + " " + std::to_string(r) + " in " + locale + "</" + locale + ">\n";
            xml += "\t\t</Field>\n";
        }
        xml += "\t\t<Field column=\"HP\">" + std::to_string(r % 977) + "</Field>\n\t</Record>\n";
    }
    return xml + "</Dbf>\n";
}

size_t BaselineXml(const std::string& xml)
{
    pugi::xml_document document;
    document.load_buffer(xml.data(), xml.size());
    struct Row {
        std::vector<std::pair<std::string, std::string>> fields;
        std::vector<std::pair<std::string, std::string>> texts;
    };
    std::vector<std::pair<std::string, std::string>> columns;
    std::vector<Row> rows;
    for (pugi::xml_node node : document.child("Dbf").children()) {
        const std::string_view name = node.name();
        if (name == "Column") {
            columns.emplace_back(node.attribute("name").value(), node.attribute("type").value());
        } else if (name == "Record") {
            Row row;
            for (pugi::xml_node field : node.children("Field")) {
                row.fields.emplace_back(field.attribute("column").value(), field.text().get());
                for (pugi::xml_node text : field.children())
                    if (text.type() == pugi::node_element)
                        row.texts.emplace_back(text.name(), text.text().get());
            }
            rows.push_back(std::move(row));
        }
    }
    return rows.size() + columns.size();
}

std::string MakeOptions(int keys)
{
    std::string text;
    for (int k = 0; k < keys; ++k)
        text += "key" + std::to_string(k * 7919 % 100000) + "=" + std::to_string(k) + "\n";
    return text;
}

size_t BaselineOptionsLoad(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::unordered_map<std::string, std::string> map;
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            map.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return map.size();
}

void BaselineOptionsSave(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
    }
    std::rename(temporary.c_str(), path.c_str());
}

// The same, flushed to the disk before the rename, as ours is; with `folder` the folder too after
// it (which makes the rename itself reach the disk at once).
void BaselineOptionsSaveFlushed(const std::string& path, const std::string& text, bool folder)
{
    const std::string temporary = path + ".tmp";
    FILE* out = std::fopen(temporary.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
    ::fsync(::fileno(out));
    std::fclose(out);
    std::rename(temporary.c_str(), path.c_str());
    if (!folder)
        return;
    const int dir = ::open(std::filesystem::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    ::fsync(dir);
    ::close(dir);
}

void Report(const char* name, const std::vector<double>& ours, const std::vector<double>& baseline)
{
    const double o = Median(ours);
    const double b = Median(baseline);
    std::printf("%-32s ours %9.3f ms   baseline %9.3f ms\n", name, o * 1000, b * 1000);
    std::printf("ratio %s %.3f\n", name, o / b);
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string only = argc > 2 ? argv[2] : "";
    auto runs = [&](const char* pair) { return only.empty() || only == pair; };
    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("datatables_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    Platform::Application::SetPersistentDataPath(root.string());
    Basalt::Log::SetConfigReader([](const std::string&, std::function<void(Basalt::Log::ConfigLines)>) {
        return std::optional<Basalt::Log::ConfigLines>(Basalt::Log::ConfigLines { { "Config", "MinLevel", "Off" } });
    });

    const std::string txt = MakeTxt(20000);
    const std::string xml = MakeXml(5000);
    const std::string options = MakeOptions(1000);
    std::vector<double> txtOurs, txtBase, xmlOurs, xmlBase, loadOurs, loadBase, saveOurs, saveBase, saveFlushed, saveFolder;
    const std::string optionsPath = (root / "options.txt").string();
    const std::string baselinePath = (root / "baseline.txt").string();
    for (int round = 0; round < rounds; ++round) {
        // Alternate which side goes first, so neither always meets a warm cache.
        const bool oursFirst = round % 2 == 0;
        auto ours = [&] {
            if (runs("txt-load"))
                txtOurs.push_back(Time([&] {
                    Basalt::DataTable table("bench");
                    Basalt::TxtParser::LoadTable(table, txt);
                    g_sink = g_sink + table.Records().size();
                }));
            if (runs("xml-load"))
                xmlOurs.push_back(Time([&] {
                    Basalt::DataTable table("bench");
                    Basalt::XmlParser::Load(table, xml);
                    g_sink = g_sink + table.Records().size();
                }));
            if (!runs("options-load") && !runs("options-save"))
                return;
            std::ofstream(optionsPath, std::ios::binary | std::ios::trunc) << options;
            Basalt::LocalOptions& store = Basalt::LocalOptions::Get();
            store.Clear();
            loadOurs.push_back(Time([&] {
                store.Initialize();
                g_sink = g_sink + store.SortedKeys().size();
            }));
            store.Set("bench", std::string("x")); // loads nothing dirty; this saves once
            saveOurs.push_back(Time([&] {
                store.Delete("bench"); // a change: the whole file is written again
            }));
        };
        auto baseline = [&] {
            if (runs("txt-load"))
                txtBase.push_back(Time([&] { g_sink = g_sink + BaselineTxt(txt); }));
            if (runs("xml-load"))
                xmlBase.push_back(Time([&] { g_sink = g_sink + BaselineXml(xml); }));
            if (!runs("options-load") && !runs("options-save"))
                return;
            std::ofstream(baselinePath, std::ios::binary | std::ios::trunc) << options;
            loadBase.push_back(Time([&] { g_sink = g_sink + BaselineOptionsLoad(baselinePath); }));
            // Each writer saves once untimed right before its timed save, as ours does (the Set):
            // how long a flush takes depends on what the disk was given just before.
            BaselineOptionsSave(baselinePath, options);
            saveBase.push_back(Time([&] { BaselineOptionsSave(baselinePath, options); }));
            BaselineOptionsSaveFlushed(baselinePath, options, false);
            saveFlushed.push_back(Time([&] { BaselineOptionsSaveFlushed(baselinePath, options, false); }));
            BaselineOptionsSaveFlushed(baselinePath, options, true);
            saveFolder.push_back(Time([&] { BaselineOptionsSaveFlushed(baselinePath, options, true); }));
        };
        if (oursFirst) {
            ours();
            baseline();
        } else {
            baseline();
            ours();
        }
    }
    std::printf("data tables and options, %d rounds; ratio = ours / baseline (below 1: ours is faster)\n", rounds);
    if (runs("txt-load"))
        Report("txt-load", txtOurs, txtBase);
    if (runs("xml-load"))
        Report("xml-load", xmlOurs, xmlBase);
    if (runs("options-load") || runs("options-save")) {
        Report("options-load", loadOurs, loadBase);
        Report("options-save", saveOurs, saveBase);
        Report("options-save-vs-same-flushes", saveOurs, saveFlushed);
        Report("options-save-vs-folder-flush", saveOurs, saveFolder);
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
