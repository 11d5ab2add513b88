/*
 * Turns a server error code into the name of its constant, one case per constant of the header.
 */
#include "launcher/ServerConst.h"

namespace Morrow {

const char* ServerConst::Name(int32_t code)
{
    switch (code) {
    case ERROR_PARAM: return "ERROR_PARAM";
    case ERROR_NAME_EMPTY: return "ERROR_NAME_EMPTY";
    case ERROR_NAME_EXIST: return "ERROR_NAME_EXIST";
    case ERROR_PASSWORD: return "ERROR_PASSWORD";
    case ERROR_MAINTAIN: return "ERROR_MAINTAIN";
    case ERROR_BACKLIST: return "ERROR_BACKLIST";
    case ERROR_SPECIAL_STR: return "ERROR_SPECIAL_STR";
    case ERROR_DIRTY_ROWD: return "ERROR_DIRTY_ROWD";
    case ERROR_ACCOUNT_ISBINDED: return "ERROR_ACCOUNT_ISBINDED";
    case ERROR_ACCOUNT_BLOCKED: return "ERROR_ACCOUNT_BLOCKED";
    case ERROR_DATA: return "ERROR_DATA";
    case ERROR_CONFIG: return "ERROR_CONFIG";
    case ERROR_VERSION: return "ERROR_VERSION";
    case ERROR_RES_VERSION: return "ERROR_RES_VERSION";
    case ERROR_CAN_NOT_RECHARGE: return "ERROR_CAN_NOT_RECHARGE";
    case ERROR_RECHARGE_LIMIT1: return "ERROR_RECHARGE_LIMIT1";
    case ERROR_RECHARGE_LIMIT2: return "ERROR_RECHARGE_LIMIT2";
    // The names are string literals, so a returned pointer stays valid for the whole process. Test
    // for null before printing: 5204, a gap in the numbering, ends here just as 0 does.
    default: return nullptr;
    }
}

} // namespace Morrow
