#pragma once
// ServerConst: the error codes the maker's servers answer in `retcode`.
//
//     if (reply.retcode == Morrow::ServerConst::ERROR_MAINTAIN) ... show the maintenance notice
//
// The launcher acts on ERROR_MAINTAIN (the version server is down for maintenance; the reply's
// `desc` then carries the notice) and shows every other non-zero code as a number; the rest
// are shared with the game code, which talks to the same servers after hand-over.
#include <cstdint>

namespace Morrow {

class ServerConst {
public:
    ServerConst() = delete;

    static constexpr int32_t ERROR_PARAM = 5201;
    static constexpr int32_t ERROR_NAME_EMPTY = 5202;
    static constexpr int32_t ERROR_NAME_EXIST = 5203;
    static constexpr int32_t ERROR_PASSWORD = 5205;
    static constexpr int32_t ERROR_MAINTAIN = 5206;
    static constexpr int32_t ERROR_BACKLIST = 5208;
    static constexpr int32_t ERROR_SPECIAL_STR = 5209;
    static constexpr int32_t ERROR_DIRTY_ROWD = 5210;
    static constexpr int32_t ERROR_ACCOUNT_ISBINDED = 5211;
    static constexpr int32_t ERROR_ACCOUNT_BLOCKED = 5212;
    static constexpr int32_t ERROR_DATA = 5213;
    static constexpr int32_t ERROR_CONFIG = 5214;
    static constexpr int32_t ERROR_VERSION = 5215;
    static constexpr int32_t ERROR_RES_VERSION = 5216;
    static constexpr int32_t ERROR_CAN_NOT_RECHARGE = 5217;
    static constexpr int32_t ERROR_RECHARGE_LIMIT1 = 5218;
    static constexpr int32_t ERROR_RECHARGE_LIMIT2 = 5219;

    // The constant's name for a code ("ERROR_MAINTAIN"), for log lines; null for a code that
    // is none of the above (0 included).
    static const char* Name(int32_t code);
};

} // namespace Morrow
