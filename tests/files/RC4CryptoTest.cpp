/*
 * Checks that an RC4 cipher object keeps its place in the key stream from one Output call to the
 * next. The results are compared with a single call over the same bytes, with published test
 * vectors and with the one-shot function in CryptoUtils. Output changes the bytes in place, so the
 * tests keep an untouched copy of their input. Two ciphers are comparable only if both are new and
 * have the same key, because every processed byte moves the stream on.
 */
#include "framework/files/RC4Crypto.h"

#include "framework/files/CryptoUtils.h"

#include <gtest/gtest.h>

#include <stdexcept>

using Basalt::CryptoUtils;
using Basalt::RC4Crypto;

namespace {

// Steps of 7 wrap at 256. As 7 is odd, all 256 values occur before one repeats; Sequence(10, 3)
// gives 3, 10, 17 and so on up to 66.
std::vector<uint8_t> Sequence(std::size_t size, uint8_t start)
{
    std::vector<uint8_t> bytes(size);
    for (std::size_t n = 0; n < size; ++n)
        bytes[n] = static_cast<uint8_t>(start + n * 7);
    return bytes;
}

// Letters are lowered so that the comparison does not depend on the case that ByteArrayToHexString
// uses. The cast to unsigned char is needed because tolower is undefined for negative values.
std::string Hex(const std::vector<uint8_t>& bytes, std::size_t from, std::size_t count)
{
    std::string hex = CryptoUtils::ByteArrayToHexString(std::span(bytes).subspan(from, count));
    for (char& c : hex)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return hex;
}

} // namespace

TEST(RC4Crypto, OneCallEqualsTheSameBytesSplitOverTwoCalls)
{
    const std::vector<uint8_t> key = {'s', 'e', 's', 's', 'i', 'o', 'n'};
    const std::vector<uint8_t> packet = Sequence(10, 3);

    RC4Crypto whole(key);
    std::vector<uint8_t> once = packet;
    whole.Output(once, 0);

    RC4Crypto split(key);
    std::vector<uint8_t> head(packet.begin(), packet.begin() + 4);
    std::vector<uint8_t> tail(packet.begin() + 4, packet.end());
    // The tail has to be encrypted with stream bytes 4 to 9. A cipher that started over on each
    // call would use bytes 0 to 5 and the joined result would differ.
    split.Output(head, 0);
    split.Output(tail, 0);

    std::vector<uint8_t> joined = head;
    joined.insert(joined.end(), tail.begin(), tail.end());
    // Without this check a cipher that changes nothing would pass.
    EXPECT_NE(once, packet);
    EXPECT_EQ(joined, once);
}

// RFC 6229 key 0x0102030405, fed as zeros in uneven pieces: the stream must run on across calls.
TEST(RC4Crypto, ContinuingStreamMatchesRfc6229)
{
    RC4Crypto cipher(std::vector<uint8_t>{1, 2, 3, 4, 5});
    std::vector<uint8_t> stream;
    // The pieces add up to 4112 = 4096 + 16, just enough for the last expected block of 16 bytes
    // at offset 4096.
    for (std::size_t piece : {1u, 15u, 7u, 300u, 1u, 1000u, 2787u, 1u}) {
        std::vector<uint8_t> zeros(piece, 0);
        cipher.Output(zeros);
        stream.insert(stream.end(), zeros.begin(), zeros.end());
    }
    ASSERT_EQ(stream.size(), 4112u);
    const std::vector<std::pair<std::size_t, std::string>> expected = {
        {0, "b2396305f03dc027ccc3524a0a1118a8"},    {16, "6982944f18fc82d589c403a47a0d0919"},
        {240, "28cb1132c96ce286421dcaadb8b69eae"},  {752, "ec10327bde2beefd18f9277680457e22"},
        {2032, "1eb14a0c13b3bf47fa2a0ba93ad45b8b"}, {4096, "ff25b58995996707e51fbdf08b34d875"},
    };
    for (const auto& [offset, hex] : expected)
        EXPECT_EQ(Hex(stream, offset, 16), hex) << offset;
}

TEST(RC4Crypto, OutputStartsAtTheOffset)
{
    const std::vector<uint8_t> key = {0x42};
    const std::vector<uint8_t> packet = Sequence(12, 100);

    RC4Crypto cipher(key);
    std::vector<uint8_t> withHeader = packet;
    // The five header bytes are skipped without using up stream bytes, so packet byte 5 meets
    // stream byte 0, as in the reference.
    cipher.Output(withHeader, 5);

    std::vector<uint8_t> body(packet.begin() + 5, packet.end());
    RC4Crypto reference(key);
    reference.Output(body, 0);

    EXPECT_TRUE(std::equal(packet.begin(), packet.begin() + 5, withHeader.begin())) << "the header is left alone";
    EXPECT_TRUE(std::equal(body.begin(), body.end(), withHeader.begin() + 5)) << "the body gets the stream from its start";
}

TEST(RC4Crypto, OffsetAtOrPastTheEndLeavesDataAndStreamAlone)
{
    const std::vector<uint8_t> key = {9, 8, 7};
    RC4Crypto cipher(key);
    std::vector<uint8_t> data = Sequence(4, 1);
    const std::vector<uint8_t> original = data;
    // For 4 bytes of data, offset 4 is exactly the end and 5 the first one past it. A remaining
    // length computed as size minus offset would wrap to a huge unsigned number from 5 on.
    for (std::size_t offset : {4u, 5u, 1000u}) {
        cipher.Output(data, offset);
        EXPECT_EQ(data, original) << offset;
    }
    std::vector<uint8_t> empty;
    cipher.Output(empty, 0);

    // The stream did not advance: it still starts where a fresh one does.
    std::vector<uint8_t> next = original, fresh = original;
    cipher.Output(next, 0);
    RC4Crypto(key).Output(fresh, 0);
    EXPECT_EQ(next, fresh);
}

TEST(RC4Crypto, EqualsTheOneShotFormForKeysOfEveryLength)
{
    // 1-byte and 256-byte keys are the edges of the key index taken modulo the key length.
    for (std::size_t keySize : {1u, 2u, 5u, 16u, 255u, 256u, 300u}) {
        SCOPED_TRACE(keySize);
        // The start value is the key size modulo 256, so 256 gives 0 and 300 gives 44.
        const std::vector<uint8_t> key = Sequence(keySize, static_cast<uint8_t>(keySize));
        std::vector<uint8_t> streamed = Sequence(600, 0);
        std::vector<uint8_t> oneShot = streamed;
        RC4Crypto cipher(key);
        // Cutting 600 bytes at 123 makes the streamed form cross a call boundary that the one-shot
        // form does not have.
        cipher.Output(std::span(streamed).first(123));
        cipher.Output(std::span(streamed).subspan(123));
        CryptoUtils::RC4Encrypt(key, oneShot);
        EXPECT_EQ(streamed, oneShot);
    }
}

TEST(RC4Crypto, EmptyKeyRaisesInvalidArgument)
{
    // With no key byte to index, the modulo would be by zero, so the constructor has to refuse the
    // key.
    EXPECT_THROW(RC4Crypto(std::vector<uint8_t>{}), std::invalid_argument);
}
