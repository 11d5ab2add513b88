/*
 * Checks building from a description to files on disk and back again: Sample or a JSON description
 * goes into BundleBuilder, the written bundles are opened with LoadFromFile, and their assets and
 * manifest are compared with what went in. Failure cases look at result codes and error texts.
 * ParseDescription turns JSON and a source folder into a BundleBuildDesc, and BuildFromDescription
 * is followed from a description file to finished bundles. The last test does the same through the
 * command-line tool and is compiled when BUNDLETOOL_PATH is defined.
 */
#include "BundleTestSupport.h"

#include "platform/ObjectTemplate.h"
#include "platform/bundle/Assets.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>

using namespace BundleTests;
using Platform::BundleBuildDesc;
using Platform::BundleResult;
using Platform::BundleSource;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The variant is kept apart from the name here; the builder joins the two, so ui with hd is
// written as ui.hd.
BundleSource Source(std::string name, std::vector<Platform::BundleAssetSource> assets, std::vector<std::string> deps = {},
                    std::string variant = {})
{
    BundleSource b;
    b.name = std::move(name);
    b.variant = std::move(variant);
    b.dependencies = std::move(deps);
    b.assets = std::move(assets);
    return b;
}

// The order matters: the failure cases change bundles[0], which is common.bundle, and bundles[1],
// which is ui in its hd variant. The two ui bundles differ by variant and so get separate files.
BundleBuildDesc Sample()
{
    BundleBuildDesc desc;
    desc.platform = "Android";
    desc.bundles = { Source("common.bundle", { Text("Strings", "s") }), Source("ui", { Template("Panel", "Panel") }, { "common.bundle" }, "hd"),
                     Source("ui", { Template("Panel", "PanelSd") }, { "common.bundle" }, "sd") };
    return desc;
}

// The manifest is stored as an ordinary asset inside the platform's bundle. That bundle is left
// open, because unloading it with its objects would destroy the returned manifest.
Platform::AssetBundleManifest* OpenManifest(const std::string& path)
{
    Platform::BundleOpen open = Platform::AssetBundle::LoadFromFile(path);
    EXPECT_TRUE(open) << open.error;
    return open ? open.bundle->LoadAsset<Platform::AssetBundleManifest>("AssetBundleManifest") : nullptr;
}

} // namespace

class BundleBuilder : public BundleTest {};

TEST_F(BundleBuilder, BuildsEveryBundleAndTheManifest)
{
    Platform::BundleBuildReport report;
    ASSERT_EQ(Platform::BundleBuilder::Build(Sample(), dir / "out", &report), BundleResult::Ok) << report.error;
    // Files are reported in the description's order with the manifest's bundle last, named after
    // the platform: Android gives Android.bundle.
    EXPECT_THAT(report.files, ElementsAre(dir / "out/common.bundle", dir / "out/ui.hd", dir / "out/ui.sd", dir / "out/Android.bundle"));
    EXPECT_EQ(report.manifestName, "Android.bundle");

    Platform::AssetBundleManifest* manifest = OpenManifest(dir / "out/Android.bundle");
    ASSERT_NE(manifest, nullptr);
    EXPECT_THAT(manifest->GetAllAssetBundles(), ElementsAre("common.bundle", "ui.hd", "ui.sd"));
    EXPECT_THAT(manifest->GetAllAssetBundlesWithVariant(), ElementsAre("ui.hd", "ui.sd"));
    EXPECT_THAT(manifest->GetAllDependencies("ui.sd"), ElementsAre("common.bundle"));
    for (const auto& info : report.bundles)
        EXPECT_EQ(manifest->GetAssetBundleHash(info.name), info.hash);

    Platform::AssetBundle* sd = Platform::AssetBundle::LoadFromFile(dir / "out/ui.sd").bundle;
    ASSERT_NE(sd, nullptr);
    EXPECT_EQ(sd->BundleName(), "ui.sd");
    EXPECT_NE(sd->LoadAsset<Platform::ObjectTemplate>("Panel"), nullptr);
}

TEST_F(BundleBuilder, PlatformDefaultsToTheOutputFolderName)
{
    BundleBuildDesc desc = Sample();
    desc.platform.clear();
    Platform::BundleBuildReport report;
    // With no platform set, the last part of the output path is used, so streaming/Windows gives
    // Windows.bundle. The test creates neither folder, so Build has to.
    ASSERT_EQ(Platform::BundleBuilder::Build(desc, dir / "streaming/Windows", &report), BundleResult::Ok) << report.error;
    EXPECT_EQ(report.manifestName, "Windows.bundle");
    EXPECT_TRUE(std::filesystem::exists(dir / "streaming/Windows/Windows.bundle"));
}

TEST_F(BundleBuilder, ContentHashFollowsWhatReadersSee)
{
    const std::vector<Platform::BundleAssetSource> a { Text("x", "1"), Text("y", "2") };
    const std::string hash = Platform::BundleBuilder::ContentHash(a);
    // The form that HasValidHash expects of a manifest hash: 32 lowercase hex digits.
    EXPECT_EQ(hash.size(), 32u);
    EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(Platform::BundleBuilder::ContentHash(a), hash);
    // Every observable change moves it: a byte, a name, a type, the order, a boundary between
    // name and bytes.
    EXPECT_NE(Platform::BundleBuilder::ContentHash({ Text("x", "1"), Text("y", "3") }), hash);
    EXPECT_NE(Platform::BundleBuilder::ContentHash({ Text("x", "1"), Text("z", "2") }), hash);
    EXPECT_NE(Platform::BundleBuilder::ContentHash({ Text("x", "1"), { "y", "Sprite", "2" } }), hash);
    EXPECT_NE(Platform::BundleBuilder::ContentHash({ Text("y", "2"), Text("x", "1") }), hash);
    // Name and bytes joined are x1 in both first assets, so the hash must also take in where the
    // name ends.
    EXPECT_NE(Platform::BundleBuilder::ContentHash({ Text("x1", ""), Text("y", "2") }), Platform::BundleBuilder::ContentHash({ Text("x", "1"), Text("y", "2") }));
}

TEST_F(BundleBuilder, RefusesBadDescriptionsBeforeWritingAnything)
{
    struct Case {
        const char* name;
        void (*change)(BundleBuildDesc&);
        BundleResult expected;
        const char* mentions;
    };
    // Each row breaks one rule in a fresh Sample. The case "manifest name taken" works because the
    // platform Android reserves Android.bundle. The last column is a text the error must contain,
    // so that the message points at the culprit and not just at the kind of failure.
    const Case cases[] = {
        { "repeated bundle", [](BundleBuildDesc& d) { d.bundles.push_back(d.bundles[0]); }, BundleResult::InvalidArgument, "twice" },
        { "unknown dependency", [](BundleBuildDesc& d) { d.bundles[1].dependencies = { "nope.bundle" }; }, BundleResult::InvalidArgument, "nope.bundle" },
        { "self dependency", [](BundleBuildDesc& d) { d.bundles[0].dependencies = { "common.bundle" }; }, BundleResult::InvalidArgument, "itself" },
        { "bundle name with slash", [](BundleBuildDesc& d) { d.bundles[0].name = "a/b"; }, BundleResult::InvalidArgument, "a/b" },
        { "variant with point", [](BundleBuildDesc& d) { d.bundles[1].variant = "h.d"; }, BundleResult::InvalidArgument, "h.d" },
        { "manifest name taken", [](BundleBuildDesc& d) { d.bundles[0].name = "Android.bundle"; }, BundleResult::InvalidArgument, "manifest" },
        { "repeated asset", [](BundleBuildDesc& d) { d.bundles[0].assets.push_back(Text("Strings", "again")); }, BundleResult::InvalidArgument, "Strings" },
        { "malformed template", [](BundleBuildDesc& d) { d.bundles[1].assets[0].bytes = "{"; }, BundleResult::InvalidAsset, "Panel" },
        { "bad type name", [](BundleBuildDesc& d) { d.bundles[0].assets[0].type = "Text Asset"; }, BundleResult::InvalidArgument, "Text Asset" },
        { "compression level", [](BundleBuildDesc& d) { d.compressionLevel = 12; }, BundleResult::InvalidArgument, "12" },
    };
    for (const Case& c : cases) {
        BundleBuildDesc desc = Sample();
        c.change(desc);
        // Each case has its own output folder, so a file written by one cannot affect the check
        // for another.
        const std::string out = dir / (std::string("out-") + c.name);
        Platform::BundleBuildReport report;
        EXPECT_EQ(Platform::BundleBuilder::Build(desc, out, &report), c.expected) << c.name;
        EXPECT_THAT(report.error, HasSubstr(c.mentions)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(out + "/Android.bundle")) << c.name;
    }
}

TEST_F(BundleBuilder, DescriptionFileAndSourceFolder)
{
    dir.Write("src/ui/panel.json", TemplateJson("Panel"));
    dir.Write("src/text/strings.txt", "hello");
    // File paths are relative to the source folder passed to the builder, not to the description.
    // The first asset gives neither name nor type and still loads as a TextAsset.
    dir.Write("desc.json", R"({
        "version": 1, "platform": "Android", "compression": 0,
        "bundles": [
          { "name": "common.bundle", "assets": [ { "file": "text/strings.txt" } ] },
          { "name": "ui", "variant": "hd", "dependencies": ["common.bundle"],
            "assets": [ { "file": "ui/panel.json", "name": "Panel", "type": "ObjectTemplate" } ] }
        ] })");
    Platform::BundleBuildReport report;
    ASSERT_EQ(Platform::BundleBuilder::BuildFromDescription(dir / "desc.json", dir / "src", dir / "out", &report), BundleResult::Ok)
        << report.error;
    Platform::AssetBundle* common = Platform::AssetBundle::LoadFromFile(dir / "out/common.bundle").bundle;
    ASSERT_NE(common, nullptr);
    EXPECT_THAT(common->GetAllAssetNames(), ElementsAre("strings")); // default name: file name without extension
    EXPECT_EQ(common->LoadAsset<Platform::TextAsset>("strings")->Text(), "hello");
    Platform::AssetBundle* ui = Platform::AssetBundle::LoadFromFile(dir / "out/ui.hd").bundle;
    ASSERT_NE(ui, nullptr);
    EXPECT_NE(ui->LoadAsset<Platform::ObjectTemplate>("Panel"), nullptr);
}

TEST_F(BundleBuilder, DescriptionErrors)
{
    dir.Write("src/a.txt", "a");
    struct Case {
        const char* name;
        const char* json;
        BundleResult expected;
    };
    // No desc.json is written here, so InvalidArgument for ../desc.json, where b.txt gives
    // NotFound, shows that a path leaving the source folder is refused before the file is looked
    // for. The version may be left out, but 2 is refused.
    const Case cases[] = {
        { "not json", "{", BundleResult::InvalidArgument },
        { "no bundles", R"({"version": 1})", BundleResult::InvalidArgument },
        { "other version", R"({"version": 2, "bundles": []})", BundleResult::InvalidArgument },
        { "asset without file", R"({"bundles": [{"name": "a.bundle", "assets": [{"name": "x"}]}]})", BundleResult::InvalidArgument },
        { "file leaving the folder", R"({"bundles": [{"name": "a.bundle", "assets": [{"file": "../desc.json"}]}]})", BundleResult::InvalidArgument },
        { "absolute file", R"({"bundles": [{"name": "a.bundle", "assets": [{"file": "/etc/passwd"}]}]})", BundleResult::InvalidArgument },
        { "missing file", R"({"bundles": [{"name": "a.bundle", "assets": [{"file": "b.txt"}]}]})", BundleResult::NotFound },
        { "dependencies not texts", R"({"bundles": [{"name": "a.bundle", "dependencies": [1]}]})", BundleResult::InvalidArgument },
    };
    for (const Case& c : cases) {
        Platform::BundleBuildDesc desc;
        std::string error;
        EXPECT_EQ(Platform::BundleBuilder::ParseDescription(c.json, dir / "src", desc, &error), c.expected) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    Platform::BundleBuildReport report;
    // A description that does not exist is reported as NotFound, like a missing source file, and
    // not as malformed JSON.
    EXPECT_EQ(Platform::BundleBuilder::BuildFromDescription(dir / "none.json", dir / "src", dir / "out", &report), BundleResult::NotFound);
}

#ifdef BUNDLETOOL_PATH
namespace {
// std::system answers a wait status, so the macros take out the exit code. -1 stands for a command
// that did not exit normally, such as one ended by a signal, and cannot equal an exit code. The
// tool's output is discarded to keep the test log readable.
int RunTool(const std::string& command)
{
    int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace

TEST_F(BundleBuilder, CommandBuildsAndAnswersResultCodes)
{
    const std::string tool = BUNDLETOOL_PATH;
    dir.Write("src/a.txt", "alpha");
    dir.Write("desc.json", R"({"bundles": [{"name": "a.bundle", "assets": [{"file": "a.txt", "name": "A"}]}]})");
    // The quotes keep paths with spaces in one shell argument. The description names no platform,
    // so the output folder Android gives Android.bundle.
    EXPECT_EQ(RunTool(tool + " build '" + (dir / "desc.json") + "' '" + (dir / "src") + "' '" + (dir / "Android") + "'"), 0);
    Platform::AssetBundle* a = Platform::AssetBundle::LoadFromFile(dir / "Android/a.bundle").bundle;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->LoadAsset<Platform::TextAsset>("A")->Text(), "alpha");
    EXPECT_TRUE(std::filesystem::exists(dir / "Android/Android.bundle"));
    EXPECT_EQ(RunTool(tool + " list '" + (dir / "Android/a.bundle") + "'"), 0);

    // Wrong usage exits with 64. The failures below it exit with the number of their BundleResult;
    // an exit code carries 8 bits, so the comparison needs those numbers to stay below 256.
    EXPECT_EQ(RunTool(tool), 64);
    EXPECT_EQ(RunTool(tool + " build only-one-argument"), 64);
    EXPECT_EQ(RunTool(tool + " build '" + (dir / "missing.json") + "' src out"), static_cast<int>(BundleResult::NotFound));
    dir.Write("junk.bundle", "junk");
    EXPECT_EQ(RunTool(tool + " list '" + (dir / "junk.bundle") + "'"), static_cast<int>(BundleResult::NotAZip));
}
#endif
