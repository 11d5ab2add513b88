/*
 * Logs an error on the system log, naming the callback whose target is null.
 */
#include "framework/core/GeneralUtils.h"
#include "framework/diagnostics/Log.h"

namespace Basalt {

void GeneralUtils::ReportNullCallbackTarget(std::string_view callbackName)
{
    Log::System().Error("Target for callback {0} is null.", callbackName);
}

} // namespace Basalt
