#pragma once
// PelicanSDK: the facade of the maker's platform SDK (account, payment, sharing, device facts).
//
//     Morrow::PelicanSDK::PKSDK_Init("SDKReceiver");
//     std::string channel = Morrow::PelicanSDK::PKSDK_GetChannel();   // "LocalEditor" in this build
//
// The SDK itself lives outside the launcher; in this build every operation is an empty
// placeholder: the actions do nothing and the getters answer the empty text, except
// PKSDK_GetChannel, which answers CHANNEL ("LocalEditor") so that code telling channels apart sees
// a development channel. The names, arguments and order are those the game code calls.
// Main thread only.
#include <string>

namespace Morrow {

class PelicanSDK {
public:
    PelicanSDK() = delete;

    // The channel of a build without the SDK.
    static constexpr const char* CHANNEL = "LocalEditor";

    static void PKSDK_Init(const std::string& gameObjName);
    static void PKSDK_Login();
    static void PKSDK_Logout();
    static void PKSDK_UserCenter();
    static void PKSDK_Exit();
    static void PKSDK_CuntomerService();
    static void PKSDK_PrivacyAgreement();
    static void PKSDK_ShowStoreReview();
    static void PKSDK_ShowWebView(const std::string& strURL);
    static void PKSDK_RequestPermission(const std::string& strPermission);

    static std::string PKSDK_GetChannel();
    static std::string PKSDK_GetDeviceName();
    static std::string PKSDK_GetDeviceModel();
    static std::string PKSDK_GetSystemName();
    static std::string PKSDK_GetSystemVersion();
    static std::string PKSDK_GetDeviceUUID();
    static std::string PKSDK_GetIDFA();
    static std::string PKSDK_GetIDFV();
    static std::string PKSDK_GetCurrentDate();
    static std::string PKSDK_GetGameVersion();
    static std::string PKSDK_GetCaid();
    static std::string PKSDK_GetLocalIP();

    static void PKSDK_Pay(const std::string& productId, const std::string& productName,
        const std::string& orderId, const std::string& zoneId, const std::string& roleId,
        const std::string& roleName, const std::string& notifyUri, const std::string& extInfo);
    static void PKSDK_Share(const std::string& strURL, const std::string& strType);
};

} // namespace Morrow
