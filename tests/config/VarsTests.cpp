// Application settings from "client.config".
#include "data/DataFixture.h"
#include "framework/config/Vars.h"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

// The data tests' temporary folder and log set-up, with the settings re-read on either side.
class Vars : public BasaltTests::DataFixture {
protected:
    // The base class goes first, so the refresh already looks in the new temporary folder. The
    // settings are shared by the whole process, so without the refresh a test would start with
    // whatever was read before it.
    void SetUp() override
    {
        DataFixture::SetUp();
        Basalt::Vars::RefreshVars();
    }
    void TearDown() override
    {
        // The base tear-down comes before the refresh, so that the next read no longer finds the
        // settings this test shipped.
        DataFixture::TearDown();
        Basalt::Vars::RefreshVars();
    }
    // The application's own copy, as shipped in the package.
    void Ship(const std::string& text)
    {
        // Writing the file changes nothing by itself, since settings are read once and kept. The
        // refresh after it makes the new text visible.
        m_dir.Write("streaming/client.config", text);
        Basalt::Vars::RefreshVars();
    }
};

TEST_F(Vars, WithoutClientConfigEveryReadGivesItsDefault)
{
    EXPECT_EQ("client.config", Basalt::Vars::GetClientConfigPath());
    EXPECT_EQ("Public", Basalt::Vars::Key("Application.Mode").GetStr("Public"));
    EXPECT_EQ("zhCN", Basalt::Vars::Key("Localization.Locale").GetStr("zhCN"));
    EXPECT_TRUE(Basalt::Vars::Key("Application.SendExceptions").GetBool(true));
    EXPECT_FALSE(Basalt::Vars::Key("Application.SendErrors").GetBool(false));
    EXPECT_FALSE(Basalt::Vars::Key("Application.SendAsserts").GetBool(false));
    EXPECT_EQ(5, Basalt::Vars::Key("Any.Number").GetInt(5));
    // Reading with a default does not store that default: the key is still absent after the GetStr
    // call above.
    EXPECT_FALSE(Basalt::VarsInternal::Get()->Contains("Application.Mode"));
}

TEST_F(Vars, TheFrameworksSettingsAreReadAsWritten)
{
    // The text also holds a ';' comment line, and a quoted value with blanks inside the quotes and
    // in upper case.
    Ship("; framework settings\n[Application]\nMode = public\nSendExceptions = off\nSendErrors = \" TRUE \"\n"
         "SendAsserts = yes\n[Localization]\nLocale = enUS\n");
    EXPECT_EQ("public", Basalt::Vars::Key("Application.Mode").GetStr("Public")); // not folded to "Public"
    EXPECT_EQ("enUS", Basalt::Vars::Key("Localization.Locale").GetStr("zhCN"));
    EXPECT_FALSE(Basalt::Vars::Key("Application.SendExceptions").GetBool(true));
    EXPECT_TRUE(Basalt::Vars::Key("Application.SendErrors").GetBool(false));
    // "yes" is not an accepted word, so it reads as false although the default is true. The
    // default stands in for an absent key, not for a value that fails to parse.
    EXPECT_FALSE(Basalt::Vars::Key("Application.SendAsserts").GetBool(true));
}

TEST_F(Vars, NumbersThatDoNotParseReadAsZeroAndAbsentOnesAsTheDefault)
{
    Ship("[N]\nword = abc\nint = 42\nparens = (1,000)\nhalf = 12.5\nfloat = 2.5\n");
    struct Case {
        const char* key;
        int32_t asInt;
        float asFloat;
    };
    // GetInt turns 12.5 into 0, not 12, and parentheses mean a negative number: (1,000) gives
    // -1000. The default of 5 tells an absent key from a bad value.
    const Case cases[] = {
        { "N.word", 0, 0.0f },
        { "N.int", 42, 42.0f },
        { "N.parens", -1000, -1000.0f },
        { "N.half", 0, 12.5f },
        { "N.float", 0, 2.5f },
        { "N.absent", 5, 5.0f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(c.asInt, Basalt::Vars::Key(c.key).GetInt(5));
        EXPECT_FLOAT_EQ(c.asFloat, Basalt::Vars::Key(c.key).GetFloat(5.0f));
    }
}

TEST_F(Vars, TheLaterOfTwoEntriesWins)
{
    // The repeat occurs inside one section and again where [A] is opened a second time. The value
    // goes from 1 to 2 to 3.
    Ship("[A]\nk = 1\nk = 2\n[A]\nk = 3\n[B]\nj = 1\n");
    EXPECT_EQ("3", Basalt::Vars::Key("A.k").GetStr(""));
}

TEST_F(Vars, KeysAreCaseSensitive)
{
    Ship("[Application]\nMode = Internal\n");
    EXPECT_EQ("Internal", Basalt::Vars::Key("Application.Mode").GetStr("Public"));
    EXPECT_EQ("Public", Basalt::Vars::Key("application.mode").GetStr("Public"));
}

TEST_F(Vars, SubKeysJoinWithAPoint)
{
    Ship("[Application]\nMode = Internal\n");
    const Basalt::VarKey application("Application");
    EXPECT_EQ("Application.Mode", application.Key("Mode").FullKey());
    EXPECT_EQ("Application.Mode", Basalt::VarKey("Application", "Mode").FullKey());
    // The two defaults differ, so the results can match only if both reads find the entry.
    EXPECT_EQ(Basalt::Vars::Key("Application.Mode").GetStr("-"), application.Key("Mode").GetStr("+"));
    EXPECT_EQ("Internal", application.Key("Mode").GetStr("+"));
}

TEST_F(Vars, RefreshReplacesTheSettingsAndKeysStayValid)
{
    // The key is made before the file exists. It looks its value up at the time of the read, which
    // is why it later gives 1 and then 2.
    const Basalt::VarKey key = Basalt::Vars::Key("A.k");
    Ship("[A]\nk = 1\n");
    EXPECT_EQ(1, key.GetInt(0));
    // Written directly and not through Ship, which would refresh at once and hide the cached
    // value.
    m_dir.Write("streaming/client.config", "[A]\nk = 2\n");
    EXPECT_EQ(1, key.GetInt(0)); // read once, until refreshed
    Basalt::Vars::RefreshVars();
    EXPECT_EQ(2, key.GetInt(0));
}

TEST_F(Vars, ValueNeedsAPresentKey)
{
    Ship("[A]\nk = v\n");
    const auto vars = Basalt::VarsInternal::Get();
    EXPECT_TRUE(vars->Contains("A.k"));
    EXPECT_EQ("v", vars->Value("A.k"));
    EXPECT_FALSE(vars->Contains("A.missing"));
    // Value has no default to fall back on, unlike the getters of a key, so callers check Contains
    // first.
    EXPECT_THROW(vars->Value("A.missing"), std::out_of_range);
}

TEST_F(Vars, ReadsFromOtherThreadsWhileRefreshing)
{
    Ship("[Application]\nSendErrors = on\n");
    std::atomic<bool> stop { false };
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            // The file holds "on" throughout and the default is false, so a read that met missing
            // or half-loaded settings would be counted.
            while (!stop.load())
                if (!Basalt::Vars::Key("Application.SendErrors").GetBool(false))
                    ++wrong;
        });
    for (int i = 0; i < 30; ++i)
        Basalt::Vars::RefreshVars();
    // The flag must be set before the joins, or the readers would loop forever. The joins must
    // finish before the captured locals go out of scope.
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(0, wrong.load()); // the settings are swapped whole: never half read
}
