// retCheckVersion and the language records: what the version server's reply may look like.
#include "framework/data/Localization.h"
#include "launcher/RetCheckVersion.h"

#include <gtest/gtest.h>

// The locale is shared by the whole process and the language tests change it, so it is reset after
// each test to keep the order of tests from mattering.
class RetCheckVersion : public ::testing::Test {
protected:
    void TearDown() override { Basalt::Localization::ResetForTests(); }
};

TEST_F(RetCheckVersion, ReadsEveryMember)
{
    // "extra" has no counterpart among the members checked below: a reply with additional members,
    // even of another shape, is still accepted.
    const auto reply = Morrow::retCheckVersion::Parse(R"({"retcode":0,"desc":"d","ip":"10.0.0.2","update":"u",
        "updateURL":"https://127.0.0.1/app.apk","resURL":"http://127.0.0.1:8080/res","resDesc":"80M|12M",
        "resVer":17,"isFource":1,"isTest":1,"extra":[1,2]})");
    // Stops the test on an empty result, which must not be dereferenced below.
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->retcode, 0);
    EXPECT_EQ(reply->desc, "d");
    EXPECT_EQ(reply->ip, "10.0.0.2");
    EXPECT_EQ(reply->update, "u");
    EXPECT_EQ(reply->updateURL, "https://127.0.0.1/app.apk");
    EXPECT_EQ(reply->resURL, "http://127.0.0.1:8080/res");
    EXPECT_EQ(reply->resDesc, "80M|12M");
    EXPECT_EQ(reply->resVer, 17);
    EXPECT_EQ(reply->isFource, 1);
    EXPECT_EQ(reply->isTest, 1);
}

// updateURL is optional because "not sent" and "sent empty" are different answers: a missing
// member or null gives nullopt, while "" gives an empty string. For resVer, missing and null both
// give 0.
TEST_F(RetCheckVersion, MissingAndNullMembersKeepTheirDefaultsAndAMissingUpdateURLIsNone)
{
    struct Row {
        const char* text;
        std::optional<std::string> updateURL;
        int32_t resVer;
    };
    // The third row also shows that a number may arrive as a string, "12" being read as 12.
    // Negative numbers pass unchanged.
    for (const Row& row : std::vector<Row> { { R"({})", std::nullopt, 0 }, { R"({"updateURL":null,"resVer":null})", std::nullopt, 0 },
             { R"({"updateURL":"","resVer":"12"})", std::string(), 12 }, { R"({"resVer":-3})", std::nullopt, -3 } }) {
        std::string error;
        const auto reply = Morrow::retCheckVersion::Parse(row.text, &error);
        ASSERT_TRUE(reply) << row.text << ": " << error;
        EXPECT_EQ(reply->updateURL, row.updateURL) << row.text;
        EXPECT_EQ(reply->resVer, row.resVer) << row.text;
        EXPECT_EQ(reply->retcode, 0);
        EXPECT_EQ(reply->desc, "");
    }
}

// The reason depends on how far parsing got: text that is not JSON says so, JSON that is not an
// object names its kind, and an object with a bad member names that member.
TEST_F(RetCheckVersion, RefusesWhatIsNotAReplyAndNamesTheReason)
{
    struct Row {
        const char* text;
        const char* reason;
    };
    // 5000000000 is refused because it exceeds 2147483647, the largest int32_t, and 1.5 because it
    // is not whole. A string is only accepted for a number if it reads as one, so "zero" fails.
    // The last row is an object cut off before its closing brace.
    for (const Row& row : std::vector<Row> { { "", "not JSON" }, { "<html><body>Bad Gateway</body></html>", "not JSON" },
             { "[1,2]", "array" }, { "42", "number" }, { R"({"retcode":"zero"})", "retcode" },
             { R"({"retcode":5000000000})", "retcode" }, { R"({"resVer":1.5})", "resVer" }, { R"({"resURL":7})", "resURL" },
             { R"({"desc":{"zhCN":"x"}})", "desc" }, { R"({"retcode":0)", "not JSON" } }) {
        std::string error;
        EXPECT_FALSE(Morrow::retCheckVersion::Parse(row.text, &error)) << row.text;
        EXPECT_NE(error.find(row.reason), std::string::npos) << row.text << " -> " << error;
    }
}

TEST_F(RetCheckVersion, LanguageRecordGivesTheCurrentLocalesTextAndItsReward)
{
    const std::string record = R"({"zhCN":"简体","zhTW":"繁體","enUS":"English","reward":"100 gems"})";
    struct Row {
        Basalt::Locale locale;
        const char* expected;
    };
    // The record holds no German or Korean text, so these two locales fall back to enUS.
    for (const Row& row : std::vector<Row> { { Basalt::Locale::zhCN, "简体" }, { Basalt::Locale::zhTW, "繁體" },
             { Basalt::Locale::enUS, "English" }, { Basalt::Locale::deDE, "English" }, { Basalt::Locale::koKR, "English" } }) {
        Basalt::Localization::SetLocale(row.locale);
        // Starts with a marker value to prove that the call really overwrites it.
        std::string reward = "unchanged";
        EXPECT_EQ(Morrow::HttpLangue::GetDescReward(record, reward), row.expected);
        EXPECT_EQ(reward, "100 gems");
        EXPECT_EQ(Morrow::HttpLangue::GetDesc(record), row.expected);
    }
    // The locale is still koKR from the last row, so this is the fallback again. A record without
    // a reward clears the output to empty instead of leaving the marker.
    std::string reward = "unchanged";
    EXPECT_EQ(Morrow::HttpLangue::GetDescReward(R"({"enUS":"only"})", reward), "only");
    EXPECT_EQ(reward, "");
}

// Unlike a record that merely lacks a reward, one that fails to parse leaves the caller's reward
// untouched. Plain text, an array and a text member of the wrong type all count as failures.
TEST_F(RetCheckVersion, ALanguageRecordThatDoesNotParseIsNone)
{
    for (const char* text : { "", "Back at 10:00", "[]", R"({"enUS":3})" }) {
        std::string reward = "unchanged";
        EXPECT_FALSE(Morrow::HttpLangue::GetDescReward(text, reward)) << text;
        EXPECT_EQ(reward, "unchanged") << text;
    }
}
