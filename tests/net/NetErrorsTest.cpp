/*
 * Pins the numbers and names of NetErrors through NetErrorsName, which yields an empty name for a
 * value without one. One test fixes the values at the group boundaries, one probes the gaps beside
 * them, and one scans a whole range to count the names.
 */
#include "framework/net/NetErrors.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

using Basalt::NetErrors;
using Basalt::NetErrorsName;

namespace {

// First and last name of every numbered group, with the values servers and stored data rely on.
struct Anchor {
    uint32_t value;
    const char* name;
};
const Anchor ANCHORS[] = {
    { 0, "ERROR_OK" },
    { 17, "ERROR_INVALID_ENTITY_GAME_ACCOUNT_ID" },
    { 19, "ERROR_INVALID_AGENT_ID" },
    { 34, "ERROR_DISABLED" },
    { 36, "ERROR_MODULE_NOT_FOUND" },
    { 38, "ERROR_NO_BATTLETAG" },
    { 55, "ERROR_GAME_ACCOUNT_CANCELLED" },
    { 60, "ERROR_SESSION_DUPLICATE" },
    { 64, "ERROR_SESSION_NOT_FOUND" },
    { 70, "ERROR_ADMIN_KICK" },
    { 79, "ERROR_BAD_PLATFORM" },
    { 81, "ERROR_LOCALE_RESTRICTED_LA" },
    { 90, "ERROR_NETWORK_BLACKLISTED" },
    { 100, "ERROR_OK_DEPRECATED" },
    { 500, "ERROR_LOGON_MODULE_REQUIRED" },
    { 502, "ERROR_LOGON_MODULE_TIMEOUT" },
    { 510, "ERROR_LOGON_AGREEMENT_REQUIRED" },
    { 511, "ERROR_LOGON_AGREEMENT_NOT_CONFIGURED" },
    { 520, "ERROR_LOGON_INVALID_SERVER_PROOF" },
    { 521, "ERROR_LOGON_WEB_VERIFY_TIMEOUT" },
    { 600, "ERROR_CHALLENGE_SMS_TOO_SOON" },
    { 606, "ERROR_CHALLENGE_IN_PROGRESS" },
    { 3000, "ERROR_RPC_WRITE_FAILED" },
    { 3003, "ERROR_RPC_PEER_UNKNOWN" },
    { 3004, "ERROR_RPC_PEER_UNAVAILABLE" },
    { 3005, "ERROR_RPC_PEER_DISCONNECTED" },
    { 3007, "ERROR_RPC_CONNECTION_TIMED_OUT" },
    { 3020, "ERROR_RPC_PROTOCOL_ERROR" },
    { 3026, "ERROR_RPC_SHARD_NOT_FOUND" },
};

} // namespace

TEST(NetErrors, GroupBoundariesHaveTheirFixedValues)
{
    for (const auto& a : ANCHORS)
        EXPECT_EQ(NetErrorsName(static_cast<NetErrors>(a.value)), a.name) << a.value;
    // The loop goes from number to name; these two lines check the enumerators themselves against
    // their numbers.
    EXPECT_EQ(static_cast<uint32_t>(NetErrors::ERROR_RPC_PEER_DISCONNECTED), 3005u);
    EXPECT_EQ(static_cast<uint32_t>(NetErrors::ERROR_RPC_CONNECTION_TIMED_OUT), 3007u);
}

TEST(NetErrors, GapsBetweenGroupsHaveNoName)
{
    // Values next to a boundary in ANCHORS, such as 18 between 17 and 19 or 3027 after 3026, where
    // a group that grew or slipped by one would show.
    for (uint32_t gap :
        { 18u, 35u, 56u, 59u, 65u, 80u, 91u, 99u, 101u, 503u, 512u, 522u, 607u, 2999u, 3027u })
        EXPECT_TRUE(NetErrorsName(static_cast<NetErrors>(gap)).empty()) << gap;
}

TEST(NetErrors, HasExactlyTheNamedValuesOfEveryGroupAndNoOthers)
{
    std::set<std::string> names;
    int named = 0;
    // Ends well past 3026, the highest anchor. A name at 4000 or above would not be counted.
    for (uint32_t v = 0; v < 4000; ++v) {
        const auto name = NetErrorsName(static_cast<NetErrors>(v));
        if (name.empty())
            continue;
        ++named;
        EXPECT_TRUE(name.starts_with("ERROR_")) << name;
        names.insert(std::string(name));
    }
    EXPECT_EQ(named, Basalt::NET_ERRORS_COUNT);
    // The literal stands beside the constant so that a change made to the names and
    // NET_ERRORS_COUNT together still has to be confirmed here.
    EXPECT_EQ(named, 121);
    // The set drops repeats, so 121 distinct entries mean that no two values share a name.
    EXPECT_EQ(names.size(), 121u);
}
