#pragma once
// ABObject — a handle to a bundle asset that loads asynchronously, keeps a reference on the
// cached asset and spawns instances of a scene-object template through a shared object pool.
//
//     Basalt::ABObject boom;
//     boom.assetPath = "fx.bundle,Boom";           // bundle name, a comma, asset name
//     boom.Load();                                  // asynchronous; the pool is made on arrival
//     ...
//     if (Platform::Transform* fx = boom.Instance(hit, Platform::Quaternion::Identity())) // null until loaded
//         boom.Uninstance(fx, 1.5f);                // back into the pool after 1.5 s of game time
//     boom.Destroy();                               // gives back the reference
//
// Load (once per handle until Destroy) asks AssetLoader::LoadAssetAsync for the asset, as a
// persistent cache entry while ABObject::persistent (the default). On arrival SetObject keeps it
// and retains its cache entry, then CreatePool prepares its template pool in the shared pool
// "ABObject" (Platform::ObjectPool, made on first use, surviving scene loads while persistent).
// Errors go to Log::Asset(): "ABObject can not load asset! ({0})" for a path without a comma,
// "ABObject load {0} on {1} failed!" (bundle, asset) when the load answers no object. A failure of
// the pool package while preparing the pool goes to the engine's error console.
//
// Placement of Instance, pooled or not (world placement unless said otherwise):
//   Instance()                          pooled: the template's authored placement at the scene
//                                       root; unpooled: a new instance at its authored placement
//   Instance(parent)                    under parent, at the world origin, unrotated
//   Instance(position, rotation)        at that placement, at the scene root
//   Instance(position, rotation, parent) at that placement, under parent
// Each answers the instance's transform, or null without a loaded template. Uninstance returns
// a pooled instance to the pool (a second return, or one the pool never made, is refused by the
// pool with an error) and destroys any other; with a delay, after that many seconds of game time.
//
// Copies and lifetime. A handle is a value inside components and event data. A copy takes
// assetPath, the object and the loading flag — not the pool use, not the reference: Destroy (and
// the end) of a handle gives back only the reference that this handle took through SetObject,
// and destroys the template pool only when that was the last reference. A load still under way
// belongs to the handle that started it: when that handle is destroyed (or Destroy runs, or it
// is assigned over) its request is withdrawn, so a late answer reaches no handle, takes no
// reference and makes no pool. Moving a handle moves the pending load with it.
//
// In templates and event data a handle is {"assetPath": "fx.bundle,Boom"} or the bare text
// (RegisterAssetTypes registers "Basalt.ABObject"). Main thread only.
#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/TypeRegistry.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Platform {
class Component;
class ObjectPool;
class ObjectTemplate;
class ParticleSystem;
class Transform;
} // namespace Platform

namespace Basalt {

class CachedAsset;

class ABObject {
public:
    static constexpr const char* POOL_NAME = "ABObject";

    // --- Process-wide settings ----------------------------------------------------------------------
    static inline Platform::Ref<Platform::ObjectPool> spawnPool; // the shared pool, once known
    static inline bool persistent = true;
    static inline bool cullDespawned = false;
    static inline int32_t cullDelay = 60;
    static inline int32_t cullAbove = 50;
    static inline int32_t cullMaxPerPass = 5;
    // The settings back to their defaults and the shared pool forgotten (tests).
    static void ResetForTests();

    std::string assetPath;

    ABObject() = default;
    // A handle of a loaded object: SetObject(object).
    ABObject(Platform::Object* object);
    ABObject(const ABObject& other);
    ABObject(ABObject&& other) noexcept;
    ABObject& operator=(const ABObject& other);
    ABObject& operator=(ABObject&& other) noexcept;
    ~ABObject();

    bool IsValid() const { return !assetPath.empty(); }
    Platform::Object* GetObject() const { return m_object.Get(); }
    void SetObject(Platform::Object* object);
    explicit operator Platform::Object*() const { return GetObject(); }

    void Load();
    void CreatePool();

    Platform::Transform* Instance();
    Platform::Transform* Instance(Platform::Transform* parent);
    Platform::Transform* Instance(Platform::Vector3 position, Platform::Quaternion rotation);
    Platform::Transform* Instance(Platform::Vector3 position, Platform::Quaternion rotation, Platform::Transform* parent);
    // The system spawned and started, or null when there is no template, no shared pool or no
    // particle system in the template.
    Platform::ParticleSystem* InstanceParticleSystem(Platform::Vector3 position, Platform::Quaternion rotation,
                                                     Platform::Transform* parent);
    void Uninstance(Platform::Transform* instance);
    void Uninstance(Platform::Transform* instance, float delay);

    void Destroy();
    // Empties the shared pool.
    static void ClearAll();

    // --- State (diagnostics, tests) -----------------------------------------------------------------
    bool IsLoading() const { return m_loading; }
    bool UsesPool() const { return m_usePool; }
    int32_t PreloadAmount() const { return m_preloadAmount; }
    Platform::ObjectTemplate* SceneObject() const;
    // This handle holds a cache reference it took (and Destroy will give back).
    bool HoldsReference() const { return m_took; }
    Platform::Ref<Platform::Component> m_audio; // the sound source the media layer attaches; cleared by Destroy

private:
    struct Pending;
    void OnLoaded(Platform::Object* object);
    void Withdraw();
    // The shared pool when this handle spawns through it (made again when it went with a scene).
    Platform::ObjectPool* PoolInUse();

    Platform::Ref<Platform::Object> m_object;
    bool m_loading = false;
    Platform::Ref<Platform::ObjectTemplate> m_sceneObject;
    bool m_usePool = false;
    int32_t m_preloadAmount = 0;
    bool m_took = false;                    // SetObject retained a reference (or found no entry)
    std::shared_ptr<CachedAsset> m_entry;   // the entry it retained
    std::shared_ptr<Pending> m_pending;     // the load this handle waits for
};

} // namespace Basalt

namespace Platform {

template <>
struct FieldCodecFor<Basalt::ABObject> {
    static void Write(nlohmann::json& out, const Basalt::ABObject& v);
    static bool Read(const nlohmann::json& in, Basalt::ABObject& v);
};

} // namespace Platform
