// Morrow::UpdateManager, the version check: the request, the reply's decision table and the dialogs,
// with the launcher running on an engine against the development server on loopback.
#include "UpdateFixture.h"

#include "framework/data/Localization.h"
#include "framework/files/FileUtils.h"
#include "launcher/NetWorkUtils.h"
#include "platform/Application.h"
#include "platform/javabridge/JavaBridge.h"

#include <nlohmann/json.hpp>

using UpdateTests::Exists;
using UpdateTests::WriteFile;
using Morrow::Tools::VersionAnswer;
using Morrow::Tools::VersionConfig;

namespace {

// A version-check answer with the given resource version and return code; everything else keeps
// the VersionConfig defaults, so a test sets further fields on the result.
VersionConfig Reply(int32_t resVer, int32_t retcode = 0)
{
    VersionConfig config;
    config.reply.resVer = resVer;
    config.reply.retcode = retcode;
    return config;
}

// A reply body of our own (the server's "garbage" answer sends any text with status 200).
VersionConfig Body(const std::string& body)
{
    VersionConfig config;
    config.answer = VersionAnswer::Garbage;
    config.garbage = body;
    return config;
}

} // namespace

// Launches once per row against one server and compares the posted form twice: as a set of fields
// and as the order on the wire. The rows show that channel and media are added for platform 3 with
// the native side, and that platform 0 with it or platform 3 without it still sends five fields.
TEST_F(UpdateManager, StartCheckPostsTheFormAndShowsTheTipsWhileTheRequestIsInFlight)
{
    struct Row {
        int32_t platform;
        bool bridge; // the native side answers the channel and media properties
        std::vector<std::string> keys;
    };
    // Listed alphabetically because they are compared with the keys of a std::map, which iterates
    // in key order; the order sent is checked separately below.
    const std::vector<std::string> five { "mac", "osType", "resVer", "source", "ver" };
    const std::vector<std::string> seven { "channel", "mac", "media", "osType", "resVer", "source", "ver" };
    const std::vector<Row> rows { { 0, true, five }, { 1, false, five }, { 3, false, five }, { 3, true, seven } };
    VersionConfig slow = Reply(1);
    // Holds the reply back, so the tips are still on screen when the form has been recorded. With
    // an immediate reply of retcode 0 the tips could already be cleared by the time they are read.
    slow.delaySeconds = 0.3;
    StartServer(slow);
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE("Platform " + std::to_string(row.platform) + (row.bridge ? " with" : " without") + " the native side");
        auto bridge = std::make_shared<Platform::ScriptedJavaBridge>();
        bridge->SetPropertiesValue("QD_CHANNEL_ID", "1001");
        bridge->SetPropertiesValue("QD_MEDIA_ID", "media-7");
        Prepare();
        if (row.bridge)
            Platform::JavaBridge::Install(bridge);
        Platform::Application::SetVersion("3.1.4");
        // Replaces the singleton's contents so that nothing the previous row's launch stored in it
        // reaches this one. The platform has to be set after this and before Launch, since the
        // form's source field comes from it.
        Model() = Morrow::PlatformModel();
        Model().Platform = row.platform;
        Platform::Preferences::SetInt("ResVersion", 6);
        Launch();
        // The server outlives the rows and its list of forms keeps growing, so row i waits for
        // form number i + 1.
        ASSERT_TRUE(rig->RunUntil([&] { return server->CheckVersionForms().size() == i + 1; }));
        EXPECT_EQ(rig->Loading()->TipsText(), S("UPDATE_GET_VERSION"));
        EXPECT_TRUE(rig->Loading()->Visible());
        EXPECT_FALSE(LauncherLines(S("UPDATE_GET_VERSION")).empty());

        const std::map<std::string, std::string> form = server->CheckVersionForms().back();
        std::vector<std::string> keys;
        for (const auto& [key, value] : form)
            keys.push_back(key);
        EXPECT_EQ(keys, row.keys);
        // The order on the wire, from the post queue's line "postURL:{url} \npars:{body}".
        const std::vector<std::string> sent = LauncherLines("\npars:");
        ASSERT_FALSE(sent.empty());
        // Takes the newest such line and skips the six characters of "\npars:", newline included,
        // which leaves the body alone.
        const std::string body = sent.back().substr(sent.back().find("\npars:") + 6);
        std::vector<std::string> order;
        // Collects the field names. For "a=1&b=2" (7 characters): at 0 the '&' is at 3, giving
        // "a"; at 4 no '&' follows, so amp is clamped to 7, giving "b"; at becomes 8 and the loop
        // ends. Without the clamp, npos + 1 would wrap to 0 and start over.
        for (size_t at = 0; at <= body.size();) {
            const size_t amp = std::min(body.find('&', at), body.size());
            order.push_back(body.substr(at, body.find('=', at) - at));
            at = amp + 1;
        }
        std::vector<std::string> expected { "mac", "source", "ver", "resVer", "osType" };
        if (row.keys == seven)
            expected.insert(expected.end(), { "channel", "media" });
        EXPECT_EQ(order, expected) << body;
        EXPECT_EQ(form.at("mac"), Platform::Preferences::GetString("DeviceUniqueIdentifier"));
        EXPECT_EQ(form.at("mac").size(), 36u);
        EXPECT_EQ(form.at("source"), std::to_string(row.platform));
        EXPECT_EQ(form.at("ver"), "3.1.4");
        EXPECT_EQ(form.at("resVer"), "6");
        EXPECT_EQ(form.at("osType"), Platform::Device::Get().operatingSystem);
        if (row.keys == seven) {
            EXPECT_EQ(form.at("channel"), "1001");
            EXPECT_EQ(form.at("media"), "media-7");
        }
        EXPECT_EQ(LauncherLines("mac:" + form.at("mac")).size(), 1u);
        // Lets the delayed reply arrive before the rig goes away, so the row ends with its check
        // finished rather than in flight.
        EXPECT_TRUE(rig->RunUntilSettled());
        rig.reset();
        // Removes the native side again, otherwise a following row that is meant to run without it
        // would still find this bridge.
        Platform::JavaBridge::Install(nullptr);
    }
}

// The cache folder goes when the stored application version is absent or differs from the running
// one, 1.0.0 here, and stays when they are equal or when the package is a small one, even with an
// old version stored.
TEST_F(UpdateManager, AnApplicationVersionChangeDeletesTheCacheFolder)
{
    struct Row {
        const char* stored; // "STR_VERSION" before the run; null: none (a first run)
        bool smallPackage;
        bool deleted;
    };
    StartServer(Reply(1));
    for (const Row& row : std::vector<Row> { { nullptr, false, true }, { "0.9.0", false, true }, { "1.0.0", false, false },
             { "0.9.0", true, false } }) {
        SCOPED_TRACE(std::string("stored ") + (row.stored ? row.stored : "none") + (row.smallPackage ? ", small package" : ""));
        Prepare();
        Model().isSmallPackage = row.smallPackage;
        if (row.stored)
            Platform::Preferences::SetString("STR_VERSION", row.stored);
        else
            Platform::Preferences::DeleteKey("STR_VERSION");
        // Equal to the version the server offers, so the run downloads nothing and goes straight
        // to the hand-over; the fate of the old file then depends on the application version
        // alone.
        Platform::Preferences::SetInt("ResVersion", 1);
        // Stands for what an earlier application version left in the cache. It has to exist before
        // Launch, because its presence after the hand-over is the result being tested.
        WriteFile(Cache() + "/Android/old.bundle", "from the last application version");
        Launch();
        ASSERT_TRUE(rig->RunUntil([&] { return rig->HandedOver(); }));
        EXPECT_EQ(Exists(Cache() + "/Android/old.bundle"), !row.deleted);
        // The running version is stored for the next start. For a small package the test makes no
        // statement about the stored value.
        if (!row.smallPackage) {
            EXPECT_EQ(Platform::Preferences::GetString("STR_VERSION"), Model().version);
        }
        EXPECT_EQ(StoredResVersion(), 1) << "the resource version is not touched";
        rig.reset();
    }
}

// Each failure must end in a dialog with the retry button alone. The button is then pressed once
// and the same failure must come back as the same dialog, which shows that the launcher can ask
// again from this state.
TEST_F(UpdateManager, FailuresEndInARetryDialogThatAsksAgain)
{
    struct Row {
        const char* what;
        VersionConfig version;
        bool refusedPort;
        Platform::NetworkReachability reachability;
        // A function rather than a text: the table is built before Prepare sets the locale, so the
        // string is looked up only when it is compared.
        std::function<std::string()> text;
    };
    VersionConfig httpError;
    httpError.answer = VersionAnswer::HttpError;
    httpError.httpStatus = 500;
    // The first two rows use the same refused port and differ only in reachability, which alone
    // changes the text. The HTTP 500 row runs on a carrier network and still gets the general
    // error, and a non-zero retcode appears inside its own message.
    const std::vector<Row> rows {
        { "a refused port", {}, true, Platform::NetworkReachability::ReachableViaLocalAreaNetwork, [] { return S("UPDATE_GET_VERSION_ERROR"); } },
        { "no network", {}, true, Platform::NetworkReachability::NotReachable, [] { return S("UPDATE_NOT_NETWORK"); } },
        { "an HTTP 500", httpError, false, Platform::NetworkReachability::ReachableViaCarrierDataNetwork,
            [] { return S("UPDATE_GET_VERSION_ERROR"); } },
        { "retcode 5201", Reply(2, 5201), false, Platform::NetworkReachability::ReachableViaLocalAreaNetwork,
            [] { return Basalt::GameStrings::Format("UPDATE_GET_VERSION_ERROR1", 5201); } },
    };
    StartServer();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        server->SetVersionConfig(row.version);
        // Counted per row because the server is shared. A row that reaches it adds two forms, the
        // launch and the retry; with a refused port nothing arrives, so the count is not checked
        // there.
        const size_t formsBefore = server->CheckVersionForms().size();
        // An empty address makes Prepare use the development server. The slash is added here
        // because Prepare appends one only to that default.
        Prepare(Basalt::Locale::enUS, row.refusedPort ? "http://127.0.0.1:" + std::to_string(UpdateTests::ClosedPort()) + "/" : "");
        Platform::Application::SetReachability(row.reachability);
        Launch();
        ASSERT_TRUE(rig->RunUntilSettled());
        ASSERT_TRUE(rig->DialogShown());
        EXPECT_EQ(rig->DialogText(), row.text());
        EXPECT_TRUE(rig->MidShown());
        EXPECT_FALSE(rig->ConfirmShown());
        EXPECT_FALSE(rig->CancelShown());
        EXPECT_FALSE(rig->RewardShown());
        EXPECT_EQ(rig->MidLabel(), S("UPDATE_BTN_RETRY"));
        EXPECT_FALSE(rig->HandedOver());

        ASSERT_TRUE(rig->ClickMid());
        EXPECT_FALSE(rig->DialogShown());
        ASSERT_TRUE(rig->RunUntilSettled());
        EXPECT_TRUE(rig->DialogShown()) << "nothing is retried by itself, but the button asks again";
        EXPECT_EQ(rig->DialogText(), row.text());
        if (!row.refusedPort) {
            EXPECT_EQ(server->CheckVersionForms().size(), formsBefore + 2);
        }
        rig.reset();
    }
}

// The notice carries one text for each of three languages, and any other locale, such as frFR
// here, gets the English one. Retrying during maintenance must ask the server again and show the
// same notice.
TEST_F(UpdateManager, MaintenanceShowsTheNoticeInTheDevicesLanguage)
{
    VersionConfig maintenance;
    maintenance.answer = VersionAnswer::Maintenance;
    maintenance.notice = { "维护中，请稍候", "維護中，請稍候", "Down for maintenance until 10:00", "a gift for waiting" };
    StartServer(maintenance);
    struct Row {
        Basalt::Locale locale;
        std::string expected;
    };
    for (const Row& row : std::vector<Row> { { Basalt::Locale::zhCN, maintenance.notice.zhCN }, { Basalt::Locale::zhTW, maintenance.notice.zhTW },
             { Basalt::Locale::enUS, maintenance.notice.enUS }, { Basalt::Locale::frFR, maintenance.notice.enUS } }) {
        SCOPED_TRACE(row.expected);
        const size_t formsBefore = server->CheckVersionForms().size();
        Prepare(row.locale);
        Launch();
        ASSERT_TRUE(rig->RunUntilSettled());
        ASSERT_TRUE(rig->DialogShown());
        EXPECT_EQ(rig->DialogText(), row.expected);
        EXPECT_FALSE(rig->RewardShown()) << "the maintenance reward is not shown";
        EXPECT_EQ(rig->MidLabel(), S("UPDATE_BTN_RETRY"));
        // Guards the label check above: if a missing string came back as its own key, both sides
        // of that comparison would be the key and it would pass without any strings loaded.
        EXPECT_NE(S("UPDATE_BTN_RETRY"), "UPDATE_BTN_RETRY") << "the strings of the language were loaded";

        ASSERT_TRUE(rig->ClickMid());
        // The dialog's text is the same before and after the retry, so only the second form proves
        // that the button really sent a new request.
        ASSERT_TRUE(rig->RunUntil([&] { return server->CheckVersionForms().size() == formsBefore + 2; }));
        ASSERT_TRUE(rig->RunUntilSettled());
        EXPECT_EQ(rig->DialogText(), row.expected);
        rig.reset();
    }

    // A notice that is plain text rather than a language record still reaches the player.
    server->SetVersionConfig(Body(R"({"retcode":5206,"desc":"Back at 10:00","resVer":1})"));
    Prepare();
    Launch();
    ASSERT_TRUE(rig->RunUntilSettled());
    EXPECT_EQ(rig->DialogText(), "Back at 10:00");
    EXPECT_FALSE(LauncherLines("The maintenance notice is not a language record").empty());
}

// With isFource set to 1 the dialog has only the middle button, so the player cannot decline.
// Pressing it opens the address from the reply, and the launcher neither quits nor goes on to the
// game.
TEST_F(UpdateManager, AMandatoryApplicationUpdateOpensTheStoreAndStays)
{
    VersionConfig update;
    update.answer = VersionAnswer::AppUpdate;
    update.reply.isFource = 1;
    update.reply.ip = "10.1.2.3";
    update.update = { "有新版本", "有新版本", "Version 2 is out", "a welcome gift" };
    update.updateURL = "https://127.0.0.1/store/morrow";
    StartServer(update);
    Prepare();
    Launch();
    ASSERT_TRUE(rig->RunUntilSettled());
    ASSERT_TRUE(rig->DialogShown());
    EXPECT_EQ(rig->DialogText(), "Version 2 is out");
    EXPECT_TRUE(rig->RewardShown());
    EXPECT_EQ(rig->RewardText(), "a welcome gift");
    EXPECT_TRUE(rig->MidShown());
    EXPECT_FALSE(rig->CancelShown());
    EXPECT_EQ(rig->MidLabel(), S("UPDATE_BTN_UPDATE"));
    EXPECT_EQ(Morrow::UpdateManager::ip, "10.1.2.3");

    ASSERT_TRUE(rig->ClickMid());
    ASSERT_EQ(Platform::Application::OpenedURLs().size(), 1u);
    EXPECT_EQ(Platform::Application::OpenedURLs().back(), "https://127.0.0.1/store/morrow");
    // Quitting or handing over could happen in a later frame than the click, so ten frames pass
    // before both are ruled out.
    for (int i = 0; i < 10; ++i)
        rig->Frame();
    EXPECT_FALSE(Platform::Application::IsQuitting()) << "a store that cannot be opened does not quit";
    EXPECT_FALSE(rig->HandedOver());
}

// Without isFource the dialog offers confirm and cancel instead of the single middle button.
// Confirming opens the store and holds the game back; declining carries on with the resource
// check.
TEST_F(UpdateManager, AnOptionalApplicationUpdateCanBeDeclined)
{
    VersionConfig update;
    update.answer = VersionAnswer::AppUpdate;
    update.updateURL = "https://127.0.0.1/store/morrow";
    StartServer(update);
    for (const bool accept : { true, false }) {
        SCOPED_TRACE(accept ? "accepted" : "declined");
        Prepare();
        Launch();
        ASSERT_TRUE(rig->RunUntilSettled());
        ASSERT_TRUE(rig->DialogShown());
        EXPECT_TRUE(rig->ConfirmShown());
        EXPECT_TRUE(rig->CancelShown());
        EXPECT_FALSE(rig->MidShown());
        if (accept) {
            ASSERT_TRUE(rig->ClickConfirm());
            EXPECT_EQ(Platform::Application::OpenedURLs().size(), 1u);
            EXPECT_FALSE(rig->HandedOver());
        } else {
            ASSERT_TRUE(rig->ClickCancel());
            ASSERT_TRUE(rig->RunUntilSettled());
            EXPECT_TRUE(rig->HandedOver()) << "declined: the resources are current, the game starts";
            // The accepted launch ran first and opened an address, so this also relies on the list
            // of opened addresses being emptied between launches.
            EXPECT_TRUE(Platform::Application::OpenedURLs().empty());
        }
        rig.reset();
    }
}

TEST_F(UpdateManager, WhatTheUpdateURLSaysDecidesTheDialogAndItsButton)
{
    StartServer();
    struct Row {
        const char* reply;
        bool dialog;
    };
    // A missing member counts as an update without an address: the dialog shows and its button
    // quits. The empty text means no application update at all.
    for (const Row& row : std::vector<Row> {
             { R"({"retcode":0,"update":"{\"enUS\":\"Please reinstall\"}","resVer":1,"isFource":1})", true },
             { R"({"retcode":0,"updateURL":"","update":"{\"enUS\":\"unused\"}","resVer":1,"isFource":1})", false } }) {
        SCOPED_TRACE(row.reply);
        // Sent as raw text because one row needs updateURL to be absent and the other needs it
        // present but empty. The update member is itself JSON inside a string, hence the escaped
        // quotes.
        server->SetVersionConfig(Body(row.reply));
        Prepare();
        Launch();
        ASSERT_TRUE(rig->RunUntilSettled());
        EXPECT_EQ(rig->DialogShown(), row.dialog);
        EXPECT_EQ(rig->HandedOver(), !row.dialog);
        if (row.dialog) {
            EXPECT_EQ(rig->DialogText(), "Please reinstall");
            ASSERT_TRUE(rig->ClickMid());
            EXPECT_TRUE(Platform::Application::IsQuitting());
            EXPECT_TRUE(Platform::Application::OpenedURLs().empty());
        }
        rig.reset();
    }
}

// An unreadable reply is not treated as a failure to retry: there is no dialog, nothing is
// fetched, and the launcher hands over exactly once with the installed resources.
TEST_F(UpdateManager, AReplyThatIsNotJsonHandsOverWithWhatIsInstalled)
{
    StartServer(Body("<html><body>Bad Gateway</body></html>"));
    Prepare();
    Platform::Preferences::SetInt("ResVersion", 1);
    Launch();
    ASSERT_TRUE(rig->RunUntilSettled());
    EXPECT_TRUE(rig->HandedOver());
    EXPECT_FALSE(rig->DialogShown());
    EXPECT_EQ(rig->manager.gotoNextPhase, 1);
    EXPECT_FALSE(LauncherLines("<html><body>Bad Gateway</body></html>").empty()) << "the reply is logged before parsing";
    EXPECT_EQ(LauncherLines("UpdateComplete").size(), 1u);
    EXPECT_TRUE(Gets().empty());
}

TEST_F(UpdateManager, CurrentResourcesHandOverWithoutADownload)
{
    StartServer(Reply(1));
    Prepare();
    Launch();
    ASSERT_TRUE(rig->RunUntilSettled());
    EXPECT_TRUE(rig->HandedOver());
    EXPECT_FALSE(rig->Manager()->m_hasUpdateAssembly);
    EXPECT_TRUE(Gets().empty());
    EXPECT_EQ(rig->Loading()->TipsText(), "") << "a reply with retcode 0 clears the tips";
}

// The size shown is picked from resDesc by what is installed. With "80M|12M", version 0 shows the
// first part and fetches the full package /6.zip; version 5 shows the second and fetches /6/5.zip.
// Without a '|' the whole text is shown, even for an incremental package.
TEST_F(UpdateManager, OnACarrierDataNetworkTheDownloadIsAskedFirst)
{
    struct Row {
        std::string resDesc;
        int32_t installed;
        std::string shown;
        std::string requested; // the package fetched when the question is confirmed
    };
    StartServer();
    for (const Row& row : std::vector<Row> { { "80M|12M", 0, "80M", "/6.zip" }, { "80M|12M", 5, "12M", "/6/5.zip" },
             { "80M", 5, "80M", "/6/5.zip" } }) {
        // Every row is launched twice, since either answer ends the dialog and each has to start
        // from a fresh question.
        for (const bool confirm : { false, true }) {
            SCOPED_TRACE(row.resDesc + " installed " + std::to_string(row.installed) + (confirm ? " confirmed" : " declined"));
            VersionConfig config = Reply(6);
            config.reply.resDesc = row.resDesc;
            server->SetVersionConfig(config);
            Prepare();
            Platform::Application::SetReachability(Platform::NetworkReachability::ReachableViaCarrierDataNetwork);
            Platform::Preferences::SetInt("ResVersion", row.installed);
            // The server's exchanges accumulate over all launches, so later checks compare against
            // this count instead of zero.
            const size_t getsBefore = Gets().size();
            Launch();
            ASSERT_TRUE(rig->RunUntilSettled());
            ASSERT_TRUE(rig->DialogShown());
            EXPECT_EQ(rig->DialogText(), Basalt::GameStrings::Format("UPDATE_DOWNLOAD_ASSET", row.shown));
            EXPECT_TRUE(rig->ConfirmShown());
            EXPECT_TRUE(rig->CancelShown());
            EXPECT_FALSE(rig->RewardShown());
            EXPECT_EQ(Gets().size(), getsBefore) << "nothing is fetched before the answer";
            if (confirm) {
                ASSERT_TRUE(rig->ClickConfirm());
                // The content folder holds no packages in this test, so only the request and its
                // path are awaited, not an installation.
                ASSERT_TRUE(rig->RunUntil([&] { return Gets().size() > getsBefore; }));
                EXPECT_EQ(Gets().back().path, row.requested);
            } else {
                ASSERT_TRUE(rig->ClickCancel());
                EXPECT_TRUE(Platform::Application::IsQuitting());
            }
            rig.reset();
        }
    }
}

// Going from version 1 to 2 asks for the incremental package /2/1.zip without a click; the
// reachability is left as it stands after Prepare.
TEST_F(UpdateManager, OnALocalNetworkTheDownloadStartsAtOnce)
{
    StartServer(Reply(2));
    Prepare();
    Platform::Preferences::SetInt("ResVersion", 1);
    Launch();
    ASSERT_TRUE(rig->RunUntil([&] { return !Gets().empty(); }));
    EXPECT_EQ(Gets().front().path, "/2/1.zip");
}

// Two checks overlap on purpose. Both requests reach the server, but only the later reply may act;
// if the first were handled too, the launcher would hand over twice.
TEST_F(UpdateManager, ANewCheckSupersedesTheOneInFlight)
{
    VersionConfig slow = Reply(1);
    // Keeps the first reply outstanding while the second check starts. The wait for one recorded
    // form below makes sure the first request was really sent before it is superseded.
    slow.delaySeconds = 0.2;
    StartServer(slow);
    Prepare();
    Launch();
    ASSERT_TRUE(rig->RunUntil([&] { return server->CheckVersionForms().size() == 1; }));
    rig->Manager()->StartCheck();
    ASSERT_TRUE(rig->RunUntil([&] { return rig->HandedOver(); }));
    // The hand-over is already done here; these extra frames give a stray reply the chance to
    // cause a second one before the counters are read.
    for (int i = 0; i < 60; ++i)
        rig->Frame();
    EXPECT_EQ(server->CheckVersionForms().size(), 2u);
    EXPECT_EQ(rig->manager.init, 1);
    EXPECT_EQ(rig->manager.gotoNextPhase, 1) << "the first check's reply was dropped: one run, one hand-over";
    EXPECT_EQ(LauncherLines("The reply of a superseded check is dropped").size(), 1u);
}

// Sizes are cut down to whole units of 1024, never rounded up: 1536 bytes are 1.5K and print as
// "1K", and 1048575, one byte short of a megabyte, prints as "1023K". G is the largest unit, so 5
// * 2^40 bytes print as "5120G".
TEST_F(UpdateManager, TransByteLenWritesWholeUnits)
{
    struct Row {
        int64_t len;
        const char* text;
    };
    for (const Row& row : std::vector<Row> { { 0, "0B" }, { 1023, "1023B" }, { 1024, "1K" }, { 1536, "1K" }, { 1048575, "1023K" },
             { 1048576, "1M" }, { 83886080, "80M" }, { 1073741823, "1023M" }, { 1073741824, "1G" },
             { int64_t(5) << 40, "5120G" } })
        EXPECT_EQ(Morrow::UpdateManager::TransByteLen(row.len), row.text) << row.len;
}
