/*
 * Checks how MsgProcessor hands a message to the handlers added with AddHandler: choice by exact
 * type, order, exceptions, and registration during a call. TestCoder overrides Encode and Decode
 * with a format of one or two bytes. The fixture gives every test a fresh coder and an empty list,
 * calls, to which handlers append, so a test can compare who ran and in what order. Only the
 * routing test goes through Decode; the others pass a message straight to Handle.
 */
#include "framework/net/MsgProcessor.h"

#include "NetTestSupport.h"

#include <stdexcept>
#include <string>

namespace {

struct Ping : Basalt::NetMessage {
    int value = 0;
};
struct LoudPing : Ping { };
struct Pong : Basalt::NetMessage { };

// The payload's first byte picks the type: 1 Ping, 2 LoudPing, 3 Pong; the second is Ping's value.
class TestCoder final : public Basalt::MsgProcessor {
public:
    std::vector<uint8_t> Encode(const Basalt::NetMessage& msg) override
    {
        // A LoudPing is a Ping too, so the outer cast accepts both and the inner one tells them
        // apart: a Ping of value 7 gives { 1, 7 }, a LoudPing { 2, 7 }.
        if (auto* p = dynamic_cast<const Ping*>(&msg))
            return { uint8_t(dynamic_cast<const LoudPing*>(&msg) ? 2 : 1), uint8_t(p->value) };
        return { 3 };
    }
    std::unique_ptr<Basalt::NetMessage> Decode(std::span<const uint8_t> data) override
    {
        if (data.empty())
            return nullptr;
        // Typed as Ping so that the assignment of value after the switch serves both kinds.
        std::unique_ptr<Ping> ping;
        switch (data[0]) {
        case 1:
            ping = std::make_unique<Ping>();
            break;
        case 2:
            ping = std::make_unique<LoudPing>();
            break;
        case 3:
            return std::make_unique<Pong>();
        default:
            return nullptr;
        }
        // A missing second byte counts as 0, so { 1 } is a valid Ping of value 0.
        ping->value = data.size() > 1 ? data[1] : 0;
        return ping;
    }
};

class MsgProcessorTest : public NetTests::NetTest {
protected:
    TestCoder coder;
    std::vector<std::string> calls;
};

} // namespace

using MsgProcessor = MsgProcessorTest;

TEST_F(MsgProcessor, RoutesDecodedMessagesByTheirExactType)
{
    coder.AddHandler<Ping>([&](const Ping& p) { calls.push_back("ping " + std::to_string(p.value)); });
    coder.AddHandler<LoudPing>(
        [&](const LoudPing& p) { calls.push_back("loud " + std::to_string(p.value)); });
    coder.AddHandler<Pong>([&](const Pong&) { calls.push_back("pong"); });

    // The three payloads start with known type bytes, so Decode returns no null here. The decoded
    // message is a temporary that lives until Handle returns.
    for (auto payload : { std::vector<uint8_t> { 1, 7 }, { 2, 9 }, { 3 } })
        coder.Handle(*coder.Decode(payload));

    // The LoudPing went to its own handler only, not to the one of its base class.
    EXPECT_EQ(calls, (std::vector<std::string> { "ping 7", "loud 9", "pong" }));
}

TEST_F(MsgProcessor, HandlerOfABaseClassIsNotCalledForADerivedMessage)
{
    coder.AddHandler<Ping>([&](const Ping&) { calls.push_back("ping"); });
    coder.Handle(LoudPing {});
    EXPECT_TRUE(calls.empty());
}

TEST_F(MsgProcessor, MessageWithoutHandlersIsDroppedWithoutOutput)
{
    coder.AddHandler<Ping>([&](const Ping&) { calls.push_back("ping"); });
    coder.Handle(Pong {});
    EXPECT_TRUE(calls.empty());
    // The fixture's constructor emptied the console, so a line found here would come from this
    // test.
    EXPECT_TRUE(Platform::Console::Recent().empty()) << ConsoleText();
}

TEST_F(MsgProcessor, HandlersOfOneTypeRunInRegistrationOrderOncePerRegistration)
{
    // One named handler added twice: registrations are not merged, so it has to run twice.
    auto second = [&](const Ping&) { calls.push_back("second"); };
    coder.AddHandler<Ping>([&](const Ping&) { calls.push_back("first"); });
    coder.AddHandler<Ping>(second);
    coder.AddHandler<Ping>(second);
    coder.Handle(Ping {});
    EXPECT_EQ(calls, (std::vector<std::string> { "first", "second", "second" }));
}

TEST_F(MsgProcessor, HandlerErrorReachesTheCallerAndStopsTheLaterHandlers)
{
    coder.AddHandler<Ping>([&](const Ping&) { calls.push_back("before"); });
    coder.AddHandler<Ping>([&](const Ping&) { throw std::runtime_error("bad ping"); });
    coder.AddHandler<Ping>([&](const Ping&) { calls.push_back("after"); });
    // The exception leaves Handle itself, which is why "before" is recorded and "after" is not.
    EXPECT_THROW(coder.Handle(Ping {}), std::runtime_error);
    EXPECT_EQ(calls, (std::vector<std::string> { "before" }));
}

TEST_F(MsgProcessor, HandlerMayRegisterMoreHandlersWhileItRuns)
{
    int added = 0;
    coder.AddHandler<Ping>([&](const Ping&) {
        calls.push_back("registrar");
        // Enough registrations to make the list grow and move while this handler runs.
        for (int n = 0; n < 64; ++n)
            coder.AddHandler<Ping>([&](const Ping&) { ++added; });
    });
    coder.Handle(Ping {});
    EXPECT_EQ(calls, (std::vector<std::string> { "registrar" }));
    EXPECT_EQ(added, 0); // the new ones join from the next message on
    coder.Handle(Ping {});
    // The second message runs the 64 handlers added during the first. The registrar adds 64 more
    // in this round, but those wait too, so the count is 64 and not 128.
    EXPECT_EQ(added, 64);
}
