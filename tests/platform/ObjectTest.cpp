/*
 * Checks the scene objects of the platform: building a hierarchy and finding things in it, working
 * out world placement from local values, and looking up components. Most tests create objects
 * through GameObject::Create, change them through their transforms and read the result back at
 * once, with no frame run in between. The quaternion test needs no scene and pins down the
 * rotation order on which the placement numbers rest.
 */
#include "EngineFixture.h"

using namespace Platform;

namespace {
class ObjectTest : public TestSupport::EngineTest {};
class Tagged : public Component {};
} // namespace

TEST_F(ObjectTest, HierarchyOrderAndFindByPath)
{
    auto* root = GameObject::Create("Root");
    auto* panel = GameObject::Create("Panel", root);
    auto* a = GameObject::Create("A", panel);
    auto* b = GameObject::Create("B", panel);
    EXPECT_EQ(panel->GetTransform().GetChild(0), &a->GetTransform());
    EXPECT_EQ(panel->GetTransform().GetChild(1), &b->GetTransform());
    EXPECT_EQ(root->GetTransform().Find("Panel/B"), &b->GetTransform());
    EXPECT_EQ(root->GetTransform().Find("Panel/C"), nullptr);
    EXPECT_EQ(root->GetTransform().Find("B"), nullptr) << "a path names direct children";
    // Moving B to the front pushes A from index 0 to 1.
    b->GetTransform().SetSiblingIndex(0);
    EXPECT_EQ(b->GetTransform().GetSiblingIndex(), 0);
    EXPECT_EQ(a->GetTransform().GetSiblingIndex(), 1);
    // Cycles are refused.
    root->GetTransform().SetParent(&a->GetTransform());
    // A lies below Root, so making it Root's parent would close a loop. Root keeps having no
    // parent.
    EXPECT_EQ(root->GetTransform().Parent(), nullptr);
}

TEST_F(ObjectTest, WorldPlacementThroughParents)
{
    auto* parent = GameObject::Create("P");
    parent->GetTransform().SetLocalPosition({ 10, 0, 0 });
    parent->GetTransform().SetLocalEulerAngles({ 0, 90, 0 });
    parent->GetTransform().SetLocalScale({ 2, 2, 2 });
    auto* child = GameObject::Create("C", parent);
    // The offset (0, 0, 1) is scaled to (0, 0, 2), turned to (2, 0, 0) and added to the parent's
    // 10, which gives (12, 0, 0).
    child->GetTransform().SetLocalPosition({ 0, 0, 1 });
    // Yaw 90 turns forward (z) into right (x); scale 2 doubles the offset.
    EXPECT_TRUE(ApproxEqual(child->GetTransform().Position(), { 12, 0, 0 }));
    EXPECT_TRUE(ApproxEqual(child->GetTransform().EulerAngles(), { 0, 90, 0 }));
    EXPECT_TRUE(ApproxEqual(child->GetTransform().LossyScale(), { 2, 2, 2 }));

    // Keeping world placement when re-parenting to the root.
    child->GetTransform().SetParent(nullptr, true);
    EXPECT_TRUE(ApproxEqual(child->GetTransform().LocalPosition(), { 12, 0, 0 }));
    EXPECT_TRUE(ApproxEqual(child->GetTransform().LocalScale(), { 2, 2, 2 }));
    // And not keeping it.
    child->GetTransform().SetParent(&parent->GetTransform(), false);
    EXPECT_TRUE(ApproxEqual(child->GetTransform().LocalPosition(), { 12, 0, 0 }));
    // Now the local (12, 0, 0) is scaled to 24 and yaw 90 turns right into backward, so the child
    // lands at z -24 beside the parent's x of 10.
    EXPECT_TRUE(ApproxEqual(child->GetTransform().Position(), { 10, 0, -24 }));
}

TEST(Quaternion, EulerRoundTripsInTheGeometryConvention)
{
    const Vector3 cases[] = { { 0, 0, 0 }, { 30, 0, 0 }, { 0, 45, 0 }, { 0, 0, 60 }, { 10, 20, 30 }, { 350, 270, 5 } };
    for (auto deg : cases) {
        Quaternion q = Quaternion::Euler(deg);
        // Compares the rotations and not the angles, because different angles can describe the
        // same rotation.
        EXPECT_TRUE(ApproxEqual(Quaternion::Euler(q.EulerAngles()), q)) << deg.x << "," << deg.y << "," << deg.z;
    }
    // Applied z, then x, then y.
    Quaternion q = Quaternion::Euler(90, 90, 0);
    // The turn about x points forward straight down, and the turn about y leaves down as it is. In
    // the opposite order the result would be (1, 0, 0).
    EXPECT_TRUE(ApproxEqual(q * Vector3 { 0, 0, 1 }, { 0, -1, 0 }));
    EXPECT_TRUE(ApproxEqual(Quaternion::Euler(0, 0, 90) * Vector3 { 1, 0, 0 }, { 0, 1, 0 }));
}

TEST_F(ObjectTest, ComponentsByTypeAndWeakHandles)
{
    auto* go = GameObject::Create("G");
    go->SetTag("Player");
    go->SetLayer(5);
    EXPECT_EQ(go->GetComponent<Tagged>(), nullptr);
    auto* c = go->AddComponent<Tagged>();
    EXPECT_EQ(go->GetComponent<Tagged>(), c);
    EXPECT_EQ(go->GetComponent<Transform>(), &go->GetTransform());
    auto* child = GameObject::Create("child", go);
    auto* deep = child->AddComponent<Tagged>();
    // The search starts at the object itself, so its own component comes before the child's.
    EXPECT_EQ(go->GetComponentInChildren<Tagged>(), c);
    EXPECT_EQ(child->GetComponentInChildren<Tagged>(), deep);
    Ref<Tagged> r(c);
    Ref<Component> base = r;
    EXPECT_TRUE(base == r);
    const uint64_t destroyedBefore = Object::DestroyedCount();
    DestroyImmediate(c);
    EXPECT_EQ(r.Get(), nullptr);
    // The count goes up with a destruction, so code that caches a raw pointer can compare it to
    // learn that it must ask the Ref again.
    EXPECT_EQ(Object::DestroyedCount(), destroyedBefore + 1) << "a pointer cached from a Ref is stale";
    EXPECT_FALSE(r.IsUnset()) << "destroyed is not the same as never set";
    EXPECT_EQ(go->GetComponent<Tagged>(), nullptr);
    EXPECT_EQ(GameObject::Find("child"), child);
    EXPECT_EQ(go->Tag(), "Player");
    EXPECT_EQ(go->Layer(), 5);
}
