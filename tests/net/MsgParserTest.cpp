/*
 * Checks the length-prefix framing of MsgParser without a socket: which sizes and limits SetMsgLen
 * takes, how Write lays out the prefix, and when Read waits, delivers or throws. The table tests
 * describe a parser as a Config, which Apply turns into calls on a parser made fresh for that row,
 * so no setting carries over. A size or limit of zero in a Config stands for "keep what the parser
 * has".
 */
#include "framework/net/MsgParser.h"

#include "NetTestSupport.h"

using Basalt::MsgFramingError;
using NetTests::Bytes;
using NetTests::Hex;

namespace {

struct Config {
    int32_t lenSize = 0; // 0: leave SetMsgLen alone
    uint32_t minLen = 0;
    uint32_t maxLen = 0;
    bool little = false;
};

void Apply(Basalt::MsgParser& p, const Config& c)
{
    // With three zeros the call is skipped and the row runs on the parser's own defaults. One
    // nonzero field is enough to make the call, and the zeros then go along: { 0, 5, 0 } raises
    // the minimum to 5 and keeps size 2 and maximum 4096.
    if (c.lenSize || c.minLen || c.maxLen)
        p.SetMsgLen(c.lenSize, c.minLen, c.maxLen);
    p.SetByteOrder(c.little);
}

} // namespace

TEST(MsgParser, SetMsgLenTakesOnlyValidSizesAndLowersLimitsToWhatThePrefixHolds)
{
    struct Row {
        Config config;
        int32_t size;
        uint32_t min, max;
    };
    // A limit above what the prefix can count is cut to that count: 70000 becomes 65535 with two
    // bytes, and 300 and 400 both become 255 with one.
    const Row rows[] = {
        { {}, 2, 1, 4096 }, // defaults
        { { 1, 0, 0 }, 1, 1, 255 }, // max lowered to what one byte holds
        { { 3, 0, 0 }, 2, 1, 4096 }, // 3 is not a size: nothing changes
        { { 4, 0, 100000 }, 4, 1, 100000 }, { { 2, 10, 70000 }, 2, 10, 65535 },
        { { 1, 300, 400 }, 1, 255, 255 }, // both limits lowered
        { { 0, 5, 0 }, 2, 5, 4096 }, // size 0 ignored, min taken
    };
    for (const auto& r : rows) {
        Basalt::MsgParser p;
        Apply(p, r.config);
        EXPECT_EQ(p.LengthSize(), r.size) << r.config.lenSize;
        EXPECT_EQ(p.MinLength(), r.min) << r.config.lenSize;
        EXPECT_EQ(p.MaxLength(), r.max) << r.config.lenSize;
    }
}

TEST(MsgParser, WritesAndReadsThePrefixInEachSizeAndByteOrder)
{
    struct Row {
        Config config;
        const char* wire; // prefix of "hello"
    };
    const Row rows[] = {
        { {}, "00 05" },
        { { .little = true }, "05 00" },
        { { 1, 0, 0 }, "05" },
        { { 1, 0, 0, true }, "05" },
        { { 4, 0, 0 }, "00 00 00 05" },
        { { 4, 0, 0, true }, "05 00 00 00" },
    };
    const auto hello = Bytes("hello");
    for (const auto& r : rows) {
        Basalt::MsgParser p;
        Apply(p, r.config);
        const auto framed = p.Write(hello);
        EXPECT_EQ(Hex(framed), std::string(r.wire) + " 68 65 6c 6c 6f");
        std::optional<std::vector<uint8_t>> data;
        // Read returns the bytes it consumed, prefix included, so the default row gives 2 + 5 = 7.
        EXPECT_EQ(p.Read(framed, data), framed.size()) << r.wire;
        ASSERT_TRUE(data) << r.wire;
        EXPECT_EQ(*data, hello);
    }
}

TEST(MsgParser, ReadWaitsForAWholeMessage)
{
    Basalt::MsgParser p;
    const auto framed = p.Write(Bytes("hello"));
    // Filled beforehand so that the loop also proves that Read empties the output when the message
    // is incomplete.
    std::optional<std::vector<uint8_t>> data = Bytes("stale");
    // n runs from 0 to 6 of the 7 bytes: an empty buffer, half a prefix, the bare prefix and four
    // cut payloads.
    for (size_t n = 0; n < framed.size(); ++n) {
        EXPECT_EQ(p.Read(std::span(framed).first(n), data), 0u) << n;
        EXPECT_FALSE(data) << n;
    }
    // A longer buffer: exactly one message is consumed.
    auto two = framed;
    two.insert(two.end(), framed.begin(), framed.end());
    EXPECT_EQ(p.Read(two, data), framed.size());
}

TEST(MsgParser, LimitsAreCheckedOnBothSidesAsSoonAsThePrefixIsComplete)
{
    struct Row {
        Config config;
        std::vector<uint8_t> received; // a prefix alone: the check may not wait for the payload
        size_t sent; // a payload of this size is refused too
        const char* error;
    };
    // In the little-endian row 01 10 00 00 reads as 0x1001 = 4097, one above the default maximum,
    // which the wider prefix leaves at 4096.
    const Row rows[] = {
        { {}, { 0x13, 0x88 }, 4097, "Message too long" }, // 5000 > 4096
        { {}, { 0x00, 0x00 }, 0, "Message too short" },
        { { 2, 10, 0 }, { 0x00, 0x09 }, 9, "Message too short" },
        { { 4, 0, 100 }, { 0, 0, 0, 101 }, 101, "Message too long" },
        { { 4, 0, 0, true }, { 0x01, 0x10, 0, 0 }, 4097, "Message too long" },
    };
    for (const auto& r : rows) {
        Basalt::MsgParser p;
        Apply(p, r.config);
        std::optional<std::vector<uint8_t>> data;
        try {
            p.Read(r.received, data);
            // Needed because a Read that returned normally would otherwise leave the try block and
            // pass unnoticed.
            ADD_FAILURE() << "no error for " << Hex(r.received);
        } catch (const MsgFramingError& e) {
            EXPECT_STREQ(e.what(), r.error);
        }
        try {
            p.Write(std::vector<uint8_t>(r.sent, 'x'));
            ADD_FAILURE() << "no error for a payload of " << r.sent;
        } catch (const MsgFramingError& e) {
            EXPECT_STREQ(e.what(), r.error);
        }
    }
}

TEST(MsgParser, WriteNeverTruncatesALengthThePrefixCannotHold)
{
    // The limits allow 1000 bytes, but a 1-byte prefix holds at most 255 (SetMsgLen(3, ...) keeps
    // the size and lowers nothing).
    Basalt::MsgParser p;
    p.SetMsgLen(1, 0, 0);
    p.SetMsgLen(3, 0, 1000);
    ASSERT_EQ(p.MaxLength(), 1000u);
    EXPECT_EQ(p.Write(std::vector<uint8_t>(255, 'x')).size(), 256u);
    // 300 is under the maximum of 1000, so only a check against the prefix itself can refuse it.
    // Cut to one byte the length would read 300 - 256 = 44.
    EXPECT_THROW(p.Write(std::vector<uint8_t>(300, 'x')), MsgFramingError);
}

TEST(MsgParser, AllowsLargePayloadsWithAFourBytePrefix)
{
    Basalt::MsgParser p;
    p.SetMsgLen(4, 0, 100000);
    std::vector<uint8_t> payload(100000);
    // 31 is odd, so the pattern goes through all 256 byte values before it repeats, and a lost or
    // shifted byte shows in the comparison.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i * 31);
    const auto framed = p.Write(payload);
    EXPECT_EQ(Hex(std::span(framed).first(4)), "00 01 86 a0");
    std::optional<std::vector<uint8_t>> data;
    // 4 prefix bytes plus 100000. It is an ASSERT because the next line dereferences data.
    ASSERT_EQ(p.Read(framed, data), 100004u);
    EXPECT_EQ(*data, payload);
}
