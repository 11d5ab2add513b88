// The Java bridge seam and the launcher's calls on it: failures turned into neutral results with
// their two log lines, the property reads of the version check, maps and string arrays.
#include "launcher/JavaClassManager.h"

#include "LauncherTestSupport.h"
#include "platform/javabridge/JavaBridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using Platform::JavaException;
using Platform::JavaObjectPtr;
using Platform::JavaValue;
using Platform::ScriptedJavaBridge;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Kind = ScriptedJavaBridge::Call::Kind;

namespace {

// The scripted bridge is built with the fixture but not installed, so a test starts on the desktop
// bridge, where calls fail, and moves to the script when it calls UseScripted. One test can thus
// cover both.
class JavaTest : public LauncherUiTests::LauncherTest {
protected:
    Morrow::JavaClassManager java;
    // Shared with the installed bridge, so a test can go on scripting answers and reading the
    // recorded calls after Install.
    std::shared_ptr<ScriptedJavaBridge> scripted = std::make_shared<ScriptedJavaBridge>();

    void TearDown() override
    {
        // The installed bridge is process-wide; null brings back the desktop bridge, so the next
        // test does not inherit this one's script.
        Platform::JavaBridge::Install(nullptr);
        LauncherTest::TearDown();
    }
    void UseScripted() { Platform::JavaBridge::Install(scripted); }
};

// Empty fixtures that only give the suites their names. They hide the real classes of the same
// name, which is why the tests spell out Platform:: and Morrow::.
class JavaBridge : public JavaTest { };
class JavaClassManager : public JavaTest { };

TEST_F(JavaBridge, TheDesktopBridgeFailsEveryCall)
{
    Platform::IJavaBridge& bridge = Platform::JavaBridge::Current();
    const JavaValue args[] = { std::string("x") };
    // Pairs each call with a text its exception must contain. A method call on a null object
    // belongs here too: it has to raise a JavaException naming "null.m" instead of dereferencing
    // the pointer.
    const std::pair<const char*, std::function<void()>> calls[] = {
        { "java.lang.String", [&] { bridge.FindClass("java.lang.String"); } },
        { "a.B.m", [&] { bridge.CallStatic("a.B", "m", args); } },
        { "new a.B", [&] { bridge.NewObject("a.B", args); } },
        { "null.m", [&] { bridge.CallMethod(nullptr, "m", args); } },
        { "currentActivity", [&] { bridge.CurrentActivity(); } },
    };
    for (const auto& [what, call] : calls) {
        SCOPED_TRACE(what);
        // Caught by hand instead of with EXPECT_THROW, because the message and the Java stack
        // trace are checked as well; a call that returns normally lands on ADD_FAILURE.
        try {
            call();
            ADD_FAILURE() << "no failure";
        } catch (const JavaException& e) {
            EXPECT_THAT(e.what(), HasSubstr(what));
            EXPECT_FALSE(e.JavaStackTrace().empty());
        }
    }
}

TEST_F(JavaBridge, ValuesReadInMessages)
{
    const auto object = scripted->MakeObject("java.util.HashMap");
    const auto type = scripted->FindClass("java.lang.String");
    // One value for each kind the text form knows. 1 << 40 does not fit in 32 bits, so it shows
    // that long values are not narrowed, and both the default value and an empty object pointer
    // must read as null.
    const JavaValue values[] = { JavaValue(), true, int32_t(-3), int64_t(1) << 40, 0.5f, 2.25,
        std::string("t x"), object, type, JavaObjectPtr() };
    EXPECT_EQ(Platform::JavaValuesText(values),
        "null, true, -3, 1099511627776, 0.5, 2.25, t x, java.util.HashMap, class java.lang.String, null");
    // A const char* turns into bool by a standard conversion, which overload resolution ranks
    // above the user-defined one to std::string, so the text case needs care in JavaValue.
    EXPECT_TRUE(std::holds_alternative<std::string>(JavaValue("text"))) << "a C string is a text, not a bool";
}

TEST_F(JavaClassManager, CallStaticOnTheDesktopLogsTwoLinesAndYieldsNone)
{
    const std::optional<std::string> channel = java.CallStatic<std::optional<std::string>>(
        "com.morrow.library.PelicanAPI", "getPropertiesValue", { std::string("QD_CHANNEL_ID") });
    EXPECT_EQ(channel, std::nullopt);
    java.CallStatic("a.B", "m", { int32_t(1), std::string("x") });
    const auto errors = LauncherErrors();
    // A failed call logs two lines, first the call with its arguments and then the exception, so
    // the pairs sit at 0-1 and 2-3. The typed form is marked with <T>; the untyped one is not.
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0], "CallStatic<T>(com.morrow.library.PelicanAPI,getPropertiesValue,QD_CHANNEL_ID)");
    EXPECT_THAT(errors[1], HasSubstr("Java interop is not available"));
    EXPECT_EQ(errors[2], "CallStatic(a.B,m,1, x)");
    EXPECT_THAT(errors[3], HasSubstr("a.B.m"));
}

TEST_F(JavaClassManager, ReadsTheChannelAndMediaPropertiesOrNone)
{
    UseScripted();
    scripted->SetPropertiesValue("QD_CHANNEL_ID", "1001");
    // A property set to nullopt is known but has no value, so the read succeeds with null and logs
    // nothing. The unset QD_OTHER below gives the same nullopt but is a failure with its two
    // lines; the log tells the two cases apart.
    scripted->SetPropertiesValue("QD_MEDIA_ID", std::nullopt);
    const auto read = [&](const char* name) {
        return java.CallStatic<std::optional<std::string>>(
            ScriptedJavaBridge::PELICAN_API_CLASS, "getPropertiesValue", { std::string(name) });
    };
    EXPECT_EQ(read("QD_CHANNEL_ID"), "1001");
    EXPECT_EQ(read("QD_MEDIA_ID"), std::nullopt);
    EXPECT_THAT(LauncherErrors(), IsEmpty());
    EXPECT_EQ(read("QD_OTHER"), std::nullopt);
    const auto errors = LauncherErrors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "CallStatic<T>(com.morrow.library.PelicanAPI,getPropertiesValue,QD_OTHER)");
    EXPECT_THAT(errors[1], HasSubstr("no property QD_OTHER"));
}

TEST_F(JavaClassManager, ATypedCallGivesTheDefaultForAnAnswerOfAnotherType)
{
    UseScripted();
    scripted->OnStatic("a.B", "seven", [](std::span<const JavaValue>) { return JavaValue(int32_t(7)); });
    EXPECT_EQ(java.CallStatic<int32_t>("a.B", "seven"), 7);
    EXPECT_THAT(LauncherErrors(), IsEmpty());
    // The asked type must match exactly: the int32 answer 7 is not widened to int64 but replaced
    // by the default 0 and logged as a failure.
    EXPECT_EQ(java.CallStatic<int64_t>("a.B", "seven"), 0);
    EXPECT_EQ(java.CallStatic<std::optional<std::string>>("a.B", "seven"), std::nullopt);
    EXPECT_EQ(java.CallStatic<JavaObjectPtr>("a.B", "seven"), nullptr);
    EXPECT_FALSE(java.CallStatic<bool>("a.B", "missing"));
    const auto errors = LauncherErrors();
    // Four calls fail, at two lines each; the matching int32 call adds none. Index 7 is therefore
    // the exception line of the last call, the one to a method with no script.
    ASSERT_EQ(errors.size(), 8u);
    // The text ends in a comma because the argument list after it is empty.
    EXPECT_EQ(errors[0], "CallStatic<T>(a.B,seven,)");
    EXPECT_THAT(errors[1], HasSubstr("7 is not of the asked type"));
    EXPECT_THAT(errors[7], HasSubstr("NoSuchMethodError: a.B.missing"));
}

TEST_F(JavaClassManager, GetsTheEngineContextOrNone)
{
    EXPECT_EQ(java.getEngineContext(), nullptr);
    const auto errors = LauncherErrors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_THAT(errors[0], ::testing::StartsWith("getEngineContext() - "));

    UseScripted();
    const JavaObjectPtr activity = java.getEngineContext();
    ASSERT_NE(activity, nullptr);
    EXPECT_EQ(activity->ClassName(), "android.app.Activity");
    scripted->SetActivity(nullptr);
    EXPECT_EQ(java.getEngineContext(), nullptr);
    // LauncherErrors still holds the two lines from the desktop bridge, so a null activity counts
    // as a failure and adds two more.
    EXPECT_EQ(LauncherErrors().size(), 4u);
}

TEST_F(JavaClassManager, ObjectCallsLetFailuresThroughAndSkipNone)
{
    UseScripted();
    scripted->ThrowOnNew("com.x.Broken", "java.lang.InstantiationException");
    // Unlike CallStatic, object creation and object calls do not catch: the JavaException reaches
    // the caller, and nothing is logged for it.
    EXPECT_THROW(java.createJavaObject("com.x.Broken"), JavaException);
    const JavaObjectPtr object = java.createJavaObject("com.x.Thing", { std::string("arg") });
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->ClassName(), "com.x.Thing");
    EXPECT_THROW(java.CallObjMethod(object, "unscripted"), JavaException);
    scripted->OnMethod("com.x.Thing", "size",
        [](const JavaObjectPtr&, std::span<const JavaValue>) { return JavaValue(int32_t(3)); });
    EXPECT_EQ(java.CallObjMethod<int32_t>(object, "size"), 3);

    // The recorded calls are counted before and after, which proves that a null object is turned
    // away before the bridge is asked. The typed form then yields its default, 0 for int32_t.
    const size_t before = scripted->Calls().size();
    java.CallObjMethod(nullptr, "size");
    EXPECT_EQ(java.CallObjMethod<int32_t>(nullptr, "size"), 0);
    EXPECT_EQ(scripted->Calls().size(), before) << "nothing is called on a none object";
    EXPECT_THAT(LauncherErrors(), IsEmpty());
}

TEST_F(JavaClassManager, MakesAHashMapInTheDictionarysOrder)
{
    UseScripted();
    // A null dictionary gives a null map, not an empty one, and makes no bridge call.
    EXPECT_EQ(Morrow::JavaClassManager::dicToMap(nullptr), nullptr);
    EXPECT_THAT(scripted->Calls(), IsEmpty());

    std::vector<std::pair<std::string, std::string>> puts;
    scripted->OnMethod(
        "java.util.HashMap", "put", [&](const JavaObjectPtr&, std::span<const JavaValue> args) {
            puts.emplace_back(std::get<std::string>(args[0]), std::get<std::string>(args[1]));
            // Null is what HashMap.put returns for a key that had no value before.
            return JavaValue();
        });
    // The keys are deliberately out of alphabetical order: a sorted container on the way would put
    // "a" first and fail the comparison. The last entry checks that an empty value is still put.
    const Morrow::JavaStringDictionary dictionary { { "zone", "3" }, { "name", "x y" }, { "a", "" } };
    const JavaObjectPtr map = Morrow::JavaClassManager::dicToMap(&dictionary);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->ClassName(), "java.util.HashMap");
    EXPECT_EQ(puts, dictionary);
    for (const auto& call : scripted->Calls()) {
        if (call.kind == Kind::Method) {
            EXPECT_EQ(call.target, map) << "every put goes to the new map";
        }
    }
}

TEST_F(JavaClassManager, MakesAStringArrayThroughReflection)
{
    UseScripted();
    // The JVM's own name for the class String[]. The array is made up front so that newInstance
    // can return it and the result be compared by identity.
    const JavaObjectPtr array = scripted->MakeObject("[Ljava.lang.String;");
    scripted->OnStatic("java.lang.reflect.Array", "newInstance",
        [&](std::span<const JavaValue>) { return JavaValue(array); });
    std::vector<std::string> set;
    // The index must arrive as int32_t and the element as a Java object; std::get throws on any
    // other alternative. The strings are therefore wrapped in java.lang.String objects before they
    // are stored.
    scripted->OnStatic("java.lang.reflect.Array", "set", [&](std::span<const JavaValue> args) {
        EXPECT_EQ(std::get<JavaObjectPtr>(args[0]), array);
        set.push_back(
            std::to_string(std::get<int32_t>(args[1])) + "=" + std::get<JavaObjectPtr>(args[2])->ClassName());
        return JavaValue();
    });
    const std::vector<std::string> values { "first", "second" };
    EXPECT_EQ(Morrow::JavaClassManager::JavaArrayFromStrings(values), array);
    EXPECT_THAT(set, ElementsAre("0=java.lang.String", "1=java.lang.String"));

    const auto calls = scripted->Calls();
    // One class lookup and one newInstance, then a New and a set for each string: 2 + 2 * 2 = 6.
    // The New calls are at 2 and 4, the set calls at 3 and 5.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].kind, Kind::FindClass);
    EXPECT_EQ(calls[0].className, "java.lang.String");
    EXPECT_EQ(calls[1].method, "newInstance");
    EXPECT_EQ(Platform::JavaValuesText(calls[1].args), "class java.lang.String, 2");
    EXPECT_EQ(calls[2].kind, Kind::New);
    EXPECT_EQ(Platform::JavaValuesText(calls[2].args), "first");
    EXPECT_EQ(calls[4].kind, Kind::New);
    EXPECT_EQ(Platform::JavaValuesText(calls[4].args), "second");

    // Back on the desktop bridge, the array helper lets the exception through, as the object calls
    // do.
    Platform::JavaBridge::Install(nullptr);
    EXPECT_THROW(Morrow::JavaClassManager::JavaArrayFromStrings(values), JavaException);
}

} // namespace
