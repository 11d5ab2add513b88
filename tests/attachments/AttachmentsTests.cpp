// Bones, mounts and weapon followers on real scene objects, frame by frame on a manual clock.
#include "attachments/BoneManage.h"
#include "attachments/BoneManagerData.h"
#include "attachments/MountCollect.h"
#include "attachments/WeaponFollower.h"
#include "platform/Engine.h"

#include <gmock/gmock.h>

using Platform::GameObject;
using Platform::Quaternion;
using Platform::Transform;
using Platform::Vector3;

namespace {

// Gives each test its own engine, run by a clock that moves only when told to, so the results that
// depend on frame time can be worked out exactly.
class Attachments : public ::testing::Test {
public:
    Platform::ManualClock clock;
    // Holds the address of clock, so it must stay declared below it: members are built in order
    // and destroyed in reverse, which keeps the clock alive for the engine's whole life.
    Platform::Engine engine { Platform::EngineDesc { .clock = &clock } };

    // The clock moves first, so the step that follows sees dt as the time passed. Tests that don't
    // call this check what happens directly inside a call, without any frame.
    void Frame(double dt)
    {
        clock.Advance(dt);
        engine.Step();
    }
    // The position is set after the object has its parent, so local counts from that parent.
    // Without a parent it is the world position.
    static GameObject* Make(const std::string& name, GameObject* parent = nullptr, Vector3 local = {})
    {
        auto* go = GameObject::Create(name, parent);
        go->GetTransform().SetLocalPosition(local);
        return go;
    }
};

TEST_F(Attachments, GetBoneFindsDirectChildrenBeforeDeeperNamesakesAndPaths)
{
    auto* hero = Make("Hero");
    auto* hips = Make("Hips", hero);
    auto* deep = Make("Hand", Make("Arm", hips));
    // Made after Hips, so a plain depth-first walk would reach the Hand under Arm first. Expecting
    // this one shows that direct children are tried before anything deeper.
    auto* near = Make("Hand", hero);
    auto* spine = Make("Spine", hips);
    auto* hidden = Make("Hidden", spine);
    hips->SetActive(false);
    struct Case {
        Transform* parent;
        const char* name;
        GameObject* expected;
    };
    // Arm and Spine are not direct children of Hero, so the two path rows also show that the first
    // part of a path may lie deeper. An empty name, an unknown name and a null parent all give
    // null.
    const Case cases[] = {
        { &hero->GetTransform(), "Hand", near },
        { &hips->GetTransform(), "Hand", deep },
        { &hero->GetTransform(), "Spine", spine },   // below an inactive object too
        { &hero->GetTransform(), "Spine/Hidden", hidden },
        { &hero->GetTransform(), "Arm/Hand", deep },
        { &hero->GetTransform(), "", nullptr },
        { &hero->GetTransform(), "Tail", nullptr },
        { nullptr, "Hand", nullptr },
    };
    for (const Case& c : cases) {
        Transform* found = BoneManage::GetBone(c.parent, c.name);
        EXPECT_EQ(found, c.expected ? &c.expected->GetTransform() : nullptr) << c.name;
    }
    // The names run from the root down to the object itself, joined by backslashes, while GetBone
    // takes its paths with forward slashes.
    EXPECT_EQ(BoneManage::GetFullGoPath(deep->GetTransform()), "Hero\\Hips\\Arm\\Hand");
    EXPECT_EQ(BoneManage::GetFullGoPath(hero->GetTransform()), "Hero");
}

TEST_F(Attachments, InitReadsTheConfigurationRelativeToItsRoot)
{
    auto* config = Make("CfgTurned");
    config->GetTransform().SetEulerAngles({ 0, 90, 0 });
    auto* point = Make("Muzzle", nullptr);
    // Placed in world space before it gets its parent. SetParent keeps the world position, so
    // under a root turned by 90 degrees the local position becomes (0, 0, 1), which is the offset
    // expected below.
    point->GetTransform().SetPosition({ 1, 0, 0 });
    point->GetTransform().SetParent(&config->GetTransform());
    // Set after parenting, so the angle is measured from the turned root and the root's own 90
    // degrees stay out of it.
    point->GetTransform().SetLocalEulerAngles({ 10, 0, 0 });
    auto* off = Make("Off", config);
    off->SetActive(false);

    auto* hero = Make("Hero");
    auto* bones = hero->AddComponent<BoneManagerData>();
    bones->Init(config, 2);
    ASSERT_EQ(bones->Bones().size(), 1u); // inactive points and the root itself left out
    const auto& cfg = bones->Bones()[0];
    EXPECT_EQ(cfg.bone, "Muzzle");
    EXPECT_TRUE(Platform::ApproxEqual(cfg.posOff, { 0, 0, 1 }));
    EXPECT_TRUE(Platform::ApproxEqual(cfg.angle, { 10, 0, 0 }));
    // The point's own scale of 1 times the 2 given to Init. A name that is not configured answers
    // a scale of 1.
    EXPECT_TRUE(Platform::ApproxEqual(bones->GetBoneScale("Muzzle"), { 2, 2, 2 }));
    EXPECT_TRUE(Platform::ApproxEqual(bones->GetBoneScale("Elsewhere"), { 1, 1, 1 }));

    hero->GetTransform().SetPosition({ 0, 0, 5 });
    // 5 from the hero plus the offset of 1. The scale of 2 given to Init does not stretch the
    // offset, or this would be 7.
    EXPECT_TRUE(Platform::ApproxEqual(bones->GetBonePos("Muzzle"), { 0, 0, 6 }));
    Vector3 pos;
    Quaternion rot;
    hero->GetTransform().SetEulerAngles({ 0, 90, 0 });
    EXPECT_TRUE(bones->GetBoneInfo("Muzzle", pos, rot));
    // The hero's quarter turn carries the offset (0, 0, 1) to (1, 0, 0), which is added to (0, 0,
    // 5). The rotation is the hero's yaw of 90 followed by the configured pitch of 10.
    EXPECT_TRUE(Platform::ApproxEqual(pos, { 1, 0, 5 }));
    EXPECT_TRUE(Platform::ApproxEqual(rot, Quaternion::Euler(10, 90, 0)));
}

TEST_F(Attachments, UnscaledConfigurationsAreCachedByNameAndScaledOnesNever)
{
    auto* plain = Make("SharedCfg");
    Make("A", plain, { 1, 0, 0 });
    auto* scaled = Make("SharedCfg");
    // The root's scale is what makes this configuration a scaled one. It shares its name with the
    // plain one on purpose: an answer from the cache would bring back bone A instead of B.
    scaled->GetTransform().SetLocalScale({ 2, 2, 2 });
    Make("B", scaled, { 1, 0, 0 });

    auto* hero = Make("Hero");
    auto* bones = hero->AddComponent<BoneManagerData>();
    bones->Init(plain, 1);
    ASSERT_TRUE(BoneManagerData::AniTriggerMap().contains("SharedCfg"));
    const auto* cached = BoneManagerData::AniTriggerMap().at("SharedCfg").get();
    // Compares addresses: the component uses the cached list itself, not a copy, so a change to
    // that list would reach every component sharing it.
    EXPECT_EQ(&bones->Bones(), cached);

    bones->Init(scaled, 1); // rebuilt, not cached
    ASSERT_EQ(bones->Bones().size(), 1u);
    EXPECT_EQ(bones->Bones()[0].bone, "B");
    // The point has a scale of 1 and takes the 2 from its root.
    EXPECT_TRUE(Platform::ApproxEqual(bones->Bones()[0].scale, { 2, 2, 2 }));
    EXPECT_EQ(BoneManagerData::AniTriggerMap().at("SharedCfg").get(), cached);

    // The cache answers by name: a changed configuration of the same name is not read again.
    Make("C", plain, { 2, 0, 0 });
    // A second component, to show that the cache is shared between components and does not belong
    // to the one that filled it.
    auto* other = Make("Other")->AddComponent<BoneManagerData>();
    other->Init(plain, 1);
    EXPECT_EQ(&other->Bones(), cached);
    EXPECT_EQ(other->Bones().size(), 1u);
}

TEST_F(Attachments, DuplicateConfiguredNamesKeepTheFirst)
{
    auto* config = Make("DupCfg");
    Make("Tip", config, { 1, 0, 0 });
    Make("Tip", config, { 2, 0, 0 });
    auto* bones = Make("Hero")->AddComponent<BoneManagerData>();
    bones->Init(config, 1);
    // Both entries stay in the list; it is the lookup by name that settles on the first.
    EXPECT_EQ(bones->Bones().size(), 2u);
    EXPECT_TRUE(Platform::ApproxEqual(bones->GetBonePos("Tip"), { 1, 0, 0 }));
}

TEST_F(Attachments, RealBonesAndTheCharacterItselfAreTheFallBacksForGood)
{
    auto* hero = Make("Hero", nullptr, { 3, 0, 0 });
    auto* hand = Make("Hand", Make("Arm", hero, { 0, 1, 0 }), { 0, 0, 1 });
    auto* bones = hero->AddComponent<BoneManagerData>();
    // Without a configuration no bone is listed, so names have to be resolved in the character's
    // own hierarchy.
    bones->Init(nullptr, 1);
    // The sum of the chain: (3, 0, 0) for Hero, (0, 1, 0) for Arm and (0, 0, 1) for Hand.
    EXPECT_TRUE(Platform::ApproxEqual(bones->GetBonePos("Hand"), { 3, 1, 1 }));
    Transform* follow = nullptr;
    // Filled with nines so the zero expected below proves that the call writes the offset and does
    // not leave it alone.
    Vector3 off { 9, 9, 9 };
    bones->GetFollowBone("Hand", follow, off);
    EXPECT_EQ(follow, &hand->GetTransform());
    EXPECT_EQ(off, Vector3::Zero());

    // The first question for Tail finds nothing and settles on the character itself. That answer
    // is remembered, which the next lines rely on.
    EXPECT_TRUE(Platform::ApproxEqual(bones->GetBonePos("Tail"), { 3, 0, 0 }));
    Make("Tail", hero, { 0, 0, -1 }); // added later: the answer stays
    EXPECT_TRUE(Platform::ApproxEqual(bones->GetBonePos("Tail"), { 3, 0, 0 }));
    bones->GetFollowBone("Tail", follow, off);
    EXPECT_EQ(follow, &hero->GetTransform());
}

TEST_F(Attachments, ChangeBoneFollowKeepsThePositionUntilTheNewAnchorMoves)
{
    auto* config = Make("GunCfg");
    Make("Muzzle", config, { 0, 0, 2 });
    auto* hero = Make("Hero", nullptr, { 1, 0, 0 });
    auto* bones = hero->AddComponent<BoneManagerData>();
    bones->Init(config, 1);
    // Position, turn and scale all differ from the hero's, so an offset carried over without
    // converting it to the gun's space would move the bone visibly.
    auto* gun = Make("Gun", nullptr, { 5, 5, 5 });
    gun->GetTransform().SetEulerAngles({ 0, 45, 0 });
    gun->GetTransform().SetLocalScale({ 2, 2, 2 });
    // The hero's (1, 0, 0) plus the configured (0, 0, 2), so (1, 0, 2).
    const Vector3 before = bones->GetBonePos("Muzzle");
    bones->ChangeBoneFollow("Muzzle", &gun->GetTransform());
    EXPECT_TRUE(Platform::ApproxEqual(bones->GetBonePos("Muzzle"), before));
    hero->GetTransform().Translate({ 0, 10, 0 }); // no longer followed
    EXPECT_TRUE(Platform::ApproxEqual(bones->GetBonePos("Muzzle"), before));
    gun->GetTransform().Translate({ 0, 1, 0 });
    // Only the gun's own movement since the change is added: (1, 0, 2) becomes (1, 1, 2).
    EXPECT_TRUE(Platform::ApproxEqual(bones->GetBonePos("Muzzle"), before + Vector3 { 0, 1, 0 }));
}

TEST_F(Attachments, MountCollectIndexesItsHierarchyOnce)
{
    auto* horse = Make("Horse");
    auto* saddleA = Make("Saddle", horse);
    auto* saddleB = Make("Saddle", Make("Back", horse));
    auto* off = Make("Off", horse);
    off->SetActive(false);
    auto* mounts = horse->AddComponent<MountCollect>();
    EXPECT_EQ(mounts->FindMount("Horse"), &horse->GetTransform());
    // While indexing, a later object replaces an earlier one of the same name. AddMount does the
    // opposite and keeps what is there.
    EXPECT_EQ(mounts->FindMount("Saddle"), &saddleB->GetTransform()); // the later one replaces
    EXPECT_EQ(mounts->FindMount("Off"), nullptr);
    EXPECT_EQ(mounts->FindMount("Tail"), nullptr);

    auto* tail = Make("Tail", horse);
    EXPECT_EQ(mounts->FindMount("Tail"), nullptr); // indexed once
    mounts->AddMount(&tail->GetTransform());
    EXPECT_EQ(mounts->FindMount("Tail"), &tail->GetTransform());
    mounts->AddMount(&saddleA->GetTransform()); // the name is present: kept
    EXPECT_EQ(mounts->FindMount("Saddle"), &saddleB->GetTransform());
    // saddleA is not the transform held under this name, yet the entry for saddleB goes, because
    // only the name is compared.
    mounts->RemoveMount(&saddleA->GetTransform()); // by name, whichever it holds
    EXPECT_EQ(mounts->FindMount("Saddle"), nullptr);
}

TEST_F(Attachments, WeaponFollowerYawOnlyOrFullWithBothOffsets)
{
    struct Case {
        bool onlyY;
        bool isNan;
        Vector3 position;
        Quaternion rotation;
    };
    // With yaw only, the hand's 90 degrees turn (0, 0, 10) into (10, 0, 0) and (2, 0, 0) into (0,
    // 0, -2). With the full rotation the pitch of 90 first tips (0, 0, 10) down to (0, -10, 0),
    // which the yaw then leaves alone.
    const Case cases[] = {
        { true, true, { 10, 0, 0 }, Quaternion::Euler(0, 90, 0) },
        { true, false, { 0, 0, -2 }, Quaternion::Euler(0, 90, 0) },
        { false, true, { 0, -10, 0 }, Quaternion::Euler(90, 90, 0) },
    };
    for (const Case& c : cases) {
        auto* hero = Make("Hero");
        auto* hand = Make("Hand", hero);
        // Pitch and yaw are both set, so following the yaw alone gives a different result from
        // following the whole rotation.
        hand->GetTransform().SetEulerAngles({ 90, 90, 0 });
        auto* sword = Make("Sword");
        auto* f = sword->AddComponent<WeaponFollower>();
        f->m_followBone = "Hand";
        f->m_onlyYAxis = c.onlyY;
        f->m_followOffsetNan = { 0, 0, 10 };
        f->m_followOffsetNv = { 2, 0, 0 };
        // Must come after the fields above: it looks up the bone and places the sword at once, and
        // no frame runs before the checks.
        f->SetFollowObject(&hero->GetTransform(), c.isNan);
        EXPECT_EQ(f->m_followObject.Get(), &hand->GetTransform());
        EXPECT_TRUE(Platform::ApproxEqual(sword->GetTransform().Position(), c.position)) << c.onlyY << c.isNan;
        EXPECT_TRUE(Platform::ApproxEqual(sword->GetTransform().Rotation(), c.rotation)) << c.onlyY << c.isNan;
        Platform::DestroyImmediate(hero);
        Platform::DestroyImmediate(sword);
    }
}

TEST_F(Attachments, WeaponFollowerSmoothsByFrameTimeAndSnapsPastIt)
{
    struct Case {
        double dt;
        float x;
    };
    // In 0.1 seconds the sword covers half of the 10 units, so 0.2 seconds is enough to arrive. A
    // longer frame stops at the goal and does not overshoot.
    const Case cases[] = { { 0.1, 5 }, { 0.2, 10 }, { 0.5, 10 } };
    for (const Case& c : cases) {
        auto* bone = Make("Bone");
        auto* sword = Make("Sword");
        auto* f = sword->AddComponent<WeaponFollower>();
        f->SetFollowObject(&bone->GetTransform(), true);
        // Moved only after following began, so the distance is left for the frame to close.
        bone->GetTransform().SetPosition({ 10, 0, 0 });
        Frame(c.dt);
        EXPECT_NEAR(sword->GetTransform().Position().x, c.x, 1e-4) << c.dt;
        Platform::DestroyImmediate(bone);
        Platform::DestroyImmediate(sword);
    }
    // Without smoothing it is at the goal every late step.
    auto* bone = Make("Bone");
    auto* f = Make("Sword")->AddComponent<WeaponFollower>();
    f->m_smooth = false;
    f->SetFollowObject(&bone->GetTransform(), true);
    bone->GetTransform().SetPosition({ 4, 0, 0 });
    // A frame this short would leave a smoothed follower well behind; here the whole distance is
    // covered.
    Frame(0.01);
    EXPECT_NEAR(f->GetTransform().Position().x, 4, 1e-5);
}

TEST_F(Attachments, SetFollowObjectFallBacks)
{
    auto* hero = Make("Hero", nullptr, { 1, 0, 0 });
    auto* other = Make("Other", nullptr, { 2, 0, 0 });
    auto* sword = Make("Sword", nullptr, { 7, 7, 7 });
    auto* f = sword->AddComponent<WeaponFollower>();
    // No bone name and nothing followed yet: the parent.
    f->SetFollowObject(&hero->GetTransform(), true);
    EXPECT_EQ(f->m_followObject.Get(), &hero->GetTransform());
    // No bone name: the followed transform stays.
    f->SetFollowObject(&other->GetTransform(), false);
    EXPECT_EQ(f->m_followObject.Get(), &hero->GetTransform());
    // The followed transform is kept, but the choice of offset is still taken from the new call.
    EXPECT_FALSE(f->m_isNan);
    // A bone name not found: the parent.
    f->m_followBone = "Missing";
    f->SetFollowObject(&other->GetTransform(), true);
    EXPECT_EQ(f->m_followObject.Get(), &other->GetTransform());
    // The sword jumps from (7, 7, 7) to the new target without a frame, although smoothing has not
    // been switched off.
    EXPECT_TRUE(Platform::ApproxEqual(sword->GetTransform().Position(), { 2, 0, 0 }));
    // Nothing to follow: it stays where it is.
    auto* loose = Make("Loose", nullptr, { 3, 3, 3 })->AddComponent<WeaponFollower>();
    loose->SetFollowObject(nullptr, true);
    Frame(0.1);
    EXPECT_TRUE(Platform::ApproxEqual(loose->GetTransform().Position(), { 3, 3, 3 }));
    f->SetFollowActive(false);
    EXPECT_FALSE(sword->ActiveSelf());
}

} // namespace
