/*
 * Empty bodies that let callers link and run without the SDK. No arguments are kept, no state is
 * shared and nothing is called back, so the functions may be called in any order and as often as
 * wanted.
 */
#include "launcher/PelicanSDK.h"

namespace Morrow {

// Placeholders: the SDK is not part of this build (see the header).
void PelicanSDK::PKSDK_Init(const std::string&) { }
void PelicanSDK::PKSDK_Login() { }
void PelicanSDK::PKSDK_Logout() { }
void PelicanSDK::PKSDK_UserCenter() { }
void PelicanSDK::PKSDK_Exit() { }
void PelicanSDK::PKSDK_CuntomerService() { }
void PelicanSDK::PKSDK_PrivacyAgreement() { }
void PelicanSDK::PKSDK_ShowStoreReview() { }
void PelicanSDK::PKSDK_ShowWebView(const std::string&) { }
void PelicanSDK::PKSDK_RequestPermission(const std::string&) { }

std::string PelicanSDK::PKSDK_GetChannel()
{
    return CHANNEL;
}
// Empty text is all a caller gets here and from the getters below, so these values cannot tell one
// device or installation from another.
std::string PelicanSDK::PKSDK_GetDeviceName()
{
    return {};
}
std::string PelicanSDK::PKSDK_GetDeviceModel()
{
    return {};
}
std::string PelicanSDK::PKSDK_GetSystemName()
{
    return {};
}
std::string PelicanSDK::PKSDK_GetSystemVersion()
{
    return {};
}
std::string PelicanSDK::PKSDK_GetDeviceUUID()
{
    return {};
}
std::string PelicanSDK::PKSDK_GetIDFA()
{
    return {};
}
std::string PelicanSDK::PKSDK_GetIDFV()
{
    return {};
}
std::string PelicanSDK::PKSDK_GetCurrentDate()
{
    return {};
}
std::string PelicanSDK::PKSDK_GetGameVersion()
{
    return {};
}
std::string PelicanSDK::PKSDK_GetCaid()
{
    return {};
}
std::string PelicanSDK::PKSDK_GetLocalIP()
{
    return {};
}

// All eight texts are dropped and no result is reported, so a caller gets no sign that a payment
// began or ended.
void PelicanSDK::PKSDK_Pay(const std::string&, const std::string&, const std::string&, const std::string&,
    const std::string&, const std::string&, const std::string&, const std::string&)
{ }
void PelicanSDK::PKSDK_Share(const std::string&, const std::string&) { }

} // namespace Morrow
