#pragma once
// Fixtures for the bundle container's tests: bundles built at test time in a temporary folder.
#include "platform/bundle/AssetBundle.h"
#include "platform/bundle/BundleBuilder.h"
#include "platform/zip/ZipArchive.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace BundleTests {

// Concatenation without `"literal" + std::string&&`, which GCC 12 at -O3 misreads as an overflow.
inline std::string Cat(std::initializer_list<std::string_view> parts)
{
    std::string out;
    for (std::string_view p : parts)
        out.append(p);
    return out;
}

inline Platform::BundleAssetSource Text(std::string name, std::string text)
{
    return { std::move(name), "TextAsset", std::move(text) };
}

// A template document with one object named like the template.
inline std::string TemplateJson(const std::string& rootName)
{
    return R"({"name": ")" + rootName + R"(", "objects": [{"id": 1, "name": ")" + rootName + R"("}, {"id": 2, "name": "Child", "parent": 1}]})";
}

inline Platform::BundleAssetSource Template(std::string name, const std::string& rootName, std::string type = "ObjectTemplate")
{
    return { std::move(name), std::move(type), TemplateJson(rootName) };
}

// Writes a bundle file; fails the test when the builder refuses.
inline std::string WriteBundle(const TestSupport::TempDir& dir, const std::string& bundleName,
                               const std::vector<Platform::BundleAssetSource>& assets, int level = 6)
{
    const std::string path = dir / bundleName;
    std::string error;
    Platform::BundleResult r = Platform::BundleBuilder::WriteBundle(path, bundleName, assets, level, nullptr, &error);
    EXPECT_EQ(r, Platform::BundleResult::Ok) << error;
    return path;
}

// A zip archive with exactly these entries (for damaged bundles).
inline std::string WriteZip(const TestSupport::TempDir& dir, const std::string& fileName,
                            const std::vector<std::pair<std::string, std::string>>& entries, int level = 0)
{
    const std::string path = dir / fileName;
    Platform::ZipWriter writer;
    EXPECT_EQ(writer.Create(path, level), Platform::ZipResult::Ok);
    for (const auto& [name, bytes] : entries)
        EXPECT_EQ(writer.AddBytes(name, bytes), Platform::ZipResult::Ok) << name;
    EXPECT_EQ(writer.Close(), Platform::ZipResult::Ok) << writer.ErrorText();
    return path;
}

// Polls a request until it is done (the worker threads do the work); false after the time limit.
template <class Request>
bool WaitDone(const Request& request, double seconds = 10)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!request.isDone()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class BundleTest : public ::testing::Test {
protected:
    TestSupport::TempDir dir;
    void TearDown() override { Platform::AssetBundle::ResetForTests(); }
};

} // namespace BundleTests
