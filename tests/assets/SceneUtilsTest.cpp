// Scene utilities over one fixture hierarchy, baked lighting carried by LightmapUtils (in memory
// and end to end through the bundle tool), and the render asset kinds of the bundle container.
#include "AssetsFixture.h"

#include "framework/assets/AssetTypes.h"
#include "framework/assets/LightmapUtils.h"
#include "framework/assets/SceneUtils.h"
#include "platform/Collider.h"
#include "platform/Material.h"
#include "platform/Mesh.h"
#include "platform/ObjectTemplate.h"
#include "platform/RenderSettings.h"
#include "platform/Renderer.h"
#include "platform/Sprite.h"
#include "platform/Texture.h"
#include "platform/TypeRegistry.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <functional>
#include <sys/wait.h>

using namespace AssetTests;
using Basalt::SceneUtils;
using Platform::GameObject;
using Platform::Transform;
using Platform::Vector3;

namespace {

// Marks objects for the component searches.
class Marker final : public Platform::Component {
public:
    // Set by mark() to the same text that keys the marker in m, so a search result can be compared
    // as plain text.
    std::string label;
};

// Each fixture below calls this from SetUp(), so it runs once per test in the same process and
// repeated registration has to be harmless.
void RegisterTestTypes() { Basalt::RegisterAssetTypes(); }

using Platform::BoxCollider;
using Platform::MeshRenderer;

// Root
// ├─ Body (tag Player, marker body)
// │   ├─ BackDoor1
// │   └─ Hand (marker hand, renderer with the shared material, a box then a sphere collider)
// │       └─ Mount
// ├─ Hidden (inactive, marker hidden)
// │   ├─ Hand (renderer without a material)
// │   └─ Gem (tag Loot, marker hidden-gem, renderer with the shared material, a box collider)
// └─ Legs (a sphere collider)
//     ├─ Gem (tag Loot, marker gem)
//     └─ Hand
class SceneUtilsTest : public ::testing::Test {
protected:
    // Declared before the engine, which keeps a pointer to it: members are built in this order and
    // destroyed in reverse, so the clock outlives the engine.
    Platform::ManualClock clock;
    Platform::Engine engine { { .clock = &clock } };
    // Put on two renderers, one active and one under Hidden, so a write that reaches the material
    // itself instead of a copy would show through both.
    std::shared_ptr<Platform::Material> shared = std::make_shared<Platform::Material>("Shared");
    // Objects by a key that is unique in the fixture, since names are not: there are three objects
    // called Hand and two called Gem. The maps hold bare pointers and free nothing.
    std::map<std::string, GameObject*> o;
    std::map<std::string, Marker*> m;
    std::map<std::string, MeshRenderer*> r;
    // Keyed like o, except that the second collider on Body/Hand is kept as "Body/Hand 2", which
    // lets a test tell "the first collider" from "every collider".
    std::map<std::string, Platform::Collider*> c;

    void SetUp() override
    {
        RegisterTestTypes();
        // The parent is given by key and must have been made earlier, as o.at() throws for an
        // unknown one. The order of the calls also sets the order of siblings, and the searches
        // depend on it: Body comes before Hidden, and Hidden before Legs.
        auto make = [&](const std::string& key, const std::string& name, const std::string& parent) {
            GameObject* go = GameObject::Create(name, parent.empty() ? nullptr : o.at(parent));
            o[key] = go;
            return go;
        };
        // Files the marker under its label, not under the object's key, so the one on "Body/Hand"
        // is m["hand"].
        auto mark = [&](const std::string& key, const std::string& label) {
            m[label] = o.at(key)->AddComponent<Marker>();
            m[label]->label = label;
        };
        make("Root", "Root", "");
        make("Body", "Body", "Root")->SetTag("Player");
        make("BackDoor1", "BackDoor1", "Body");
        make("Body/Hand", "Hand", "Body");
        make("Mount", "Mount", "Body/Hand");
        make("Hidden", "Hidden", "Root");
        make("Hidden/Hand", "Hand", "Hidden");
        make("Hidden/Gem", "Gem", "Hidden")->SetTag("Loot");
        make("Legs", "Legs", "Root");
        make("Legs/Gem", "Gem", "Legs")->SetTag("Loot");
        make("Legs/Hand", "Hand", "Legs");
        mark("Root", "root");
        mark("Body", "body");
        mark("Body/Hand", "hand");
        mark("Hidden", "hidden");
        mark("Hidden/Gem", "hidden-gem");
        mark("Legs/Gem", "gem");
        // Hidden/Hand gets a renderer here but no material below, which gives the render queue
        // test a renderer with nothing to copy.
        for (const char* key : { "Body/Hand", "Hidden/Hand", "Hidden/Gem" })
            r[key] = o.at(key)->AddComponent<MeshRenderer>();
        r["Body/Hand"]->SetSharedMaterial(shared);
        r["Hidden/Gem"]->SetSharedMaterial(shared);
        c["Body/Hand"] = o.at("Body/Hand")->AddComponent<BoxCollider>();
        c["Body/Hand 2"] = o.at("Body/Hand")->AddComponent<Platform::SphereCollider>();
        c["Legs"] = o.at("Legs")->AddComponent<Platform::SphereCollider>();
        c["Hidden/Gem"] = o.at("Hidden/Gem")->AddComponent<BoxCollider>();
        // Only Hidden's own flag is cleared. Its Hand and Gem keep theirs but count as inactive
        // through the parent, and that is the difference the searches with and without inactive
        // objects are tested on.
        o.at("Hidden")->SetActive(false);
    }

    // Compares by identity, because names repeat. A null gives "none", which the tables use as the
    // expected text for a miss, and an object from outside the fixture gives "?", so a wrong
    // result fails with readable text.
    std::string KeyOf(const GameObject* go) const
    {
        if (!go)
            return "none";
        for (const auto& [key, value] : o)
            if (value == go)
                return key;
        return "?";
    }
    // Keeps the order of the list, so a comparison checks the order of the walk as well as the
    // objects it found.
    static std::vector<std::string> Labels(const std::vector<Marker*>& list)
    {
        std::vector<std::string> out;
        for (const Marker* x : list)
            out.push_back(x->label);
        return out;
    }
};

} // namespace

TEST_F(SceneUtilsTest, SearchesFindTheObjectsOfTheirWalk)
{
    struct Case {
        const char* what;
        // The search is stored and not run until the loop reaches its row, and each overload is
        // brought to the same result type, so that GameObject, component and transform forms share
        // one table.
        std::function<const GameObject*()> run;
        const char* expected;
    };
    GameObject* root = o["Root"];
    // The expected keys follow from child order and from who is active. For "Gem", FindChild()
    // reaches Hidden/Gem first, as Hidden stands before Legs and inactive branches are walked. For
    // the tag "Loot", which the same two objects carry, FindChildByTag() passes over the inactive
    // one and gives Legs/Gem.
    const Case cases[] = {
        { "FindChild finds the start itself", [&] { return SceneUtils::FindChild(root, "Root"); }, "Root" },
        { "FindChild: the one under the earlier child", [&] { return SceneUtils::FindChild(root, "Hand"); }, "Body/Hand" },
        { "FindChild walks inactive branches", [&] { return SceneUtils::FindChild(root, "Gem"); }, "Hidden/Gem" },
        { "FindChild compares exactly", [&] { return SceneUtils::FindChild(root, "backdoor1"); }, "none" },
        { "FindChild of a component", [&] { return SceneUtils::FindChild(m["body"], "Mount"); }, "Mount" },
        { "FindChild of a transform", [&] { return &SceneUtils::FindChild(&o["Legs"]->GetTransform(), "Hand")->GetGameObject(); }, "Legs/Hand" },
        { "FindChild of nothing", [&] { return SceneUtils::FindChild(static_cast<GameObject*>(nullptr), "Root"); }, "none" },
        { "FindChildBySubstring ignores case", [&] { return SceneUtils::FindChildBySubstring(root, "DOOR"); }, "BackDoor1" },
        { "FindChildBySubstring from a subtree", [&] { return SceneUtils::FindChildBySubstring(o["Legs"], "aNd"); }, "Legs/Hand" },
        { "FindChildBySubstring finds nothing", [&] { return SceneUtils::FindChildBySubstring(root, "window"); }, "none" },
        { "FindChildByTag skips inactive objects", [&] { return SceneUtils::FindChildByTag(root, "Loot"); }, "Legs/Gem" },
        { "FindChildByTag", [&] { return SceneUtils::FindChildByTag(m["root"], "Player"); }, "Body" },
        { "FindChildByTag takes the start as it is", [&] { return SceneUtils::FindChildByTag(o["Hidden"], "Untagged"); }, "Hidden" },
        { "FindChildByTag sees nothing below an inactive start", [&] { return SceneUtils::FindChildByTag(o["Hidden"], "Loot"); }, "none" },
        { "FindFirstChild", [&] { return &SceneUtils::FindFirstChild(&root->GetTransform())->GetGameObject(); }, "Body" },
        { "FindTopParent", [&] { return SceneUtils::FindTopParent(o["Mount"]); }, "Root" },
        { "FindTopParent of a component", [&] { return SceneUtils::FindTopParent(m["hidden-gem"]); }, "Root" },
        { "FindTopParent of a root", [&] { return SceneUtils::FindTopParent(root); }, "Root" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyOf(c.run()), c.expected) << c.what;
    // Kept out of the table, whose transform rows follow the result to its game object: Mount has
    // no children, so the result here is null.
    EXPECT_EQ(SceneUtils::FindFirstChild(&o["Mount"]->GetTransform()), nullptr);
}

TEST_F(SceneUtilsTest, AncestorAndDescendantBothWays)
{
    struct Case {
        const char* a;
        const char* b;
        // One expected value serves both directions, since IsDescendantOf(b, a) has to equal
        // IsAncestorOf(a, b).
        bool aIsAncestorOfB;
    };
    // Body with itself is true: an object counts as its own ancestor and its own descendant.
    // Body/Hand and Legs/Hand share a name but lie in different branches, so a comparison by name
    // would give the wrong answer there.
    const Case cases[] = {
        { "Root", "Mount", true }, { "Mount", "Root", false }, { "Body", "Body", true }, { "Legs", "Mount", false },
        { "Hidden", "Hidden/Gem", true }, { "Body/Hand", "Legs/Hand", false },
    };
    for (const Case& c : cases) {
        GameObject* a = o[c.a];
        GameObject* b = o[c.b];
        EXPECT_EQ(SceneUtils::IsAncestorOf(a, b), c.aIsAncestorOfB) << c.a << " / " << c.b;
        EXPECT_EQ(SceneUtils::IsAncestorOf(&a->GetTransform(), &b->GetTransform()), c.aIsAncestorOfB) << c.a << " / " << c.b;
        // The four forms of the other direction agree with the walk up.
        EXPECT_EQ(SceneUtils::IsDescendantOf(b, a), c.aIsAncestorOfB) << c.b << " in " << c.a;
        EXPECT_EQ(SceneUtils::IsDescendantOf(b, &a->GetTransform()), c.aIsAncestorOfB);
        EXPECT_EQ(SceneUtils::IsDescendantOf(&b->GetTransform(), a), c.aIsAncestorOfB);
        EXPECT_EQ(SceneUtils::IsDescendantOf(&b->GetTransform(), &a->GetTransform()), c.aIsAncestorOfB);
    }
    // A null start has no parents to walk, so the answer is false and nothing is dereferenced.
    EXPECT_FALSE(SceneUtils::IsDescendantOf(static_cast<GameObject*>(nullptr), o["Root"]));
}

TEST_F(SceneUtilsTest, ComponentSearchesWithAndWithoutInactiveObjects)
{
    // Turns a missing component into "none", so that a failed search can be compared like any
    // other result.
    auto label = [](const Marker* x) { return x ? x->label : std::string("none"); };
    EXPECT_EQ(label(SceneUtils::FindComponentInParents<Marker>(o["Mount"])), "hand");
    EXPECT_EQ(label(SceneUtils::FindComponentInParents<Marker>(m["hand"])), "body"); // not the start's own
    EXPECT_EQ(label(SceneUtils::FindComponentInParents<Marker>(o["Root"])), "none");
    EXPECT_EQ(label(SceneUtils::FindComponentInParents<Marker>(static_cast<GameObject*>(nullptr))), "none");
    EXPECT_EQ(label(SceneUtils::FindComponentInThisOrParents<Marker>(m["hand"])), "hand");
    // BackDoor1 has no marker of its own, so the search goes on to its parent, Body.
    EXPECT_EQ(label(SceneUtils::FindComponentInThisOrParents<Marker>(o["BackDoor1"])), "body");
    EXPECT_EQ(label(SceneUtils::GetComponentInChildrenOnly<Marker>(o["Root"])), "body"); // the start is not searched
    // Hidden/Gem does carry a marker, but it is inactive through its parent, and without the extra
    // argument such objects are left out.
    EXPECT_EQ(label(SceneUtils::GetComponentInChildrenOnly<Marker>(o["Hidden"])), "none");
    EXPECT_EQ(label(SceneUtils::GetComponentInChildrenOnly<Marker>(m["gem"])), "none");
    // The labels come in the order of the walk: Body, then Hand beneath it, then Gem under Legs.
    // The start's own "root" is missing, whereas GetComponentsInChildren() below includes it.
    EXPECT_EQ(Labels(SceneUtils::GetComponentsInChildrenOnly<Marker>(o["Root"])), (std::vector<std::string> { "body", "hand", "gem" }));
    // With inactive objects included, the Hidden branch appears at its place among the siblings,
    // between Body's subtree and that of Legs, and not at the end.
    EXPECT_EQ(Labels(SceneUtils::GetComponentsInChildrenOnly<Marker>(o["Root"], true)),
              (std::vector<std::string> { "body", "hand", "hidden", "hidden-gem", "gem" }));
    EXPECT_TRUE(SceneUtils::GetComponentsInChildrenOnly<Marker>(static_cast<GameObject*>(nullptr)).empty());
    // The engine layer's own searches the utilities stand on.
    EXPECT_EQ(Labels(o["Root"]->GetComponentsInChildren<Marker>()), (std::vector<std::string> { "root", "body", "hand", "gem" }));
    EXPECT_EQ(label(o["Mount"]->GetComponentInParent<Marker>()), "hand");
    EXPECT_EQ(label(o["Hidden/Hand"]->GetComponentInParent<Marker>()), "root"); // the inactive parents are passed over
    // With the flag set, the inactive parent Hidden is considered, and it is nearer than Root.
    EXPECT_EQ(label(o["Hidden/Hand"]->GetComponentInParent<Marker>(true)), "hidden");
}

TEST_F(SceneUtilsTest, RenderersSwitchOnActiveObjectsOrAll)
{
    SceneUtils::EnableRenderers(o["Root"], false);
    EXPECT_FALSE(r["Body/Hand"]->Enabled());
    // Both renderers under Hidden stay on, because the call without a third argument reaches
    // active objects only.
    EXPECT_TRUE(r["Hidden/Hand"]->Enabled());
    EXPECT_TRUE(r["Hidden/Gem"]->Enabled());
    // The second argument is the new state and the third includes inactive objects, so this call
    // switches off the two that the first one left alone.
    SceneUtils::EnableRenderers(m["root"], false, true);
    EXPECT_FALSE(r["Hidden/Hand"]->Enabled());
    EXPECT_FALSE(r["Hidden/Gem"]->Enabled());
    // Only Body's subtree is switched back on. Hidden/Gem is outside it and stays off from the
    // call before.
    SceneUtils::EnableRenderers(o["Body"], true);
    EXPECT_TRUE(r["Body/Hand"]->Enabled());
    EXPECT_FALSE(r["Hidden/Gem"]->Enabled());
}

TEST_F(SceneUtilsTest, CollidersSwitchOnActiveObjectsAndTheFirstOfEachEverywhere)
{
    SceneUtils::EnableColliders(o["Root"], false);
    // Both colliders on the one object go off here. EnableRenderersAndColliders() further down
    // treats the second one differently.
    EXPECT_FALSE(c["Body/Hand"]->Enabled());
    EXPECT_FALSE(c["Body/Hand 2"]->Enabled());
    EXPECT_FALSE(c["Legs"]->Enabled());
    EXPECT_TRUE(c["Hidden/Gem"]->Enabled()); // inactive
    // The list is empty although the collider on Hidden/Gem is still enabled: a collider on an
    // inactive object does not count as active.
    EXPECT_TRUE(Platform::Collider::Active().empty());
    // Switches the active colliders on again, so that what the next call turns off, and what it
    // leaves on, can be seen.
    SceneUtils::EnableColliders(m["root"], true);
    // The whole subtree, active or not, but only the first collider and renderer of each object.
    SceneUtils::EnableRenderersAndColliders(o["Root"], false);
    EXPECT_FALSE(c["Body/Hand"]->Enabled());
    // Still on from the EnableColliders() call above, as only the first collider of Body/Hand was
    // touched.
    EXPECT_TRUE(c["Body/Hand 2"]->Enabled());
    EXPECT_FALSE(c["Legs"]->Enabled());
    EXPECT_FALSE(c["Hidden/Gem"]->Enabled());
    for (const auto& [key, renderer] : r)
        EXPECT_FALSE(renderer->Enabled()) << key;
    // Starts from an inactive object and still reaches its children, while Body/Hand, in another
    // branch, keeps the state it had.
    SceneUtils::EnableRenderersAndColliders(m["hidden"], true);
    EXPECT_TRUE(c["Hidden/Gem"]->Enabled());
    EXPECT_TRUE(r["Hidden/Hand"]->Enabled());
    EXPECT_FALSE(r["Body/Hand"]->Enabled());
}

TEST_F(SceneUtilsTest, BoxColliderFitsTwoWorldCornersInEveryForm)
{
    struct Case {
        const char* form;
        Vector3 position, euler, scale; // of the collider's object
        // The expected box is worked out from these local corners, while the call under test gets
        // the same corners as world points.
        Vector3 localA, localB;         // the corners in its local space
    };
    // The rows mix position, rotation and uneven scale, so a fit that left one of them out when
    // going back to local space would miss. Several rows give corners that are not in order from
    // low to high on each axis, such as (2, 0, 0) with (0, 4, 6).
    const Case cases[] = {
        { "vectors", {}, {}, { 1, 1, 1 }, { 2, 0, 0 }, { 0, 4, 6 } },
        { "vectors", { 3, -1, 2 }, { 0, 90, 0 }, { 2, 1, 0.5f }, { 2, 0, 0 }, { 0, 4, 6 } },
        { "objects", { 1, 1, 1 }, { 30, 45, 0 }, { 2, 2, 2 }, { -1, 3, 0.5f }, { 2, 0, 2 } },
        { "components", { 0, 5, 0 }, { 0, 0, 90 }, { 1, 3, 1 }, { 1, 1, 1 }, { -1, -1, -1 } },
        { "floats", { 2, 0, 0 }, { 0, 180, 0 }, { 1, 1, 1 }, { 0, 0, 0 }, { 4, 2, 1 } },
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.form);
        GameObject* go = GameObject::Create("Trigger");
        go->GetTransform().SetPosition(k.position);
        go->GetTransform().SetEulerAngles(k.euler);
        go->GetTransform().SetLocalScale(k.scale);
        auto* box = go->AddComponent<BoxCollider>();
        // Takes the local corner into the world through the object's own transform.
        // ResizeBoxCollider() has to undo exactly this, so the transform must be complete before
        // these two lines.
        const Vector3 a = go->GetTransform().TransformPoint(k.localA);
        const Vector3 b = go->GetTransform().TransformPoint(k.localB);
        // A std::string, so that the comparisons below compare text; == between a const char* and
        // a literal would compare addresses.
        const std::string form = k.form;
        if (form == "vectors") {
            SceneUtils::ResizeBoxCollider(go, a, b);
        } else if (form == "objects" || form == "components") {
            // The two corner objects are roots, not children of the trigger, so their world
            // positions are simply the points set on them.
            GameObject* ca = GameObject::Create("A");
            GameObject* cb = GameObject::Create("B");
            ca->GetTransform().SetPosition(a);
            cb->GetTransform().SetPosition(b);
            if (form == "objects")
                SceneUtils::ResizeBoxCollider(go, ca, cb);
            else
                SceneUtils::ResizeBoxCollider(box, &ca->GetTransform(), &cb->GetTransform());
        } else {
            SceneUtils::ResizeBoxCollider(box, a.x, a.y, a.z, b.x, b.y, b.z);
        }
        // Sorts the corners on each axis. For the "objects" row, (-1, 3, 0.5) and (2, 0, 2) give
        // lo (-1, 0, 0.5) and hi (2, 3, 2), so the centre must be (0.5, 1.5, 1.25) and the size
        // (3, 3, 1.5). The size is never negative, whichever corner comes first.
        const Vector3 lo { std::min(k.localA.x, k.localB.x), std::min(k.localA.y, k.localB.y), std::min(k.localA.z, k.localB.z) };
        const Vector3 hi { std::max(k.localA.x, k.localB.x), std::max(k.localA.y, k.localB.y), std::max(k.localA.z, k.localB.z) };
        // Compared with a tolerance, as the trip to world space and back through rotation and
        // scale rounds the floats.
        EXPECT_TRUE(ApproxEqual(box->center, (lo + hi) * 0.5f, 1e-3f)) << box->center.x << "," << box->center.y << "," << box->center.z;
        EXPECT_TRUE(ApproxEqual(box->size, hi - lo, 1e-3f)) << box->size.x << "," << box->size.y << "," << box->size.z;
    }
    // The Part's own figures, and a bounds' corners.
    GameObject* plain = GameObject::Create("Plain");
    auto* box = plain->AddComponent<BoxCollider>();
    SceneUtils::ResizeBoxCollider(plain, Vector3 { 2, 0, 0 }, Vector3 { 0, 4, 6 });
    // Exact comparison works here: the object has no rotation, scale or offset, and the halves of
    // 2, 4 and 6 are exact.
    EXPECT_EQ(box->center, Vector3(1, 2, 3));
    EXPECT_EQ(box->size, Vector3(2, 4, 6));
    // The second vector of the bounds is half its size. The corners are therefore (-1, -2, -3) and
    // (1, 2, 3), which gives the centre (0, 0, 0) and the size (2, 4, 6).
    SceneUtils::ResizeBoxCollider(box, Platform::Bounds { { 0, 0, 0 }, { 1, 2, 3 } });
    EXPECT_EQ(box->center, Vector3(0, 0, 0));
    EXPECT_EQ(box->size, Vector3(2, 4, 6));
    // With an object, only its first collider, when that is a box.
    GameObject* sphereFirst = GameObject::Create("SphereFirst");
    sphereFirst->AddComponent<Platform::SphereCollider>();
    auto* second = sphereFirst->AddComponent<BoxCollider>();
    SceneUtils::ResizeBoxCollider(sphereFirst, Vector3 { 2, 0, 0 }, Vector3 { 0, 4, 6 });
    // Still the size the box was created with: the object's first collider is a sphere, so the
    // call changed nothing and did not go on to the box behind it.
    EXPECT_EQ(second->size, Vector3(1, 1, 1));
    SceneUtils::ResizeBoxCollider(second, Vector3 { 2, 0, 0 }, Vector3 { 0, 4, 6 }); // a component: its object's box
    EXPECT_EQ(second->size, Vector3(2, 4, 6));
}

TEST_F(SceneUtilsTest, SetRenderQueueLeavesTheSharedMaterialAsItWas)
{
    // The call also reaches the inactive Hidden/Gem. Each renderer with a material gets a copy of
    // its own to carry the new queue, because writing to the shared one would change everything
    // drawn with it.
    SceneUtils::SetRenderQueue(o["Root"], 3100);
    EXPECT_EQ(shared->RenderQueue(), Platform::Material::GEOMETRY_QUEUE);
    ASSERT_TRUE(r["Body/Hand"]->HasOwnMaterial());
    EXPECT_EQ(r["Body/Hand"]->MaterialForDrawing()->RenderQueue(), 3100);
    EXPECT_EQ(r["Hidden/Gem"]->MaterialForDrawing()->RenderQueue(), 3100);
    // Two renderers that shared one material now have two separate copies, which is what lets the
    // colour change further down stay with one of them.
    EXPECT_NE(r["Body/Hand"]->MaterialForDrawing(), r["Hidden/Gem"]->MaterialForDrawing());
    EXPECT_EQ(r["Body/Hand"]->MaterialForDrawing()->Name(), "Shared (Instance)");
    // The link to the shared material remains beside the copy; only what is used for drawing has
    // changed.
    EXPECT_EQ(r["Body/Hand"]->SharedMaterial(), shared.get());
    EXPECT_FALSE(r["Hidden/Hand"]->HasOwnMaterial()); // no material, none made
    // A later change through one renderer reaches that renderer alone.
    r["Body/Hand"]->GetMaterial()->SetMainColor({ 1, 0, 0, 1 });
    EXPECT_EQ(shared->MainColor(), Platform::Color::White());
    EXPECT_EQ(r["Hidden/Gem"]->GetMaterial()->MainColor(), Platform::Color::White());
    // A new shared material drops the copy.
    r["Body/Hand"]->SetSharedMaterial(shared);
    // Assigning a shared material wins over the copy even when it is the same one as before, so
    // the queue of 3100 and the colour set on the copy no longer apply to this renderer.
    EXPECT_EQ(r["Body/Hand"]->MaterialForDrawing(), shared.get());
}

TEST_F(SceneUtilsTest, CreateBoneAndHideFlags)
{
    Transform* bone = SceneUtils::CreateBone(&o["Body/Hand"]->GetTransform());
    ASSERT_NE(bone, nullptr);
    EXPECT_EQ(bone->GetGameObject().Name(), "HandBone");
    // The bone is a sibling of Hand, not a child of it: it is named after Hand and placed under
    // Hand's parent.
    EXPECT_EQ(bone->Parent(), &o["Body"]->GetTransform());
    EXPECT_EQ(SceneUtils::CreateBone(nullptr), nullptr);
    // Counted after the bone was made, so the comparison covers SetHideFlags() alone, which must
    // neither add nor remove objects nor switch the root off.
    const size_t before = engine.ObjectCount();
    SceneUtils::SetHideFlags(o["Root"], 61);
    EXPECT_EQ(engine.ObjectCount(), before);
    EXPECT_TRUE(o["Root"]->ActiveSelf());
}

// ---------------------------------------------------------------- LightmapUtils in memory

class LightmapUtilsMemory : public ::testing::Test {
protected:
    Platform::ManualClock clock;
    Platform::Engine engine { { .clock = &clock } };
    // Owns the textures. A Ref is made from a bare pointer, so without this list they would be
    // gone as soon as Tex() returned. Growth of the vector moves the shared pointers but not the
    // textures they point to.
    std::vector<std::shared_ptr<Platform::Texture>> textures;

    void SetUp() override { RegisterTestTypes(); }
    Platform::Ref<Platform::Texture> Tex(const std::string& name)
    {
        textures.push_back(std::make_shared<Platform::Texture>(name, 4, 4));
        return Platform::Ref<Platform::Texture>(textures.back().get());
    }
    // An unset reference reads as "none", which is how the table below writes a lightmap without a
    // colour or direction texture.
    static std::string NameOf(const Platform::Ref<Platform::Texture>& t) { return t ? t->Name() : "none"; }
};

TEST_F(LightmapUtilsMemory, LightmapsTakeTheLongerArrayOrStayWhenThereAreNone)
{
    auto probes = std::make_shared<Platform::LightProbes>("Probes", std::vector<Vector3> {}, std::vector<Platform::SphericalHarmonicsL2> {});
    struct Case {
        int far;
        int near;
        std::vector<std::string> colours; // expected per lightmap
        std::vector<std::string> directions;
    };
    // The number of lightmaps is the longer of the two arrays, and the shorter one is filled up
    // with unset references. With far 3 and near 1 there are three lightmaps, and only the first
    // has a direction; with far 1 and near 2 there are two, and the second has no colour. With
    // both empty, the lightmap set before the call stays.
    const Case cases[] = {
        { 3, 1, { "far0", "far1", "far2" }, { "near0", "none", "none" } },
        { 1, 2, { "far0", "none" }, { "near0", "near1" } },
        { 0, 0, { "old" }, { "none" } }, // unchanged
    };
    for (const Case& c : cases) {
        // The settings are shared through Current() and would carry over from the row before, so
        // each row starts from one known lightmap, no probes and the mode that the call should
        // replace.
        Platform::LightmapSettings::Current().lightmaps = { { Tex("old"), {} } };
        Platform::LightmapSettings::Current().lightProbes = {};
        Platform::LightmapSettings::Current().lightmapsMode = Platform::LightmapsMode::NonDirectional;
        auto* lm = GameObject::Create("Piece")->AddComponent<LightmapUtils>();
        for (int i = 0; i < c.far; ++i)
            lm->lightmapFar.push_back(Tex("far" + std::to_string(i)));
        for (int i = 0; i < c.near; ++i)
            lm->lightmapNear.push_back(Tex("near" + std::to_string(i)));
        lm->lightProbes = Platform::Ref<Platform::LightProbes>(probes.get());
        lm->lightmapsMode = Platform::LightmapsMode::CombinedDirectional;
        lm->LoadLightmapSetting();
        const auto& maps = Platform::LightmapSettings::Current().lightmaps;
        ASSERT_EQ(maps.size(), c.colours.size()) << c.far << "/" << c.near;
        for (size_t i = 0; i < maps.size(); ++i) {
            EXPECT_EQ(NameOf(maps[i].lightmapColor), c.colours[i]) << i;
            EXPECT_EQ(NameOf(maps[i].lightmapDir), c.directions[i]) << i;
        }
        // Probes and mode are taken over in each row, also in the last one, where the lightmap
        // list itself is left as it was.
        EXPECT_EQ(Platform::LightmapSettings::Current().lightProbes.Get(), probes.get());
        EXPECT_EQ(Platform::LightmapSettings::Current().lightmapsMode, Platform::LightmapsMode::CombinedDirectional);
    }
}

TEST_F(LightmapUtilsMemory, RecordsOfDestroyedRenderersAreSkipped)
{
    GameObject* piece = GameObject::Create("Piece");
    auto* lm = piece->AddComponent<LightmapUtils>();
    auto* kept = GameObject::Create("Kept", piece)->AddComponent<MeshRenderer>();
    auto* gone = GameObject::Create("Gone", piece)->AddComponent<MeshRenderer>();
    // Has a lightmap index, so if it is left out of the records, that can only be because it is
    // inactive.
    GameObject::Create("Off", piece)->AddComponent<MeshRenderer>()->lightmapIndex = 5;
    piece->GetTransform().Find("Off")->GetGameObject().SetActive(false);
    kept->lightmapIndex = 1;
    gone->lightmapIndex = 2;
    lm->SaveRendererInfo();
    ASSERT_EQ(lm->rendererInfo.size(), 2u); // inactive and -1 renderers are not stored
    // Wipes the live value, so that the 1 expected at the end can come only from the stored
    // record.
    kept->lightmapIndex = -1;
    // Destroyed at once, not at the end of a frame, so the record for this renderer already points
    // to nothing when LoadRendererInfo() walks the list.
    Platform::DestroyImmediate(gone);
    lm->LoadRendererInfo();
    EXPECT_EQ(kept->lightmapIndex, 1);
}

// ---------------------------------------------------------------- LightmapUtils end to end

namespace {

using Platform::RenderSettings;

// One render setting with a way to change it and a way to recognise the change. The end to end
// test uses isSet three times: true after setting, false in the fresh engine, and true again once
// the piece is placed. A setting added to the renderer settings needs a row here to be covered.
struct SettingCase {
    const char* name;
    std::function<void(RenderSettings&)> set;                  // a value other than the default
    std::function<bool(const RenderSettings&)> isSet;
};

Platform::SphericalHarmonicsL2 Probe()
{
    Platform::SphericalHarmonicsL2 p {};
    // Gives each coefficient its own value, 0.01 for the first, 0.02 for the second and so on, so
    // that a lost or swapped one shows. The function returns the same floats on each call, which
    // makes exact comparison possible after the trip through the files.
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = 0.01f * static_cast<float>(i + 1);
    return p;
}

std::vector<SettingCase> RenderSettingCases()
{
    // Five different colours, one for each colour setting, so a value restored into the wrong
    // field fails its check. The lambdas copy them with [=], because the returned cases outlive
    // these locals.
    const Platform::Color c1 { 0.1f, 0.2f, 0.3f, 0.4f }, c2 { 0.5f, 0.6f, 0.7f, 0.8f }, c3 { 0.9f, 0.1f, 0.2f, 1 },
        c4 { 0.3f, 0.3f, 0.1f, 1 }, c5 { 0.2f, 0.4f, 0.6f, 1 };
    return {
        { "fog", [](RenderSettings& s) { s.fog = true; }, [](const RenderSettings& s) { return s.fog; } },
        { "fogMode", [](RenderSettings& s) { s.fogMode = Platform::FogMode::Exponential; }, [](const RenderSettings& s) { return s.fogMode == Platform::FogMode::Exponential; } },
        { "fogColor", [=](RenderSettings& s) { s.fogColor = c1; }, [=](const RenderSettings& s) { return s.fogColor == c1; } },
        { "fogDensity", [](RenderSettings& s) { s.fogDensity = 0.25f; }, [](const RenderSettings& s) { return s.fogDensity == 0.25f; } },
        { "fogStartDistance", [](RenderSettings& s) { s.fogStartDistance = 12; }, [](const RenderSettings& s) { return s.fogStartDistance == 12; } },
        { "fogEndDistance", [](RenderSettings& s) { s.fogEndDistance = 640; }, [](const RenderSettings& s) { return s.fogEndDistance == 640; } },
        { "ambientMode", [](RenderSettings& s) { s.ambientMode = Platform::AmbientMode::Trilight; }, [](const RenderSettings& s) { return s.ambientMode == Platform::AmbientMode::Trilight; } },
        { "ambientSkyColor", [=](RenderSettings& s) { s.ambientSkyColor = c2; }, [=](const RenderSettings& s) { return s.ambientSkyColor == c2; } },
        { "ambientEquatorColor", [=](RenderSettings& s) { s.ambientEquatorColor = c3; }, [=](const RenderSettings& s) { return s.ambientEquatorColor == c3; } },
        { "ambientGroundColor", [=](RenderSettings& s) { s.ambientGroundColor = c4; }, [=](const RenderSettings& s) { return s.ambientGroundColor == c4; } },
        { "ambientLight", [=](RenderSettings& s) { s.ambientLight = c5; }, [=](const RenderSettings& s) { return s.ambientLight == c5; } },
        { "ambientIntensity", [](RenderSettings& s) { s.ambientIntensity = 1.75f; }, [](const RenderSettings& s) { return s.ambientIntensity == 1.75f; } },
        { "ambientProbe", [](RenderSettings& s) { s.ambientProbe = Probe(); }, [](const RenderSettings& s) { return s.ambientProbe == Probe(); } },
        { "reflectionIntensity", [](RenderSettings& s) { s.reflectionIntensity = 0.5f; }, [](const RenderSettings& s) { return s.reflectionIntensity == 0.5f; } },
        { "reflectionBounces", [](RenderSettings& s) { s.reflectionBounces = 3; }, [](const RenderSettings& s) { return s.reflectionBounces == 3; } },
        { "haloStrength", [](RenderSettings& s) { s.haloStrength = 0.125f; }, [](const RenderSettings& s) { return s.haloStrength == 0.125f; } },
        { "flareStrength", [](RenderSettings& s) { s.flareStrength = 0.75f; }, [](const RenderSettings& s) { return s.flareStrength == 0.75f; } },
        { "flareFadeSpeed", [](RenderSettings& s) { s.flareFadeSpeed = 6; }, [](const RenderSettings& s) { return s.flareFadeSpeed == 6; } },
        { "defaultReflectionMode", [](RenderSettings& s) { s.defaultReflectionMode = Platform::DefaultReflectionMode::Custom; }, [](const RenderSettings& s) { return s.defaultReflectionMode == Platform::DefaultReflectionMode::Custom; } },
        { "defaultReflectionResolution", [](RenderSettings& s) { s.defaultReflectionResolution = 256; }, [](const RenderSettings& s) { return s.defaultReflectionResolution == 256; } },
        // The two assets are set by the test from the light bundle.
        { "skybox", [](RenderSettings&) {}, [](const RenderSettings& s) { return s.skybox && s.skybox->Name() == "Sky" && s.skybox->RenderQueue() == 1000; } },
        { "customReflection", [](RenderSettings&) {}, [](const RenderSettings& s) { return s.customReflection && s.customReflection->Size() == 64; } },
    };
}

// Returns the exit code of the command, or -1 if the shell did not exit normally. std::system()
// gives a wait status that has to be unpacked first. The output is thrown away, so the tests judge
// the tool by its code alone.
int RunTool(const std::string& command)
{
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class LightmapUtilsBundle : public AssetsFixture {
protected:
    void SetUp() override
    {
        AssetsFixture::SetUp();
        RegisterTestTypes();
    }

    // The light bundle's files (as the bundle tool reads them) and its description entry.
    void WriteLightSources()
    {
        // The colour maps are written as RGBAHalf, not in the default format used for near0, so
        // the end to end test can check that the format survives.
        for (int i = 0; i < 3; ++i)
            dir.Write("src/far" + std::to_string(i) + ".json", Platform::Texture::ToJson(256, 256, "RGBAHalf"));
        dir.Write("src/near0.json", Platform::Texture::ToJson(256, 256));
        SphericalHarmonicsFile();
        Platform::Material sky("Sky", "Skybox/Cubemap");
        // The skybox row of RenderSettingCases() looks for this queue value and the name Sky, and
        // the customReflection row for the size 64 written below; the values have to change
        // together.
        sky.SetRenderQueue(1000);
        dir.Write("src/sky.json", sky.ToJson());
        dir.Write("src/reflection.json", Platform::Cubemap::ToJson(64));
    }
    void SphericalHarmonicsFile()
    {
        // Two positions and two sets of coefficients: the counts have to match, or the document is
        // refused.
        dir.Write("src/probes.json", Platform::LightProbes::ToJson({ { 0, 1, 0 }, { 4, 1, 0 } }, { Probe(), Probe() }));
    }
    static std::string LightBundleDescription()
    {
        // Only the object for one bundle, without the list around it, so callers can place it
        // alone or beside another bundle. The files are named relative to the source folder, and
        // the loads use the capitalised asset names.
        return R"({"name": "light.bundle", "assets": [
            {"file": "far0.json", "name": "Far0", "type": "Texture"}, {"file": "far1.json", "name": "Far1", "type": "Texture"},
            {"file": "far2.json", "name": "Far2", "type": "Texture"}, {"file": "near0.json", "name": "Near0", "type": "Texture"},
            {"file": "probes.json", "name": "Probes", "type": "LightProbes"}, {"file": "sky.json", "name": "Sky", "type": "Material"},
            {"file": "reflection.json", "name": "Reflection", "type": "Cubemap"}]})";
    }
    // Overwrites the same description file on each call, so builds have to run one after the
    // other. The source files must already be in src.
    int Tool(const std::string& description, const std::string& outFolder)
    {
        dir.Write("desc.json", description);
        // The paths stand in single quotes, so that a space in the temporary folder's path does
        // not split an argument in the shell.
        return RunTool(std::string(BUNDLETOOL_PATH) + " build '" + (dir / "desc.json") + "' '" + (dir / "src") + "' '" + outFolder + "'");
    }
};

} // namespace

TEST_F(LightmapUtilsBundle, BakedStateComesBackInAFreshEngine)
{
    const std::string platform = Basalt::FileUtils::PlatformName();
    WriteLightSources();
    // 1. The light bundle, for authoring.
    ASSERT_EQ(Tool(Cat({ R"({"platform": ")", platform, R"(", "bundles": [)", LightBundleDescription(), "]}" }), PlatformFolder()), 0);
    StartLoader();
    auto tex = [](const char* name) { return Platform::Ref<Platform::Texture>(Basalt::AssetLoader::LoadAsset<Platform::Texture>("light.bundle", name, true)); };
    const std::vector<SettingCase> cases = RenderSettingCases();
    RenderSettings& rs = RenderSettings::Current();
    for (const SettingCase& c : cases)
        c.set(rs);
    // The skybox and customReflection rows have empty setters, so these two assignments do their
    // work and must come before the isSet checks.
    rs.skybox = Platform::Ref<Platform::Material>(Basalt::AssetLoader::LoadAsset<Platform::Material>("light.bundle", "Sky", true));
    rs.customReflection = Platform::Ref<Platform::Cubemap>(Basalt::AssetLoader::LoadAsset<Platform::Cubemap>("light.bundle", "Reflection", true));
    auto& lm = Platform::LightmapSettings::Current();
    // Only the first lightmap has a direction texture. The arrays stored by LightmapUtils are then
    // of different length in use, and the later check expects a direction at index 0 alone.
    lm.lightmaps = { { tex("Far0"), tex("Near0") }, { tex("Far1"), {} }, { tex("Far2"), {} } };
    lm.lightProbes = Platform::Ref<Platform::LightProbes>(Basalt::AssetLoader::LoadAsset<Platform::LightProbes>("light.bundle", "Probes", true));
    lm.lightmapsMode = Platform::LightmapsMode::CombinedDirectional;
    // Makes sure that each setting really holds its value now; without this, a setter that did
    // nothing would look like a failure to restore.
    for (const SettingCase& c : cases)
        ASSERT_TRUE(c.isSet(rs)) << c.name;

    GameObject* piece = GameObject::Create("Piece");
    auto* utils = piece->AddComponent<LightmapUtils>();
    GameObject* anchor = GameObject::Create("Anchor", piece);
    auto* wall = GameObject::Create("Wall", piece)->AddComponent<MeshRenderer>();
    // Index 0 is a real lightmap, and -1 stands for none, so this also catches code that takes 0
    // for "not set".
    wall->lightmapIndex = 0;
    wall->lightmapScaleOffset = { 0.5f, 0.5f, 0.25f, 0 };
    wall->realtimeLightmapIndex = 1;
    wall->realtimeLightmapScaleOffset = { 2, 2, 0, 0.5f };
    // The anchor lies inside the piece, so the saved link has to lead to the copy's own Anchor
    // once the piece is placed, not to this object.
    wall->probeAnchor = Platform::Ref<Transform>(&anchor->GetTransform());
    wall->reflectionProbeUsage = 3;
    wall->useLightProbes = false;
    auto* floor = GameObject::Create("Floor", piece)->AddComponent<MeshRenderer>();
    floor->lightmapIndex = 2;
    GameObject::Create("Prop", piece)->AddComponent<MeshRenderer>(); // not lightmapped
    // Both saves read the current global settings and the renderers below the piece, so everything
    // above must be in place first, and the template can be written only afterwards, as it carries
    // what they stored.
    utils->SaveRenderSetting();
    utils->SaveLightmapSetting();
    // Wall and Floor. Prop still has no lightmap index and gets no record.
    ASSERT_EQ(utils->rendererInfo.size(), 2u);
    dir.Write("src/piece.json", Platform::ObjectTemplate::ToJson(*piece));

    // 2. The piece and the light bundle, built by the bundle tool into a second install.
    const std::string install = dir / "streaming2";
    // The light bundle is built again beside the piece, because piece.bundle names it as a
    // dependency and the new install has a folder of its own.
    ASSERT_EQ(Tool(Cat({ R"({"platform": ")", platform, R"(", "bundles": [)", LightBundleDescription(),
                         R"(, {"name": "piece.bundle", "dependencies": ["light.bundle"],
                               "assets": [{"file": "piece.json", "name": "Piece", "type": "ObjectTemplate"}]}]})" }),
                   install + "/" + platform),
              0);

    // 3. A fresh engine on that install.
    engine.reset();
    // The engine is gone by now, but the loader, the bundle manager, the cache and the open
    // bundles keep static state that outlives it. Each is reset here, so that nothing loaded in
    // the first half can be found again in the second.
    Basalt::AssetLoader::ResetForTests();
    Basalt::AssetLoader::Clearup();
    Basalt::AssetBundleManager::ResetForTests();
    Basalt::AssetCache::ResetForTests();
    Platform::AssetBundle::ResetForTests();
    // Has to be set before StartLoader(), so that the loader works on the second install.
    Platform::Application::SetStreamingAssetsPath(install);
    engine = std::make_unique<Platform::Engine>(Platform::EngineDesc { .clock = &clock });
    // Proves that the new engine starts from other values. Without this check, a setting left over
    // from the first half would pass the final loop without being restored at all.
    for (const SettingCase& c : cases)
        ASSERT_FALSE(c.isSet(RenderSettings::Current())) << c.name << " survived the old engine";
    ASSERT_TRUE(Platform::LightmapSettings::Current().lightmaps.empty());
    StartLoader();
    auto* tmpl = Basalt::AssetLoader::LoadAsset<Platform::ObjectTemplate>("piece.bundle", "Piece", false);
    ASSERT_NE(tmpl, nullptr);
    GameObject* placed = tmpl->Instantiate();
    ASSERT_NE(placed, nullptr);
    // The renderers forget what their own fields carried: LightmapUtils must put it back.
    auto renderers = placed->GetComponentsInChildren<Platform::Renderer>();
    // Wall, Floor and Prop. The count guards the loop below, which has to wipe all of them.
    ASSERT_EQ(renderers.size(), 3u);
    for (Platform::Renderer* r : renderers) {
        // Three fields are wiped, and the checks on them below depend on the stored records. The
        // realtime and probe usage fields are left as the template placed them.
        r->lightmapIndex = -1;
        r->lightmapScaleOffset = { 1, 1, 0, 0 };
        r->probeAnchor = {};
    }
    // The test calls no load method of LightmapUtils itself: one frame must be enough for the
    // placed piece to apply its settings. The renderers therefore have to be wiped before it.
    Frame();

    for (const SettingCase& c : cases)
        EXPECT_TRUE(c.isSet(RenderSettings::Current())) << c.name;
    const auto& maps = Platform::LightmapSettings::Current().lightmaps;
    ASSERT_EQ(maps.size(), 3u);
    const char* colours[] = { "Far0", "Far1", "Far2" };
    for (size_t i = 0; i < 3; ++i) {
        // Asserted, not just expected, as the next lines follow the reference.
        ASSERT_TRUE(maps[i].lightmapColor) << i;
        EXPECT_EQ(maps[i].lightmapColor->Name(), colours[i]);
        EXPECT_EQ(maps[i].lightmapColor->Format(), "RGBAHalf");
        EXPECT_EQ(static_cast<bool>(maps[i].lightmapDir), i == 0) << i;
    }
    ASSERT_TRUE(Platform::LightmapSettings::Current().lightProbes);
    EXPECT_EQ(Platform::LightmapSettings::Current().lightProbes->Count(), 2u);
    EXPECT_EQ(Platform::LightmapSettings::Current().lightmapsMode, Platform::LightmapsMode::CombinedDirectional);
    auto* placedWall = placed->GetTransform().Find("Wall")->GetGameObject().GetComponent<Platform::Renderer>();
    EXPECT_EQ(placedWall->lightmapIndex, 0);
    EXPECT_EQ(placedWall->lightmapScaleOffset, Platform::Vector4(0.5f, 0.5f, 0.25f, 0));
    EXPECT_EQ(placedWall->realtimeLightmapIndex, 1);
    EXPECT_EQ(placedWall->realtimeLightmapScaleOffset, Platform::Vector4(2, 2, 0, 0.5f));
    // Compared by address with the Anchor under the placed piece, so a link to some other
    // transform of the same name would fail.
    EXPECT_EQ(placedWall->probeAnchor.Get(), placed->GetTransform().Find("Anchor"));
    EXPECT_EQ(placedWall->reflectionProbeUsage, 3);
    EXPECT_FALSE(placedWall->useLightProbes);
    EXPECT_EQ(placed->GetTransform().Find("Floor")->GetGameObject().GetComponent<Platform::Renderer>()->lightmapIndex, 2);
    // Prop had no record, so the -1 written above must still be there.
    EXPECT_EQ(placed->GetTransform().Find("Prop")->GetGameObject().GetComponent<Platform::Renderer>()->lightmapIndex, -1);
}

// ---------------------------------------------------------------- asset kinds

TEST(RenderAssets, DocumentsOfEachKindParseOrAreRefusedWithAReason)
{
    struct Case {
        const char* type;
        const char* json;
        bool ok;
    };
    // Most refused rows differ from a valid one in a single point: a width of 0, a missing height,
    // an extra "mips" entry, a size of 16.5, an empty rectangle, or one probe position with no
    // coefficients. Textures inside a sprite or material are plain names here, so "atlas" is
    // accepted although nothing of that name exists.
    const Case cases[] = {
        { "Texture", R"({"width": 4, "height": 2})", true },
        { "Texture", R"({"width": 4, "height": 2, "format": "R8"})", true },
        { "Texture", R"({"width": 0, "height": 2})", false },
        { "Texture", R"({"width": 4})", false },
        { "Texture", R"({"width": 4, "height": 2, "mips": 3})", false },
        { "Texture", "[1, 2]", false },
        { "Cubemap", R"({"size": 16})", true },
        { "Cubemap", R"({"size": 16.5})", false },
        { "Sprite", R"({"rect": [0, 0, 8, 8]})", true },
        { "Sprite", R"({"texture": "atlas", "rect": [0, 0, 8, 8], "pivot": [0, 1], "pixelsPerUnit": 32})", true },
        { "Sprite", R"({"rect": [0, 0, 0, 8]})", false },
        { "Sprite", R"({"rect": [0, 0, 8, 8], "pixelsPerUnit": 0})", false },
        { "LightProbes", R"({"positions": [], "coefficients": []})", true },
        { "LightProbes", R"({"positions": [[0, 0, 0]], "coefficients": []})", false },
        { "LightProbes", R"({"positions": [[0, 0, 0]], "coefficients": [[1, 2, 3]]})", false },
        { "Material", "{}", true },
        { "Material", R"({"shader": "Unlit", "renderQueue": 3000, "floats": {"_Cutoff": 0.5}, "colors": {"_Tint": [1, 0, 0, 1]}, "textures": {"_MainTex": "atlas"}})", true },
        { "Material", R"({"renderQueue": 9000})", false },
        { "Material", R"({"floats": {"_Cutoff": "half"}})", false },
        { "Material", R"({"color": [1, 1, 1]})", false },
        // A sound clip is a WAV file (tests/media reads the kinds of them); a document is refused.
        { "AudioClip", R"({"length": 1.5})", false },
    };
    for (const Case& c : cases) {
        // Made anew for each row, so a message from an earlier refusal cannot stand in for a
        // missing one.
        std::string error;
        auto made = Platform::CreateAsset(c.type, "A", c.json, &error);
        EXPECT_EQ(made != nullptr, c.ok) << c.type << " " << c.json << ": " << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << c.type << " " << c.json;
        }
        if (made) {
            EXPECT_EQ(made->Name(), "A");
        }
    }
    // What ToJson writes reads back.
    Platform::Material m("M", "Unlit");
    // Each kind of value a material holds is set once, so a field that ToJson() or Parse() left
    // out would come back different.
    m.SetRenderQueue(2450);
    m.SetFloat("_Cutoff", 0.25f);
    m.SetColor("_Tint", { 0, 1, 0, 1 });
    m.SetTextureName("_MainTex", "atlas");
    auto back = Platform::Material::Parse("M", m.ToJson());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Shader(), "Unlit");
    EXPECT_EQ(back->RenderQueue(), 2450);
    EXPECT_EQ(back->GetFloat("_Cutoff"), 0.25f);
    EXPECT_EQ(back->GetColor("_Tint"), Platform::Color(0, 1, 0, 1));
    EXPECT_EQ(back->GetTextureName("_MainTex"), "atlas");
    auto copy = back->Copy();
    // Changes the copy and then looks at the source: 2450 must remain, or the two would share
    // their state.
    copy->SetRenderQueue(1);
    EXPECT_EQ(back->RenderQueue(), 2450);
}

TEST_F(LightmapUtilsBundle, BundleToolBuildsAndListsTheNewKindsAndRefusesBadOnes)
{
    WriteLightSources();
    const std::string out = dir / "tool";
    // This description has no platform entry, unlike the ones in the end to end test, and has to
    // build all the same.
    ASSERT_EQ(Tool(Cat({ R"({"bundles": [)", LightBundleDescription(), "]}" }), out), 0);
    EXPECT_EQ(RunTool(std::string(BUNDLETOOL_PATH) + " list '" + out + "/light.bundle'"), 0);
    // Opened straight from the file, past the loader and its cache, so only the container and the
    // asset kinds are tested.
    Platform::AssetBundle* b = Platform::AssetBundle::LoadFromFile(out + "/light.bundle").bundle;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->LoadAsset<Platform::Texture>("Far1")->Width(), 256);
    EXPECT_EQ(b->LoadAsset<Platform::Material>("Sky")->Shader(), "Skybox/Cubemap");
    // Index 1 is the second probe, so this also checks that reading goes on correctly past the
    // first set of coefficients.
    EXPECT_EQ(b->LoadAsset<Platform::LightProbes>("Probes")->Coefficients()[1], Probe());
    b->Unload(true);
    dir.Write("src/bad.json", R"({"width": -1, "height": 4})");
    // Expects this exact code, not just a failure, so a description that could not be read or a
    // file that was not found would not pass for a refused asset.
    EXPECT_EQ(Tool(R"({"bundles": [{"name": "bad.bundle", "assets": [{"file": "bad.json", "name": "Bad", "type": "Texture"}]}]})", out),
              static_cast<int>(Platform::BundleResult::InvalidAsset));
}
