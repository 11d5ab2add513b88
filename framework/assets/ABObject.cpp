/*
 * Turns an "assetPath" of bundle and asset into a spawnable template and gives back what it took
 * at the end. Load parses the path and leaves a Pending with the asset loader; the answer passes
 * through Pending::OnLoaded to SetObject, which retains the cache entry, and then to CreatePool.
 * The Instance overloads spawn from the shared pool when this handle uses it and instantiate
 * directly otherwise. Destroy withdraws an unanswered request, releases the reference and may drop
 * the template pool. The pool and the cull settings are static, so handles share them, while the
 * reference and the pending load belong to one handle.
 */
#include "framework/assets/ABObject.h"

#include "framework/assets/AssetBundleManager.h"
#include "framework/assets/AssetCache.h"
#include "framework/assets/AssetLoader.h"
#include "framework/assets/CachedAsset.h"
#include "framework/diagnostics/Log.h"
#include "platform/Console.h"
#include "platform/GameObject.h"
#include "platform/ObjectPool.h"
#include "platform/ObjectTemplate.h"
#include "platform/ParticleSystem.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace Basalt {

// The state a pending load answers into. It lives as long as the handle waits: the callback
// holds it weakly, so once the handle lets go of it the answer finds no one (and the requester
// is withdrawn as well).
struct ABObject::Pending {
    // Raw back pointer, kept right by hand: moving a handle points it at the new address, and an
    // answer or a withdrawal sets it to null.
    ABObject* owner = nullptr;
    // Together with asset and callback this is what Withdraw hands to AssetCache::RemoveRequest,
    // so it must match the key the request was filed under.
    std::string bundle; // as the cache keys the request (variant remapped)
    std::string asset;
    ObjectCallback callback;

    void OnLoaded(const std::string&, Platform::Object* object, const Platform::UserData&)
    {
        if (ABObject* o = owner)
            o->OnLoaded(object);
    }
};

void ABObject::ResetForTests()
{
    spawnPool.Reset();
    persistent = true;
    cullDespawned = false;
    cullDelay = 60;
    cullAbove = 50;
    cullMaxPerPass = 5;
}

// ---------------------------------------------------------------- life

ABObject::ABObject(Platform::Object* object) { SetObject(object); }

// m_took, m_entry, m_pending and m_usePool keep their defaults, so the copy releases nothing when
// it ends and instantiates without the pool until it runs Load itself. A copied m_loading makes
// Load on the copy return at once until Destroy clears it.
ABObject::ABObject(const ABObject& other)
    : assetPath(other.assetPath), m_object(other.m_object), m_loading(other.m_loading)
{
    // The template is what m_object is when it is one; it is not a separate thing to copy.
    m_sceneObject = Platform::Ref<Platform::ObjectTemplate>(dynamic_cast<Platform::ObjectTemplate*>(m_object.Get()));
}

ABObject::ABObject(ABObject&& other) noexcept
    : m_audio(std::move(other.m_audio))
    , m_object(std::move(other.m_object))
    , m_loading(other.m_loading)
    , m_sceneObject(std::move(other.m_sceneObject))
    , m_usePool(other.m_usePool)
    , m_preloadAmount(other.m_preloadAmount)
    , m_took(other.m_took)
    , m_entry(std::move(other.m_entry))
    , m_pending(std::move(other.m_pending))
{
    assetPath = std::move(other.assetPath);
    // The request still points at the old handle; without this the answer would arrive in a
    // moved-from object.
    if (m_pending)
        m_pending->owner = this;
    // The source must end up owning nothing, or its destructor would release the reference a
    // second time.
    other.m_loading = false;
    other.m_took = false;
    other.m_usePool = false;
    other.m_object.Reset();
    other.m_sceneObject.Reset();
}

ABObject& ABObject::operator=(const ABObject& other)
{
    if (this == &other)
        return *this;
    // Copying into a temporary first reuses the copy constructor's rules, and the move assignment
    // then gives back what this handle held.
    ABObject copy(other);
    return *this = std::move(copy);
}

ABObject& ABObject::operator=(ABObject&& other) noexcept
{
    if (this == &other)
        return *this;
    Destroy(); // what this handle held goes back before it takes the other's
    assetPath = std::move(other.assetPath);
    m_object = std::move(other.m_object);
    m_loading = other.m_loading;
    m_sceneObject = std::move(other.m_sceneObject);
    m_audio = std::move(other.m_audio);
    m_usePool = other.m_usePool;
    m_preloadAmount = other.m_preloadAmount;
    m_took = other.m_took;
    m_entry = std::move(other.m_entry);
    m_pending = std::move(other.m_pending);
    // As in the move constructor, a load under way has to answer to the new address.
    if (m_pending)
        m_pending->owner = this;
    other.m_loading = false;
    other.m_took = false;
    other.m_usePool = false;
    other.m_object.Reset();
    other.m_sceneObject.Reset();
    return *this;
}

ABObject::~ABObject()
{
    // A plain copy holds neither a reference nor a request, so it has nothing to give back here.
    if (m_took || m_pending)
        Destroy();
}

Platform::ObjectTemplate* ABObject::SceneObject() const { return m_sceneObject.Get(); }

// ---------------------------------------------------------------- loading

void ABObject::Load()
{
    // m_loading stays set after the answer, whether it succeeded or not, so a second Load does
    // nothing until Destroy clears the flag.
    if (m_loading || assetPath.empty())
        return;
    m_usePool = true;
    m_preloadAmount = 1;
    // "fx.bundle,Boom" splits at index 9 into the bundle "fx.bundle" and the asset "Boom". A path
    // without a comma is logged and leaves m_loading false, so Load can be tried again with
    // another path.
    const size_t comma = assetPath.find(',');
    if (comma == std::string::npos) {
        Log::Asset().Error("ABObject can not load asset! ({0})", assetPath);
        return;
    }
    std::string bundle = assetPath.substr(0, comma);
    std::string asset = assetPath.substr(comma + 1);
    if (const size_t more = asset.find(','); more != std::string::npos)
        asset.resize(more); // "a,b,c": the second piece is the asset
    m_loading = true;
    Withdraw();
    auto pending = std::make_shared<Pending>();
    pending->owner = this;
    // Remapped only for the later withdrawal; the loader below is given the name as written. An
    // empty bundle name is kept empty.
    pending->bundle = bundle.empty() ? bundle : AssetBundleManager::RemapVariantName(bundle);
    pending->asset = asset;
    pending->callback = ObjectCallback(pending, &Pending::OnLoaded, "ABObject.OnLoaded");
    // Stored before the request goes out: an answer given inside the call finds m_pending and
    // clears it. Stored afterwards, a finished request would look as if it were still waiting.
    m_pending = pending;
    // May answer before it returns (a cache hit, a known failure).
    AssetLoader::LoadAssetAsync(bundle, asset, pending->callback, {}, persistent);
}

void ABObject::OnLoaded(Platform::Object* object)
{
    // The local keeps the Pending alive to the end of this method, since the failure message still
    // reads its names.
    std::shared_ptr<Pending> pending = std::move(m_pending); // answered: nothing left to withdraw
    if (pending)
        pending->owner = nullptr;
    if (!object) {
        Log::Asset().Error("ABObject load {0} on {1} failed!", pending ? pending->bundle : std::string(),
                           pending ? pending->asset : std::string());
        return;
    }
    // SetObject has to come first because CreatePool works from the m_sceneObject it sets.
    SetObject(object);
    CreatePool();
}

void ABObject::Withdraw()
{
    if (!m_pending)
        return;
    // The member is emptied and the owner cut before the cache is called, so the handle no longer
    // counts as waiting and an answer that still came would reach nobody.
    std::shared_ptr<Pending> pending = std::move(m_pending);
    pending->owner = nullptr;
    AssetCache::RemoveRequest(pending->bundle, pending->asset, pending->callback, {});
}

void ABObject::SetObject(Platform::Object* object)
{
    // m_took can be set while m_entry is null, for an object the cache did not know, hence the
    // inner test.
    if (m_took) {
        // A second object replaces the first: the first's reference goes back.
        if (m_entry)
            m_entry->Release();
        m_entry.reset();
        m_took = false;
    }
    m_object = Platform::Ref<Platform::Object>(object);
    // An object that is not a template is still kept and referenced, but m_sceneObject stays empty
    // and the Instance overloads answer null.
    m_sceneObject = Platform::Ref<Platform::ObjectTemplate>(dynamic_cast<Platform::ObjectTemplate*>(object));
    if (!object)
        return;
    m_entry = CachedAsset::Find(object);
    if (m_entry)
        m_entry->Retain();
    // Set even when no entry was found, so that Destroy still runs its part and can remove the
    // template pool.
    m_took = true;
}

// ---------------------------------------------------------------- the pool

void ABObject::CreatePool()
{
    Platform::ObjectTemplate* original = m_sceneObject.Get();
    if (!m_usePool || !original)
        return;
    try {
        // The static reference is tried first, then a pool already registered under POOL_NAME, and
        // a new one is created last; the result is stored for the other handles. Scene survival is
        // set only on a pool created here.
        Platform::ObjectPool* pool = spawnPool.Get();
        if (!pool) {
            pool = Platform::ObjectPool::Find(POOL_NAME);
            if (!pool) {
                pool = Platform::ObjectPool::Create(POOL_NAME);
                if (pool)
                    pool->SetSurviveSceneLoads(persistent);
            }
            spawnPool = Platform::Ref<Platform::ObjectPool>(pool);
        }
        // One template pool serves the handles that share a template. An existing one is left as
        // it is, so cull settings changed later do not reach it.
        if (!pool || pool->FindTemplatePool(*original))
            return;
        Platform::TemplatePoolDesc desc;
        desc.preloadAmount = m_preloadAmount;
        if (cullDespawned) {
            desc.cullDespawned = true;
            // The threshold is kept from falling below the preloaded number: cullAbove 0 with a
            // preload of 1 gives 1, the default 50 stays 50.
            desc.cullAbove = std::max(cullAbove, m_preloadAmount);
            desc.cullDelay = static_cast<float>(cullDelay);
            desc.cullMaxPerPass = cullMaxPerPass;
            desc.cullDestroyEmpty = true;
        }
        pool->CreateTemplatePool(*original, desc);
    } catch (const std::exception& e) {
        // A failure ends here and the handle stays usable, as the asset itself is already loaded.
        Platform::Console::LogException(e);
    }
}

// Decides for the Instance overloads between pool and direct instantiation. Null means direct: the
// handle never ran Load, has no template, or the pool could not be made.
Platform::ObjectPool* ABObject::PoolInUse()
{
    if (!m_usePool || !m_sceneObject)
        return nullptr;
    if (!spawnPool || spawnPool->IsDestroyRequested())
        CreatePool();
    Platform::ObjectPool* pool = spawnPool.Get();
    // Tested again because CreatePool may have failed or left a pool that is about to be
    // destroyed.
    return pool && !pool->IsDestroyRequested() ? pool : nullptr;
}

// ---------------------------------------------------------------- spawning

Platform::Transform* ABObject::Instance()
{
    Platform::ObjectTemplate* original = m_sceneObject.Get();
    if (!original)
        return nullptr;
    if (Platform::ObjectPool* pool = PoolInUse())
        return pool->Spawn(*original);
    Platform::GameObject* go = original->Instantiate();
    return go ? &go->GetTransform() : nullptr;
}

Platform::Transform* ABObject::Instance(Platform::Transform* parent)
{
    Platform::ObjectTemplate* original = m_sceneObject.Get();
    if (!original)
        return nullptr;
    if (Platform::ObjectPool* pool = PoolInUse())
        return pool->Spawn(*original, parent);
    Platform::GameObject* go = original->Instantiate(parent, false);
    if (!go)
        return nullptr;
    // Placed explicitly after parenting, so the instance ends at the world origin whatever
    // placement the parent has.
    go->GetTransform().SetPosition(Platform::Vector3::Zero());
    go->GetTransform().SetRotation(Platform::Quaternion::Identity());
    return &go->GetTransform();
}

Platform::Transform* ABObject::Instance(Platform::Vector3 position, Platform::Quaternion rotation)
{
    Platform::ObjectTemplate* original = m_sceneObject.Get();
    if (!original)
        return nullptr;
    if (Platform::ObjectPool* pool = PoolInUse())
        return pool->Spawn(*original, position, rotation);
    Platform::GameObject* go = original->Instantiate();
    if (!go)
        return nullptr;
    go->GetTransform().SetPosition(position);
    go->GetTransform().SetRotation(rotation);
    return &go->GetTransform();
}

Platform::Transform* ABObject::Instance(Platform::Vector3 position, Platform::Quaternion rotation, Platform::Transform* parent)
{
    Platform::ObjectTemplate* original = m_sceneObject.Get();
    if (!original)
        return nullptr;
    if (Platform::ObjectPool* pool = PoolInUse())
        return pool->Spawn(*original, position, rotation, parent);
    Platform::GameObject* go = original->Instantiate();
    if (!go)
        return nullptr;
    go->GetTransform().SetPosition(position);
    go->GetTransform().SetRotation(rotation);
    // Parented last, once the requested world placement is set.
    go->GetTransform().SetParent(parent, true);
    return &go->GetTransform();
}

Platform::ParticleSystem* ABObject::InstanceParticleSystem(Platform::Vector3 position, Platform::Quaternion rotation,
                                                          Platform::Transform* parent)
{
    Platform::ObjectTemplate* original = m_sceneObject.Get();
    // Reads the shared pool directly instead of PoolInUse: it neither looks at m_usePool nor
    // creates a missing pool, and there is no unpooled fallback.
    Platform::ObjectPool* pool = spawnPool.Get();
    const Platform::TypeInfo* type = Platform::TypeRegistry::Of<Platform::ParticleSystem>();
    if (!original || !pool || !type || !original->HasComponentOf(*type))
        return nullptr;
    return pool->SpawnParticleSystem(*original, position, rotation, parent);
}

void ABObject::Uninstance(Platform::Transform* instance)
{
    if (!instance)
        return;
    // The pool is asked whether it made the instance; a handle with m_usePool unset skips the
    // question and destroys the game object.
    Platform::ObjectPool* pool = m_usePool ? spawnPool.Get() : nullptr;
    if (pool && pool->TemplatePoolOf(instance))
        pool->Despawn(instance);
    else
        Platform::Destroy(&instance->GetGameObject());
}

void ABObject::Uninstance(Platform::Transform* instance, float delay)
{
    if (!instance)
        return;
    Platform::ObjectPool* pool = m_usePool ? spawnPool.Get() : nullptr;
    if (pool && pool->TemplatePoolOf(instance))
        pool->Despawn(instance, delay);
    else
        Platform::Destroy(&instance->GetGameObject(), delay);
}

// ---------------------------------------------------------------- the end

void ABObject::Destroy()
{
    // Comes first so that no answer can hand this handle a new object while it is being emptied.
    Withdraw();
    if (m_took) {
        // Cleared: the last reference went, or the entry was cleared before (a scene switch, a
        // clear) and another may stand under its key now, which this handle never retained.
        bool cleared = true;
        if (m_entry) {
            // Looked up before Release, while this handle's reference still counts. In the next
            // line Release stands on the left of the "or", so it runs whatever this comparison
            // found.
            const bool current = AssetCache::Find(m_entry->assetBundleName(), m_entry->name()) == m_entry;
            cleared = m_entry->Release() || !current;
        }
        Platform::ObjectPool* pool = spawnPool.Get();
        // Needs m_sceneObject, so the references are reset only afterwards. Other holders of the
        // same current entry keep the template pool alive.
        if (cleared && pool && m_sceneObject)
            pool->DestroyTemplatePool(*m_sceneObject);
    }
    m_entry.reset();
    m_took = false;
    m_object.Reset();
    m_sceneObject.Reset();
    m_audio.Reset();
    // assetPath is kept, so Load can start over from here.
    m_loading = false;
}

void ABObject::ClearAll()
{
    // Acts on the pool shared by all handles, not on the instances of one.
    if (Platform::ObjectPool* pool = spawnPool.Get())
        pool->Clear();
}

} // namespace Basalt

// ---------------------------------------------------------------- templates

namespace Platform {

// Only the path is written; the object, the reference and a load under way are runtime state.
void FieldCodecFor<Basalt::ABObject>::Write(nlohmann::json& out, const Basalt::ABObject& v)
{
    out = nlohmann::json { { "assetPath", v.assetPath } };
}

// Accepts the bare text or an object whose single key is "assetPath" holding a string. Anything
// else answers false and leaves v untouched. Reading does not start a load.
bool FieldCodecFor<Basalt::ABObject>::Read(const nlohmann::json& in, Basalt::ABObject& v)
{
    if (in.is_string()) {
        v.assetPath = in.get<std::string>();
        return true;
    }
    // The order matters: the key is looked up only after contains has confirmed it, since indexing
    // a const json object needs an existing key.
    if (!in.is_object() || in.size() != 1 || !in.contains("assetPath") || !in["assetPath"].is_string())
        return false;
    v.assetPath = in["assetPath"].get<std::string>();
    return true;
}

} // namespace Platform
