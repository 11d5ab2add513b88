/*
 * Supplies the test content, moves it to and from disk, and replays an installation. Everything is
 * exchanged as a Files map, so that generated content, a folder and a zip can be compared
 * directly. ThreeVersions draws its binary parts from BinaryBytes, WriteVersions stores them, and
 * Tree and ReadZip load what a build made of them. InstallLikeTheLauncher works on real folders
 * instead and reports the first problem as text, leaving it to the caller to fail the test.
 */
#include "PackToolTestSupport.h"

#include "framework/files/CryptoUtils.h"
#include "platform/patch/PatchTools.h"
#include "platform/zip/ZipArchive.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace PackToolTest {

// The C++ standard fixes the output sequence of mt19937, so a seed gives the same bytes on every
// platform. The raw numbers are reduced with % because the results of the standard distributions
// may differ between libraries.
std::string BinaryBytes(uint32_t seed, size_t size)
{
    std::mt19937 rng(seed);
    std::string out;
    out.reserve(size);
    while (out.size() < size) {
        size_t run = 1 + rng() % 64;
        switch (rng() % 3) {
        case 0: out.append(run, '\0'); break;
        case 1: out.append(run, '\xff'); break;
        default:
            for (size_t i = 0; i < run; ++i)
                out.push_back(static_cast<char>(rng() & 0xff));
        }
    }
    // The last run can overshoot by up to 63 bytes and is cut here to the exact size.
    out.resize(size);
    return out;
}

// Each version starts as a copy of the one before, so whatever is not assigned again stays
// identical. The package tests spell out the resulting patches and counts by name.
std::map<int, Files> ThreeVersions()
{
    std::string big1 = BinaryBytes(1, 200000);
    std::string big2 = big1;
    // Overwrites 16 bytes in place, so the length stays 200000. The step to version 3 inserts 3000
    // bytes at offset 120000 instead, which shifts everything behind them and gives 203000 bytes.
    big2.replace(5000, 16, BinaryBytes(2, 16));
    std::string big3 = big2.substr(0, 120000) + BinaryBytes(3, 3000) + big2.substr(120000);

    Files v1 = {
        {"big.bundle", big1},
        {"strings.txt", "HELLO=Hello\nBYE=Bye\n"},
        {"same.bin", BinaryBytes(4, 5000)},
        {"empty.dat", ""},
        {"shrink.bin", BinaryBytes(5, 700)},
        {"gone.txt", "soon gone\n"},
        {"bundle.json", "{\"bundles\":[\"big\"]}\n"},
        {"assembly.bundle", BinaryBytes(6, 9000)},
    };
    Files v2 = v1;
    v2["big.bundle"] = big2;
    v2["strings.txt"] = "HELLO=Hello there\nBYE=Bye\n";
    v2.erase("gone.txt");
    v2["bundle.json"] = "{\"bundles\":[\"big\",\"more\"]}\n";
    v2["added2.txt"] = "added in two\n";
    Files v3 = v2;
    v3["big.bundle"] = big3;
    v3["empty.dat"] = "no longer empty\n";
    v3["shrink.bin"] = "";
    // Differs from the text in version 1 on purpose: with equal content the file would count as
    // unchanged from 1 to 3 and 3/1.zip would not carry a patch for it.
    v3["gone.txt"] = "back again\n";
    v3["assembly.bundle"] = BinaryBytes(7, 9500);
    v3["added3.bin"] = BinaryBytes(8, 3000);
    return {{1, v1}, {2, v2}, {3, v3}};
}

void WriteVersions(const std::string& root, const std::map<int, Files>& versions)
{
    for (const auto& [number, files] : versions) {
        // Creates only the version's own folder, so names must not contain a '/'. A version
        // without files still gets its folder.
        fs::create_directories(root + "/" + std::to_string(number));
        for (const auto& [name, content] : files) {
            // Binary mode keeps line ends as they are; translated ones would change sizes and
            // digests.
            std::ofstream out(root + "/" + std::to_string(number) + "/" + name, std::ios::binary);
            out << content;
        }
    }
}

// Folders are skipped, so an empty one leaves no trace in the result. A root that does not exist
// makes the iterator throw.
Files Tree(const std::string& root)
{
    Files files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file())
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        // A new stream for each file, because inserting an empty file's buffer sets the fail
        // state, which would block later output to the same stream.
        std::ostringstream ss;
        ss << in.rdbuf();
        files[fs::relative(e.path(), root).generic_string()] = ss.str();
    }
    return files;
}

Files ReadZip(const std::string& path)
{
    Files files;
    Platform::ZipReader reader;
    // EXPECT is used because the ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_EQ(reader.Open(path), Platform::ZipResult::Ok) << path << ": " << reader.ErrorText();
    Platform::ZipEntry entry;
    while (reader.Next(entry)) {
        EXPECT_FALSE(entry.isDirectory) << path << " holds the folder entry " << entry.name;
        EXPECT_EQ(reader.OpenEntry(entry.index), Platform::ZipResult::Ok) << reader.ErrorText();
        std::string content;
        char buffer[4096];
        size_t got = 0;
        while (reader.ReadChunk(buffer, sizeof(buffer), got) == Platform::ZipResult::Ok && got > 0)
            content.append(buffer, got);
        files[entry.name] = content;
    }
    return files;
}

std::string InstallLikeTheLauncher(const std::string& package, const std::string& installed)
{
    TestSupport::TempDir tmp;
    Platform::ZipReader reader;
    if (reader.Open(package) != Platform::ZipResult::Ok ||
        reader.ExtractAll(tmp.Str()) != Platform::ZipResult::Ok)
        return "cannot unpack " + package + ": " + reader.ErrorText();

    std::map<std::string, std::pair<std::string, uint64_t>> expected; // MD5 and size
    if (!fs::exists(tmp / "MD5.json"))
        return "the package carries no MD5.json";
    for (const auto& item : nlohmann::json::parse(tmp.Read("MD5.json")))
        expected[item.at("file").get<std::string>()] = {item.at("MD5").get<std::string>(), item.at("size").get<uint64_t>()};
    // Takes the name of the installed file, not that of the patch, since MD5.json lists results. A
    // verified entry is erased, so whatever remains at the end was listed but not installed.
    auto verify = [&](const std::string& base, const std::string& path) -> std::string {
        auto item = expected.find(base);
        if (item == expected.end())
            return "MD5.json does not list " + base;
        if (Basalt::CryptoUtils::MD5File(path).value_or("") != item->second.first)
            return "MD5 of " + base + " differs from MD5.json";
        if (fs::file_size(path) != item->second.second)
            return "the size of " + base + " differs from MD5.json";
        expected.erase(item);
        return "";
    };
    // Listed first: patching writes results into the same folder.
    std::vector<fs::directory_entry> unpacked(fs::directory_iterator(tmp.Path()), fs::directory_iterator());
    for (const auto& e : unpacked) {
        if (e.is_directory())
            return "the package holds the folder " + e.path().filename().string();
        const std::string name = e.path().filename().string();
        if (name == "MD5.json")
            continue;
        const std::string patchExt = ".patch";
        // The length check leaves a file named just ".patch" to the other branch, as its base name
        // would be empty. Otherwise "strings.txt.patch" gives the base "strings.txt".
        if (name.size() > patchExt.size() && name.ends_with(patchExt)) {
            const std::string base = name.substr(0, name.size() - patchExt.size());
            const std::string target = installed + "/" + base;
            if (!fs::exists(target))
                return "no installed file to patch: " + base;
            const std::string result = tmp / base;
            // The result goes to a separate path because the installed file is still being read as
            // the base. Only a finished result is renamed over it, so a failed patch leaves the
            // old file in place.
            std::string error = Platform::bspath(target, result, e.path().string());
            if (!error.empty())
                return "patching " + base + ": " + error;
            fs::rename(result, target);
            if (std::string problem = verify(base, target); !problem.empty())
                return problem;
        } else {
            // Without overwrite_existing the copy would fail for changed files that are shipped
            // whole, such as bundle.json, because the old one is already there.
            fs::copy_file(e.path(), installed + "/" + name, fs::copy_options::overwrite_existing);
            if (std::string problem = verify(name, installed + "/" + name); !problem.empty())
                return problem;
        }
    }
    if (!expected.empty())
        return "MD5.json lists " + expected.begin()->first + ", which the package does not install";
    return "";
}

} // namespace PackToolTest
