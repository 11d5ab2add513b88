// Named variables, the list that holds them and their stored form.
#include "framework/animation/NamedVariable.h"
#include "framework/animation/Variables.h"
#include "framework/diagnostics/Log.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "platform/Engine.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

using ::testing::Contains;
using ::testing::HasSubstr;

// Checks the variable kinds one by one, then the list that holds them, then the JSON text both are
// stored as. The first fixture runs an engine on a manual clock, since its tests create scene
// objects. The second has no engine. It points the persistent data path at a temporary directory
// and reloads the log settings, so that the warnings given while reading can be found among the
// console's recent messages. Log, console and data path are shared by the whole process, so that
// fixture sets them before a test and resets the log and path after it.
class NamedVariable : public ::testing::Test {
protected:
    // Must stay above m_engine, which is given its address: members are built in declaration order
    // and destroyed in reverse, so the clock outlives the engine.
    Platform::ManualClock m_clock;
    Platform::Engine m_engine { Platform::EngineDesc { .clock = &m_clock } };
};

class Variables : public ::testing::Test {
protected:
    TestSupport::TempDir m_dir;

    void SetUp() override
    {
        // AnimatorEvent has no built-in settings: let it print to the console for the warnings.
        Platform::Application::SetPersistentDataPath(m_dir / "persistent");
        // The settings have to be on disk under the persistent path before Load() runs, or the
        // warnings the tests look for would not reach the console.
        m_dir.Write("persistent/log.config", "[AnimatorEvent]\nConsolePrinting = on\n");
        Basalt::Log::ResetFilesForTests();
        Basalt::Log::Load();
        // Comes last, so that messages from earlier tests or from loading the settings can't
        // satisfy a Contains() check.
        Platform::Console::ClearRecent();
    }
    void TearDown() override
    {
        // The log state outlives the fixture, so it is reset here for the next test. m_dir is
        // destroyed only after TearDown(), so the path is changed while the directory still
        // exists.
        Basalt::Log::ResetFilesForTests();
        Platform::Application::SetPersistentDataPath("");
    }
    static std::vector<std::string> ConsoleTexts()
    {
        // Copies out just the message texts, so that matchers can compare them with plain strings.
        std::vector<std::string> texts;
        for (const auto& m : Platform::Console::Recent())
            texts.push_back(m.message);
        return texts;
    }
};

using Basalt::Color;
using Basalt::OwnerDefaultOption;
using Basalt::Rect;
using Basalt::VarBool;
using Basalt::VarColor;
using Basalt::VarFloat;
using Basalt::VarInt;
using Basalt::VarMaterial;
using Basalt::VarObject;
using Basalt::VarOwnerDefault;
using Basalt::VarQuaternion;
using Basalt::VarRect;
using Basalt::VarSceneObject;
using Basalt::VarSceneObjects;
using Basalt::VarString;
using Basalt::VarTexture;
using Basalt::VarVector2;
using Basalt::VarVector3;

TEST_F(NamedVariable, NewVariablesHoldTheirKindsDefault)
{
    EXPECT_FALSE(VarBool().value);
    EXPECT_EQ(0, VarInt().value);
    EXPECT_EQ(0.0f, VarFloat().value);
    // The text is optional: a new variable holds none, which is distinct from holding an empty
    // text.
    EXPECT_FALSE(VarString().value.has_value());
    EXPECT_EQ(Platform::Vector2(), VarVector2().value);
    EXPECT_EQ(Platform::Vector3(), VarVector3().value);
    // The default is the identity rotation, whose w is 1, not four zeros.
    EXPECT_EQ(Platform::Quaternion::Identity(), VarQuaternion().value);
    EXPECT_EQ(Color(0, 0, 0, 0), VarColor().value);
    EXPECT_EQ(Rect(), VarRect().value);
    EXPECT_TRUE(VarMaterial().value.IsUnset());
    EXPECT_TRUE(VarTexture().value.IsUnset());
    EXPECT_TRUE(VarObject().value.IsUnset());
    EXPECT_TRUE(VarSceneObject().value.IsUnset());
    VarSceneObjects list;
    // A new list variable already owns an empty list, so a null list arises only when one is
    // assigned or copied in.
    ASSERT_NE(nullptr, list.value);
    EXPECT_EQ(0, list.Count());

    const VarFloat named("speed");
    EXPECT_EQ("speed", named.name);
    EXPECT_FALSE(named.useVariable);
    // A string literal converts to bool by a standard conversion, which beats the user-defined one
    // to std::string. With only those two constructors this would give a nameless variable holding
    // true.
    EXPECT_EQ("flag", VarBool("flag").name); // a name, not a true value
    EXPECT_FALSE(VarBool("flag").value);
}

TEST_F(NamedVariable, AVariableThatIsNoneConvertsToTheKindsFallback)
{
    // The fallback for a null pointer differs from a new variable's value for some kinds: a color
    // gives opaque white here but (0, 0, 0, 0) when new.
    EXPECT_EQ(Color::White(), VarColor::ValueOf(nullptr));
    EXPECT_EQ("", VarString::ValueOf(nullptr));
    EXPECT_EQ(Platform::Quaternion::Identity(), VarQuaternion::ValueOf(nullptr));
    EXPECT_FALSE(VarBool::ValueOf(nullptr));
    EXPECT_EQ(0, VarInt::ValueOf(nullptr));
    EXPECT_EQ(0.0f, VarFloat::ValueOf(nullptr));
    EXPECT_EQ(Platform::Vector3(), VarVector3::ValueOf(nullptr));
    EXPECT_EQ(Rect(), VarRect::ValueOf(nullptr));
    EXPECT_TRUE(VarSceneObject::ValueOf(nullptr).IsUnset());

    const VarColor red = Color(1, 0, 0, 1);
    EXPECT_EQ(Color(1, 0, 0, 1), VarColor::ValueOf(&red));
    const VarString none;
    EXPECT_EQ("", static_cast<std::string>(none)); // a VarString holding none: the empty text too
}

TEST_F(NamedVariable, RawValuesConvertBothWays)
{
    const VarFloat speed = 1.5f;
    EXPECT_EQ("", speed.name);
    EXPECT_FALSE(speed.useVariable);
    const float raw = speed;
    EXPECT_EQ(1.5f, raw);

    const VarVector3 dir = Platform::Vector3(0, 1, 0);
    const Platform::Vector3 v = dir;
    EXPECT_EQ(Platform::Vector3(0, 1, 0), v);

    // A text value goes through From(), because the constructor that takes a string reads it as
    // the name.
    const VarString text = VarString::From("hello");
    EXPECT_EQ("hello", static_cast<std::string>(text));
    EXPECT_EQ("", text.name);
    EXPECT_EQ("hello", VarString::ValueOf(&text));
}

TEST_F(NamedVariable, ACopyTakesNameFlagAndValue)
{
    VarInt source("hp");
    source.useVariable = true;
    source.value = 3;
    const VarInt copy(&source);
    EXPECT_EQ("hp", copy.name);
    EXPECT_TRUE(copy.useVariable);
    EXPECT_EQ(3, copy.value);

    // The cast picks the constructor that copies from a pointer; a bare nullptr could also fit
    // others.
    const VarColor fromNone(static_cast<const VarColor*>(nullptr));
    EXPECT_EQ("", fromNone.name);
    EXPECT_FALSE(fromNone.useVariable);
    EXPECT_EQ(Color(0, 0, 0, 0), fromNone.value); // the kind's default, not the none fallback
}

TEST_F(NamedVariable, ACopyOfASceneObjectListSharesTheList)
{
    VarSceneObjects hits("hits");
    const VarSceneObjects shared(&hits);
    auto* enemy = Platform::GameObject::Create("Enemy");
    // Added after the copy was made, so the count of 1 below proves a shared list. Adding before
    // it would also pass with a separate copy of the items.
    hits.Add(enemy);
    EXPECT_EQ(1, shared.Count());
    EXPECT_EQ(enemy, shared.At(0));
}

TEST_F(NamedVariable, SceneObjectListIndexesOutsideGiveNone)
{
    VarSceneObjects list;
    auto* a = Platform::GameObject::Create("A");
    list.Add(a);
    // A null item is stored and counted like any other. At(1) then gives null for a real item,
    // just as At(-1) and At(2) do for indexes outside, so callers must use Count() to tell them
    // apart.
    list.Add(nullptr);
    EXPECT_EQ(2, list.Count());
    EXPECT_EQ(a, list.At(0));
    EXPECT_EQ(nullptr, list.At(1));
    EXPECT_EQ(nullptr, list.At(-1));
    EXPECT_EQ(nullptr, list.At(list.Count()));
    list.Clear();
    EXPECT_EQ(0, list.Count());

    VarSceneObjects noList;
    // With no list at all, Count(), At() and Clear() must still work: they act as on an empty
    // list.
    noList.value = nullptr;
    EXPECT_EQ(0, noList.Count());
    EXPECT_EQ(nullptr, noList.At(0));
    noList.Clear();
    noList.Add(a); // makes the list
    EXPECT_EQ(1, noList.Count());
}

TEST_F(NamedVariable, TextForms)
{
    auto* player = Platform::GameObject::Create("Player");
    VarSceneObjects list;
    list.Add(player);
    list.Add(nullptr);
    // Each pair holds the actual text, then the expected one. Vectors and rects print two
    // decimals, colors three and quaternions five, while a lone float prints only the digits it
    // needs. An unset object alone gives an empty text, but a null item within a list prints as
    // "null".
    const std::pair<std::string, std::string> cases[] = {
        { VarBool(true).ToString(), "True" },
        { VarBool(false).ToString(), "False" },
        { VarInt(-42).ToString(), "-42" },
        { VarFloat(2.5f).ToString(), "2.5" },
        { VarString::From("abc").ToString(), "abc" },
        { VarString().ToString(), "" },
        { VarVector2(Platform::Vector2(1, 2)).ToString(), "(1.00, 2.00)" },
        { VarVector3(Platform::Vector3(1, 2.5f, -3)).ToString(), "(1.00, 2.50, -3.00)" },
        { VarQuaternion().ToString(), "(0.00000, 0.00000, 0.00000, 1.00000)" },
        { VarColor(Color::White()).ToString(), "(1.000, 1.000, 1.000, 1.000)" },
        { VarRect(Rect(1, 2, 3, 4)).ToString(), "(x:1.00, y:2.00, width:3.00, height:4.00)" },
        { VarSceneObject(Platform::Ref<Platform::GameObject>(player)).ToString(), "Player (GameObject)" },
        { VarObject().ToString(), "" },
        { list.ToString(), "[Player (GameObject), null]" },
    };
    for (const auto& [actual, expected] : cases)
        EXPECT_EQ(expected, actual);
}

TEST_F(NamedVariable, CompareToOrdersByName)
{
    const VarInt a("a");
    const VarFloat b("b");
    // The two are of different kinds: only the names decide the order, not the kind or value.
    EXPECT_LT(a.CompareTo(&b), 0);
    EXPECT_GT(b.CompareTo(&a), 0);
    EXPECT_EQ(0, a.CompareTo(&a));
    // Null compares as equal to any name tried here, so a result of 0 doesn't prove that two
    // variables share a name.
    EXPECT_EQ(0, a.CompareTo(nullptr));
    EXPECT_LT(VarInt("B").CompareTo(&a), 0); // ordinal: upper case first
}

TEST_F(NamedVariable, OwnerDefaultCopiesShareTheListNotTheVariable)
{
    VarOwnerDefault owner;
    EXPECT_EQ(OwnerDefaultOption::UseOwner, owner.ownerOption);
    ASSERT_NE(nullptr, owner.sceneObject);
    EXPECT_EQ("", owner.sceneObject->name);
    EXPECT_EQ(0, owner.sceneObject->Count());

    owner.ownerOption = OwnerDefaultOption::SpecifySceneObject;
    owner.sceneObject->name = "targets";
    const VarOwnerDefault copy(&owner);
    EXPECT_EQ(OwnerDefaultOption::SpecifySceneObject, copy.ownerOption);
    ASSERT_NE(nullptr, copy.sceneObject);
    // Compares the pointers: the copy has a list variable of its own, with the same name, so
    // renaming one later leaves the other alone. The list inside is still shared, as the Add()
    // below shows.
    EXPECT_NE(owner.sceneObject, copy.sceneObject);
    EXPECT_EQ("targets", copy.sceneObject->name);
    owner.sceneObject->Add(Platform::GameObject::Create("T"));
    EXPECT_EQ(1, copy.sceneObject->Count());

    const VarOwnerDefault fromNone(static_cast<const VarOwnerDefault*>(nullptr));
    EXPECT_EQ(OwnerDefaultOption::UseOwner, fromNone.ownerOption);
    // Unlike a new VarOwnerDefault, one copied from null has no list variable, so sceneObject must
    // be checked before use.
    EXPECT_EQ(nullptr, fromNone.sceneObject);
}

TEST_F(Variables, AddVariablesKeepsTheFirstOfAName)
{
    Basalt::Variables vars;
    vars.AddVariables(std::make_shared<VarInt>("speed"));
    // Dropped although its kind differs, since the name alone makes a duplicate. The null after it
    // is ignored, which leaves one variable.
    vars.AddVariables(std::make_shared<VarFloat>("speed"));
    vars.AddVariables(nullptr);
    ASSERT_EQ(1u, vars.variables.size());
    EXPECT_EQ("VarInt", vars.variables[0]->KindName());
    vars.Clear();
    EXPECT_TRUE(vars.variables.empty());
}

TEST_F(Variables, LookUpsByNameAndExactKind)
{
    Basalt::Variables vars;
    auto floatA = std::make_shared<VarFloat>("a");
    auto intA = std::make_shared<VarInt>("a");
    auto intB = std::make_shared<VarInt>("b");
    // Filled directly, because AddVariables() would drop the second "a" that these look-ups need.
    vars.variables = { floatA, intA, intB };

    EXPECT_EQ(nullptr, vars.GetInt("a")); // the first "a" is a float; a later int is not sought
    EXPECT_EQ(floatA, vars.GetFloat("a"));
    EXPECT_EQ(intB, vars.GetInt("b"));
    EXPECT_EQ(floatA, vars.GetVariable("a"));
    // Here the kind is part of the search, so it passes over the float "a" and finds the int
    // behind it, where GetInt("a") gives null.
    EXPECT_EQ(intA, vars.GetVariable<VarInt>("a"));
    EXPECT_EQ(intA, vars.GetVariable("a", typeid(VarInt)));
    EXPECT_EQ(nullptr, vars.GetVariable<VarBool>("a"));
    EXPECT_EQ(nullptr, vars.GetVariable("c"));
    EXPECT_EQ(nullptr, vars.GetVector3("a"));
    // Returns the variables themselves, not their names, in list order.
    EXPECT_EQ((std::vector<std::shared_ptr<VarInt>> { intA, intB }), vars.GetNames<VarInt>());
    EXPECT_TRUE(vars.GetNames(typeid(VarString)).empty());
}

TEST_F(Variables, EveryKindSurvivesItsStoredForm)
{
    // This fixture has no engine, and the test creates scene objects, so it makes its own. The
    // clock comes first to outlive the engine.
    Platform::ManualClock clock;
    Platform::Engine engine({ .clock = &clock });
    Basalt::Variables vars;
    // Returns the variable with its concrete type, so that a caller can go on to use members of
    // that kind, as the scene object list does with Add().
    auto add = [&](auto variable, const char* name, bool use) {
        variable->name = name;
        variable->useVariable = use;
        vars.variables.push_back(variable);
        return variable;
    };
    add(std::make_shared<VarBool>(true), "bool", true);
    add(std::make_shared<VarInt>(-7), "int", false);
    add(std::make_shared<VarFloat>(0.1f), "float", true);
    add(std::make_shared<VarString>(VarString::From("text \"quoted\"")), "string", false);
    add(std::make_shared<VarString>(), "none", false);
    add(std::make_shared<VarVector2>(Platform::Vector2(1, -2)), "v2", false);
    add(std::make_shared<VarVector3>(Platform::Vector3(1, 2.5f, -3)), "v3", false);
    add(std::make_shared<VarQuaternion>(Platform::Quaternion(0, 0.5f, 0, 0.75f)), "q", false);
    add(std::make_shared<VarColor>(Color(0.25f, 0.5f, 1, 0)), "color", false);
    add(std::make_shared<VarRect>(Rect(1, 2, 30, 40)), "rect", false);
    add(std::make_shared<VarMaterial>(), "material", false);
    add(std::make_shared<VarTexture>(), "texture", false);
    add(std::make_shared<VarObject>(Platform::Ref<Platform::Object>(Platform::GameObject::Create("O"))),
        "object", false);
    add(std::make_shared<VarSceneObject>(
            Platform::Ref<Platform::GameObject>(Platform::GameObject::Create("S"))),
        "scene", true);
    add(std::make_shared<VarSceneObjects>(), "list", false)->Add(Platform::GameObject::Create("L"));

    const std::string json = vars.ToJson();
    // Pins the exact text: the order of the keys, and vector parts joined by commas without spaces
    // or padding zeros.
    EXPECT_THAT(
        json, HasSubstr(R"({"$type":"VarVector3","name":"v3","useVariable":false,"value":"1,2.5,-3"})"));
    EXPECT_THAT(json, HasSubstr(R"("value":0.1})")); // the float's shortest text, not 0.100000001
    EXPECT_THAT(
        json, HasSubstr(R"({"$type":"VarSceneObject","name":"scene","useVariable":true,"value":null})"));

    const auto read = Basalt::Variables::FromJson(json);
    ASSERT_TRUE(read.has_value());
    // Must hold before the loop, which indexes both lists with one counter. It also shows that
    // order and count survive.
    ASSERT_EQ(vars.variables.size(), read->variables.size());
    for (size_t i = 0; i < vars.variables.size(); ++i) {
        SCOPED_TRACE(vars.variables[i]->name);
        EXPECT_EQ(vars.variables[i]->KindName(), read->variables[i]->KindName());
        EXPECT_EQ(vars.variables[i]->name, read->variables[i]->name);
        EXPECT_EQ(vars.variables[i]->useVariable, read->variables[i]->useVariable);
    }
    const auto& r = *read;
    EXPECT_TRUE(r.GetVariable<VarBool>("bool")->value);
    EXPECT_EQ(-7, r.GetInt("int")->value);
    EXPECT_EQ(0.1f, r.GetFloat("float")->value);
    EXPECT_EQ("text \"quoted\"", r.GetVariable<VarString>("string")->value);
    // A text that was none comes back as none, not as an empty text.
    EXPECT_FALSE(r.GetVariable<VarString>("none")->value.has_value());
    EXPECT_EQ(Platform::Vector2(1, -2), r.GetVariable<VarVector2>("v2")->value);
    EXPECT_EQ(Platform::Vector3(1, 2.5f, -3), r.GetVector3("v3")->value);
    EXPECT_EQ(Platform::Quaternion(0, 0.5f, 0, 0.75f), r.GetVariable<VarQuaternion>("q")->value);
    EXPECT_EQ(Color(0.25f, 0.5f, 1, 0), r.GetVariable<VarColor>("color")->value);
    EXPECT_EQ(Rect(1, 2, 30, 40), r.GetVariable<VarRect>("rect")->value);
    // References are not stored.
    EXPECT_TRUE(r.GetVariable<VarObject>("object")->value.IsUnset());
    EXPECT_TRUE(r.GetVariable<VarSceneObject>("scene")->value.IsUnset());
    // The stored list held one object. It reads back as an empty list rather than a null one, so
    // it can be used at once.
    ASSERT_NE(nullptr, r.GetVariable<VarSceneObjects>("list")->value);
    EXPECT_EQ(0, r.GetVariable<VarSceneObjects>("list")->Count());
}

TEST_F(Variables, ReadingSkipsItemsItCannotUseAndReadsNumbersLeniently)
{
    const auto read = Basalt::Variables::FromJson(R"({"variables":[
        {"name":"no type"},
        {"$type":"VarNope","name":"unknown"},
        5,
        {"$type":"VarInt","name":"text number","value":"12"},
        {"$type":"VarFloat","name":"word","value":"abc"},
        {"$type":"VarVector3","name":"partial","value":"1,x"},
        {"$type":"VarInt","name":"huge","value":99999999999},
        {"$type":"VarBool","name":"no value"},
        {"$type":"VarFloat","name":"beyond a float","value":1e39},
        {"$type":"VarFloat","name":"beyond a float as text","value":"1e39"}
    ]})");
    ASSERT_TRUE(read.has_value());
    // Ten items less the first three, which have no usable type or are no object. A bad or missing
    // value doesn't cost the variable: it stays in the list with a default.
    ASSERT_EQ(7u, read->variables.size());
    // 1e39 is above the largest float, about 3.4e38. It reads as 0, not infinity, whether given as
    // a number or as text.
    EXPECT_EQ(0.0f, read->GetFloat("beyond a float")->value);
    EXPECT_EQ(0.0f, read->GetFloat("beyond a float as text")->value);
    EXPECT_EQ(12, read->GetInt("text number")->value);
    EXPECT_EQ(0.0f, read->GetFloat("word")->value);
    // Parts are read one by one: "1" gives x = 1, "x" is no number and gives y = 0, and the
    // missing third part gives z = 0.
    EXPECT_EQ(Platform::Vector3(1, 0, 0), read->GetVector3("partial")->value);
    // 99999999999 doesn't fit an int, whose largest value is 2147483647. The result is 0, neither
    // clamped nor cut to the low bits.
    EXPECT_EQ(0, read->GetInt("huge")->value);
    EXPECT_FALSE(read->GetVariable<VarBool>("no value")->value);
    // The number in the message is the item's zero-based place in the stored array, so it also
    // counts items skipped earlier.
    EXPECT_THAT(
        ConsoleTexts(), Contains("[AnimatorEvent] Variables.FromJson() - skipped item 0: no \"$type\""));
    EXPECT_THAT(ConsoleTexts(),
        Contains("[AnimatorEvent] Variables.FromJson() - skipped item 1: unknown \"$type\" \"VarNope\""));
    EXPECT_THAT(
        ConsoleTexts(), Contains("[AnimatorEvent] Variables.FromJson() - skipped item 2: not an object"));

    EXPECT_FALSE(Basalt::Variables::FromJson("{not json").has_value());
    // Valid JSON, but the top level must be an object. A failure of the whole text gives an empty
    // optional, unlike a bad item, which is only skipped.
    EXPECT_FALSE(Basalt::Variables::FromJson("[]").has_value());
    EXPECT_THAT(
        ConsoleTexts(), Contains("[AnimatorEvent] Variables.FromJson() - the text is not a JSON object"));
    // A missing "variables" key is no failure: the result is present and holds an empty list.
    EXPECT_TRUE(Basalt::Variables::FromJson("{}")->variables.empty());

    // Builds 20000 nested arrays, well-formed but far past the limit of 64 levels. The whole text
    // is refused, although the depth lies within a single item's value.
    const std::string deep = std::string(20000, '[') + std::string(20000, ']');
    EXPECT_FALSE(Basalt::Variables::FromJson(R"({"variables":[{"$type":"VarFloat","name":"x","value":)" + deep + "}]}").has_value());
    EXPECT_THAT(ConsoleTexts(), Contains("[AnimatorEvent] Variables.FromJson() - the text nests deeper than 64 levels"));
}

TEST_F(Variables, OwnerDefaultSurvivesItsStoredForm)
{
    VarOwnerDefault owner;
    owner.ownerOption = OwnerDefaultOption::SpecifySceneObject;
    owner.sceneObject->name = "targets";
    nlohmann::json json = owner;
    VarOwnerDefault read = json.get<VarOwnerDefault>();
    EXPECT_EQ(OwnerDefaultOption::SpecifySceneObject, read.ownerOption);
    ASSERT_NE(nullptr, read.sceneObject);
    EXPECT_EQ("targets", read.sceneObject->name);

    VarOwnerDefault none(static_cast<const VarOwnerDefault*>(nullptr));
    json = none;
    // The target still holds SpecifySceneObject and the "targets" list from the first half, so the
    // checks below show that reading overwrites both and can set the list variable back to null.
    from_json(json, read); // into the object: an assignment would copy a new list variable in

    EXPECT_EQ(OwnerDefaultOption::UseOwner, read.ownerOption);
    EXPECT_EQ(nullptr, read.sceneObject);
}
