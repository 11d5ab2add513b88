/*
 * Holds the cryptographic helpers to published test vectors, then to each other: text, byte,
 * stream and file forms must agree, and decrypting must undo encrypting. Cipher results come back
 * as Base64, so the vector tests decode them to raw bytes and compare whole blocks in lowercase
 * hex. Two kinds of failure are kept apart: unusable keys or IVs mostly raise
 * std::invalid_argument, while unusable data gives an empty result plus one logged report, which
 * is captured and matched. The DES and triple DES IVs are process-wide settings, so a test that
 * replaces one restores it on leaving. Shared texts and small conversion helpers come first and
 * serve all the sections.
 */
#include "framework/files/CryptoUtils.h"

#include "framework/diagnostics/Log.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

using Basalt::CryptoUtils;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// Reads two digits at a time, so "0aff" becomes the bytes 0x0A 0xFF. An odd last digit is dropped,
// and std::stoi throws if a pair does not start with a hex digit.
std::string FromHex(std::string_view hex)
{
    std::string bytes;
    // Writing the bound as n + 1 < size() keeps an empty string out of the loop; size() - 1 would
    // wrap around to a huge unsigned value.
    for (std::size_t n = 0; n + 1 < hex.size(); n += 2)
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(n, 2)), nullptr, 16));
    return bytes;
}

// Each char is converted modulo 256, so bytes above 0x7F keep their bit pattern even where char is
// signed: "\xC3" becomes 0xC3.
std::vector<uint8_t> BytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Lowers the uppercase output of ByteArrayToHexString so that it can be compared with vectors
// written in lowercase. Passing an expected value through it as well removes any difference in
// case between the two sides.
std::string ToHex(std::string_view bytes)
{
    std::string hex = CryptoUtils::ByteArrayToHexString(BytesOf(bytes));
    for (char& c : hex)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return hex;
}

// Cipher text out of the Base64 the ciphers return (the decoder has its own vectors below).
std::string Unbase64(const std::string& text)
{
    std::optional<std::string> bytes = CryptoUtils::Base64Decrypt(text);
    // A failed decode is recorded but does not stop the test; the empty fallback then fails the
    // caller's size or content check. An empty input decodes to empty bytes without complaint, so
    // a cipher that wrongly returned "" is also left for the caller's check to catch.
    EXPECT_TRUE(bytes.has_value()) << text;
    return bytes.value_or("");
}

// The result has the length of a, and b is indexed without a bounds check, so b must be at least
// as long as a. The callers pass 8-byte blocks on both sides.
std::string Xor(std::string_view a, std::string_view b)
{
    std::string out(a);
    for (std::size_t n = 0; n < out.size(); ++n)
        out[n] = static_cast<char>(out[n] ^ b[n]);
    return out;
}

// Deterministic content that is not periodic over a block.
std::string Noise(std::size_t size)
{
    std::string data(size, '\0');
    // A fixed seed makes the data the same on every run, so a failure can be reproduced.
    uint32_t state = 0x9E3779B9u;
    for (char& c : data) {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte of the state. The arithmetic wraps modulo 2^32, which leaves the low
        // bits with short cycles: the lowest byte alone would repeat after at most 256 steps.
        c = static_cast<char>(state >> 24);
    }
    return data;
}

// Puts a process-wide IV setting back after a test replaces it.
class IVSettingsGuard {
public:
    // Runs on every way out of the test, a failed ASSERT included. Without it a replaced IV would
    // leak into later tests, such as the one that expects the default IV to equal DES_KEYS.
    ~IVSettingsGuard()
    {
        CryptoUtils::SetDesDefaultIV(m_des);
        CryptoUtils::SetDes3IV(m_des3);
    }

private:
    // The settings are read when the guard is constructed, so it has to be declared before the
    // first call that changes them.
    std::array<uint8_t, 8> m_des = CryptoUtils::DesDefaultIV();
    std::array<uint8_t, 8> m_des3 = CryptoUtils::Des3IV();
};

// What the System logger reports, caught through the on-screen console sink (System prints
// everywhere by default).
class SystemReports {
public:
    SystemReports()
    {
        // The sink holds a pointer to this object, so the object has to stay where it is while the
        // sink is installed; the mutex member already rules out copying and moving.
        Basalt::Log::SetScreenSink([this](const std::string& line) {
            // Lines from other loggers are dropped, because the tests match the whole list and an
            // unrelated line would break them.
            if (line.starts_with("[System] ")) {
                std::lock_guard lock(m_mutex);
                m_lines.push_back(line);
            }
        });
    }
    // Replaces the sink before the members are destroyed, so that a later log line does not call
    // into a dead object. It installs an empty sink and does not bring back one that was set
    // earlier.
    ~SystemReports() { Basalt::Log::SetScreenSink({}); }

    // The lines reported since the last call.
    std::vector<std::string> Take()
    {
        std::lock_guard lock(m_mutex);
        // Hands the lines over and leaves an empty list behind, so each check sees just the
        // reports of the calls made since the previous one. Matching the result with ElementsAre
        // therefore also proves the number of reports and their order.
        return std::exchange(m_lines, {});
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// Mixes characters of one, two, three and four bytes, written as escapes so that the encoding of
// the source file does not matter. It must stay above ROUND_TRIP_TEXTS, which copies it during
// static initialisation; within one source file that runs in order of definition.
const std::string UTF8_TEXT = "h\xC3\xA9llo w\xC3\xB6rld \xE2\x80\x94 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x8E\xAE";

// Texts every cipher must carry unchanged: empty, shorter than, equal to and longer than a block, UTF-8.
const std::vector<std::string> ROUND_TRIP_TEXTS = {
    "", "a", "12345678", "0123456789abcdef", "Now is the time for all good men", UTF8_TEXT, Noise(1000),
};

// The digest is lowercase hex and is compared as it stands, so these vectors also pin the letter
// case of the digest functions.
struct DigestVector {
    std::string input;
    std::string digest;
};

// RFC 1321, appendix A.5.
const std::vector<DigestVector> MD5_VECTORS = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

// FIPS 180 examples ("abc", the 448-bit message) and the empty message.
const std::vector<DigestVector> SHA1_VECTORS = {
    {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
};

} // namespace

// ---- Digests -------------------------------------------------------------------------------------

TEST(CryptoUtils, MD5MatchesRfc1321InEveryForm)
{
    for (const auto& [input, digest] : MD5_VECTORS) {
        SCOPED_TRACE(input);
        EXPECT_EQ(CryptoUtils::MD5Encrypt(input), digest);
        EXPECT_EQ(CryptoUtils::MD5Encrypt(BytesOf(input)), digest);
        // A fresh stream for each vector, since hashing one consumes it.
        std::istringstream stream(input);
        EXPECT_EQ(CryptoUtils::MD5Encrypt(stream), digest);
    }
}

TEST(CryptoUtils, MD5HasherFedInPiecesGivesTheDigestOfTheWhole)
{
    // One hasher serves all the vectors and cuts, so state left behind by Finish would spoil the
    // next digest.
    CryptoUtils::MD5Hasher hasher;
    for (const auto& [input, digest] : MD5_VECTORS) {
        // Every way of cutting the text in two or three, empty pieces included.
        for (size_t a = 0; a <= input.size(); a += std::max<size_t>(1, input.size() / 7)) {
            for (size_t b = a; b <= input.size(); b += std::max<size_t>(1, input.size() / 5)) {
                hasher.Update(std::string_view(input).substr(0, a));
                // The middle piece goes through the byte overload and the outer two through the
                // text overload, which shows that both feed the same running state. With a equal
                // to b this piece is empty.
                hasher.Update(BytesOf(input.substr(a, b - a)));
                hasher.Update(std::string_view(input).substr(b));
                EXPECT_EQ(hasher.Finish(), digest) << input << " cut at " << a << ", " << b;
            }
        }
    }
    // front() is the empty message, so this line depends on that vector staying first in the list.
    EXPECT_EQ(hasher.Finish(), MD5_VECTORS.front().digest) << "after Finish it starts again from nothing";
}

TEST(CryptoUtils, MD5Encrypt16IsTheMiddleOfTheDigest)
{
    // The digest of "abc" is 90015098 3cd24fb0d6963f7d 28e17f72: eight digits are cut from each
    // end and the middle sixteen remain.
    EXPECT_EQ(CryptoUtils::MD5Encrypt16("abc"), "3cd24fb0d6963f7d");
    for (const auto& [input, digest] : MD5_VECTORS)
        EXPECT_EQ(CryptoUtils::MD5Encrypt16(input), digest.substr(8, 16)) << input;
}

TEST(CryptoUtils, SHA1MatchesFips180InEveryForm)
{
    for (const auto& [input, digest] : SHA1_VECTORS) {
        SCOPED_TRACE(input);
        EXPECT_EQ(CryptoUtils::SHA1Encrypt(input), digest);
        EXPECT_EQ(CryptoUtils::SHA1Encrypt(BytesOf(input)), digest);
        std::istringstream stream(input);
        EXPECT_EQ(CryptoUtils::SHA1Encrypt(stream), digest);
    }
}

TEST(CryptoUtils, SHA1OfAMillionAsThroughStreamAndFile)
{
    const std::string millionAs(1000000, 'a');
    const std::string expected = "34aa973cd4c4daa4f61eeb2bdbad27316534016f";
    std::istringstream stream(millionAs);
    EXPECT_EQ(CryptoUtils::SHA1Encrypt(stream), expected);

    TestSupport::TempDir dir;
    dir.Write("a.bin", millionAs);
    // The file form returns an optional, and comparing it with a string succeeds only if it holds
    // a value and that value is equal. A failed read therefore cannot pass.
    EXPECT_EQ(CryptoUtils::SHA1File(dir / "a.bin"), expected);
}

TEST(CryptoUtils, DigestsOfTextAreThoseOfItsUtf8Bytes)
{
    // The text contains characters of several bytes, so a conversion to another encoding before
    // hashing would change both digests.
    EXPECT_EQ(CryptoUtils::MD5Encrypt(UTF8_TEXT), "26df7981f1ea4d44008e1577e46572c5");
    EXPECT_EQ(CryptoUtils::SHA1Encrypt(UTF8_TEXT), "897e26b36a65e7f919587a71a096a03ea6db876d");
}

TEST(CryptoUtils, StreamAndFileFormsEqualTheBytesFormOnAFile)
{
    // Larger than several read blocks and not a multiple of one, so block seams are crossed.
    const std::string content = Noise(3 * CryptoUtils::STREAM_BLOCK_SIZE + 12345);
    TestSupport::TempDir dir;
    dir.Write("download.bin", content);
    // The byte form serves as the reference here because the vector tests above check it
    // independently.
    const std::string md5 = CryptoUtils::MD5Encrypt(BytesOf(content));
    const std::string sha1 = CryptoUtils::SHA1Encrypt(BytesOf(content));
    // Pins the lengths first: if hashing failed everywhere and gave empty text, the stream
    // comparisons below would be "" against "" and pass.
    ASSERT_EQ(md5.size(), 32u);
    ASSERT_EQ(sha1.size(), 40u);

    // Opened in binary mode so that no line-end translation alters the bytes. Each digest gets its
    // own stream, because the first one leaves its stream at the end.
    std::ifstream md5Stream(dir / "download.bin", std::ios::binary);
    EXPECT_EQ(CryptoUtils::MD5Encrypt(md5Stream), md5);
    std::ifstream sha1Stream(dir / "download.bin", std::ios::binary);
    EXPECT_EQ(CryptoUtils::SHA1Encrypt(sha1Stream), sha1);
    EXPECT_EQ(CryptoUtils::MD5File(dir / "download.bin"), md5);
    EXPECT_EQ(CryptoUtils::SHA1File(dir / "download.bin"), sha1);
}

TEST(CryptoUtils, StreamFormStartsAtTheCurrentPosition)
{
    const std::string content = Noise(5000);
    TestSupport::TempDir dir;
    dir.Write("tail.bin", content);
    std::ifstream stream(dir / "tail.bin", std::ios::binary);
    stream.seekg(1234);
    // Bytes 0 to 1233 are skipped and the remaining 3766 are hashed; a stream form that rewound
    // first would give the digest of all 5000.
    EXPECT_EQ(CryptoUtils::MD5Encrypt(stream), CryptoUtils::MD5Encrypt(content.substr(1234)));

    std::istringstream atEnd("abc");
    // Seeking to the end leaves the stream in a good state with nothing left to read. That counts
    // as an empty message and gives its digest, unlike a stream that is already in a failed state.
    atEnd.seekg(0, std::ios::end);
    EXPECT_EQ(CryptoUtils::MD5Encrypt(atEnd), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(CryptoUtils, UnreadableInputsGiveNeutralResults)
{
    TestSupport::TempDir dir;
    SystemReports reports;
    // A stream that failed to open must not pass for an empty file.
    std::ifstream missing(dir / "missing.bin", std::ios::binary);
    // The failed open has already set the stream's fail state, and that is what separates this
    // case from an empty file, whose digest would be d41d8cd9... rather than "".
    EXPECT_EQ(CryptoUtils::MD5Encrypt(missing), "");
    EXPECT_EQ(CryptoUtils::SHA1Encrypt(missing), "");
    EXPECT_THAT(reports.Take(), ElementsAre(HasSubstr("CryptoUtils.MD5Encrypt() - The stream cannot be read"),
                                            HasSubstr("CryptoUtils.SHA1Encrypt() - The stream cannot be read")));
    // The file forms answer with nullopt where the stream forms answer with an empty string, so
    // callers have to test the two differently.
    EXPECT_EQ(CryptoUtils::MD5File(dir / "missing.bin"), std::nullopt);
    EXPECT_EQ(CryptoUtils::SHA1File(dir / "missing.bin"), std::nullopt);
    // One line per call, under the name of the file form: a failed open is not reported a second
    // time as an unreadable stream.
    EXPECT_THAT(reports.Take(), ElementsAre(HasSubstr("CryptoUtils.MD5File() - Failed to open \"" + dir / "missing.bin"),
                                            HasSubstr("CryptoUtils.SHA1File() - Failed to open")));
    // A folder opens but cannot be read.
    EXPECT_EQ(CryptoUtils::MD5File(dir.Str()), std::nullopt);
    EXPECT_THAT(reports.Take(), ElementsAre(HasSubstr("CryptoUtils.MD5File() - Failed to read")));
}

TEST(CryptoUtils, ByteArrayToHexStringIsUppercaseWithoutSeparators)
{
    // A byte below 0x10 keeps its leading zero, so 0x0A gives "0A" and the output is exactly two
    // digits per byte. No bytes at all give empty text.
    const std::vector<std::pair<std::vector<uint8_t>, std::string>> cases = {
        {{0x0A, 0xFF}, "0AFF"},
        {{}, ""},
        {{0x00, 0x01, 0x7F, 0x80, 0xab, 0xCD}, "00017F80ABCD"},
    };
    for (const auto& [bytes, hex] : cases)
        EXPECT_EQ(CryptoUtils::ByteArrayToHexString(bytes), hex);
}

// ---- Base64 --------------------------------------------------------------------------------------

TEST(CryptoUtils, Base64MatchesRfc4648Vectors)
{
    // The seven lengths cover each padding case twice or more. "f" is 0x66, or 01100110: the first
    // six bits are 25, "Z", and the remaining 10 filled up with zeros is 32, "g"; two "=" complete
    // the group of four.
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [text, encoded] : vectors) {
        EXPECT_EQ(CryptoUtils::Base64Encrypt(text), encoded);
        EXPECT_EQ(CryptoUtils::Base64Decrypt(encoded), text);
    }
}

TEST(CryptoUtils, Base64RoundTripsEveryByteValue)
{
    std::string all;
    // The counter is an int because an 8-bit one would wrap to 0 after 255 and the loop would not
    // end.
    for (int n = 0; n < 256; ++n)
        all += static_cast<char>(n);
    // The three lengths leave 2, 0 and 1 bytes after the last full group of three, so each padding
    // form occurs. Only the 256-byte cut includes the byte 0xFF.
    for (std::size_t cut : {254u, 255u, 256u})
        EXPECT_EQ(CryptoUtils::Base64Decrypt(CryptoUtils::Base64Encrypt(all.substr(0, cut))), all.substr(0, cut));
    EXPECT_EQ(CryptoUtils::Base64Decrypt(CryptoUtils::Base64Encrypt(UTF8_TEXT)), UTF8_TEXT);
}

TEST(CryptoUtils, Base64DecryptSkipsBlanks)
{
    // Blanks are accepted between groups, inside a group and around the padding: the second text
    // reduces to "Zm8=".
    EXPECT_EQ(CryptoUtils::Base64Decrypt("Zm9v\r\nYmFy\n"), "foobar");
    EXPECT_EQ(CryptoUtils::Base64Decrypt(" Zm 8\t= "), "fo");
}

TEST(CryptoUtils, Base64DecryptOfInvalidTextIsNone)
{
    // Covers incomplete groups, characters outside the standard alphabet ("!", "_", "-", 0x80,
    // NUL), padding that comes too early or is too long, and data after padding. The text with the
    // NUL is built with an explicit length, since the literal alone would end at the NUL.
    const std::vector<std::string> invalid = {
        "Z", "Zg", "Zg=", "Zm9", "Zm9v!", "Zm9v_-", "=Zm9", "Z===", "Zm9vY===", "Zg==Zg==", "Zm=v", "Zm9v\x80",
        std::string("Zm\0v", 4),
    };
    SystemReports reports;
    for (const std::string& text : invalid) {
        // Failures print the input as hex because some of these texts hold bytes that do not
        // print.
        EXPECT_EQ(CryptoUtils::Base64Decrypt(text), std::nullopt) << ToHex(text);
        EXPECT_THAT(reports.Take(), ElementsAre(HasSubstr("CryptoError: CryptoUtils.Base64Decrypt() - The input is not valid Base64.")))
            << ToHex(text);
    }
}

// ---- Single DES ----------------------------------------------------------------------------------

// FIPS 81, the CBC example: key 0123456789abcdef, IV 1234567890abcdef, "Now is the time for all ".
TEST(CryptoUtils, DESMatchesTheFips81CbcVector)
{
    const std::string key = FromHex("0123456789abcdef");
    const std::string iv = FromHex("1234567890abcdef");
    const std::string plain = "Now is the time for all ";
    const std::string sealed = CryptoUtils::DESEncrypt(plain, key, iv);
    const std::string cipher = Unbase64(sealed);
    ASSERT_EQ(cipher.size(), 32u) << "24 bytes and one whole block of PKCS#7 padding";
    // The published vector has no padding, so only its three blocks are compared. The fourth block
    // enciphers eight padding bytes of value 8, and the decryption below covers it.
    EXPECT_EQ(ToHex(cipher.substr(0, 24)), "e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6");
    EXPECT_EQ(CryptoUtils::DESDecrypt(sealed, key, iv), plain);
}

TEST(CryptoUtils, DESUsesTheFirstEightCharactersOfKeyAndIV)
{
    const std::string plain = "attack at dawn";
    EXPECT_EQ(CryptoUtils::DESEncrypt(plain, "12345678-and-more", "abcdefgh-and-more"),
              CryptoUtils::DESEncrypt(plain, "12345678", "abcdefgh"));
    // (The last bit of each key byte is DES parity and does not count: change a whole character.)
    EXPECT_NE(CryptoUtils::DESEncrypt(plain, "1234567x", "abcdefgh"), CryptoUtils::DESEncrypt(plain, "12345678", "abcdefgh"));
    // "h" is 0x68 and "i" is 0x69, so the IVs differ just in a last bit, and that is enough
    // because an IV has no parity bits. In a key the same kind of change, "8" (0x38) to "9"
    // (0x39), would give identical cipher text.
    EXPECT_NE(CryptoUtils::DESEncrypt(plain, "12345678", "abcdefgi"), CryptoUtils::DESEncrypt(plain, "12345678", "abcdefgh"));
    // Eight single-byte characters followed by multi-byte ones are still an 8-byte key.
    EXPECT_EQ(CryptoUtils::DESEncrypt(plain, "12345678\xC3\xA9", "abcdefgh"), CryptoUtils::DESEncrypt(plain, "12345678", "abcdefgh"));
}

TEST(CryptoUtils, DESWithoutIVUsesTheDefaultIVSetting)
{
    IVSettingsGuard guard;
    const std::string plain = "default vector";
    // Holds only if earlier tests in the process have put the setting back, which is what the
    // guard is for.
    EXPECT_EQ(CryptoUtils::DesDefaultIV(), CryptoUtils::DES_KEYS);
    const std::string builtIn(CryptoUtils::DES_KEYS.begin(), CryptoUtils::DES_KEYS.end());
    EXPECT_EQ(CryptoUtils::DESEncrypt(plain, "k3y-k3y!"), CryptoUtils::DESEncrypt(plain, "k3y-k3y!", builtIn));

    CryptoUtils::SetDesDefaultIV({'r', 'e', 'p', 'l', 'a', 'c', 'e', 'd'});
    EXPECT_EQ(CryptoUtils::DESEncrypt(plain, "k3y-k3y!"), CryptoUtils::DESEncrypt(plain, "k3y-k3y!", "replaced"));
    // Sealed with an explicit IV and opened without one, which shows that decryption also reads
    // the current setting and not the built-in constant.
    EXPECT_EQ(CryptoUtils::DESDecrypt(CryptoUtils::DESEncrypt(plain, "k3y-k3y!", "replaced"), "k3y-k3y!"), plain);
}

TEST(CryptoUtils, DESRoundTripsText)
{
    for (const std::string& text : ROUND_TRIP_TEXTS) {
        SCOPED_TRACE(ToHex(text.substr(0, 16)));
        const std::string sealed = CryptoUtils::DESEncrypt(text, "s3cr3t!!", "iv-iv-iv");
        // PKCS#7 adds between 1 and 8 bytes, and a full block when the text already fills its last
        // one: 0 bytes become 8, 8 become 16, and 1000 become 1008.
        EXPECT_EQ(Unbase64(sealed).size(), (text.size() / 8 + 1) * 8);
        EXPECT_EQ(CryptoUtils::DESDecrypt(sealed, "s3cr3t!!", "iv-iv-iv"), text);
        EXPECT_EQ(CryptoUtils::DESDecrypt(CryptoUtils::DESEncrypt(text, "s3cr3t!!"), "s3cr3t!!"), text);
    }
}

TEST(CryptoUtils, DESDecryptOfBadDataIsNone)
{
    // The key is valid throughout, so the data alone is at fault, and that is reported instead of
    // raised. Empty data is valid Base64 and gets past the decoder, but it lacks even the padding
    // block that an encrypted empty text has.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"not base64!", "The data is not valid Base64."},
        {CryptoUtils::Base64Encrypt("hello"), "The data does not decrypt"},   // not a whole number of blocks
        {"", "The data does not decrypt"},                                    // no block at all
    };
    SystemReports reports;
    for (const auto& [data, report] : bad) {
        EXPECT_EQ(CryptoUtils::DESDecrypt(data, "s3cr3t!!"), std::nullopt) << data;
        EXPECT_THAT(reports.Take(), ElementsAre(HasSubstr("CryptoError: CryptoUtils.DESDecrypt() - " + report))) << data;
    }
}

// Single DES comes from the cryptographic library's "legacy" module. Without it, DES must fail as a
// reported error with a neutral result, and nothing else may go down with it. Run in a fresh process
// whose module folder is empty, before anything has loaded the library's providers.
TEST(CryptoUtils, WithoutTheLegacyModuleOnlySingleDESFails)
{
    // The "threadsafe" style starts the test program again for the child, so nothing loaded by
    // earlier tests in this process is inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The module folder must be set before the first CryptoUtils call, as a provider that is
    // already loaded would stay available. The data given to DESDecrypt decodes to 8 bytes, one
    // whole block, so its failure cannot come from the length. Results travel in the exit code,
    // because expectations failing in the child would not reach the parent; the child exits with 0
    // only if DES failed, the other calls worked and the first report names the provider.
    EXPECT_EXIT(
        {
            TestSupport::TempDir empty;
            ::setenv("OPENSSL_MODULES", empty.Str().c_str(), 1);
            SystemReports reports;
            const std::string key = "0123456789abcdefGHIJKLMN";
            const bool desFails = CryptoUtils::DESEncrypt("x", "12345678").empty() &&
                                  !CryptoUtils::DESDecrypt("AAAAAAAAAAA=", "12345678").has_value();
            const bool restWorks = CryptoUtils::DES3Decrypt(CryptoUtils::DES3Encrypt("x", key), key) == "x" &&
                                   CryptoUtils::MD5Encrypt("abc") == "900150983cd24fb0d6963f7d28e17f72" &&
                                   !CryptoUtils::AesEncrypt("x", key).empty();
            const std::vector<std::string> lines = reports.Take();
            const bool reported = !lines.empty() && lines[0].find("\"legacy\" provider could not be loaded") != std::string::npos;
            std::exit(desFails && restWorks && reported ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// ---- Triple DES ----------------------------------------------------------------------------------

// SP 800-67's worked example is three-key TDEA in ECB mode over "The qufck brown fox jump".
// In CBC each plaintext block is XORed with the previous cipher block (the IV for the first) before
// it is enciphered, so feeding P1^IV, P2^C1, P3^C2 makes CBC produce exactly the ECB blocks C1 C2 C3.
TEST(CryptoUtils, DES3MatchesTheSp80067VectorUnderEitherIV)
{
    IVSettingsGuard guard;
    const std::string key = FromHex("0123456789ABCDEF23456789ABCDEF01456789ABCDEF0123");
    const std::string plain = "The qufck brown fox jump";
    const std::string cipher = FromHex("A826FD8CE53B855FCCE21C8112256FE668D5C05DD9B6B900");
    // Running the same vector under the default IV and under a different one shows that
    // DES3Encrypt follows the setting; with one IV alone a hard-wired value could pass.
    const std::vector<std::array<uint8_t, 8>> ivs = {
        CryptoUtils::DES3_DEFAULT_IV,
        {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10},
    };
    for (const auto& iv : ivs) {
        CryptoUtils::SetDes3IV(iv);
        const std::string ivText(iv.begin(), iv.end());
        // For the second IV the first byte is "T" (0x54) ^ 0xFE = 0xAA; CBC applies 0xFE again and
        // enciphers 0x54. Only the first block depends on the IV, so the expected cipher text is
        // the same in both rounds.
        const std::string chained = Xor(plain.substr(0, 8), ivText) + Xor(plain.substr(8, 8), cipher.substr(0, 8)) +
                                    Xor(plain.substr(16, 8), cipher.substr(8, 8));
        const std::string sealed = CryptoUtils::DES3Encrypt(chained, key);
        // The fourth block holds just padding and is not part of the published example. The
        // expected bytes also go through ToHex, so that both sides are lowercase.
        EXPECT_EQ(ToHex(Unbase64(sealed).substr(0, 24)), ToHex(cipher)) << ToHex(ivText);
        EXPECT_EQ(CryptoUtils::DES3Decrypt(sealed, key), chained);
    }
}

TEST(CryptoUtils, DES3TwoKeyFormUsesTheFirstKeyAgain)
{
    const std::string k1 = "ABCDEFGH", k2 = "ijklmnop", k3 = "QRSTUVWX";
    const std::string plain = "two keys or three";
    EXPECT_EQ(CryptoUtils::DES3Encrypt(plain, k1 + k2), CryptoUtils::DES3Encrypt(plain, k1 + k2 + k1));
    // Shows that the third key really counts; if it were ignored, the equality above would hold
    // for the wrong reason. The keys differ in more than their parity bits, which would not affect
    // the result.
    EXPECT_NE(CryptoUtils::DES3Encrypt(plain, k1 + k2), CryptoUtils::DES3Encrypt(plain, k1 + k2 + k3));
    EXPECT_EQ(CryptoUtils::DES3Decrypt(CryptoUtils::DES3Encrypt(plain, k1 + k2 + k1), k1 + k2), plain);
}

TEST(CryptoUtils, DES3RoundTripsText)
{
    for (const std::string key : {"0123456789abcdef", "0123456789abcdefGHIJKLMN"}) {
        for (const std::string& text : ROUND_TRIP_TEXTS) {
            SCOPED_TRACE(key + " / " + ToHex(text.substr(0, 16)));
            const std::string sealed = CryptoUtils::DES3Encrypt(text, key);
            // The block is 8 bytes for both key lengths, so the size follows the same formula as
            // single DES.
            EXPECT_EQ(Unbase64(sealed).size(), (text.size() / 8 + 1) * 8);
            EXPECT_EQ(CryptoUtils::DES3Decrypt(sealed, key), text);
        }
    }
}

TEST(CryptoUtils, DES3DecryptReportsEveryErrorAsEmptyText)
{
    const std::string key = "0123456789abcdefGHIJKLMN";
    const std::string sealed = CryptoUtils::DES3Encrypt("some text", key);
    // Proves that the sealed text opens with the right key, so in the bad-key cases below the key
    // is the sole cause of failure.
    ASSERT_EQ(CryptoUtils::DES3Decrypt(sealed, key), "some text");
    struct Bad {
        std::string data, key, report;
    };
    // Key errors are reported here, although DES3Encrypt raises std::invalid_argument for them.
    // Since an encrypted empty text also decrypts to "", the return value alone does not tell a
    // caller whether decryption failed.
    const std::vector<Bad> bad = {
        {"not base64!", key, "The data is not valid Base64."},
        {CryptoUtils::Base64Encrypt("hello"), key, "The data does not decrypt"},   // not a whole number of blocks
        {sealed, "0123456789abcde", "The key must be 16 or 24 bytes, not 15."},   // reported, not raised
        {sealed, "", "The key must be 16 or 24 bytes, not 0."},
    };
    SystemReports reports;
    for (const Bad& b : bad) {
        // Starts with a value the method would not return, so an exception that skipped the
        // assignment shows up in the next check as well.
        std::string result = "unchanged";
        EXPECT_NO_THROW(result = CryptoUtils::DES3Decrypt(b.data, b.key)) << b.report;
        EXPECT_EQ(result, "") << b.report;
        EXPECT_THAT(reports.Take(), ElementsAre(HasSubstr("CryptoUtils.DES3Decrypt() - " + b.report)));
    }
}

// ---- AES -----------------------------------------------------------------------------------------

// FIPS-197 appendix C: plaintext 00112233445566778899aabbccddeeff, key 000102... of each length.
// The text key is taken byte for byte, so the key bytes go in as they are.
TEST(CryptoUtils, AesMatchesFips197Vectors)
{
    const std::string plain = FromHex("00112233445566778899aabbccddeeff");
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const auto& [keyHex, cipherHex] : vectors) {
        SCOPED_TRACE(keyHex);
        const std::string cipher = Unbase64(CryptoUtils::AesEncrypt(plain, FromHex(keyHex)));
        ASSERT_EQ(cipher.size(), 32u) << "one block and one whole block of PKCS#7 padding";
        // Only the first block is compared, as the second is padding. No IV is mixed in, so this
        // block equals the bare block cipher output that the standard lists.
        EXPECT_EQ(ToHex(cipher.substr(0, 16)), cipherHex);
    }
}

namespace {

// AES-ECB decryption straight from the cryptographic library: CryptoUtils offers none.
std::optional<std::string> AesEcbDecrypt(const std::string& cipher, const std::string& key)
{
    // A length other than 16 or 24 selects AES-256, which reads 32 bytes from the key pointer, so
    // callers must pass a key of 16, 24 or 32 bytes.
    const EVP_CIPHER* kind = key.size() == 16 ? EVP_aes_128_ecb() : key.size() == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
    // The deleter frees the context on the early return as well as on the normal one.
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // One block larger than the input, because EVP_DecryptUpdate may write up to a block more than
    // it was given when padding is on.
    std::string plain(cipher.size() + 16, '\0');
    int size = 0, last = 0;
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    // The order matters: each step needs the one before it, and || stops at the first failure.
    // Update holds back the last block and Final checks and strips its padding, writing behind the
    // first size bytes.
    if (EVP_DecryptInit_ex(ctx.get(), kind, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr) != 1 ||
        EVP_DecryptUpdate(ctx.get(), out, &size, reinterpret_cast<const unsigned char*>(cipher.data()),
                          static_cast<int>(cipher.size())) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out + size, &last) != 1)
        return std::nullopt;
    // Cuts the buffer to the bytes actually written. A 16-byte text has 32 bytes of cipher text:
    // Update yields 16, Final yields 0 because its block was all padding, and 16 remain.
    plain.resize(static_cast<std::size_t>(size + last));
    return plain;
}

} // namespace

TEST(CryptoUtils, AesRoundTripsTextWithEveryKeyLength)
{
    for (const std::string key : {"0123456789abcdef", "0123456789abcdefGHIJKLMN", "0123456789abcdefGHIJKLMNopqrstuv"}) {
        for (const std::string& text : ROUND_TRIP_TEXTS) {
            SCOPED_TRACE(key + " / " + ToHex(text.substr(0, 16)));
            const std::string cipher = Unbase64(CryptoUtils::AesEncrypt(text, key));
            // The block stays at 16 bytes whatever the key length, so a 16-byte text takes 32
            // bytes with each of the three keys.
            EXPECT_EQ(cipher.size(), (text.size() / 16 + 1) * 16);
            EXPECT_EQ(AesEcbDecrypt(cipher, key), text);
        }
    }
}

// ---- Argument errors -----------------------------------------------------------------------------

TEST(CryptoUtils, ArgumentErrorsRaiseInvalidArgument)
{
    // Separates counting characters from counting bytes. DES wants eight characters that take one
    // byte each: e7 fails although it has 14 bytes, and e8 fails because its eight characters take
    // 16.
    const std::string e7 = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";   // 7 two-byte characters
    const std::string e8 = e7 + "\xC3\xA9";                                                 // 8 characters, 16 bytes
    const std::vector<uint8_t> noKey;
    // The call is stored and run later inside the try block; origin is the method name that the
    // exception text must contain.
    struct Case {
        std::string name;
        std::string origin;
        std::function<void()> call;
    };
    // The lambdas that capture by reference use locals declared above, which outlive the list. The
    // case with "!!" as data fixes the order of checks: the key is examined before the Base64, so
    // the call raises instead of returning nullopt. An empty RC4 key is raised under the name of
    // the method that was called, and RC4Initalize appears by that name only when called directly.
    const std::vector<Case> cases = {
        {"DES key of 7 characters", "DESEncrypt", [] { CryptoUtils::DESEncrypt("x", "1234567"); }},
        {"DES key of 7 two-byte characters", "DESEncrypt", [&] { CryptoUtils::DESEncrypt("x", e7); }},
        {"DES key of 8 two-byte characters", "DESEncrypt", [&] { CryptoUtils::DESEncrypt("x", e8); }},
        {"DES empty key", "DESEncrypt", [] { CryptoUtils::DESEncrypt("x", ""); }},
        {"DES IV of 7 characters", "DESEncrypt", [] { CryptoUtils::DESEncrypt("x", "12345678", "1234567"); }},
        {"DES empty IV", "DESEncrypt", [] { CryptoUtils::DESEncrypt("x", "12345678", ""); }},
        {"DES decrypt key of 7 characters", "DESDecrypt", [] { CryptoUtils::DESDecrypt("AAAAAAAAAAA=", "1234567"); }},
        {"DES decrypt IV of 7 characters", "DESDecrypt", [] { CryptoUtils::DESDecrypt("AAAAAAAAAAA=", "12345678", "1234567"); }},
        {"DES decrypt short key beats bad Base64", "DESDecrypt", [] { CryptoUtils::DESDecrypt("!!", "1234567"); }},
        {"3DES key of 8 bytes", "DES3Encrypt", [] { CryptoUtils::DES3Encrypt("x", "12345678"); }},
        {"3DES key of 23 bytes", "DES3Encrypt", [] { CryptoUtils::DES3Encrypt("x", std::string(23, 'k')); }},
        {"3DES key of 32 bytes", "DES3Encrypt", [] { CryptoUtils::DES3Encrypt("x", std::string(32, 'k')); }},
        {"AES empty key", "AesEncrypt", [] { CryptoUtils::AesEncrypt("x", ""); }},
        {"AES key of 15 bytes", "AesEncrypt", [] { CryptoUtils::AesEncrypt("x", std::string(15, 'k')); }},
        {"AES key of 17 bytes", "AesEncrypt", [] { CryptoUtils::AesEncrypt("x", std::string(17, 'k')); }},
        {"AES key of 33 bytes", "AesEncrypt", [] { CryptoUtils::AesEncrypt("x", std::string(33, 'k')); }},
        {"AES key of 8 characters in 15 bytes", "AesEncrypt", [&] { CryptoUtils::AesEncrypt("x", e7 + "k"); }},
        {"RC4 text empty key", "RC4Encrypt", [] { CryptoUtils::RC4Encrypt("", "data"); }},
        {"RC4 text decrypt empty key", "RC4Decrypt", [] { CryptoUtils::RC4Decrypt("", "ZGF0YQ=="); }},
        {"RC4 bytes empty key", "RC4Encrypt", [&] { std::vector<uint8_t> d{1, 2}; CryptoUtils::RC4Encrypt(noKey, d); }},
        {"RC4 bytes decrypt empty key", "RC4Decrypt", [&] { std::vector<uint8_t> d{1, 2}; CryptoUtils::RC4Decrypt(noKey, d); }},
        {"RC4 key schedule empty key", "RC4Initalize", [&] { CryptoUtils::RC4Initalize(noKey); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written out instead of using EXPECT_THROW because the message has to be inspected too.
        // An exception of another type is not caught here and ends the test as a failure.
        try {
            c.call();
            ADD_FAILURE() << "did not raise";
        } catch (const std::invalid_argument& ex) {
            EXPECT_THAT(ex.what(), HasSubstr("CryptoUtils." + c.origin + "()"));
        }
    }
}

TEST(CryptoUtils, KeysOfTheRightLengthInMultiByteTextAreAccepted)
{
    // Byte length is what counts for AES and triple DES: 8 two-byte characters make a 16-byte key.
    const std::string e8 = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    // One byte of text and 15 of padding make a single block. The same key is refused by DES,
    // which counts characters as well.
    EXPECT_EQ(Unbase64(CryptoUtils::AesEncrypt("x", e8)).size(), 16u);
    EXPECT_EQ(CryptoUtils::DES3Decrypt(CryptoUtils::DES3Encrypt(UTF8_TEXT, e8), e8), UTF8_TEXT);
}

// ---- RC4 -----------------------------------------------------------------------------------------

namespace {

// The offset counts bytes from the start of the key stream, and streamHex holds the 16 bytes found
// there.
struct KeyStreamVector {
    std::string keyHex;
    std::size_t offset;
    std::string streamHex;
};

// RFC 6229, section 2: key stream bytes at the given offsets.
const std::vector<KeyStreamVector> RFC6229 = {
    {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
    {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
    {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
    {"0102030405", 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
    {"0102030405", 496, "42b7d0cdd918a8a33dd51781c81f4041"},
    {"0102030405", 1008, "45129048e6a0ed0b56b490338f078da5"},
    {"0102030405", 1536, "d8729db41882259bee4f825325f5a130"},
    {"0102030405", 3072, "ec0e11c479dc329dc8da7968fe965681"},
    {"0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
    {"01020304050607", 0, "293f02d47f37c9b633f2af5285feb46b"},
    {"01020304050607", 16, "e620f1390d19bd84e2e0fd752031afc1"},
    {"01020304050607", 240, "914f02531c9218810df60f67e338154c"},
    {"01020304050607", 256, "d0fdb583073ce85ab83917740ec011d5"},
    {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
    {"0102030405060708090a0b0c0d0e0f10", 4080, "ff38265c1642c1abe8d3c2fe5e572bf8"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 0, "eaa6bd25880bf93d3f5d1e4ca2611d91"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 4096, "f3e4c0a2e02d1d01f7f0a74618af2b48"},
    {"833222772a", 0, "80ad97bdc973df8a2e879e92a497efda"},
    {"833222772a", 1520, "adb89cea9a15fbe617295bd04b8ca05c"},
};

} // namespace

TEST(CryptoUtils, RC4MatchesRfc6229KeyStreams)
{
    for (const auto& [keyHex, offset, streamHex] : RFC6229) {
        SCOPED_TRACE(keyHex + " @ " + std::to_string(offset));
        const std::vector<uint8_t> key = BytesOf(FromHex(keyHex));
        // RC4 cannot jump ahead, so everything before the offset is generated too: offset 4096
        // needs a buffer of 4112 bytes, of which the last 16 are compared.
        std::vector<uint8_t> zeros(offset + 16, 0);   // RC4 of zeros is the key stream itself
        std::vector<uint8_t>& out = CryptoUtils::RC4Encrypt(key, zeros);
        EXPECT_EQ(&out, &zeros) << "transformed in place, the same buffer returned";
        EXPECT_EQ(ToHex(std::string(zeros.begin() + static_cast<long>(offset), zeros.end())), streamHex);
    }
}

TEST(CryptoUtils, RC4InitalizeAndOutputAreTheTwoHalvesOfRC4Encrypt)
{
    const std::vector<uint8_t> key = BytesOf(FromHex("0102030405"));
    const std::array<uint8_t, 256> permutation = CryptoUtils::RC4Initalize(key);
    std::array<uint8_t, 256> sorted = permutation;
    std::sort(sorted.begin(), sorted.end());
    // If sorting gives n at each index n, the 256 entries hold each value exactly once. A
    // duplicate would push some other value out and fail here.
    for (std::size_t n = 0; n < sorted.size(); ++n)
        ASSERT_EQ(sorted[n], n) << "the key schedule yields a permutation of 0..255";

    // All zeros, so each buffer ends up holding the bare key stream and the three can be compared
    // directly.
    std::vector<uint8_t> first(32, 0), second(32, 0), direct(32, 0);
    CryptoUtils::RC4Output(permutation, first);
    CryptoUtils::RC4Output(permutation, second);   // the caller's permutation is not consumed
    CryptoUtils::RC4Encrypt(key, direct);
    EXPECT_EQ(first, direct);
    // Output starts from the beginning of the key stream on each call. Had the first call altered
    // the permutation, the second would have produced different bytes.
    EXPECT_EQ(second, direct);
    // Ties the result to the published stream, since three buffers that are equal but wrong would
    // satisfy the comparisons above.
    EXPECT_EQ(ToHex(std::string(first.begin(), first.begin() + 16)), "b2396305f03dc027ccc3524a0a1118a8");
}

TEST(CryptoUtils, SwapExchangesTwoBytes)
{
    std::array<uint8_t, 4> s = {10, 20, 30, 40};
    CryptoUtils::Swap(s, 0, 3);
    EXPECT_EQ(s, (std::array<uint8_t, 4>{40, 20, 30, 10}));
    // Equal indexes must leave the byte alone. RC4 does meet this case while shuffling, and a swap
    // built on XOR would turn the byte into 0.
    CryptoUtils::Swap(s, 2, 2);
    EXPECT_EQ(s, (std::array<uint8_t, 4>{40, 20, 30, 10}));
}

// The common published examples of RC4 over text keys, as the text form returns them: Base64.
TEST(CryptoUtils, RC4TextFormIsBase64OfRC4OverUtf8)
{
    const std::vector<std::tuple<std::string, std::string, std::string>> vectors = {
        {"Key", "Plaintext", "BBF316E8D940AF0AD3"},
        {"Wiki", "pedia", "1021BF0420"},
        {"Secret", "Attack at dawn", "459448701A190F4FA514250A38D4"},
    };
    for (const auto& [key, plain, cipherHex] : vectors) {
        SCOPED_TRACE(key);
        // The RC4 methods take the key first and the text second, the reverse of the DES and AES
        // ones. Both are strings, so the compiler does not notice a mix-up.
        const std::string sealed = CryptoUtils::RC4Encrypt(key, plain);
        EXPECT_EQ(CryptoUtils::ByteArrayToHexString(BytesOf(Unbase64(sealed))), cipherHex);
        EXPECT_EQ(CryptoUtils::RC4Decrypt(key, sealed), plain);
    }
}

TEST(CryptoUtils, RC4EncryptTwiceRestoresTheInput)
{
    for (const std::string& text : ROUND_TRIP_TEXTS) {
        SCOPED_TRACE(ToHex(text.substr(0, 16)));
        const std::vector<uint8_t> key = BytesOf(UTF8_TEXT);
        std::vector<uint8_t> data = BytesOf(text);
        CryptoUtils::RC4Encrypt(key, data);
        // Empty data has nothing to change. For the one-byte text the check relies on the first
        // key stream byte not being 0, so with a different key it could fail.
        if (!text.empty()) {
            EXPECT_NE(data, BytesOf(text));
        }
        // The key schedule starts afresh on each call, so both passes XOR with the same stream and
        // cancel out.
        CryptoUtils::RC4Encrypt(key, data);
        EXPECT_EQ(data, BytesOf(text));
        // Encryption returns a reference to data, which decryption then transforms in turn, so
        // both steps work on the one buffer and leave it as it was.
        CryptoUtils::RC4Decrypt(key, CryptoUtils::RC4Encrypt(key, data));
        EXPECT_EQ(data, BytesOf(text)) << "decrypting is the same operation";
        EXPECT_EQ(CryptoUtils::RC4Decrypt(UTF8_TEXT, CryptoUtils::RC4Encrypt(UTF8_TEXT, text)), text);
    }
}

TEST(CryptoUtils, RC4DecryptOfInvalidBase64IsNone)
{
    SystemReports reports;
    // The key is valid, so the bad data is reported and gives nullopt; an empty key raises
    // instead.
    EXPECT_EQ(CryptoUtils::RC4Decrypt("Key", "not base64!"), std::nullopt);
    EXPECT_THAT(reports.Take(), ElementsAre(HasSubstr("CryptoError: CryptoUtils.RC4Decrypt() - The data is not valid Base64.")));
}

// ---- Threads -------------------------------------------------------------------------------------

// Loggers and the launcher's package reader call in from several threads at once; the first calls
// also race to set up the cryptographic library. Every result must be the single-thread one,
// while another thread keeps replacing (and restoring) the default DES IV.
TEST(CryptoUtils, ConcurrentCallsGiveTheSingleThreadResults)
{
    IVSettingsGuard guard;
    const std::string key3 = "0123456789abcdefGHIJKLMN";
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    // Switches between two complete values without pause, to make it likely that a reader meets an
    // update in progress.
    std::thread swapper([&] {
        while (!stop.load()) {
            CryptoUtils::SetDesDefaultIV({1, 2, 3, 4, 5, 6, 7, 8});
            CryptoUtils::SetDesDefaultIV(CryptoUtils::DES_KEYS);
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop variable changes while the threads run. It gives
        // each worker its own text, so a result that leaked from another thread would not match.
        workers.emplace_back([&, t] {
            const std::string text = UTF8_TEXT + std::to_string(t);
            for (int n = 0; n < 50; ++n) {
                // DES gets an explicit IV here. With the default one, the swapper could change the
                // setting between encrypting and decrypting, and the first block would come out
                // different.
                const bool ok = CryptoUtils::MD5Encrypt("abc") == "900150983cd24fb0d6963f7d28e17f72" &&
                                CryptoUtils::DESDecrypt(CryptoUtils::DESEncrypt(text, "s3cr3t!!", "iv-iv-iv"), "s3cr3t!!", "iv-iv-iv") == text &&
                                CryptoUtils::DES3Decrypt(CryptoUtils::DES3Encrypt(text, key3), key3) == text &&
                                CryptoUtils::RC4Decrypt("k", CryptoUtils::RC4Encrypt("k", text)) == text;
                // Copied once and then compared twice, as two separate reads could see different
                // settings. A half-written value, such as 1, 2, 3, 4 followed by the tail of
                // DES_KEYS, equals neither and is counted as wrong.
                const std::array<uint8_t, 8> iv = CryptoUtils::DesDefaultIV();
                const bool ivWhole = iv == CryptoUtils::DES_KEYS || iv == std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8};
                if (!ok || !ivWhole)
                    ++wrong;
            }
        });
    }
    // The workers are joined before stop is set, so the IV keeps changing for as long as they run.
    // The swapper is joined last, before the guard restores the setting and the variables it uses
    // go out of scope.
    for (std::thread& worker : workers)
        worker.join();
    stop = true;
    swapper.join();
    EXPECT_EQ(wrong.load(), 0);
}
