/*
 * Checks how a bundle manifest is read: its dependency closure, variants, hashes and the refusal
 * of malformed JSON. Well-formed cases go through Make, which turns a list of BundleInfo into text
 * with ToJson and gives that text to Parse, so writer and reader have to agree. Refused documents
 * are raw strings handed straight to Parse. The tests share no state and touch no files.
 */
#include "platform/bundle/Assets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using Platform::AssetBundleManifest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const std::string HASH_A = "0123456789abcdef0123456789abcdef";

std::unique_ptr<AssetBundleManifest> Make(const std::vector<AssetBundleManifest::BundleInfo>& bundles)
{
    std::string error;
    auto m = AssetBundleManifest::Parse("AssetBundleManifest", AssetBundleManifest::ToJson(bundles), &error);
    EXPECT_NE(m, nullptr) << error;
    return m;
}

} // namespace

TEST(AssetBundleManifest, DependencyClosureIsDepthFirstInListedOrderWithoutRepeats)
{
    // ui -> (widgets, common); widgets -> (fonts, common); fonts -> (atlas)
    auto m = Make({ { "ui", "", HASH_A, { "widgets", "common" } },
                    { "widgets", "", HASH_A, { "fonts", "common" } },
                    { "fonts", "", HASH_A, { "atlas" } },
                    { "atlas", "", HASH_A, {} },
                    { "common", "", HASH_A, {} } });
    // A dependency is followed to its end before the next one: widgets leads to fonts and atlas,
    // then to common, and the second mention of common under ui is skipped. A breadth-first walk
    // would give widgets, common, fonts, atlas.
    EXPECT_THAT(m->GetAllDependencies("ui"), ElementsAre("widgets", "fonts", "atlas", "common"));
    EXPECT_THAT(m->GetDirectDependencies("ui"), ElementsAre("widgets", "common"));
    EXPECT_THAT(m->GetAllDependencies("atlas"), IsEmpty());
    EXPECT_THAT(m->GetAllDependencies("unknown"), IsEmpty());
}

TEST(AssetBundleManifest, CyclesEndAndNeverListTheBundleItself)
{
    auto m = Make({ { "a", "", HASH_A, { "b" } }, { "b", "", HASH_A, { "c" } }, { "c", "", HASH_A, { "a", "b" } } });
    EXPECT_THAT(m->GetAllDependencies("a"), ElementsAre("b", "c"));
    // c lists a first, a leads to b, and b points back to c, which is the start and is left out.
    // The b that c lists itself is then a repeat.
    EXPECT_THAT(m->GetAllDependencies("c"), ElementsAre("a", "b"));
}

TEST(AssetBundleManifest, LongChainsAreFollowedToTheirEnd)
{
    // Bundle 0 needs 1, 1 needs 2 and so on, which gives 4999 dependencies. A walk that called
    // itself for each link would nest thousands of calls deep here.
    constexpr int LENGTH = 5000;
    std::vector<std::string> names(LENGTH);
    for (int i = 0; i < LENGTH; ++i)
        names[static_cast<size_t>(i)] = std::to_string(i) + ".bundle";
    std::vector<AssetBundleManifest::BundleInfo> chain(LENGTH);
    for (int i = 0; i < LENGTH; ++i) {
        chain[static_cast<size_t>(i)].name = names[static_cast<size_t>(i)];
        chain[static_cast<size_t>(i)].hash = HASH_A;
        if (i + 1 < LENGTH)
            chain[static_cast<size_t>(i)].dependencies.push_back(names[static_cast<size_t>(i) + 1]);
    }
    auto m = Make(chain);
    const std::vector<std::string> all = m->GetAllDependencies(names[0]);
    ASSERT_EQ(all.size(), static_cast<size_t>(LENGTH - 1));
    EXPECT_EQ(all.front(), names[1]);
    EXPECT_EQ(all.back(), names.back());
}

TEST(AssetBundleManifest, VariantsAndHashes)
{
    // A hash of the wrong shape does not stop Parse as long as it is a string; HasValidHash judges
    // its form later.
    auto m = Make({ { "ui.sd", "sd", HASH_A, {} }, { "panel.bundle", "", "", {} }, { "ui.hd", "hd", "ABCDEF", {} } });
    EXPECT_THAT(m->GetAllAssetBundles(), ElementsAre("ui.sd", "panel.bundle", "ui.hd"));
    EXPECT_THAT(m->GetAllAssetBundlesWithVariant(), ElementsAre("ui.sd", "ui.hd"));
    EXPECT_TRUE(m->HasValidHash("ui.sd"));
    EXPECT_FALSE(m->HasValidHash("panel.bundle")); // no hash
    EXPECT_FALSE(m->HasValidHash("ui.hd"));        // not 32 lowercase hex digits
    EXPECT_FALSE(m->HasValidHash("unknown"));
    EXPECT_EQ(m->GetAssetBundleHash("ui.sd"), HASH_A);
    EXPECT_EQ(m->GetAssetBundleHash("unknown"), "");
}

TEST(AssetBundleManifest, MalformedDocumentsAreRefused)
{
    // The bundle entries fail for a missing name, a repeated name, an unlisted dependency, a
    // dependency list that is no array, a hash that is no string, and a variant on a name without
    // a dot.
    const char* const documents[] = {
        "",
        "[]",
        R"({"format": "other", "version": 1, "bundles": []})",
        R"({"format": "morrow.manifest", "version": 2, "bundles": []})",
        R"({"format": "morrow.manifest", "version": 1})",
        R"({"format": "morrow.manifest", "version": 1, "bundles": [{"variant": "hd"}]})",
        R"({"format": "morrow.manifest", "version": 1, "bundles": [{"name": "a"}, {"name": "a"}]})",
        R"({"format": "morrow.manifest", "version": 1, "bundles": [{"name": "a", "dependencies": ["b"]}]})",
        R"({"format": "morrow.manifest", "version": 1, "bundles": [{"name": "a", "dependencies": "b"}]})",
        R"({"format": "morrow.manifest", "version": 1, "bundles": [{"name": "a", "hash": 5}]})",
        R"({"format": "morrow.manifest", "version": 1, "bundles": [{"name": "nodot", "variant": "hd"}]})",
    };
    for (const char* doc : documents) {
        std::string error;
        EXPECT_EQ(AssetBundleManifest::Parse("m", doc, &error), nullptr) << doc;
        EXPECT_FALSE(error.empty()) << doc;
    }
}
