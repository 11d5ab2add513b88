/*
 * Checks the binary index of an asset bundle from both sides: what WriteBundleIndex() produces
 * must read back unchanged, and damaged bytes must be refused by ReadBundleIndex() with the right
 * result. Apart from the name rules, the tests start from the three assets of Sample(), which
 * Bytes() turns into a valid index. The damage cases then alter that byte string at fixed offsets
 * before reading it. Those offsets are counted from the texts in Sample(), so a change to its
 * bundle name or first asset moves them.
 */
#include "platform/bundle/BundleIndex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using Platform::BundleIndex;
using Platform::BundleResult;

namespace {

// The three records differ in asset name and entry, because the writer refuses repeats of either.
// They also cover a zero size, a size above 16 bits (1 << 20) and an asset name with a slash,
// which a bundle name may not have.
BundleIndex Sample()
{
    BundleIndex index;
    index.bundleName = "ui.bundle";
    index.assets.push_back({ "Panel", "ObjectTemplate", "assets/000000", 120 });
    index.assets.push_back({ "ui/Strings.txt", "TextAsset", "assets/000001", 0 });
    index.assets.push_back({ "Click", "AudioClip", "sounds/click", 1u << 20 });
    return index;
}

// A gtest ASSERT needs a function returning void, so a refused write is only recorded as a failure
// here and the caller goes on with whatever out holds.
std::string Bytes(const BundleIndex& index)
{
    std::string out, error;
    EXPECT_EQ(Platform::WriteBundleIndex(index, out, &error), BundleResult::Ok) << error;
    return out;
}

// Overwrites two existing bytes, low byte first, without growing the string: PutU16(b, 4, 2)
// stores 02 00. The string must already hold at + 2 bytes.
void PutU16(std::string& s, size_t at, uint16_t v)
{
    s[at] = static_cast<char>(v & 0xff);
    s[at + 1] = static_cast<char>(v >> 8);
}

} // namespace

TEST(BundleIndex, WrittenIndexReadsBackFieldForField)
{
    const BundleIndex written = Sample();
    BundleIndex read;
    std::string error;
    ASSERT_EQ(Platform::ReadBundleIndex(Bytes(written), read, &error), BundleResult::Ok) << error;
    EXPECT_EQ(read.bundleName, "ui.bundle");
    // Fatal on a mismatch, since the loop below indexes three assets.
    ASSERT_EQ(read.assets.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read.assets[i].name, written.assets[i].name);
        EXPECT_EQ(read.assets[i].type, written.assets[i].type);
        EXPECT_EQ(read.assets[i].entry, written.assets[i].entry);
        EXPECT_EQ(read.assets[i].size, written.assets[i].size);
    }
}

TEST(BundleIndex, HeaderIsLaidOutAsDocumented)
{
    // The offsets add up from the front: 4 signature bytes, 2 for the version, 2 for the flags, 4
    // for the asset count and 2 for the name length put the bundle name at 14.
    const std::string bytes = Bytes(Sample());
    EXPECT_EQ(bytes.substr(0, 4), "MBIX");
    EXPECT_EQ(static_cast<uint8_t>(bytes[4]), 1); // version, little-endian
    EXPECT_EQ(static_cast<uint8_t>(bytes[5]), 0);
    EXPECT_EQ(static_cast<uint8_t>(bytes[8]), 3); // asset count
    EXPECT_EQ(static_cast<uint8_t>(bytes[12]), 9); // bundle name length
    EXPECT_EQ(bytes.substr(14, 9), "ui.bundle");
}

TEST(BundleIndex, EveryStrictPrefixIsTruncatedAndLeavesTheTableEmpty)
{
    const std::string bytes = Bytes(Sample());
    // Stops one byte short of the full index, which would be valid. n = 0 covers empty input.
    for (size_t n = 0; n < bytes.size(); ++n) {
        BundleIndex out;
        // Filled in beforehand so that the check below proves a failed read clears old content
        // instead of leaving it.
        out.bundleName = "stale";
        std::string error;
        EXPECT_EQ(Platform::ReadBundleIndex(std::string_view(bytes).substr(0, n), out, &error), BundleResult::Truncated)
            << "prefix of " << n << " bytes";
        EXPECT_TRUE(out.bundleName.empty() && out.assets.empty());
        EXPECT_FALSE(error.empty());
    }
}

struct DamageCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*damage)(std::string& bytes);
    BundleResult expected;
};

class BundleIndexDamage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(BundleIndexDamage, IsRefusedWithItsResult)
{
    std::string bytes = Bytes(Sample());
    GetParam().damage(bytes);
    BundleIndex out;
    std::string error;
    EXPECT_EQ(Platform::ReadBundleIndex(bytes, out, &error), GetParam().expected) << error;
    EXPECT_TRUE(out.assets.empty());
}

// Offsets below follow the documented layout: the first record starts at 12 + 2 + 9 = 23 with
// the name "Panel" (2 + 5), then the type "ObjectTemplate" (2 + 14), then the entry.
INSTANTIATE_TEST_SUITE_P(
    BundleIndex, BundleIndexDamage,
    ::testing::Values(
        DamageCase { "BadSignature", [](std::string& b) { b[0] = 'X'; }, BundleResult::BadMagic },
        DamageCase { "NewerVersion", [](std::string& b) { PutU16(b, 4, 2); }, BundleResult::UnsupportedVersion },
        DamageCase { "UnknownFlags", [](std::string& b) { PutU16(b, 6, 1); }, BundleResult::UnsupportedVersion },
        DamageCase { "TrailingByte", [](std::string& b) { b.push_back('\0'); }, BundleResult::InvalidIndex },
        DamageCase { "CountBeyondData", [](std::string& b) { b[8] = 100; }, BundleResult::Truncated },
        DamageCase { "HugeCount", [](std::string& b) { b[8] = b[9] = b[10] = b[11] = '\xff'; }, BundleResult::InvalidIndex },
        DamageCase { "BundleNameWithSlash", [](std::string& b) { b[16] = '/'; }, BundleResult::InvalidIndex },
        DamageCase { "EmptyAssetName", [](std::string& b) {
                        b.erase(25, 5); // the name's bytes, then its length says 0
                        // The length is set to match the removed bytes, so the record stays well
                        // formed and the empty name is the sole reason to refuse it.
                        PutU16(b, 23, 0);
                    }, BundleResult::InvalidIndex },
        DamageCase { "TypeWithSpace", [](std::string& b) { b[23 + 7 + 2 + 6] = ' '; }, BundleResult::InvalidIndex },
        DamageCase { "EntryLeavesTheArchive", [](std::string& b) {
                        const size_t entry = 23 + 7 + 16 + 2; // "assets/000000"
                        // The new path has the same 13 bytes as the old one, so the length field
                        // in front of it stays correct.
                        std::memcpy(&b[entry], "../../000000x", 13);
                    }, BundleResult::InvalidIndex },
        DamageCase { "EntryIsTheIndex", [](std::string& b) {
                        const size_t entry = 23 + 7 + 16;
                        // This entry is shorter than the old one, so the string is rebuilt: the 46
                        // bytes before the field, a new length and text, then the rest from 46 + 2
                        // + 13 = 61.
                        std::string replaced = b.substr(0, entry);
                        // The explicit count of 2 keeps the zero high byte, which would otherwise
                        // end the literal. 0x0c is 12, the length of "bundle.index".
                        replaced += std::string("\x0c\x00", 2) + "bundle.index";
                        replaced += b.substr(entry + 2 + 13);
                        b = replaced;
                    }, BundleResult::InvalidIndex },
        DamageCase { "RepeatedAssetName", [](std::string& b) {
                        // The writer refuses it, so rename the second record by hand.
                        std::string out;
                        Platform::WriteBundleIndex(Sample(), out);
                        const size_t second = out.find("ui/Strings.txt");
                        // Starts two bytes before the text to replace the length field too: 2 + 14
                        // bytes become 2 + 5, and the second record now repeats the first one's
                        // name.
                        out.replace(second - 2, 2 + 14, std::string("\x05\x00", 2) + "Panel");
                        b = out;
                    }, BundleResult::InvalidIndex }),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

TEST(BundleIndex, WriterRefusesWhatTheReaderWouldRefuse)
{
    struct Case {
        const char* what;
        void (*change)(BundleIndex&);
    };
    // Each change spoils one rule of an otherwise valid Sample(). The repeats copy the name or
    // entry of asset 0 into asset 2, so the duplicates are not neighbours.
    const Case cases[] = {
        { "bundle name", [](BundleIndex& i) { i.bundleName = "a/b"; } },
        { "empty bundle name", [](BundleIndex& i) { i.bundleName.clear(); } },
        { "repeated asset", [](BundleIndex& i) { i.assets[2].name = "Panel"; } },
        { "repeated entry", [](BundleIndex& i) { i.assets[2].entry = "assets/000000"; } },
        { "folder entry", [](BundleIndex& i) { i.assets[0].entry = "assets/"; } },
        { "unnormalised entry", [](BundleIndex& i) { i.assets[0].entry = "./assets/x"; } },
        { "type", [](BundleIndex& i) { i.assets[0].type = "Object Template"; } },
    };
    for (const Case& c : cases) {
        BundleIndex index = Sample();
        c.change(index);
        std::string out, error;
        // The writer blames its caller with InvalidArgument, where the reader reports InvalidIndex
        // for bad content in the bytes.
        EXPECT_EQ(Platform::WriteBundleIndex(index, out, &error), BundleResult::InvalidArgument) << c.what;
        EXPECT_TRUE(out.empty()) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(BundleIndex, NameRules)
{
    EXPECT_TRUE(Platform::IsValidBundleName("panel_f94f2fa017ea25f489ef4611a61120ce.bundle"));
    // The ".bundle" ending is not required, and dots are fine as long as the name is not just "."
    // or "..".
    EXPECT_TRUE(Platform::IsValidBundleName("ui.hd"));
    for (const char* bad : { "", ".", "..", "a/b", "a\\b", "c:x" })
        EXPECT_FALSE(Platform::IsValidBundleName(bad)) << bad;
    EXPECT_TRUE(Platform::IsValidAssetTypeName("Games.Sprite_2"));
    for (const char* bad : { "", "Text Asset", "Ü", "a/b" })
        EXPECT_FALSE(Platform::IsValidAssetTypeName(bad)) << bad;
}
