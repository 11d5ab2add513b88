// The settings table: built-in entries, "log.config" and how its sections and keys are read.
#include "diagnostics/LogFixture.h"
#include "platform/Engine.h"

#include <chrono>
#include <gmock/gmock.h>
#include <thread>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;

class Log : public BasaltTests::LogFixture {
protected:
    Log() : LogFixture(UseTheInstalledReader {}) {}
};

TEST_F(Log, WithoutAnyConfigOnlySystemAndConfigPrint)
{
    EXPECT_FALSE(Basalt::Log::IsInited());

    Basalt::Log::Net().Error("net message");
    EXPECT_FALSE(HasLog("Net"));
    EXPECT_TRUE(ConsoleStartingWith("[Net]").empty());
    EXPECT_TRUE(Screen().empty());

    Basalt::Log::System().Info("system message");
    EXPECT_THAT(LogLines("System"),
        ElementsAre(MatchesRegex("I [0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]{7})? system message")));
    const auto console = ConsoleStartingWith("[System]");
    ASSERT_EQ(1u, console.size());
    EXPECT_EQ("[System] system message", console[0].message);
    EXPECT_EQ(Platform::LogType::Log, console[0].type);
    EXPECT_THAT(Screen(), ElementsAre("[System] system message"));

    // The config reader said why on Config, at Warning.
    EXPECT_THAT(LogText("Config"),
        MatchesRegex("(.|\n)*W [0-9:.]+ ConfigFile\\.Load\\(\\) - Failed to read "
                     "\"log\\.config\"\\.\n\nException: (.|\n)*"));
}

TEST_F(Log, SectionWithoutKeysMakesTheLoggerKnownButSilent)
{
    LoadConfig("[Net]\n");
    EXPECT_TRUE(Basalt::Log::IsInited());
    const auto info = Basalt::Log::GetLogInfo("Net");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ("Net", info->m_name);
    EXPECT_TRUE(info->m_showDate);
    EXPECT_FALSE(info->m_filePrinting);
    EXPECT_FALSE(info->m_consolePrinting);
    EXPECT_FALSE(info->m_screenPrinting);
    EXPECT_EQ(Basalt::LogLevel::Debug, info->m_minLevel);

    Basalt::Log::Net().Error("dropped");
    EXPECT_FALSE(HasLog("Net"));
    EXPECT_TRUE(ConsoleStartingWith("[Net]").empty());
    EXPECT_TRUE(Screen().empty());
}

TEST_F(Log, BooleanKeysAreTrueOnlyForOnOneAndTrue)
{
    struct Case {
        const char* value;
        bool expected;
    };
    const Case cases[] = {
        { "\" ON \"", true }, // quoted, so the blanks reach the boolean rule
        { "ON", true },
        { "1", true },
        { "True", true },
        { "yes", false },
        { "off", false },
        { "0", false },
        { "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        LoadConfig(std::string("[Net]\nFilePrinting = ") + c.value + "\n");
        ASSERT_TRUE(Basalt::Log::GetLogInfo("Net").has_value());
        EXPECT_EQ(c.expected, Basalt::Log::GetLogInfo("Net")->m_filePrinting);
        Basalt::Log::Net().Info("probe");
        EXPECT_EQ(c.expected, HasLog("Net"));
        std::filesystem::remove(LogPath("Net"));
    }
}

TEST_F(Log, EachFlagKeySetsItsOwnFlagInAnyCase)
{
    LoadConfig("[Net]\nconsoleprinting = on\nSCREENPRINTING = off\nShowDate = off\nfilePrinting = on\n"
               "[Input]\nConsolePrinting = off\nScreenPrinting = on\nSHOWDATE = on\nFilePrinting = off\n");
    const auto net = Basalt::Log::GetLogInfo("Net");
    const auto input = Basalt::Log::GetLogInfo("Input");
    ASSERT_TRUE(net && input);
    EXPECT_TRUE(net->m_consolePrinting);
    EXPECT_FALSE(net->m_screenPrinting);
    EXPECT_FALSE(net->m_showDate);
    EXPECT_TRUE(net->m_filePrinting);
    EXPECT_FALSE(input->m_consolePrinting);
    EXPECT_TRUE(input->m_screenPrinting);
    EXPECT_TRUE(input->m_showDate);
    EXPECT_FALSE(input->m_filePrinting);
}

TEST_F(Log, MinLevelNamesIgnoreCase)
{
    for (const char* name : { "warning", "WARNING", "Warning", "wArNiNg" }) {
        SCOPED_TRACE(name);
        LoadConfig(std::string("[Net]\nFilePrinting = on\nShowDate = off\nMinLevel = ") + name + "\n");
        Basalt::Log::Net().Debug("d");
        Basalt::Log::Net().Info("i");
        Basalt::Log::Net().Warning("w");
        Basalt::Log::Net().Error("e");
        EXPECT_THAT(LogLines("Net"), ElementsAre("W w", "E e"));
        Basalt::Log::ResetFilesForTests();
        std::filesystem::remove(LogPath("Net"));
    }
}

TEST_F(Log, MinLevelOffSilencesEveryOutput)
{
    LoadConfig("[Net]\nFilePrinting = on\nConsolePrinting = on\nScreenPrinting = on\nMinLevel = off\n");
    Basalt::Log::Net().Error("dropped");
    EXPECT_FALSE(HasLog("Net"));
    EXPECT_TRUE(ConsoleStartingWith("[Net]").empty());
    EXPECT_TRUE(Screen().empty());
}

TEST_F(Log, UnknownLevelNameKeepsThePreviousLevelAndWarns)
{
    m_dir.Write("persistent/log.config",
        "[Net]\nFilePrinting = on\nShowDate = off\nMinLevel = Error\nMinLevel = Loud\nDefaultLevel = Info\n"
        "DefaultLevel = 7\n");
    Platform::Console::ClearRecent();
    Basalt::Log::Load();

    const auto net = Basalt::Log::GetLogInfo("Net");
    ASSERT_TRUE(net.has_value());
    EXPECT_EQ(Basalt::LogLevel::Error, net->m_minLevel);
    EXPECT_EQ(Basalt::LogLevel::Info, net->m_defaultLevel);
    EXPECT_TRUE(
        ConsoleContains("[Config] Log.LoadConfig - Failed to read \"Loud\" at \"Net\". "
                        "Exception=GetEnum() - \"Loud\" has no matching value in enum Basalt.LogLevel"));
    EXPECT_TRUE(ConsoleContains("[Config] Log.LoadConfig - Failed to read \"7\" at \"Net\". "
                                "Exception=GetEnum() - \"7\" has no matching value in enum Basalt.LogLevel"));
    const auto warnings = ConsoleStartingWith("[Config] Log.LoadConfig");
    ASSERT_EQ(2u, warnings.size());
    EXPECT_EQ(Platform::LogType::Warning, warnings[0].type);

    Basalt::Log::Net().Warning("dropped");
    Basalt::Log::Net().Error("kept");
    EXPECT_THAT(LogLines("Net"), ElementsAre("E kept"));
}

TEST_F(Log, SectionNamesAreCaseSensitive)
{
    LoadConfig("[net]\nFilePrinting = on\n");
    EXPECT_TRUE(Basalt::Log::GetLogInfo("net").has_value());
    EXPECT_FALSE(Basalt::Log::GetLogInfo("Net").has_value());
    Basalt::Log::Net().Error("dropped");
    EXPECT_FALSE(HasLog("Net"));
    EXPECT_FALSE(HasLog("net"));
}

TEST_F(Log, InvalidLinesAreReportedAndSkipped)
{
    LoadConfig("[Net]\nFilePrinting = on\ngarbage\n[broken\nShowDate = off\n");
    const auto net = Basalt::Log::GetLogInfo("Net");
    ASSERT_TRUE(net.has_value());
    EXPECT_TRUE(net->m_filePrinting);
    EXPECT_FALSE(net->m_showDate); // still in [Net]: the broken header started nothing
    EXPECT_FALSE(Basalt::Log::GetLogInfo("broken").has_value());
    EXPECT_THAT(
        LogText("Config"), HasSubstr("ConfigFile.Load() - invalid entry \"garbage\" on line 3 in file "));
    EXPECT_THAT(
        LogText("Config"), HasSubstr("ConfigFile.Load() - invalid section \"[broken\" on line 4 in file "));
}

TEST_F(Log, ThePersistentCopyWinsOverTheShippedOne)
{
    m_dir.Write("streaming/log.config", "[Net]\nFilePrinting = on\n");
    Reload();
    EXPECT_TRUE(Basalt::Log::IsInited());
    EXPECT_TRUE(Basalt::Log::GetLogInfo("Net").has_value());

    LoadConfig("[Input]\nFilePrinting = on\n");
    EXPECT_FALSE(Basalt::Log::GetLogInfo("Net").has_value());
    EXPECT_TRUE(Basalt::Log::GetLogInfo("Input").has_value());
}

TEST_F(Log, LoadRebuildsTheTableFromScratch)
{
    LoadConfig("[Net]\nFilePrinting = on\n[System]\nConsolePrinting = off\n");
    EXPECT_TRUE(Basalt::Log::GetLogInfo("Net").has_value());
    Basalt::Log::System().Info("file only");
    EXPECT_TRUE(ConsoleStartingWith("[System]").empty());
    EXPECT_TRUE(HasLog("System"));

    LoadConfig("[Input]\n");
    EXPECT_FALSE(Basalt::Log::GetLogInfo("Net").has_value());
    const auto system = Basalt::Log::GetLogInfo("System");
    ASSERT_TRUE(system.has_value());
    EXPECT_TRUE(system->m_consolePrinting); // back to the built-in entry
    Basalt::Log::Net().Error("dropped again");
    EXPECT_FALSE(HasLog("Net"));

    std::filesystem::remove(m_dir / "persistent/log.config");
    Reload();
    EXPECT_FALSE(Basalt::Log::IsInited());
}

TEST_F(Log, FifteenLoggersWithTheirNames)
{
    const std::pair<Basalt::Logger& (*)(), const char*> loggers[] = {
        { &Basalt::Log::System, "System" },
        { &Basalt::Log::Net, "Net" },
        { &Basalt::Log::Input, "Input" },
        { &Basalt::Log::Asset, "Asset" },
        { &Basalt::Log::Reset, "Reset" },
        { &Basalt::Log::Scene, "Scene" },
        { &Basalt::Log::Config, "Config" },
        { &Basalt::Log::DataTable, "DataTable" },
        { &Basalt::Log::GameString, "GameString" },
        { &Basalt::Log::AnimatorEvent, "AnimatorEvent" },
        { &Basalt::Log::UpdateManager, "UpdateManager" },
        { &Basalt::Log::MissingAssets, "MissingAssets" },
        { &Basalt::Log::VersionChecker, "VersionChecker" },
        { &Basalt::Log::Act, "Act" },
        { &Basalt::Log::FullScreenFX, "FullScreenFX" },
    };
    std::string config;
    for (const auto& [get, name] : loggers)
        config += std::string("[") + name + "]\nFilePrinting = on\n";
    LoadConfig(config);
    for (const auto& [get, name] : loggers) {
        SCOPED_TRACE(name);
        EXPECT_EQ(name, get().Name());
        get().Info("hello");
        EXPECT_TRUE(HasLog(name));
    }
}

TEST_F(Log, OnTheWebPlayerTheConfigIsAppliedWhenItArrives)
{
    m_dir.Write("streaming/log.config", "[Net]\nFilePrinting = on\n");
    Platform::ManualClock clock;
    Platform::Engine engine({ .clock = &clock });
    Platform::Application::SetRuntimePlatform(Platform::RuntimePlatform::WebGLPlayer);
    Basalt::Log::Load();
    EXPECT_FALSE(Basalt::Log::IsInited());
    EXPECT_FALSE(Basalt::Log::GetLogInfo("Net").has_value());
    EXPECT_TRUE(Basalt::Log::GetLogInfo("System").has_value()); // the built-in entries meanwhile

    for (int i = 0; i < 500 && !Basalt::Log::IsInited(); ++i) {
        clock.Advance(0.016);
        engine.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Platform::Application::SetRuntimePlatform(Platform::RuntimePlatform::LinuxPlayer);
    EXPECT_TRUE(Basalt::Log::IsInited());
    EXPECT_TRUE(Basalt::Log::GetLogInfo("Net").has_value());
}
