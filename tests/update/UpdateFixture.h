#pragma once
// The fixture of Morrow::UpdateManager's end-to-end tests: a temporary device (shipped and
// persistent folders), a content folder "www" served by the development server (which also
// answers the version check), a launcher rig on a manual clock, and three resource versions for
// the download and install cases.
#include "TestContent.h"
#include "UpdateRig.h"

#include "framework/data/GameStrings.h"
#include "launcher/PlatformModel.h"
#include "launcher/Singleton.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "platform/Preferences.h"
#include "platform/web/WebService.h"
#include "support/TempDir.h"
#include "tools/devserver/DevServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace UpdateTests {

inline bool IsConfig(const std::string& name) { return name == "bundle.json" || name == "BundleType.json" || name == "MD5.json"; }

// Three resource versions. 1 ships with the application; 2 changed a.bundle and added d.bundle;
// 3 changes a again, b for the first time (its base is the shipped copy), d, the code bundle
// (which always ships whole) and bundle.json, and adds e.bundle.
inline std::map<int, FileTree> ThreeVersions()
{
    std::map<int, FileTree> v;
    v[1] = { { "a.bundle", Noise(1, 6000) }, { "b.bundle", Noise(2, 9000) }, { "c.bundle", Noise(3, 3000) },
        { "assembly.bundle", Noise(4, 2000) }, { "bundle.json", R"({"v":1})" }, { "BundleType.json", "{}" } };
    v[2] = v[1];
    v[2]["a.bundle"] = Edited(v[1]["a.bundle"], 11);
    v[2]["d.bundle"] = Noise(5, 4000);
    v[2]["bundle.json"] = R"({"v":2})";
    v[3] = v[2];
    v[3]["a.bundle"] = Edited(v[2]["a.bundle"], 21);
    v[3]["b.bundle"] = Edited(v[1]["b.bundle"], 22);
    v[3]["d.bundle"] = Edited(v[2]["d.bundle"], 23);
    v[3]["e.bundle"] = Noise(6, 2500);
    v[3]["assembly.bundle"] = Edited(v[1]["assembly.bundle"], 24);
    v[3]["bundle.json"] = R"({"v":3})";
    return v;
}

// What an earlier install of `version` left in the cache folder: its files that differ from
// the shipped ones (configuration files at the root, the rest in the platform folder).
inline void InstallEarlier(const std::map<int, FileTree>& versions, int version, const std::string& cache)
{
    for (const auto& [name, bytes] : versions.at(version)) {
        const auto shipped = versions.at(1).find(name);
        if (shipped != versions.at(1).end() && shipped->second == bytes)
            continue;
        WriteFile(cache + (IsConfig(name) ? "/" : "/Android/") + name, bytes);
    }
}

// A file as the device now loads it: the cached copy, else the shipped one.
inline std::string Loaded(const std::string& cache, const std::string& shipped, const std::string& name)
{
    const std::string cached = cache + (IsConfig(name) ? "/" : "/Android/") + name;
    if (Exists(cached))
        return ReadFile(cached);
    return Exists(shipped + "/" + name) ? ReadFile(shipped + "/" + name) : std::string("<missing>");
}

} // namespace UpdateTests

// The suite of Morrow::UpdateManager's tests, named after the class.
class UpdateManager : public ::testing::Test {
protected:
    TestSupport::TempDir dir;
    Platform::ManualClock clock;
    std::unique_ptr<Morrow::Tools::DevServer> server;
    std::unique_ptr<UpdateTests::LauncherRig> rig;

    std::map<int, UpdateTests::FileTree> versions;
    std::string package3from2; // the incremental package on the server
    std::string local;         // where the launcher keeps the package it fetches

    std::string Www() const { return dir / "www"; }
    std::string Persistent() const { return dir / "persistent"; }
    std::string Streaming() const { return dir / "streaming"; }
    std::string Cache() const { return Persistent() + "/Updates"; }

    void SetUp() override { UpdateTests::WriteFile(Www() + "/.keep", ""); }

    void TearDown() override
    {
        rig.reset();
        // Closes the web layer's kept-alive connections, which the server would otherwise wait
        // out before it stops.
        Platform::WebService::Shutdown();
        if (server)
            server->Stop();
        server.reset();
        UpdateTests::ResetProcess();
    }

    // The development server over www, answering the version check as `version` says.
    void StartServer(Morrow::Tools::VersionConfig version = {}, std::vector<Morrow::Tools::FileRule> files = {})
    {
        Morrow::Tools::DevServerConfig config;
        config.contentFolder = Www();
        config.quiet = true;
        config.version = std::move(version);
        config.files = std::move(files);
        server = std::make_unique<Morrow::Tools::DevServer>(config);
        std::string error;
        ASSERT_EQ(server->Start(&error), Morrow::Tools::StartResult::Ok) << error;
    }

    // The device's process state, pointed at the server (or at `serverUrl`). Preferences may be
    // seeded between this and Launch.
    void Prepare(Basalt::Locale locale = Basalt::Locale::enUS, std::string serverUrl = {})
    {
        if (serverUrl.empty())
            serverUrl = server->Url() + "/";
        UpdateTests::PrepareProcess({ Streaming(), Persistent() }, serverUrl, locale);
    }

    // The first scene: Main schedules the version check for the next frame.
    void Launch() { rig = std::make_unique<UpdateTests::LauncherRig>(&clock); }

    Morrow::PlatformModel& Model() { return Singleton<Morrow::PlatformModel>::Instance(); }
    static int StoredResVersion() { return Platform::Preferences::GetInt("ResVersion", 1); }

    std::vector<Morrow::Tools::Exchange> Gets() const
    {
        std::vector<Morrow::Tools::Exchange> gets;
        for (const Morrow::Tools::Exchange& e : server->Exchanges())
            if (e.method == "GET")
                gets.push_back(e);
        return gets;
    }

    // Launcher lines on the console that contain `part`.
    static std::vector<std::string> LauncherLines(const std::string& part)
    {
        std::vector<std::string> lines;
        for (const Platform::LogMessage& m : Platform::Console::Recent())
            if (m.message.starts_with("[Launcher] ") && m.message.find(part) != std::string::npos)
                lines.push_back(m.message.substr(11));
        return lines;
    }

    static std::string S(std::string_view key) { return Basalt::GameStrings::Get(key); }

    // --- Three versions on the server ---------------------------------------------------------

    void BuildVersions()
    {
        versions = UpdateTests::ThreeVersions();
        UpdateTests::Pack(dir / "versions", versions, Www());
        package3from2 = Www() + "/3/2.zip";
        local = Cache() + "/2-3.zip";
    }

    // The device as `installed` left it (2: version 2's changes in the cache), checking against
    // a server that offers version 3 from resURL (the development server itself when empty).
    void Device(const std::string& resURL = {}, int installed = 2)
    {
        Morrow::Tools::VersionConfig config;
        config.reply.resVer = 3;
        config.reply.resDesc = "30K|10K";
        if (!resURL.empty())
            config.reply.resURL = resURL;
        server->SetVersionConfig(config);
        Prepare();
        UpdateTests::WriteTree(UpdateTests::ShippedFolder(), versions.at(1));
        if (installed > 0)
            UpdateTests::InstallEarlier(versions, installed, Cache());
        Platform::Preferences::SetInt("ResVersion", installed);
        Platform::Preferences::SetString("STR_VERSION", Platform::Application::Version());
        local = Cache() + (installed == 0 ? "/3.zip" : "/2-3.zip");
    }

    // Back to no device at all, for the next row of a table.
    void ForgetDevice()
    {
        rig.reset();
        std::error_code ec;
        std::filesystem::remove_all(Persistent(), ec);
        std::filesystem::remove_all(Streaming(), ec);
    }

    void ExpectVersion3Installed()
    {
        EXPECT_TRUE(rig->HandedOver());
        EXPECT_FALSE(rig->DialogShown()) << rig->DialogText();
        EXPECT_TRUE(rig->Manager()->m_isZipOk);
        EXPECT_EQ(StoredResVersion(), 3);
        for (const auto& [name, bytes] : versions.at(3))
            EXPECT_TRUE(UpdateTests::Loaded(Cache(), UpdateTests::ShippedFolder(), name) == bytes) << name;
        EXPECT_FALSE(UpdateTests::Exists(local)) << "the package is deleted once unpacked";
        EXPECT_FALSE(UpdateTests::Exists(Morrow::UpdateManager::TempFolder()));
    }

    void ExpectRetry(const std::string& text)
    {
        EXPECT_TRUE(rig->DialogShown());
        EXPECT_EQ(rig->DialogText(), text);
        EXPECT_EQ(rig->MidLabel(), S("UPDATE_BTN_RETRY"));
        EXPECT_FALSE(rig->HandedOver());
        EXPECT_FALSE(rig->Manager()->m_isZipOk);
    }

    std::string ResError() const { return Basalt::GameStrings::Format("UPDATE_RES_ERROR", local); }

    // The download cases every content server must support: `base` answers every file,
    // `noRange` the same files ignoring ranges, `status500` a 500 for every file.
    void RunServerCases(const std::string& base, const std::string& noRange, const std::string& status500);
};
