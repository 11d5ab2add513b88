/*
 * Drives ObjectTemplate from JSON text to live objects and back. A test parses a document,
 * instantiates it into the fixture's engine and then checks the resulting hierarchy, the component
 * fields and the warnings on the Console. The components defined here append to one shared log
 * from their hooks, which lets tests check the order of creation and enabling. The fixture
 * registers these component types before each of its tests, since documents name them by their
 * registered strings. Further tests cover refused documents, limits on nesting and hierarchy
 * depth, scene loading, and instantiation while no engine exists.
 */
#include "platform/Console.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/JsonDepth.h"
#include "platform/ObjectTemplate.h"
#include "platform/TypeRegistry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Platform;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Shared by all probes and switchers, in the order their hooks ran. SetUp empties it, and tests
// that look at one step alone clear it again before that step.
std::vector<std::string> g_log;

// The gap between the values is deliberate: "mode": 7 in a document can match B by its numeric
// value but not by its position in the enum.
enum class Mode { A = 0, B = 7 };

// Carries one field for each kind of value a template can set in these tests. The defaults differ
// from the values in EVERY_KIND, so a field that was not written shows up as a failure.
class Probe : public Component {
public:
    bool flag = false;
    int32_t count = 0;
    int64_t big = 0;
    uint32_t mask = 0;
    float speed = 0;
    double precise = 0;
    std::string label;
    Vector2 v2;
    Vector3 v3;
    Quaternion q;
    std::vector<std::string> names;
    std::vector<float> weights;
    std::vector<int32_t> slots;
    Mode mode = Mode::A;
    Ref<GameObject> root;
    Ref<Probe> sibling;
    // Typed as the base class, so it can hold a component of another type too, whereas `sibling`
    // takes a Probe.
    Ref<Component> any;

    // What the fields held when OnCreate ran.
    std::string labelAtCreate = "<not created>";
    // Taken from `sibling` during OnCreate, so it shows whether the reference was already resolved
    // when the hook ran, not merely by the end of the instantiation.
    Probe* siblingAtCreate = nullptr;

    void OnCreate() override
    {
        labelAtCreate = label;
        siblingAtCreate = sibling.Get();
        g_log.push_back("create " + Name() + " " + label);
    }
    void OnEnable() override { g_log.push_back("enable " + Name()); }
};

// Registered, but without a factory: not a type a template can add.
class NotCreatable : public Component {
protected:
    NotCreatable() = default;
};

class Outsider : public Component {}; // never registered

// Changes another object when it is created, as an entry component does with a background
// it owns: "on", "off", "destroy" (at once), or "move" (below `destination`).
class Switcher : public Component {
public:
    Ref<GameObject> target;
    Ref<GameObject> destination;
    std::string action = "on";
    // The log entry comes before the action, so hooks that the action sets off appear after it in
    // the log. An unset or already destroyed target ends the hook without any change, and so does
    // "move" without a destination.
    void OnCreate() override
    {
        g_log.push_back("create " + Name());
        GameObject* go = target.Get();
        if (!go)
            return;
        if (action == "on" || action == "off")
            go->SetActive(action == "on");
        else if (action == "destroy")
            DestroyImmediate(go);
        else if (action == "move" && destination)
            go->GetTransform().SetParent(&destination->GetTransform(), false);
    }
};

class ObjectTemplateTest : public ::testing::Test {
protected:
    ManualClock clock;
    // The engine keeps a pointer to the clock, so the clock must be declared first: members are
    // built in order of declaration and destroyed in reverse.
    Engine engine { EngineDesc { .clock = &clock } };

    // Runs after the engine member exists and once per test, so the same type names are registered
    // again each time. The string given to Field() is the key that documents use under "fields".
    void SetUp() override
    {
        g_log.clear();
        Console::ClearRecent();
        TypeRegistry::Register<Probe, Component>("Tests.Probe")
            .Field("flag", &Probe::flag)
            .Field("count", &Probe::count)
            .Field("big", &Probe::big)
            .Field("mask", &Probe::mask)
            .Field("speed", &Probe::speed)
            .Field("precise", &Probe::precise)
            .Field("label", &Probe::label)
            .Field("v2", &Probe::v2)
            .Field("v3", &Probe::v3)
            .Field("q", &Probe::q)
            .Field("names", &Probe::names)
            .Field("weights", &Probe::weights)
            .Field("slots", &Probe::slots)
            .Field("mode", &Probe::mode)
            .Field("root", &Probe::root)
            .Field("sibling", &Probe::sibling)
            .Field("any", &Probe::any);
        TypeRegistry::Register<NotCreatable, Component>("Tests.NotCreatable");
        TypeRegistry::Register<Switcher, Component>("Tests.Switcher")
            .Field("target", &Switcher::target)
            .Field("destination", &Switcher::destination)
            .Field("action", &Switcher::action);
    }

    // Moves the clock on before stepping, so the step sees dt as elapsed time. Tests also call it
    // to have a requested Destroy() carried out.
    void Frame(double dt = 0.016)
    {
        clock.Advance(dt);
        engine.Step();
    }

    // A refused document records a failure with the parser's reason but does not stop the test,
    // because EXPECT is used. Callers must therefore check for null before they use the template.
    static std::shared_ptr<ObjectTemplate> Load(std::string_view text)
    {
        std::string error;
        auto t = ObjectTemplate::Parse(text, &error);
        EXPECT_NE(t, nullptr) << error;
        return t;
    }

    // Covers what the Console has kept since it was last cleared. A test that checks the exact
    // number of warnings in a loop has to clear it in each round.
    static std::vector<std::string> Warnings()
    {
        std::vector<std::string> out;
        for (const auto& m : Console::Recent())
            if (m.type == LogType::Warning)
                out.push_back(m.message);
        return out;
    }

    // Takes a path relative to the object, such as "Mid/Late" for a grandchild, and answers null
    // when there is no such object.
    static GameObject* Child(GameObject* go, std::string_view path)
    {
        Transform* t = go->GetTransform().Find(path);
        return t ? &t->GetGameObject() : nullptr;
    }
};

constexpr std::string_view EVERY_KIND = R"({
  "name": "Kinds",
  "objects": [
    { "id": 1, "name": "Root", "tag": "Player", "layer": 5 },
    { "id": 2, "name": "A", "parent": 1, "components": [
      { "type": "Tests.Probe", "id": 20, "fields": {
        "flag": true, "count": -42, "big": 9000000000, "mask": 4000000000, "speed": 2.5, "precise": 0.125,
        "label": "héllo", "v2": [1, 2], "v3": [3, 4, 5], "q": [0, 0.6, 0, 0.8],
        "names": ["x", "y"], "weights": [0.5, 1.5], "slots": [3, -1], "mode": 7,
        "root": { "ref": 1 }, "sibling": { "ref": 30 }, "any": { "ref": 30 } } } ] },
    { "id": 3, "name": "B", "parent": 1, "components": [
      { "type": "Tests.Probe", "id": 30, "fields": { "label": "b", "sibling": { "ref": 20 }, "root": null } } ] }
  ]
})";

} // namespace

TEST_F(ObjectTemplateTest, SetsFieldsOfEveryKindAndResolvesReferencesToItsOwnObjects)
{
    auto t = Load(EVERY_KIND);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Name(), "Kinds");
    EXPECT_EQ(t->ObjectCount(), 3u);
    GameObject* root = t->Instantiate();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Name(), "Root");
    EXPECT_EQ(root->Tag(), "Player");
    EXPECT_EQ(root->Layer(), 5);
    GameObject* a = Child(root, "A");
    GameObject* b = Child(root, "B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(root->GetTransform().GetChild(0), &a->GetTransform()); // document order
    auto* pa = a->GetComponent<Probe>();
    auto* pb = b->GetComponent<Probe>();
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(pb, nullptr);

    EXPECT_TRUE(pa->flag);
    EXPECT_EQ(pa->count, -42);
    EXPECT_EQ(pa->big, 9000000000LL);
    EXPECT_EQ(pa->mask, 4000000000u);
    EXPECT_FLOAT_EQ(pa->speed, 2.5f);
    EXPECT_DOUBLE_EQ(pa->precise, 0.125);
    EXPECT_EQ(pa->label, "héllo");
    EXPECT_EQ(pa->v2, Vector2(1, 2));
    EXPECT_EQ(pa->v3, Vector3(3, 4, 5));
    EXPECT_TRUE(ApproxEqual(pa->q, Quaternion(0, 0.6f, 0, 0.8f)));
    EXPECT_THAT(pa->names, ElementsAre("x", "y"));
    EXPECT_THAT(pa->weights, ElementsAre(0.5f, 1.5f));
    EXPECT_THAT(pa->slots, ElementsAre(3, -1));
    EXPECT_EQ(pa->mode, Mode::B);

    // Reference 1 is the id of an object and 30 that of a component. The same {"ref": id} form
    // serves both, and the field's type decides which of them fits.
    EXPECT_EQ(pa->root.Get(), root);
    EXPECT_EQ(pa->sibling.Get(), pb);
    EXPECT_EQ(pa->any.Get(), pb);
    EXPECT_EQ(pb->sibling.Get(), pa);
    // An explicit null leaves the reference unset and, as the empty warning list below shows, is a
    // legitimate value rather than a misfit.
    EXPECT_TRUE(pb->root.IsUnset());
    EXPECT_THAT(Warnings(), ::testing::IsEmpty());
}

// "Late" is listed second but its parent "Mid" third. The expected log shows that each component
// is created and enabled before the next one starts, and that a parent's components all come
// before those of its child.
TEST_F(ObjectTemplateTest, FieldsAreSetBeforeOnCreateWhichRunsParentsFirst)
{
    auto t = Load(R"({ "objects": [
      { "id": 1, "name": "Root", "components": [ { "type": "Tests.Probe", "fields": { "label": "r" } } ] },
      { "id": 2, "name": "Late", "parent": 3, "components": [
        { "type": "Tests.Probe", "id": 21, "fields": { "label": "late", "sibling": { "ref": 31 } } } ] },
      { "id": 3, "name": "Mid", "parent": 1, "components": [
        { "type": "Tests.Probe", "id": 31, "fields": { "label": "m1" } },
        { "type": "Tests.Probe", "fields": { "label": "m2" } } ] }
    ] })");
    ASSERT_NE(t, nullptr);
    GameObject* root = t->Instantiate();
    ASSERT_NE(root, nullptr);
    // A child listed before its parent still comes after it: hierarchy order, not document order.
    EXPECT_THAT(g_log,
        ElementsAre("create Root r", "enable Root", "create Mid m1", "enable Mid", "create Mid m2", "enable Mid",
            "create Late late", "enable Late"));
    auto* late = Child(root, "Mid/Late")->GetComponent<Probe>();
    EXPECT_EQ(late->labelAtCreate, "late");
    // Reference 31 names the first of Mid's two probes, which is also the one GetComponent()
    // finds. The comparison therefore catches a reference resolved to the wrong component of the
    // right object.
    EXPECT_EQ(late->siblingAtCreate, Child(root, "Mid")->GetComponent<Probe>());
}

TEST_F(ObjectTemplateTest, DisabledComponentIsCreatedButNotEnabled)
{
    auto t = Load(R"({ "objects": [ { "id": 1, "name": "R", "components": [
      { "type": "Tests.Probe", "enabled": false, "fields": { "label": "off" } } ] } ] })");
    ASSERT_NE(t, nullptr);
    auto* p = t->Instantiate()->GetComponent<Probe>();
    EXPECT_FALSE(p->Enabled());
    // The create entry is present without an enable entry: a disabled component still gets
    // OnCreate with its fields set.
    EXPECT_THAT(g_log, ElementsAre("create R off"));
}

// The template's root is placed under a parent at (10, 0, 0) with scale 2, once reading its
// authored position as local and once as world. The parent has no rotation, so the expected local
// rotation is the same in both cases.
TEST_F(ObjectTemplateTest, PlacementUnderAParentIsLocalOrKeptAsWorld)
{
    // Rotations come in both accepted forms: three numbers are Euler angles in degrees, four are a
    // quaternion in the order x, y, z, w.
    auto t = Load(R"({ "objects": [
      { "id": 1, "name": "R", "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2] },
      { "id": 2, "name": "C", "parent": 1, "position": [0, 0, 1], "rotation": [0, 0, 0.7071068, 0.7071068] } ] })");
    ASSERT_NE(t, nullptr);
    GameObject* parent = GameObject::Create("Parent");
    parent->GetTransform().SetLocalPosition({ 10, 0, 0 });
    parent->GetTransform().SetLocalScale({ 2, 2, 2 });

    struct Case {
        bool worldPositionStays;
        Vector3 localPosition;
        Vector3 worldPosition;
        Vector3 localScale;
    };
    // Local placement gives world x = 10 + 2 * 1 = 12. When the world position stays, the local x
    // is (1 - 10) / 2 = -4.5, and the authored scale 2 becomes 2 / 2 = 1 to cancel the parent's
    // scale.
    for (const Case& c : {
             Case { false, { 1, 2, 3 }, { 12, 4, 6 }, { 2, 2, 2 } },
             Case { true, { -4.5f, 1, 1.5f }, { 1, 2, 3 }, { 1, 1, 1 } },
         }) {
        SCOPED_TRACE(c.worldPositionStays);
        GameObject* r = t->Instantiate(&parent->GetTransform(), c.worldPositionStays);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->GetTransform().Parent(), &parent->GetTransform());
        EXPECT_TRUE(ApproxEqual(r->GetTransform().LocalPosition(), c.localPosition));
        EXPECT_TRUE(ApproxEqual(r->GetTransform().Position(), c.worldPosition));
        EXPECT_TRUE(ApproxEqual(r->GetTransform().LocalScale(), c.localScale));
        EXPECT_TRUE(ApproxEqual(r->GetTransform().LocalRotation(), Quaternion::Euler(0, 90, 0)));
        // Below the root, placement is always the authored local one.
        Transform& child = *r->GetTransform().Find("C");
        EXPECT_TRUE(ApproxEqual(child.LocalPosition(), { 0, 0, 1 }));
        EXPECT_TRUE(ApproxEqual(child.LocalRotation(), Quaternion(0, 0, 0.7071068f, 0.7071068f)));
    }
}

TEST_F(ObjectTemplateTest, InactiveObjectsStayInactiveAndUncreatedUntilActivated)
{
    auto t = Load(R"({ "objects": [
      { "id": 1, "name": "Root", "components": [ { "type": "Tests.Probe", "fields": { "label": "r" } } ] },
      { "id": 2, "name": "Off", "parent": 1, "active": false, "components": [
        { "type": "Tests.Probe", "fields": { "label": "off" } } ] },
      { "id": 3, "name": "Below", "parent": 2, "components": [ { "type": "Tests.Probe", "fields": { "label": "below" } } ] }
    ] })");
    ASSERT_NE(t, nullptr);
    GameObject* root = t->Instantiate();
    GameObject* off = Child(root, "Off");
    GameObject* below = Child(root, "Off/Below");
    EXPECT_FALSE(off->ActiveSelf());
    // The object's own flag stays true; it is inactive because of its parent. That is why
    // switching on "Off" alone is enough to create "Below" as well.
    EXPECT_TRUE(below->ActiveSelf());
    EXPECT_FALSE(below->ActiveInHierarchy());
    EXPECT_THAT(g_log, ElementsAre("create Root r", "enable Root"));
    Frame();

    // Cleared so that the next check sees just what SetActive() causes. No frame runs in between:
    // the hooks must run within the call itself.
    g_log.clear();
    off->SetActive(true);
    EXPECT_THAT(g_log, ElementsAre("create Off off", "enable Off", "create Below below", "enable Below"));
}

TEST_F(ObjectTemplateTest, InactiveRootOrParentDefersEveryHook)
{
    auto t = Load(R"({ "objects": [ { "id": 1, "name": "Root", "active": false, "components": [
      { "type": "Tests.Probe", "fields": { "label": "r" } } ] } ] })");
    ASSERT_NE(t, nullptr);
    GameObject* root = t->Instantiate();
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->ActiveSelf());
    // The component exists and can be found although its OnCreate has not run; the placeholder
    // text is still there to prove it.
    EXPECT_EQ(root->GetComponent<Probe>()->labelAtCreate, "<not created>");

    auto active = Load(R"({ "objects": [ { "id": 1, "name": "Kid", "components": [
      { "type": "Tests.Probe", "fields": { "label": "k" } } ] } ] })");
    ASSERT_NE(active, nullptr);
    // The second half reaches the same state from outside: the template's root is authored active,
    // but the object it is placed under is not. The empty log covers both halves.
    GameObject* hidden = GameObject::Create("Hidden");
    hidden->SetActive(false);
    GameObject* kid = active->Instantiate(&hidden->GetTransform());
    EXPECT_TRUE(kid->ActiveSelf());
    EXPECT_FALSE(kid->ActiveInHierarchy());
    EXPECT_THAT(g_log, ::testing::IsEmpty());
    hidden->SetActive(true);
    EXPECT_THAT(g_log, ElementsAre("create Kid k", "enable Kid"));
}

// The first root's hook changes "Target" while the rest of the template has not been created yet.
// Instantiation must neither overwrite that change with the authored state or parent, nor run
// Target's OnCreate twice.
TEST_F(ObjectTemplateTest, ACreationHookSeesAndKeepsTheAuthoredStateOfLaterObjects)
{
    struct Case {
        const char* what;
        const char* action;        // what the first root's hook does to "Target"
        bool authored;             // Target's authored active flag
        const char* targetParent;  // "null": Target is a later root; else an object id
        bool active;               // Target afterwards
        const char* parentName;    // Target's parent afterwards ("" for the given parent)
    };
    // The parent column is pasted into the JSON as it stands: 3 puts Target below "Later", 1 below
    // "Launcher". In the last case Target is authored active but ends up inactive, because the
    // shelf it is moved to is.
    const std::vector<Case> cases = {
        { "an inactive later root switched on", "on", false, "null", true, "" },
        { "an active later root switched off", "off", true, "null", false, "" },
        { "an inactive child of a later root switched on", "on", false, "3", true, "Later" },
        { "an inactive child of the hook's own root switched on", "on", false, "1", true, "Launcher" },
        { "a later root moved below an inactive shelf", "move", true, "null", false, "Shelf" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_log.clear();
        const std::string doc = std::string(R"({ "objects": [
          { "id": 1, "name": "Launcher", "components": [ { "type": "Tests.Switcher", "fields": {
              "target": { "ref": 2 }, "destination": { "ref": 4 }, "action": ")") + c.action + R"(" } } ] },
          { "id": 2, "name": "Target", "parent": )" + c.targetParent + R"(, "active": )" + (c.authored ? "true" : "false")
            + R"(, "components": [ { "type": "Tests.Probe", "fields": { "label": "bg" } } ] },
          { "id": 3, "name": "Later", "components": [ { "type": "Tests.Probe", "fields": { "label": "later" } } ] },
          { "id": 4, "name": "Shelf", "active": false } ] })";
        auto t = Load(doc);
        ASSERT_NE(t, nullptr);
        GameObject* parent = GameObject::Create("Parent");
        // Counted after Parent was created, so the four objects of the document are the whole
        // difference expected below.
        const size_t before = engine.Objects().size();
        std::vector<GameObject*> roots = t->InstantiateRoots(&parent->GetTransform());
        GameObject* target = nullptr;
        // Searched by name among all objects, because Target is not a root in the cases where it
        // has a parent. The name is unique since each round destroys its objects at the end.
        for (GameObject* go : engine.Objects())
            if (go->Name() == "Target")
                target = go;
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->ActiveInHierarchy(), c.active);
        const std::string parentName = std::string(c.parentName).empty() ? "Parent" : c.parentName;
        ASSERT_NE(target->GetTransform().Parent(), nullptr);
        EXPECT_EQ(target->GetTransform().Parent()->GetGameObject().Name(), parentName);
        EXPECT_EQ(target->GetComponent<Probe>()->labelAtCreate, c.active ? "bg" : "<not created>");
        // The hook ran before anything else of the template was created.
        ASSERT_FALSE(g_log.empty());
        EXPECT_EQ(g_log.front(), "create Launcher");
        // Exactly one creation when Target ends up active: activation by the hook and the
        // instantiation's own activation must not both run it. In the switched-off and moved cases
        // there must be none.
        EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "create Target bg"), c.active ? 1 : 0);
        EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "create Later later"), 1);
        // No helper object is left behind, and every root the hook left alone went under Parent.
        EXPECT_EQ(engine.Objects().size(), before + 4);
        // Target is left out here because the hook may have moved it; its parent was already
        // checked above.
        for (GameObject* root : roots) {
            if (root != target) {
                EXPECT_EQ(root->GetTransform().Parent(), &parent->GetTransform()) << root->Name();
            }
        }
        // Immediate destruction makes the next round start with a clean set of objects, for the
        // search by name as well as for the count.
        DestroyImmediate(parent); // everything of the template lies below it
    }
}

// First's hook destroys Second before Second is created. The answer then holds two roots with no
// null in between, Second's probe never logs a creation, and Third is still activated.
TEST_F(ObjectTemplateTest, ARootThatAnEarlierHookDestroyedIsNotAnswered)
{
    auto t = Load(R"({ "objects": [
      { "id": 1, "name": "First", "components": [ { "type": "Tests.Switcher", "fields": { "target": { "ref": 2 }, "action": "destroy" } } ] },
      { "id": 2, "name": "Second", "components": [ { "type": "Tests.Probe", "fields": { "label": "second" } } ] },
      { "id": 3, "name": "Third" } ] })");
    ASSERT_NE(t, nullptr);
    const size_t before = engine.Objects().size();
    auto roots = t->InstantiateRoots();
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0]->Name(), "First");
    EXPECT_EQ(roots[1]->Name(), "Third");
    EXPECT_TRUE(roots[1]->ActiveInHierarchy());
    EXPECT_EQ(engine.Objects().size(), before + 2);
    EXPECT_THAT(g_log, ElementsAre("create First"));
}

TEST_F(ObjectTemplateTest, MalformedDocumentsAreRefusedWithTheirReason)
{
    struct Case {
        const char* what;
        const char* text;
        const char* error;
    };
    // The expected texts are parts of the message, and several include the path to the fault, such
    // as objects[1]: components[0]. The layer 4294967296 is 2^32, which would turn into 0 if it
    // were cut to 32 bits. In the chain into a cycle, object 2 is not part of the loop between 3
    // and 4 but is reported, as its parents never end at a root.
    const Case cases[] = {
        { "not JSON", R"({ "objects": [ )", "not a JSON document" },
        { "empty text", "", "not a JSON document" },
        { "top level array", "[]", "not a JSON object" },
        { "no objects", R"({ "name": "x" })", "\"objects\" is missing" },
        { "objects not array", R"({ "objects": {} })", "\"objects\" is missing or not an array" },
        { "name not text", R"({ "name": 3, "objects": [] })", "\"name\" is not a text" },
        { "object not object", R"({ "objects": [ 1 ] })", "objects[0]: not a JSON object" },
        { "missing id", R"({ "objects": [ { "name": "a" } ] })", "objects[0]: \"id\" is missing" },
        { "zero id", R"({ "objects": [ { "id": 0 } ] })", "\"id\" is missing or not a positive integer" },
        { "text id", R"({ "objects": [ { "id": "1" } ] })", "\"id\" is missing or not a positive integer" },
        { "duplicate object id", R"({ "objects": [ { "id": 1 }, { "id": 1 } ] })", "objects[1]: duplicate id 1" },
        { "component reuses object id",
            R"({ "objects": [ { "id": 1 }, { "id": 2, "components": [ { "type": "Tests.Probe", "id": 1 } ] } ] })",
            "objects[1]: components[0]: duplicate id 1" },
        { "missing parent", R"({ "objects": [ { "id": 1 }, { "id": 2, "parent": 9 } ] })",
            "objects[1]: parent 9 is not an object of the template" },
        { "parent is a component id",
            R"({ "objects": [ { "id": 1, "components": [ { "type": "Tests.Probe", "id": 5 } ] }, { "id": 2, "parent": 5 } ] })",
            "parent 5 is not an object of the template" },
        { "own parent", R"({ "objects": [ { "id": 1, "parent": 1 } ] })", "cycle" },
        { "cycle of two", R"({ "objects": [ { "id": 1 }, { "id": 2, "parent": 3 }, { "id": 3, "parent": 2 } ] })", "cycle" },
        { "chain into a cycle", R"({ "objects": [ { "id": 1 }, { "id": 2, "parent": 3 }, { "id": 3, "parent": 4 }, { "id": 4, "parent": 3 } ] })",
            "objects[1]: its parents form a cycle (id 2)" },
        { "negative parent", R"({ "objects": [ { "id": 1, "parent": -1 } ] })", "\"parent\" is not an object id" },
        { "position of two", R"({ "objects": [ { "id": 1, "position": [1, 2] } ] })", "\"position\" is not 3 numbers" },
        { "scale text", R"({ "objects": [ { "id": 1, "scale": "big" } ] })", "\"scale\" is not 3 numbers" },
        { "rotation of five", R"({ "objects": [ { "id": 1, "rotation": [0, 0, 0, 1, 0] } ] })", "\"rotation\" is not 3 Euler" },
        { "zero quaternion", R"({ "objects": [ { "id": 1, "rotation": [0, 0, 0, 0] } ] })", "zero quaternion" },
        { "active number", R"({ "objects": [ { "id": 1, "active": 1 } ] })", "\"active\" is not true or false" },
        { "layer too large", R"({ "objects": [ { "id": 1, "layer": 4294967296 } ] })", "\"layer\" is not a 32-bit integer" },
        { "components object", R"({ "objects": [ { "id": 1, "components": {} } ] })", "\"components\" is not an array" },
        { "component without type", R"({ "objects": [ { "id": 1, "components": [ { "id": 2 } ] } ] })",
            "components[0]: \"type\" is missing" },
        { "fields array", R"({ "objects": [ { "id": 1, "components": [ { "type": "Tests.Probe", "fields": [] } ] } ] })",
            "\"fields\" is not a JSON object" },
        { "component enabled text",
            R"({ "objects": [ { "id": 1, "components": [ { "type": "Tests.Probe", "enabled": "no" } ] } ] })",
            "\"enabled\" is not true or false" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_EQ(ObjectTemplate::Parse(c.text, &error), nullptr);
        EXPECT_THAT(error, HasSubstr(c.error));
    }
    // The error text is optional.
    EXPECT_EQ(ObjectTemplate::Parse("{", nullptr), nullptr);
}

// A document can be well formed and still not match the registered types. Such a document parses,
// and what fits is applied: each misfit costs just its own key, component or field, along with a
// warning.
TEST_F(ObjectTemplateTest, WhatDoesNotFitTheRegisteredTypesIsReportedAndSkipped)
{
    // "posiiton" is misspelt on purpose. The three references fail for different reasons: 1 is an
    // object where a Probe is wanted, 10 belongs to the component of the missing type, and 99 is
    // no id in the document.
    auto t = Load(R"({ "name": "Odd", "objects": [
      { "id": 1, "name": "R", "posiiton": [1, 1, 1], "components": [
        { "type": "Tests.Missing", "id": 10 },
        { "type": "Tests.NotCreatable" },
        { "type": "Tests.Probe", "fields": {
          "label": "kept", "speed": "fast", "count": 2.5, "nosuch": 1,
          "sibling": { "ref": 1 }, "any": { "ref": 10 }, "root": { "ref": 99 } } } ] } ] })");
    ASSERT_NE(t, nullptr);
    GameObject* r = t->Instantiate();
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->Components().size(), 2u); // the Transform and the probe
    auto* p = r->GetComponent<Probe>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->label, "kept");
    EXPECT_EQ(p->speed, 0);
    // The value 2.5 is refused, not rounded or cut to 2, so the field keeps its default.
    EXPECT_EQ(p->count, 0);
    EXPECT_TRUE(p->sibling.IsUnset());
    EXPECT_TRUE(p->any.IsUnset());
    EXPECT_TRUE(p->root.IsUnset());
    EXPECT_EQ(p->labelAtCreate, "kept");

    auto warnings = Warnings();
    auto warned = [&](const std::string& part) {
        return std::any_of(warnings.begin(), warnings.end(), [&](const std::string& w) { return w.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(warned("unknown key \"posiiton\""));
    EXPECT_TRUE(warned("unknown component type 'Tests.Missing'"));
    EXPECT_TRUE(warned("'Tests.NotCreatable' is not a component type that can be created"));
    EXPECT_TRUE(warned("Tests.Probe.speed does not take \"fast\""));
    EXPECT_TRUE(warned("Tests.Probe.count does not take 2.5"));
    EXPECT_TRUE(warned("has no field \"nosuch\""));
    EXPECT_TRUE(warned("Tests.Probe.sibling does not take {\"ref\":1}"));  // an object where a component belongs
    EXPECT_TRUE(warned("Tests.Probe.any does not take {\"ref\":10}"));     // the skipped component
    EXPECT_TRUE(warned("Tests.Probe.root does not take {\"ref\":99}"));    // no such id
    // One for the misspelt key, two for the component types, and six for the fields speed, count,
    // nosuch, sibling, any and root: 1 + 2 + 6 = 9.
    EXPECT_EQ(warnings.size(), 9u);
    // The other eight must say which template and object they concern. The one about the misspelt
    // key is not held to that form.
    for (const auto& w : warnings)
        if (w.find("posiiton") == std::string::npos) {
            EXPECT_THAT(w, HasSubstr("ObjectTemplate 'Odd': object 'R' (id 1)"));
        }
}

// References must lead to objects of the same instantiation. If they were resolved once for the
// template, the second copy would point into the first and lose its targets when the first is
// destroyed.
TEST_F(ObjectTemplateTest, EachInstantiationMakesIndependentObjects)
{
    auto t = Load(EVERY_KIND);
    ASSERT_NE(t, nullptr);
    GameObject* first = t->Instantiate();
    GameObject* second = t->Instantiate();
    ASSERT_NE(first, second);
    auto* a1 = Child(first, "A")->GetComponent<Probe>();
    auto* a2 = Child(second, "A")->GetComponent<Probe>();
    EXPECT_EQ(a1->root.Get(), first);
    EXPECT_EQ(a2->root.Get(), second);
    EXPECT_EQ(a2->sibling.Get(), Child(second, "B")->GetComponent<Probe>());
    a1->label = "changed";
    EXPECT_EQ(a2->label, "héllo");

    Ref<Probe> a1Ref(a1);
    // Destroy() is a request that takes effect in the next step, hence the frame before the
    // reference is expected to be empty. The three objects left at the end are those of the second
    // copy.
    Destroy(first);
    Frame();
    EXPECT_FALSE(a1Ref);
    EXPECT_EQ(a2->root.Get(), second);
    EXPECT_EQ(Child(second, "B")->GetComponent<Probe>()->sibling.Get(), a2);
    EXPECT_EQ(engine.ObjectCount(), 3u);
}

// The kid is listed before its parent, and "parent": null marks a root just as a missing key does.
// Roots are numbered by their place in the document, not by where their children stand.
TEST_F(ObjectTemplateTest, SeveralRootsInstantiateInDocumentOrder)
{
    auto t = Load(R"({ "objects": [ { "id": 5, "name": "First" }, { "id": 6, "name": "Kid", "parent": 7 },
      { "id": 7, "name": "Second", "parent": null } ] })");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->RootCount(), 2u);
    auto roots = t->InstantiateRoots();
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0]->Name(), "First");
    EXPECT_EQ(roots[1]->Name(), "Second");
    EXPECT_EQ(roots[1]->GetTransform().Find("Kid")->Parent(), &roots[1]->GetTransform());
    // With several roots, Instantiate() answers the first one; InstantiateRoots() is the call that
    // gives all of them.
    EXPECT_EQ(t->Instantiate()->Name(), "First");

    auto empty = Load(R"({ "objects": [] })");
    ASSERT_NE(empty, nullptr);
    // Null is not proof of an error: a document without objects is a valid template that has no
    // root to answer.
    EXPECT_EQ(empty->Instantiate(), nullptr);
}

TEST_F(ObjectTemplateTest, ToJsonWritesAHierarchyThatReadsBackTheSame)
{
    auto t = Load(EVERY_KIND);
    ASSERT_NE(t, nullptr);
    GameObject* original = t->Instantiate();
    // 0.1f has no exact binary form, so the JSON must carry enough digits to restore the very same
    // float. The checks below use exact equality for that reason.
    original->GetTransform().SetLocalPosition({ 0.1f, -2, 3 });
    original->GetTransform().SetLocalEulerAngles({ 10, 20, 30 });
    GameObject* b = Child(original, "B");
    b->GetTransform().SetLocalScale({ 1, 2, 0.5f });
    // An inactive object and a disabled component must still be written, together with those
    // flags, instead of being left out.
    b->SetActive(false);
    b->GetComponent<Probe>()->SetEnabled(false);
    Child(original, "A")->GetComponent<Probe>()->speed = 0.1f;

    std::string text = ObjectTemplate::ToJson(*original);
    auto copyTemplate = ObjectTemplate::FromObject(*original);
    ASSERT_NE(copyTemplate, nullptr);
    EXPECT_EQ(copyTemplate->ObjectCount(), 3u);
    GameObject* copy = copyTemplate->Instantiate();
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, original);

    // Written again, the copy gives the same document: every value and reference survived.
    EXPECT_EQ(ObjectTemplate::ToJson(*copy), text);
    EXPECT_EQ(copy->GetTransform().LocalPosition(), original->GetTransform().LocalPosition());
    EXPECT_EQ(copy->GetTransform().LocalRotation(), original->GetTransform().LocalRotation());
    EXPECT_EQ(copy->Tag(), "Player");
    GameObject* copyB = Child(copy, "B");
    EXPECT_FALSE(copyB->ActiveSelf());
    EXPECT_FALSE(copyB->GetComponent<Probe>()->Enabled());
    EXPECT_EQ(copyB->GetTransform().LocalScale(), Vector3(1, 2, 0.5f));
    auto* copyA = Child(copy, "A")->GetComponent<Probe>();
    EXPECT_EQ(copyA->speed, 0.1f);
    EXPECT_EQ(copyA->label, "héllo");
    EXPECT_EQ(copyA->root.Get(), copy);
    EXPECT_EQ(copyA->sibling.Get(), copyB->GetComponent<Probe>());
    EXPECT_EQ(copyB->GetComponent<Probe>()->sibling.Get(), copyA);
    EXPECT_THAT(Warnings(), ::testing::IsEmpty());
}

// Sets up one example of each thing that has no place in the document: a reference to an outside
// object, an unregistered component and a child awaiting destruction. The reference of the probe
// to itself is the counterexample that must survive.
TEST_F(ObjectTemplateTest, ToJsonLeavesOutWhatItCannotWrite)
{
    GameObject* outside = GameObject::Create("Outside");
    GameObject* root = GameObject::Create("Root");
    auto* p = root->AddComponent<Probe>();
    p->root = outside;
    p->sibling = p;
    root->AddComponent<Outsider>();
    GameObject* doomed = GameObject::Create("Doomed", root);
    Destroy(doomed); // requested, not yet carried out

    std::string error;
    auto t = ObjectTemplate::Parse(ObjectTemplate::ToJson(*root), &error);
    ASSERT_NE(t, nullptr) << error;
    // The doomed child is still in the hierarchy at this moment, yet it is left out, so one object
    // remains. The warning list below shows that this happens silently.
    EXPECT_EQ(t->ObjectCount(), 1u);
    GameObject* copy = t->Instantiate();
    ASSERT_EQ(copy->Components().size(), 2u);
    auto* cp = copy->GetComponent<Probe>();
    EXPECT_TRUE(cp->root.IsUnset());
    // The self reference leads to the copy, not to the probe it was written from.
    EXPECT_EQ(cp->sibling.Get(), cp);
    EXPECT_THAT(Warnings(),
        ::testing::UnorderedElementsAre(HasSubstr("a component of 'Root' is of an unregistered type"),
            HasSubstr("Tests.Probe.root of 'Root' refers to an object outside the hierarchy")));
}

TEST_F(ObjectTemplateTest, LoadSceneReplacesOrAddsToTheCurrentScene)
{
    auto scene = Load(R"({ "name": "Menu", "objects": [ { "id": 1, "name": "Menu" }, { "id": 2, "name": "Music" } ] })");
    ASSERT_NE(scene, nullptr);
    GameObject* old = GameObject::Create("Old");
    GameObject* keeper = GameObject::Create("Keeper");
    keeper->MarkSurviveSceneLoad();
    Ref<GameObject> oldRef(old);
    int sceneBefore = engine.CurrentScene();

    // The replacing load is complete on return: without a frame in between, the old object is gone
    // and the marked one is still alive.
    auto roots = LoadScene(*scene);
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_FALSE(oldRef);
    EXPECT_TRUE(keeper->IsAlive());
    EXPECT_EQ(engine.CurrentScene(), sceneBefore + 1);
    EXPECT_EQ(roots[0]->Scene(), engine.CurrentScene());
    EXPECT_EQ(GameObject::Find("Music"), roots[1]);

    auto added = LoadScene(*scene, SceneLoadMode::Additive);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_TRUE(roots[0]->IsAlive());
    // Keeper, the two roots of the first load and the two of the additive one make 1 + 2 + 2 = 5.
    // An additive load joins the current scene, so the scene number stays as it was.
    EXPECT_EQ(engine.RootObjects().size(), 5u);
    EXPECT_EQ(engine.CurrentScene(), sceneBefore + 1);
}

TEST(ObjectTemplateNoEngineTest, InstantiateReportsAndReturnsNull)
{
    // A plain TEST is used because the fixture would create an engine. The check makes sure that
    // no engine of another test is still current; parsing itself works without one.
    ASSERT_EQ(Engine::Current(), nullptr);
    auto t = ObjectTemplate::Parse(R"({ "name": "Lonely", "objects": [ { "id": 1 } ] })");
    ASSERT_NE(t, nullptr);
    Console::ClearRecent();
    EXPECT_EQ(t->Instantiate(), nullptr);
    auto recent = Console::Recent();
    ASSERT_EQ(recent.size(), 1u);
    EXPECT_EQ(recent[0].type, LogType::Error);
    EXPECT_THAT(recent[0].message, HasSubstr("'Lonely': no engine"));
}

namespace {

// A one-object template whose probe's "label" field holds `value`. The value sits six levels
// down: the document, "objects", the object, "components", the component and "fields".
std::string WithLabel(const std::string& value)
{
    return R"({ "name": "Deep", "objects": [ { "id": 1, "components": [ { "type": "Tests.Probe", "fields": { "label": )" + value
        + " } } ] } ] }";
}

// For example, 3 levels give [[[]]]: the arrays are empty except for the next one inside, so the
// depth equals the count.
std::string NestedArrays(size_t levels)
{
    return std::string(levels, '[') + std::string(levels, ']');
}

} // namespace

TEST_F(ObjectTemplateTest, DocumentsNestedBeyondTheLimitAreRefusedBeforeParsing)
{
    struct Case {
        const char* what;
        std::string text;
        bool accepted;
    };
    // With the 64 levels named in the message, 64 - 6 = 58 arrays end exactly at the limit and 59
    // make 65. The unclosed braces are bad JSON too, but the depth must be the reason reported, so
    // it is checked before the syntax. Brackets within quotes must not be counted.
    const Case cases[] = {
        { "at the limit", WithLabel(NestedArrays(MAX_DOCUMENT_NESTING - 6)), true },
        { "one level beyond", WithLabel(NestedArrays(MAX_DOCUMENT_NESTING - 5)), false },
        { "twenty thousand levels", WithLabel(NestedArrays(20000)), false },
        { "unclosed, as deep", WithLabel(std::string(20000, '{')), false },
        { "brackets inside a text do not nest", WithLabel("\"" + std::string(20000, '[') + "\""), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto t = ObjectTemplate::Parse(c.text, &error);
        EXPECT_EQ(t != nullptr, c.accepted) << error;
        if (!c.accepted)
            EXPECT_THAT(error, HasSubstr("deeper than 64 levels"));
        else
            EXPECT_NE(t->Instantiate(), nullptr);
    }
}

TEST_F(ObjectTemplateTest, ARefusedFieldValueIsNamedByItsKindOrCutShort)
{
    struct Case {
        const char* what;
        std::string value;
        std::string shown;
    };
    const std::string longText(5000, 'x');
    // In a shortened text, the opening quote, 59 letters and the 4 characters of " ..." make 64.
    // The text with the two-byte character has 63 + 2 = 65 bytes, and its cut must not leave half
    // of that character. In the asset address the long member is shortened by itself, which keeps
    // the keys and the closing brace readable.
    const Case cases[] = {
        { "nested arrays", NestedArrays(50), "a JSON array" },
        { "an object", R"({ "a": { "b": [1, 2, 3] } })", "a JSON object" },
        { "a long text", "\"" + longText + "\"", "\"" + std::string(59, 'x') + " ..." },
        { "a text with a character cut in two", "\"" + std::string(63, 'x') + "\xc3\xa9\"", "\"" + std::string(59, 'x') + " ..." },
        { "a reference", R"({ "ref": 77 })", R"({"ref":77})" },
        { "an asset address", R"({ "bundle": "fx.bundle", "asset": ")" + longText + "\" }",
            R"({"bundle":"fx.bundle","asset":")" + std::string(59, 'x') + " ...}" },
        { "a number", "12.5", "12.5" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Console::ClearRecent();
        // "count" takes a 32-bit integer: none of these fits it.
        std::string text = WithLabel("\"kept\"");
        // Puts the misfit in front of "label", so that finding "kept" afterwards proves that a
        // refused field does not stop the ones after it.
        text.insert(text.find("\"label\""), "\"count\": " + c.value + ", ");
        auto t = Load(text);
        ASSERT_NE(t, nullptr);
        GameObject* go = t->Instantiate();
        ASSERT_NE(go, nullptr);
        EXPECT_EQ(go->GetComponent<Probe>()->label, "kept");
        const auto warnings = Warnings();
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_THAT(warnings[0], HasSubstr("Tests.Probe.count does not take " + c.shown + "; field skipped"));
        // Bounds the whole message, so a value of 5000 characters cannot flood the log.
        EXPECT_LT(warnings[0].size(), 200u);
    }
}

namespace {

// Objects 1..count, each the parent of the next.
std::string Chain(size_t count)
{
    // Chain(3) gives object 1 as the root, 2 below 1 and 3 below 2, which is three levels deep.
    // The first object is written unconditionally, so the count is expected to be at least 1.
    std::string text = R"({ "name": "Chain", "objects": [ { "id": 1 })";
    for (size_t i = 2; i <= count; ++i)
        text += R"(, { "id": )" + std::to_string(i) + R"(, "parent": )" + std::to_string(i - 1) + " }";
    return text + "] }";
}

} // namespace

// The engine walks hierarchies recursively: a chain as long as the document is refused.
TEST_F(ObjectTemplateTest, AHierarchyDeeperThanTheLimitIsRefused)
{
    // A chain of exactly the maximum length must parse and also survive instantiation, since the
    // limit exists for the recursive walks.
    auto deepest = Load(Chain(ObjectTemplate::MAX_DEPTH));
    ASSERT_NE(deepest, nullptr);
    GameObject* root = deepest->Instantiate();
    ASSERT_NE(root, nullptr);
    // Starts at 1 for the root and adds one per step down. The walk ends at the object without
    // children, so the total is the number of objects in the chain.
    size_t levels = 1;
    for (Transform* t = &root->GetTransform(); t->Children().size() == 1; t = t->Children().front())
        ++levels;
    EXPECT_EQ(levels, ObjectTemplate::MAX_DEPTH);
    DestroyImmediate(root);

    // Both lengths must name objects[256], the 257th object: it is the first one too deep, however
    // much longer the chain goes on.
    for (size_t count : { ObjectTemplate::MAX_DEPTH + 1, size_t(2000) }) {
        std::string error;
        EXPECT_EQ(ObjectTemplate::Parse(Chain(count), &error), nullptr) << count;
        EXPECT_THAT(error, HasSubstr("objects[256]: lies deeper than 256 levels of parents")) << count;
    }
    // Depth, not count: as many objects side by side are a template like any other.
    std::string wide = R"({ "objects": [ { "id": 1 })";
    // All 1999 further objects are children of object 1, so the hierarchy has two levels although
    // it has as many objects as the chain refused above.
    for (int i = 2; i <= 2000; ++i)
        wide += R"(, { "id": )" + std::to_string(i) + R"(, "parent": 1 })";
    EXPECT_NE(Load(wide + "] }"), nullptr);
}
