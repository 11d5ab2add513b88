// CodeSignature: Ed25519 signing and verification of downloaded code.
#include "platform/hotcode/CodeSignature.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using Platform::SignatureResult;

namespace {

std::span<const uint8_t> Bytes(const std::string& s) { return { reinterpret_cast<const uint8_t*>(s.data()), s.size() }; }
std::span<const uint8_t> Bytes(const std::vector<uint8_t>& v) { return { v.data(), v.size() }; }

class CodeSignature : public ::testing::Test {
protected:
    static inline std::optional<Platform::SigningKeyPair> s_keys, s_other;
    static void SetUpTestSuite()
    {
        s_keys = Platform::CodeSignature::GenerateKeyPair();
        s_other = Platform::CodeSignature::GenerateKeyPair();
    }
    const std::string message = std::string("\x7f" "ELF module bytes\0with a zero", 30);
    std::vector<uint8_t> Sign(const std::string& m, const std::string& privatePem)
    {
        std::vector<uint8_t> sig;
        EXPECT_EQ(Platform::CodeSignature::Sign(Bytes(m), privatePem, sig), SignatureResult::OK);
        return sig;
    }
};

TEST_F(CodeSignature, KeysAreFreshEd25519PemPairs)
{
    ASSERT_TRUE(s_keys && s_other);
    EXPECT_NE(s_keys->privatePem, s_other->privatePem);
    EXPECT_EQ(s_keys->privatePem.rfind("-----BEGIN PRIVATE KEY-----", 0), 0u);
    EXPECT_EQ(s_keys->publicPem.rfind("-----BEGIN PUBLIC KEY-----", 0), 0u);
    EXPECT_EQ(Platform::CodeSignature::CheckPublicKey(s_keys->publicPem), SignatureResult::OK);
    auto hex = Platform::CodeSignature::PublicKeyHex(s_keys->publicPem);
    ASSERT_TRUE(hex);
    EXPECT_EQ(hex->size(), 64u);
    EXPECT_EQ(hex->find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST_F(CodeSignature, SignatureVerifiesWithThePemOrHexFormOfTheKey)
{
    std::vector<uint8_t> sig = Sign(message, s_keys->privatePem);
    EXPECT_EQ(sig.size(), Platform::CodeSignature::SIGNATURE_SIZE);
    const std::string hex = *Platform::CodeSignature::PublicKeyHex(s_keys->publicPem);
    std::string upper = hex;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& key : { s_keys->publicPem, "\n  " + s_keys->publicPem + "\n\n", hex, " " + upper + "\n" })
        EXPECT_EQ(Platform::CodeSignature::Verify(Bytes(message), Bytes(sig), key), SignatureResult::OK) << key;
    EXPECT_EQ(Platform::CodeSignature::Verify(Bytes(std::string()), Bytes(Sign("", s_keys->privatePem)), hex), SignatureResult::OK);
}

TEST_F(CodeSignature, EveryReasonToRefuseHasItsOwnCode)
{
    const std::vector<uint8_t> good = Sign(message, s_keys->privatePem);
    const std::string hex = *Platform::CodeSignature::PublicKeyHex(s_keys->publicPem);
    struct Case {
        const char* what;
        std::string message;
        std::vector<uint8_t> signature;
        std::string key;
        SignatureResult expected;
    };
    auto flipped = [](std::vector<uint8_t> v, size_t i) {
        v[i] ^= 0x01;
        return v;
    };
    std::string changed = message;
    changed[5] ^= 0x20;
    const std::vector<Case> cases = {
        { "no signature", message, {}, s_keys->publicPem, SignatureResult::MISSING_SIGNATURE },
        { "63 bytes", message, std::vector<uint8_t>(good.begin(), good.end() - 1), s_keys->publicPem, SignatureResult::BAD_SIGNATURE_SIZE },
        { "65 bytes", message, [&] { auto v = good; v.push_back(0); return v; }(), s_keys->publicPem, SignatureResult::BAD_SIGNATURE_SIZE },
        { "a flipped signature bit", message, flipped(good, 40), s_keys->publicPem, SignatureResult::SIGNATURE_MISMATCH },
        { "a changed message", changed, good, s_keys->publicPem, SignatureResult::SIGNATURE_MISMATCH },
        { "a longer message", message + "x", good, s_keys->publicPem, SignatureResult::SIGNATURE_MISMATCH },
        { "another key", message, good, s_other->publicPem, SignatureResult::SIGNATURE_MISMATCH },
        { "an empty key", message, good, "", SignatureResult::BAD_PUBLIC_KEY },
        { "a damaged pem", message, good, s_keys->publicPem.substr(0, 40), SignatureResult::BAD_PUBLIC_KEY },
        { "63 hex digits", message, good, hex.substr(1), SignatureResult::BAD_PUBLIC_KEY },
        { "64 characters, not all hex", message, good, hex.substr(1) + "g", SignatureResult::BAD_PUBLIC_KEY },
        { "a private key as public key", message, good, s_keys->privatePem, SignatureResult::BAD_PUBLIC_KEY },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Platform::CodeSignature::Verify(Bytes(c.message), Bytes(c.signature), c.key), c.expected) << c.what;
}

TEST_F(CodeSignature, SigningNeedsAnEd25519PrivateKey)
{
    std::vector<uint8_t> sig { 1, 2, 3 };
    for (const std::string& key : { std::string(), std::string("garbage"), s_keys->publicPem }) {
        EXPECT_EQ(Platform::CodeSignature::Sign(Bytes(message), key, sig), SignatureResult::BAD_PRIVATE_KEY) << key;
        EXPECT_TRUE(sig.empty());
    }
    EXPECT_FALSE(Platform::CodeSignature::PublicKeyHex("garbage"));
}

} // namespace
