// Asset handles: AssetRefer and its typed forms, ABObject with the shared pool "ABObject", and the
// engine layer's object pool underneath, over bundles built at test time.
#include "AssetsFixture.h"

#include "framework/assets/ABObject.h"
#include "framework/assets/AssetRefer.h"
#include "framework/assets/AssetTypes.h"
#include "framework/assets/InstanceCache.h"
#include "platform/Material.h"
#include "platform/Mesh.h"
#include "platform/ObjectPool.h"
#include "platform/ObjectTemplate.h"
#include "platform/ParticleSystem.h"
#include "platform/Time.h"
#include "platform/TypeRegistry.h"

#include <nlohmann/json.hpp>

using namespace AssetTests;
using Basalt::ABObject;
using Basalt::AssetCache;
using Platform::Quaternion;
using Platform::Transform;
using Platform::Vector3;

namespace {

// Boom: a root with a particle system below it. Crate: two objects, no particle system, its
// root authored away from the origin.
const char* BOOM = R"({"name": "Boom", "objects": [
    {"id": 1, "name": "BoomRoot"},
    {"id": 2, "name": "Spark", "parent": 1, "components": [
        {"type": "Platform.ParticleSystem", "fields": {"duration": 1.0}}]}]})";
// The lid sits one unit above its root, so its world position shows whether a parent's placement
// was applied to the instance.
const char* CRATE = R"({"name": "Crate", "objects": [
    {"id": 1, "name": "CrateRoot", "position": [0, 0, 0]},
    {"id": 2, "name": "Lid", "parent": 1, "position": [0, 1, 0]}]})";

// A component with handle fields, as game data would hold them.
class Launcher : public Platform::Component {
public:
    // The three fields cover both written forms of a handle: a comma path for ABObject, and
    // separate bundle and asset names for the refers.
    ABObject projectile;
    Games::SceneObjectRefer decal;
    Games::SpriteRefer icon;
};

class AssetHandles : public AssetsFixture {
protected:
    void SetUp() override
    {
        AssetsFixture::SetUp();
        Basalt::RegisterAssetTypes();
        // Templates create components by registered name and fill fields by registered field name,
        // so these strings must match the JSON in the tests.
        Platform::TypeRegistry::Register<Launcher, Platform::Component>("Tests.Launcher")
            .Field("projectile", &Launcher::projectile)
            .Field("decal", &Launcher::decal)
            .Field("icon", &Launcher::icon);
        // One bundle with an asset of each kind the handles can point to. The clip has two
        // channels and lasts half a second, values which the tests read back.
        Build({ Bundle("fx.bundle", { { "Boom", "ObjectTemplate", BOOM }, { "Crate", "ObjectTemplate", CRATE },
                                          { "Hit", "AudioClip", Platform::AudioClip::ToWav(0.5f, 2) },
                                          { "UI/Icons/star.png", "Sprite", Platform::Sprite::ToJson({ .texture = "atlas", .width = 32, .height = 16 }) },
                                          { "Glass", "Material", Platform::Material("Glass", "Transparent").ToJson() },
                                          Text("Notes", "notes") }) });
        StartLoader();
        Platform::Console::ClearRecent();
    }

    void TearDown() override
    {
        // The shared pool and its culling and persistence settings are static, so without this
        // reset one test's values would carry over into the next. It runs while the engine of the
        // base fixture is still up.
        ABObject::ResetForTests();
        AssetsFixture::TearDown();
    }

    // A handle that loaded through its own Load (so it spawns through the pool).
    ABObject Loaded(const std::string& path)
    {
        ABObject h;
        h.assetPath = path;
        h.Load();
        // The load answers through a callback some frames later, so frames are run until the
        // object arrives. EXPECT is used because ASSERT cannot return from a function that gives
        // back a value.
        EXPECT_TRUE(FramesUntil([&] { return h.GetObject() != nullptr; })) << path;
        return h;
    }

    // Answers null until a first handle has had the pool made, and again after the pool was
    // destroyed.
    static Platform::ObjectPool* SharedPool() { return Platform::ObjectPool::Find("ABObject"); }
    // Null means that there is no shared pool, that the handle has no template, or that the pool
    // holds nothing for that template.
    static Platform::TemplatePool* PoolOf(const ABObject& h)
    {
        Platform::ObjectPool* pool = SharedPool();
        return pool && h.SceneObject() ? pool->FindTemplatePool(*h.SceneObject()) : nullptr;
    }
    // -1 stands for "no entry", which keeps it apart from an entry that exists with a count of 0.
    static int32_t Refs(const std::string& bundle, const std::string& asset)
    {
        auto entry = AssetCache::Find(bundle, asset);
        return entry ? entry->referencedCount() : -1;
    }
};

} // namespace

// ---------------------------------------------------------------- AssetRefer

TEST(AssetRefer, ShortNameIsTheFileNameWithoutFolderAndLastExtension)
{
    // Both kinds of slash separate folders, and a dot inside a folder name does not count. Only
    // the last extension goes, so "c.tar.gz" gives "c.tar", and a leading dot does not start an
    // extension, so ".hidden" stays whole.
    const std::pair<const char*, const char*> cases[] = {
        { "UI/Icons/star.png", "star" }, { "star", "star" }, { "a.b/c", "c" }, { "c.tar.gz", "c.tar" }, { "", "" },
        { "UI\\Icons\\star.png", "star" }, { ".hidden", ".hidden" },
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(Games::AssetRefer("b.bundle", name).AssetShortName(), expected) << name;
}

TEST(AssetRefer, CountsAsSetOnlyWithBothNames)
{
    // Both names are needed: an empty bundle or an empty asset name alone makes the refer count as
    // not set.
    EXPECT_TRUE(static_cast<bool>(Games::AssetRefer("fx.bundle", "Boom")));
    EXPECT_FALSE(static_cast<bool>(Games::AssetRefer("", "Boom")));
    EXPECT_FALSE(static_cast<bool>(Games::AssetRefer("fx.bundle", "")));
    EXPECT_FALSE(static_cast<bool>(Games::AssetRefer()));
    const Games::AssetRefer a("fx.bundle", "Boom");
    Games::AssetRefer b = a.Clone();
    b.AssetName = "Crate";
    EXPECT_EQ(a.AssetName, "Boom"); // a clone is independent
}

TEST_F(AssetHandles, ReferLoadsThroughANonPersistentEntry)
{
    const Games::AssetRefer notes("fx.bundle", "Notes");
    auto* text = notes.Load<Platform::TextAsset>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Text(), "notes");
    // A refer's load can be dropped by an ordinary clear, unlike the load of a comma path handle
    // below.
    EXPECT_FALSE(AssetCache::Find("fx.bundle", "Notes")->persistent());
    // The asset is cached by now, but a request for a type it does not have still answers null.
    EXPECT_EQ(notes.Load<Platform::ObjectTemplate>(), nullptr); // the wrong type
    EXPECT_EQ(Games::AssetRefer("", "Notes").Load(), nullptr);
    // A load with an empty bundle name must not leave an entry under that name.
    EXPECT_FALSE(AssetCache::HasItem("", "Notes"));
}

TEST_F(AssetHandles, TypedRefersLoadAndConvertToTheirAssetType)
{
    const Games::AudioClipRefer hit("fx.bundle", "Hit");
    // The conversion to a pointer performs the load itself, so no earlier Load call is needed.
    auto* clip = static_cast<Platform::AudioClip*>(hit);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->Channels(), 2);
    // Instantiate gives an object of its own, different from the cached clip but with the same
    // content.
    auto copy = hit.Instantiate();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), clip);
    EXPECT_FLOAT_EQ(copy->Length(), 0.5f);

    const Games::SpriteRefer star("fx.bundle", "UI/Icons/star.png");
    auto* sprite = static_cast<Platform::Sprite*>(star);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->TextureName(), "atlas");
    EXPECT_EQ(star.Instantiate()->Desc().width, 32);
    // An unset refer and one that names an asset of another type both convert to null.
    EXPECT_EQ(static_cast<Platform::Sprite*>(Games::SpriteRefer("fx.bundle", "")), nullptr);
    EXPECT_EQ(static_cast<Platform::Sprite*>(Games::SpriteRefer("fx.bundle", "Hit")), nullptr); // a clip, not a sprite
}

TEST_F(AssetHandles, ReferInstantiatesUnderAParentKeepingOrNotTheAuthoredPlacement)
{
    auto* parent = Platform::GameObject::Create("Parent");
    // Moved away from the origin so that local and world placement give different numbers.
    parent->GetTransform().SetPosition({ 10, 0, 0 });
    const Games::SceneObjectRefer crate("fx.bundle", "Crate");
    Platform::GameObject* free = crate.Instantiate();
    ASSERT_NE(free, nullptr);
    EXPECT_EQ(free->GetTransform().Parent(), nullptr);
    // Without the flag the authored placement is taken as local to the parent: the lid ends at
    // (10, 0, 0) + (0, 1, 0) = (10, 1, 0).
    Platform::GameObject* local = crate.Instantiate(&parent->GetTransform());
    // With the flag the authored world placement is kept, so the lid stays at (0, 1, 0) although
    // the parent stands at x = 10.
    Platform::GameObject* kept = crate.Instantiate(&parent->GetTransform(), true);
    ASSERT_NE(local, nullptr);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(local->GetTransform().Parent(), &parent->GetTransform());
    EXPECT_TRUE(ApproxEqual(local->GetTransform().Find("Lid")->Position(), Vector3(10, 1, 0)));
    EXPECT_TRUE(ApproxEqual(kept->GetTransform().Find("Lid")->Position(), Vector3(0, 1, 0)));
    // Through the engine, not the instance cache.
    EXPECT_EQ(Basalt::InstanceCache::InstanceCount(), 0u);
    // A text asset cannot be instantiated as a scene object; the answer is null.
    EXPECT_EQ(Games::SceneObjectRefer("fx.bundle", "Notes").Instantiate(), nullptr);
}

TEST_F(AssetHandles, HandlesAreFieldsOfTemplatesAndEventData)
{
    const std::string doc = R"({"objects": [{"id": 1, "name": "Gun", "components": [{"type": "Tests.Launcher", "fields": {
        "projectile": {"assetPath": "fx.bundle,Boom"},
        "decal": {"AssetBundle": "fx.bundle", "AssetName": "Crate"},
        "icon": {"AssetBundle": "fx.bundle", "AssetName": "UI/Icons/star.png"}}}]}]})";
    auto tmpl = Platform::ObjectTemplate::Parse(doc);
    ASSERT_NE(tmpl, nullptr);
    Platform::GameObject* gun = tmpl->Instantiate();
    auto* launcher = gun->GetComponent<Launcher>();
    EXPECT_EQ(launcher->projectile.assetPath, "fx.bundle,Boom");
    EXPECT_EQ(launcher->decal.AssetName, "Crate");
    EXPECT_EQ(launcher->icon.AssetShortName(), "star");
    // Written back the same way.
    auto again = Platform::ObjectTemplate::Parse(Platform::ObjectTemplate::ToJson(*gun));
    // A full round trip: the live object is written to JSON, parsed and instantiated again, and
    // must come back with equal handles.
    auto* copy = again->Instantiate()->GetComponent<Launcher>();
    EXPECT_EQ(copy->projectile.assetPath, "fx.bundle,Boom");
    EXPECT_EQ(copy->decal, launcher->decal);
    // The bare text form of a handle, and values that do not fit.
    Basalt::ABObject h;
    // A handle can also be given as plain text instead of an object with an assetPath field.
    EXPECT_TRUE(Platform::FieldCodecFor<ABObject>::Read(nlohmann::json("a.bundle,X"), h));
    EXPECT_EQ(h.assetPath, "a.bundle,X");
    EXPECT_FALSE(Platform::FieldCodecFor<ABObject>::Read(nlohmann::json(3), h));
    Games::AssetRefer r;
    // An object without the expected keys is refused and not read as an empty refer.
    EXPECT_FALSE(Platform::FieldCodecFor<Games::AssetRefer>::Read(nlohmann::json { { "AssetBundel", "x" } }, r));
    EXPECT_NE(Platform::TypeRegistry::Find("Basalt.ABObject"), nullptr);
    EXPECT_NE(Platform::TypeRegistry::Find("Games.SpriteRefer"), nullptr);
}

TEST_F(AssetHandles, TemplateFieldsReferToAssetsByAddressAndToTheirOwnObjects)
{
    // Two kinds of reference in one document: materials by bundle and asset name, and probeAnchor
    // by the id of an object in the same template.
    const std::string doc = R"({"name": "Window", "objects": [
        {"id": 1, "name": "Window", "components": [{"type": "Platform.MeshRenderer", "id": 10, "fields": {
            "sharedMaterial": {"bundle": "fx.bundle", "asset": "Glass"}, "probeAnchor": {"ref": 2}}}]},
        {"id": 2, "name": "Anchor", "parent": 1, "components": [{"type": "Platform.MeshRenderer", "fields": {
            "sharedMaterial": {"bundle": "fx.bundle", "asset": "Missing"}}}]}]})";
    auto tmpl = Platform::ObjectTemplate::Parse(doc);
    ASSERT_NE(tmpl, nullptr);
    // The bundle is not open yet: the address finds nothing and the field is skipped.
    Platform::Console::ClearRecent();
    // Nothing has opened fx.bundle yet. Instantiating does not open it, so the material stays null
    // while the reference inside the template resolves.
    Platform::GameObject* before = tmpl->Instantiate();
    EXPECT_EQ(before->GetComponent<Platform::MeshRenderer>()->SharedMaterial(), nullptr);
    EXPECT_EQ(before->GetComponent<Platform::MeshRenderer>()->probeAnchor.Get(), before->GetTransform().Find("Anchor"));
    // Open, the asset is the bundle's own object; a missing one is still skipped with a warning.
    auto* glass = Basalt::AssetLoader::LoadAsset<Platform::Material>("fx.bundle", "Glass", false);
    ASSERT_NE(glass, nullptr);
    // The first instantiation could not resolve its materials either, so its messages are dropped
    // before the next ones are counted.
    Platform::Console::ClearRecent();
    Platform::GameObject* window = tmpl->Instantiate();
    // The same pointer as the loaded asset: instances share the bundle's material and do not get
    // copies.
    EXPECT_EQ(window->GetComponent<Platform::MeshRenderer>()->SharedMaterial(), glass);
    EXPECT_EQ(window->GetTransform().Find("Anchor")->GetGameObject().GetComponent<Platform::MeshRenderer>()->SharedMaterial(), nullptr);
    auto recent = Platform::Console::Recent();
    // One warning is expected, for the missing material on Anchor; Glass now resolves and must not
    // add a second.
    EXPECT_EQ(std::count_if(recent.begin(), recent.end(), [](const Platform::LogMessage& m) {
        return m.type == Platform::LogType::Warning && m.message.find("sharedMaterial") != std::string::npos;
    }), 1);
    // Written back by address.
    const auto written = nlohmann::json::parse(Platform::ObjectTemplate::ToJson(*window));
    // Saving turns the pointer back into bundle and asset name, so the written template does not
    // depend on the live object.
    EXPECT_EQ(written["objects"][0]["components"][0]["fields"]["sharedMaterial"], (nlohmann::json { { "bundle", "fx.bundle" }, { "asset", "Glass" } }));
}

// ---------------------------------------------------------------- ABObject: loading

TEST_F(AssetHandles, CommaPathLoadsAPersistentEntryAndPreparesItsPool)
{
    ABObject boom = Loaded("fx.bundle,Boom");
    auto entry = AssetCache::Find("fx.bundle", "Boom");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->persistent());
    // The 1 is the handle's own reference, taken when its load answered.
    EXPECT_EQ(entry->referencedCount(), 1);
    EXPECT_TRUE(boom.UsesPool());
    EXPECT_EQ(boom.PreloadAmount(), 1);
    ASSERT_NE(boom.SceneObject(), nullptr);
    ASSERT_NE(PoolOf(boom), nullptr);
    // The pool for the template is made as part of the load, with one idle instance ready before
    // the first spawn.
    EXPECT_EQ(PoolOf(boom)->IdleCount(), 1u); // the preloaded instance
    EXPECT_EQ(ABObject::spawnPool.Get(), SharedPool());
    EXPECT_TRUE(SharedPool()->SurvivesSceneLoads());
}

TEST_F(AssetHandles, PathWithoutCommaLogsAndLoadsNothing)
{
    ABObject boom;
    boom.assetPath = "Boom";
    boom.Load();
    // A path must have the form "bundle,asset". Without the comma the handle logs and starts
    // nothing, so it does not report that it is loading.
    EXPECT_EQ(Logged("Asset", "ABObject can not load asset! (Boom)"), 1);
    EXPECT_FALSE(boom.IsLoading());
    EXPECT_FALSE(AssetCache::HasRequest("fx.bundle", "Boom"));
    // An empty path is not even tried.
    ABObject empty;
    empty.Load();
    EXPECT_FALSE(empty.IsValid());
    EXPECT_FALSE(empty.UsesPool());
}

TEST_F(AssetHandles, EmptyBundleNameFailsWithTheLoadError)
{
    ABObject boom;
    // The comma is there, so the path is accepted and the failure comes from the load. The empty
    // bundle name explains the two spaces in the expected message.
    boom.assetPath = ",Boom";
    boom.Load();
    FramesUntilIdle();
    EXPECT_EQ(Logged("Asset", "ABObject load  on Boom failed!"), 1);
    EXPECT_EQ(boom.GetObject(), nullptr);
    // After a failed load the handle stays usable and simply has nothing to spawn.
    EXPECT_EQ(boom.Instance(), nullptr);
}

TEST_F(AssetHandles, LoadTwiceStartsOneLoad)
{
    ABObject boom;
    boom.assetPath = "fx.bundle,Boom";
    boom.Load();
    // The second call must not add another requester. Otherwise the handle would take two
    // references, and a single Destroy could not return both.
    boom.Load();
    auto request = AssetCache::GetRequest("fx.bundle", "Boom");
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->requesters().size(), 1u);
    ASSERT_TRUE(FramesUntil([&] { return boom.GetObject() != nullptr; }));
    EXPECT_EQ(Refs("fx.bundle", "Boom"), 1);
}

TEST_F(AssetHandles, InstanceBeforeTheLoadEndsAnswersNone)
{
    ABObject boom;
    boom.assetPath = "fx.bundle,Boom";
    boom.Load();
    // While the load is pending, each way of spawning answers null at once; none of them waits or
    // queues the spawn.
    EXPECT_TRUE(boom.IsLoading());
    EXPECT_EQ(boom.Instance(), nullptr);
    EXPECT_EQ(boom.Instance(nullptr), nullptr);
    EXPECT_EQ(boom.Instance(Vector3(), Quaternion()), nullptr);
    EXPECT_EQ(boom.InstanceParticleSystem(Vector3(), Quaternion(), nullptr), nullptr);
    ASSERT_TRUE(FramesUntil([&] { return boom.GetObject() != nullptr; }));
    // The earlier refusals leave no trace, and the same handle spawns normally once its object has
    // arrived.
    EXPECT_NE(boom.Instance(), nullptr);
}

TEST_F(AssetHandles, DestroyKeepsTheTemplatePoolWhileAnotherHandleHoldsTheAsset)
{
    ABObject first = Loaded("fx.bundle,Boom");
    ABObject second = Loaded("fx.bundle,Boom");
    EXPECT_EQ(Refs("fx.bundle", "Boom"), 2);
    // Kept separately because the handle forgets its template in Destroy, while the pool is still
    // looked up by it afterwards.
    const Platform::ObjectTemplate* boom = first.SceneObject();
    // The count goes from 2 to 1, so the pool that both handles share must stay for the second
    // one.
    first.Destroy();
    EXPECT_EQ(first.GetObject(), nullptr);
    EXPECT_FALSE(first.IsLoading());
    EXPECT_EQ(Refs("fx.bundle", "Boom"), 1);
    EXPECT_NE(SharedPool()->FindTemplatePool(*boom), nullptr);
    EXPECT_NE(second.Instance(), nullptr);
    // The last reference goes from 1 to 0. This removes the template pool and clears the entry,
    // even though it was loaded as persistent.
    second.Destroy();
    EXPECT_EQ(SharedPool()->FindTemplatePool(*boom), nullptr);
    EXPECT_EQ(AssetCache::Find("fx.bundle", "Boom"), nullptr); // the last reference cleared the entry
}

// A copy takes the path, the object and the loading flag but no reference: destroying it must
// leave the original's asset and pool as they were.
TEST_F(AssetHandles, DestroyingACopyGivesBackNothingItDidNotTake)
{
    ABObject original = Loaded("fx.bundle,Boom");
    const Platform::ObjectTemplate* boom = original.SceneObject();
    {
        // Only the original holds a reference, so the count stays at 1 with two handles on the
        // same object.
        ABObject copy(original);
        EXPECT_EQ(copy.GetObject(), original.GetObject());
        // The flag was copied from a handle whose load has already finished, so it stays set after
        // the object arrives.
        EXPECT_TRUE(copy.IsLoading());
        EXPECT_FALSE(copy.UsesPool());
        EXPECT_FALSE(copy.HoldsReference());
        EXPECT_EQ(Refs("fx.bundle", "Boom"), 1);
        // A handle without a reference spawns outside the pool, so no pooled instance depends on a
        // handle that cannot keep the asset.
        Transform* unpooled = copy.Instance();
        ASSERT_NE(unpooled, nullptr);
        EXPECT_EQ(SharedPool()->TemplatePoolOf(unpooled), nullptr);
        // Uninstance has to tell the two kinds of instance apart, as one that no pool knows cannot
        // be returned to it.
        copy.Uninstance(unpooled); // not the pool's: destroyed
        copy.Destroy();
        ABObject assigned;
        // Assignment follows the same rule as copy construction and takes no reference.
        assigned = original;
        EXPECT_FALSE(assigned.HoldsReference());
    } // and the copies' ends give back nothing either
    EXPECT_EQ(Refs("fx.bundle", "Boom"), 1);
    ASSERT_NE(SharedPool()->FindTemplatePool(*boom), nullptr);
    // If a copy had given back a reference it never took, the entry and its pool would be gone and
    // this spawn would fail.
    Transform* spawned = original.Instance();
    ASSERT_NE(spawned, nullptr);
    EXPECT_TRUE(SharedPool()->IsSpawned(spawned));
    EXPECT_NE(spawned->Find("Spark"), nullptr);
}

// A load that answers after its handle let go must take no reference and make no pool, whether
// the handle was destroyed, went away, or others still wait for the same asset.
TEST_F(AssetHandles, LoadAnsweringAfterTheHandleWentTakesNoReferenceAndMakesNoPool)
{
    // The second way has no branch below: the closing brace of the inner block ends the handle
    // while its load is still pending.
    for (const char* how : { "Destroy", "end of the handle", "reassigned" }) {
        SCOPED_TRACE(how);
        {
            ABObject boom;
            boom.assetPath = "fx.bundle,Crate";
            boom.Load();
            if (std::string(how) == "Destroy")
                boom.Destroy();
            else if (std::string(how) == "reassigned")
                boom = ABObject();
        }
        EXPECT_FALSE(AssetCache::HasRequest("fx.bundle", "Crate")); // withdrawn with its last requester
        // Withdrawing the request does not stop the load, so frames run until it has answered.
        // Only then do the checks show that the late answer changed nothing.
        ASSERT_TRUE(FramesUntilIdle());
        EXPECT_EQ(AssetCache::Find("fx.bundle", "Crate"), nullptr);
        // The shared pool may or may not exist at this point; what matters is that it holds no
        // template pool for an abandoned load.
        EXPECT_TRUE(SharedPool() == nullptr || SharedPool()->TemplatePoolCount() == 0);
        EXPECT_EQ(Count("fx.bundle"), 0);
    }
    // Another handle waiting for the same asset still gets it; only its own reference is taken.
    ABObject gone, stays;
    gone.assetPath = stays.assetPath = "fx.bundle,Crate";
    gone.Load();
    stays.Load();
    // Removes only this handle's callback from the shared request, which stays alive for the other
    // one. The final count is 1 and not 2.
    gone.Destroy();
    ASSERT_TRUE(FramesUntil([&] { return stays.GetObject() != nullptr; }));
    EXPECT_EQ(Refs("fx.bundle", "Crate"), 1);
    EXPECT_EQ(gone.GetObject(), nullptr);
    stays.Destroy();
    EXPECT_EQ(AssetCache::Find("fx.bundle", "Crate"), nullptr);
    EXPECT_EQ(Count("fx.bundle"), 0);
}

TEST_F(AssetHandles, MovedHandleReceivesItsPendingLoad)
{
    std::vector<ABObject> handles;
    {
        ABObject boom;
        boom.assetPath = "fx.bundle,Boom";
        boom.Load();
        // The pending callback must follow the handle to its new address, or the load would answer
        // into the local object that ends with this block.
        handles.push_back(std::move(boom));
    }
    // A vector that grows moves its elements only if their move constructor is noexcept and
    // otherwise copies them. A copied handle would not carry the pending load, so this step also
    // guards the noexcept on the move.
    handles.reserve(8); // moves it again
    ASSERT_TRUE(FramesUntil([&] { return handles[0].GetObject() != nullptr; }));
    EXPECT_EQ(Refs("fx.bundle", "Boom"), 1);
    EXPECT_NE(PoolOf(handles[0]), nullptr);
}

// ---------------------------------------------------------------- ABObject: spawning

struct PlacementCase {
    // The loop below picks the call by comparing this text. A name that matches no branch falls
    // through to the form with position, rotation and parent.
    const char* form;
    bool underParent;  // the instance's parent is the parent object (else the scene root)
    Vector3 position;  // expected world placement
    Quaternion rotation;
};

TEST_F(AssetHandles, EachInstanceFormPlacesAsListedPooledOrNot)
{
    auto* parentObject = Platform::GameObject::Create("Parent");
    Transform* parent = &parentObject->GetTransform();
    // The parent is both shifted and turned, so a placement wrongly taken as local to it would
    // show in position and in rotation.
    parent->SetPosition({ 10, -2, 5 });
    parent->SetEulerAngles({ 0, 90, 30 });
    const Vector3 at { 1, 2, 3 };
    const Quaternion turned = Quaternion::Euler(0, 45, 10);
    // All placements are world values. An instance under the parent without a given position still
    // stands at the world origin, not at the parent's place.
    const PlacementCase cases[] = {
        { "Instance()", false, { 0, 0, 0 }, Quaternion::Identity() },
        { "Instance(parent)", true, { 0, 0, 0 }, Quaternion::Identity() },
        { "Instance(position, rotation)", false, at, turned },
        { "Instance(position, rotation, parent)", true, at, turned },
    };
    ABObject pooled = Loaded("fx.bundle,Crate");
    // A handle built from an asset object instead of a path did not load it itself, so it spawns
    // without the pool.
    ABObject unpooled(Basalt::AssetLoader::LoadAsset("fx.bundle", "Crate", false));
    for (ABObject* handle : { &pooled, &unpooled }) {
        const bool isPooled = handle == &pooled;
        // Returned instances still carry their last parent and placement; the second round checks
        // that each form sets all of it anew.
        for (int round = 0; round < 2; ++round) { // the second round reuses returned instances
            for (const PlacementCase& c : cases) {
                SCOPED_TRACE(std::string(c.form) + (isPooled ? " pooled" : " unpooled") + " round " + std::to_string(round));
                Transform* t = nullptr;
                const std::string form = c.form;
                if (form == "Instance()")
                    t = handle->Instance();
                else if (form == "Instance(parent)")
                    t = handle->Instance(parent);
                else if (form == "Instance(position, rotation)")
                    t = handle->Instance(at, turned);
                else
                    t = handle->Instance(at, turned, parent);
                ASSERT_NE(t, nullptr);
                EXPECT_EQ(t->Parent(), c.underParent ? parent : nullptr);
                EXPECT_TRUE(ApproxEqual(t->Position(), c.position)) << t->Position().x << "," << t->Position().y << "," << t->Position().z;
                EXPECT_TRUE(ApproxEqual(t->Rotation(), c.rotation));
                EXPECT_TRUE(t->GetGameObject().ActiveInHierarchy());
                // The shared pool exists for both handles because the pooled one was loaded first,
                // so it can be asked about unpooled instances too.
                EXPECT_EQ(SharedPool()->IsSpawned(t), isPooled);
                handle->Uninstance(t);
                // A pooled instance is switched off and kept. An unpooled one is only marked for
                // destruction here, so it can still be read until the frame below.
                if (isPooled)
                    EXPECT_FALSE(t->GetGameObject().ActiveSelf());
                else
                    EXPECT_TRUE(t->GetGameObject().IsDestroyRequested());
            }
            Frame();
        }
    }
}

TEST_F(AssetHandles, ReturnedInstanceIsTheOneTheNextSpawnAnswers)
{
    ABObject crate = Loaded("fx.bundle,Crate");
    // The first spawn uses the preloaded instance and the second needs a new one, since none is
    // idle.
    Transform* a = crate.Instance();
    Transform* b = crate.Instance();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    crate.Uninstance(a);
    EXPECT_EQ(a->Parent(), &SharedPool()->GetTransform()); // idle below the pool's own object
    EXPECT_EQ(crate.Instance(), a);
    // Returned in the order b, a, the instances come back as a, b: the idle ones are used last in,
    // first out.
    crate.Uninstance(b);
    crate.Uninstance(a);
    EXPECT_EQ(crate.Instance(), a); // the one returned last comes first
    EXPECT_EQ(crate.Instance(), b);
}

TEST_F(AssetHandles, DelayedReturnWaitsForGameTime)
{
    ABObject crate = Loaded("fx.bundle,Crate");
    Transform* t = crate.Instance();
    ASSERT_NE(t, nullptr);
    crate.Uninstance(t, 1.5f);
    // 1.0 + 0.4 = 1.4 s is short of the 1.5 s delay, so the instance is still in use and active.
    // The next 0.1 s reaches the delay.
    Frame(1.0);
    Frame(0.4);
    EXPECT_TRUE(SharedPool()->IsSpawned(t));
    EXPECT_TRUE(t->GetGameObject().ActiveSelf());
    Frame(0.1);
    EXPECT_FALSE(SharedPool()->IsSpawned(t));
    EXPECT_FALSE(t->GetGameObject().ActiveSelf());

    // Game time, not real time: at half speed 1.5 s of game time take 3 s.
    Transform* u = crate.Instance();
    Platform::Time::SetTimeScale(0.5f);
    crate.Uninstance(u, 1.5f);
    // At half speed 2.9 s count as 1.45 s of game time, and the following 0.1 s adds the missing
    // 0.05 s.
    Frame(2.9);
    EXPECT_TRUE(SharedPool()->IsSpawned(u));
    Frame(0.1);
    EXPECT_FALSE(SharedPool()->IsSpawned(u));
    // The time scale is global, so it is put back for whatever runs next.
    Platform::Time::SetTimeScale(1);
}

TEST_F(AssetHandles, CullingTakesFiveAPassAfterTheDelayDownToTheLimit)
{
    // The settings must be in place before the handle loads, because the template pool takes them
    // when it is made.
    ABObject::cullDespawned = true;
    ABObject::cullAbove = 50;
    ABObject::cullMaxPerPass = 5;
    ABObject::cullDelay = 2;
    ABObject crate = Loaded("fx.bundle,Crate");
    const Platform::TemplatePoolDesc& settings = PoolOf(crate)->Settings();
    EXPECT_TRUE(settings.cullDespawned);
    EXPECT_TRUE(settings.cullDestroyEmpty);
    std::vector<Transform*> spawned;
    // All 60 are taken out before any is returned; returning each at once would reuse the same
    // instance and leave nothing to cull.
    for (int i = 0; i < 60; ++i)
        spawned.push_back(crate.Instance());
    // These references turn null when an object is destroyed, so culling can be confirmed on the
    // objects and not just on the pool's own count.
    std::vector<Platform::Ref<Platform::GameObject>> all;
    for (Transform* t : spawned) {
        all.emplace_back(&t->GetGameObject());
        crate.Uninstance(t);
    }
    auto alive = [&] { return std::count_if(all.begin(), all.end(), [](const auto& r) { return r.Get() != nullptr; }); };
    // Each step gives the time to advance and the idle count after it. The first pass comes at 1.0
    // + 0.9 + 0.1 = 2.0 s and takes 60 to 55, the second at 4.0 s takes 55 to 50. Later passes
    // find the limit of 50 reached and remove nothing.
    const std::pair<double, size_t> steps[] = { { 1.0, 60 }, { 0.9, 60 }, { 0.1, 55 }, { 1.9, 55 }, { 0.1, 50 }, { 2.0, 50 }, { 5.0, 50 } };
    for (const auto& [dt, idle] : steps) {
        Frame(dt);
        EXPECT_EQ(PoolOf(crate)->IdleCount(), idle) << "after " << Platform::Time::TimeSinceStart();
        EXPECT_EQ(static_cast<size_t>(alive()), idle);
    }
    // The longest idle went first: the first returned are gone, the last ones stay.
    EXPECT_EQ(all.front().Get(), nullptr);
    EXPECT_NE(all.back().Get(), nullptr);
}

TEST_F(AssetHandles, SharedPoolSurvivesASceneSwitchOnlyWhenPersistent)
{
    for (bool persistent : { true, false }) {
        SCOPED_TRACE(persistent ? "persistent" : "not persistent");
        // Set before the load, because it decides both whether the new pool survives scene loads
        // and whether the cache entry is persistent.
        ABObject::persistent = persistent;
        ABObject crate = Loaded("fx.bundle,Crate");
        Transform* idle = crate.Instance();
        crate.Uninstance(idle);
        Platform::Ref<Platform::GameObject> idleRef(&idle->GetGameObject());
        ASSERT_NE(SharedPool(), nullptr);
        EXPECT_EQ(SharedPool()->SurvivesSceneLoads(), persistent);
        // What the scene manager does on a switch.
        engine->BeginSingleScene();
        // An ordinary clear, which spares persistent entries; so the asset's entry has the same
        // fate as the pool.
        AssetCache::ClearAllCaches(false);
        Frame();
        EXPECT_EQ(SharedPool() != nullptr, persistent);
        EXPECT_EQ(static_cast<bool>(ABObject::spawnPool), persistent);
        EXPECT_EQ(static_cast<bool>(idleRef), persistent);
        EXPECT_EQ(AssetCache::HasItem("fx.bundle", "Crate"), persistent);
        // The handle spawns again either way (a pool that went is made anew).
        Transform* again = crate.Instance();
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(SharedPool()->IsSpawned(again));
        crate.Destroy();
        // The pool from the first round would otherwise be found again in the second and keep its
        // old persistence.
        if (SharedPool())
            Platform::DestroyImmediate(&SharedPool()->GetGameObject());
        ABObject::spawnPool.Reset();
        AssetCache::ClearAllCaches(true);
        Frame();
    }
}

TEST_F(AssetHandles, ParticleSystemIsSpawnedPlayingAndReturnsWhenDone)
{
    ABObject boom = Loaded("fx.bundle,Boom");
    auto* parent = Platform::GameObject::Create("Parent");
    Platform::ParticleSystem* ps = boom.InstanceParticleSystem({ 1, 0, 0 }, Quaternion::Identity(), &parent->GetTransform());
    ASSERT_NE(ps, nullptr);
    EXPECT_TRUE(ps->IsPlaying());
    // The component sits on the child Spark, while the pool tracks the instance by its root, one
    // level up.
    Transform* root = ps->GetTransform().Parent();
    EXPECT_EQ(root->Parent(), &parent->GetTransform());
    EXPECT_TRUE(SharedPool()->IsSpawned(root));
    // The effect lasts 1.0 s. At 0.5 s it is still playing and must stay out; at 0.5 + 0.6 = 1.1 s
    // it is over.
    Frame(0.5);
    EXPECT_TRUE(SharedPool()->IsSpawned(root));
    Frame(0.6);
    // One more frame lets the pool see that the effect has stopped and take the instance back.
    Frame();
    EXPECT_FALSE(ps->IsPlaying());
    EXPECT_FALSE(SharedPool()->IsSpawned(root));
    // A template without a particle system spawns nothing.
    ABObject crate = Loaded("fx.bundle,Crate");
    EXPECT_EQ(crate.InstanceParticleSystem({}, {}, nullptr), nullptr);
    // The refusal must not leave a spawned instance behind, as the caller gets null and could not
    // return it.
    EXPECT_EQ(PoolOf(crate)->SpawnedCount(), 0u);
}

TEST_F(AssetHandles, ClearAllEmptiesTheSharedPool)
{
    ABObject crate = Loaded("fx.bundle,Crate");
    Transform* t = crate.Instance();
    Platform::Ref<Platform::GameObject> ref(&t->GetGameObject());
    // Also removes instances still in use: t was never returned and is gone after the next frame.
    // The shared pool itself stays and is only emptied.
    ABObject::ClearAll();
    EXPECT_EQ(SharedPool()->TemplatePoolCount(), 0u);
    Frame();
    EXPECT_FALSE(ref);
    // The next spawn makes a template pool again.
    EXPECT_NE(crate.Instance(), nullptr);
}

// ---------------------------------------------------------------- ObjectPool

TEST_F(AssetHandles, PoolRefusesDoubleAndForeignReturns)
{
    auto* crate = Basalt::AssetLoader::LoadAsset<Platform::ObjectTemplate>("fx.bundle", "Crate", false);
    ASSERT_NE(crate, nullptr);
    Platform::ObjectPool* pool = Platform::ObjectPool::Create("Props");
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(Platform::ObjectPool::Find("Props"), pool);
    EXPECT_EQ(Platform::ObjectPool::Create("Props"), nullptr); // the name is taken
    Platform::ObjectPool* other = Platform::ObjectPool::Create("Other");
    Transform* t = pool->Spawn(*crate);
    Transform* foreign = &Platform::GameObject::Create("Stranger")->GetTransform();
    // Same template but another pool, so a return has to be checked against the pool that spawned
    // the instance and not just against its template.
    Transform* fromOther = other->Spawn(*crate);
    // Drops earlier messages, such as any from the refused second Create, so that only errors from
    // the returns are counted.
    Platform::Console::ClearRecent();
    EXPECT_TRUE(pool->Despawn(t));
    // Four refusals follow, for an instance already returned, an object from no pool, one from
    // another pool and null; each logs one error, which makes the 4 below.
    EXPECT_FALSE(pool->Despawn(t));
    EXPECT_FALSE(pool->Despawn(foreign));
    EXPECT_FALSE(pool->Despawn(fromOther));
    EXPECT_FALSE(pool->Despawn(nullptr));
    auto errors = Platform::Console::Recent();
    EXPECT_EQ(std::count_if(errors.begin(), errors.end(), [](const Platform::LogMessage& m) { return m.type == Platform::LogType::Error; }), 4);
    // A double return that was accepted would leave two idle entries for one object, and two later
    // spawns would share it.
    EXPECT_EQ(pool->FindTemplatePool(*crate)->IdleCount(), 1u); // never kept twice
    // A delayed return is a return too.
    Transform* u = pool->Spawn(*crate);
    EXPECT_EQ(u, t);
    // An instance waiting for its delayed return counts as returned for another delayed call,
    // which is refused. An immediate return is still accepted and ends the wait.
    EXPECT_TRUE(pool->Despawn(u, 1));
    EXPECT_FALSE(pool->Despawn(u, 1));
    EXPECT_TRUE(pool->Despawn(u)); // at once overrides the wait
    // Runs past the 1 s delay. If the overridden wait were still active, the instance would be
    // returned a second time and the count would become 2.
    Frame(2);
    EXPECT_EQ(pool->FindTemplatePool(*crate)->IdleCount(), 1u);
    // Creating a template pool twice is the pool package's error.
    EXPECT_THROW(pool->CreateTemplatePool(*crate), Platform::PoolError);
    // Removing the pool frees its template for a new one with other settings; a second removal
    // finds nothing and answers false.
    EXPECT_TRUE(pool->DestroyTemplatePool(*crate));
    EXPECT_FALSE(pool->DestroyTemplatePool(*crate));
    Platform::TemplatePool& made = pool->CreateTemplatePool(*crate, { .preloadAmount = 3 });
    EXPECT_EQ(made.IdleCount(), 3u);
    // Boom has no template pool in this object pool, so the error can only come from the negative
    // setting and not from a duplicate.
    EXPECT_THROW(pool->CreateTemplatePool(*Basalt::AssetLoader::LoadAsset<Platform::ObjectTemplate>("fx.bundle", "Boom", false),
                                          { .cullMaxPerPass = -1 }),
                 Platform::PoolError);
}

TEST_F(AssetHandles, PoolForgetsInstancesTheGameDestroyed)
{
    auto* crate = Basalt::AssetLoader::LoadAsset<Platform::ObjectTemplate>("fx.bundle", "Crate", false);
    Platform::ObjectPool* pool = Platform::ObjectPool::Create("Props");
    Transform* t = pool->Spawn(*crate);
    // Destroyed directly through the engine, without telling the pool, which has to notice the
    // loss by itself.
    Platform::Destroy(&t->GetGameObject());
    Frame();
    // A dead instance must not stay counted as spawned. The spawn after it gives a live object
    // that can be returned as usual.
    EXPECT_EQ(pool->FindTemplatePool(*crate)->SpawnedCount(), 0u);
    Transform* fresh = pool->Spawn(*crate);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(pool->Despawn(fresh));
}
