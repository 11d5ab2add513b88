#include "framework/core/GeneralUtils.h"
#include "framework/core/Report.h"
#include "framework/core/SafeFormat.h"

namespace Basalt {

void GeneralUtils::ReportNullCallbackTarget(std::string_view callbackName)
{
    Report::Write("System", Report::Level::Error, SafeFormat("Target for callback {0} is null.", callbackName));
}

} // namespace Basalt
