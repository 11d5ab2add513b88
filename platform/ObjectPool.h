#pragma once
// ObjectPool — named pools of scene objects made from object templates, reused instead of
// instantiated and destroyed again.
//
//     Platform::ObjectPool* pool = Platform::ObjectPool::Find("Effects");
//     if (!pool)
//         pool = Platform::ObjectPool::Create("Effects");       // its own object at the scene root
//     pool->SetSurviveSceneLoads(true);
//     pool->CreateTemplatePool(*boom, { .preloadAmount = 4 });   // optional: Spawn makes one too
//     Platform::Transform* fx = pool->Spawn(*boom, hitPoint, Platform::Quaternion::Identity());
//     ...
//     pool->Despawn(fx, 1.5f);                                   // back after 1.5 s of game time
//
// A pool is a component on an object of its own (named after the pool), registered by name while
// it lives: Find answers it, Create makes it (null when the name is taken), destroying the object
// ends the pool. Each template used with a pool gets a template pool (a sub-pool) holding its
// instances: spawned ones (in use by the game) and idle ones (returned, inactive, children of the
// pool's object). Template pools are looked up by the template object.
//
// Spawning
//   - An idle instance is reused before a new one is made: the one returned last comes back first.
//     A new instance is instantiated from the template under its parent (ObjectTemplate::
//     Instantiate: its creation hooks run there) and then placed; a reused one is placed and then
//     activated again (OnEnable, no OnCreate).
//   - Spawn(t): at the scene root, with the template root's authored placement.
//     Spawn(t, parent): under parent (null: the scene root), at the world origin, unrotated.
//     Spawn(t, position, rotation[, parent]): at that world placement, under parent when given.
//     Each answers the instance's transform; null for a template without objects.
//   - Spawning a template that has no template pool yet creates one with default settings.
//   - A reused instance keeps whatever the game left in it, except its parent, its root's world
//     placement and its active flag.
//   - SpawnParticleSystem spawns like Spawn(t, position, rotation, parent) and starts
//     (ParticleSystem::Play) the first particle system of the instance, depth-first; it answers
//     that system, or null (and spawns nothing) when the template carries no particle system. A
//     system spawned so goes back to the pool by itself once it has stopped playing.
//
// Returning
//   - Despawn(instance) deactivates it and moves it below the pool's object at once.
//     Despawn(instance, delay) does so once `delay` seconds of scaled game time have passed
//     (counted from the call; checked every frame while the pool's object is active).
//   - An instance that is idle already, that waits for a delayed return already, or that this pool
//     did not make is refused: an error on the console and false; it is never kept twice.
//   - A spawned instance that the game destroyed (or that went with its scene) is forgotten.
//
// Culling (per template pool, only with cullDespawned)
//   - Only idle instances are culled, and only while there are more than cullAbove of them.
//   - When the idle count first goes above cullAbove, a pass is due cullDelay seconds (scaled game
//     time) later. A pass destroys up to cullMaxPerPass idle instances, those returned longest ago
//     first, never going below cullAbove. While the count stays above, the next pass is due
//     cullDelay seconds after the last one; once it is at or below, no pass is due until it rises
//     above again (a spawn in between does not move a pass that is due).
//   - With cullDestroyEmpty, a template pool that holds no instance at all after a pass (idle or
//     spawned) is destroyed.
//
// Clearing: DestroyTemplatePool destroys the template pool and every instance it holds, spawned
// ones included; Clear does that for every template pool of the pool. Instances are destroyed at
// the end of the frame (Platform::Destroy).
//
// Failures: CreateTemplatePool raises PoolError for a template that has a template pool already,
// for a template without objects and for negative settings; everything else reports on the
// console and answers null or false. Main thread only.
#include "platform/Component.h"
#include "platform/Math.h"
#include "platform/ObjectTemplate.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Platform {

class GameObject;
class ParticleSystem;
class Transform;

// Raised by ObjectPool::CreateTemplatePool.
class PoolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Settings of a template pool; zero values and the defaults below make a plain pool.
struct TemplatePoolDesc {
    int32_t preloadAmount = 0;     // idle instances made at creation
    bool cullDespawned = false;    // destroy surplus idle instances (rules at the top)
    int32_t cullAbove = 50;        // idle instances kept
    float cullDelay = 60;          // seconds of game time before a pass
    int32_t cullMaxPerPass = 5;    // instances destroyed by one pass
    bool cullDestroyEmpty = false; // destroy the template pool once a pass leaves it empty
};

class TemplatePool {
public:
    const ObjectTemplate* Template() const { return m_template.Get(); }
    const TemplatePoolDesc& Settings() const { return m_desc; }
    size_t SpawnedCount() const;
    size_t IdleCount() const;
    size_t TotalCount() const { return SpawnedCount() + IdleCount(); }
    // The idle instances, returned longest ago first.
    std::vector<Transform*> Idle() const;

private:
    friend class ObjectPool;
    Ref<ObjectTemplate> m_template;
    uint64_t m_templateId = 0;
    TemplatePoolDesc m_desc;
    std::vector<Ref<GameObject>> m_spawned;
    std::vector<Ref<GameObject>> m_idle;    // back: returned last
    double m_cullDue = -1;                       // game time of the next pass; < 0: none due
};

class ObjectPool final : public Component {
public:
    // --- Registry ---------------------------------------------------------------------------------
    static ObjectPool* Find(std::string_view name);
    // A pool on a new object named `name` at the scene root; null (and an error) when a live pool
    // already has that name or there is no engine.
    static ObjectPool* Create(std::string name);
    // Every live pool, in creation order.
    static std::vector<ObjectPool*> All();

    const std::string& PoolName() const { return m_poolName; }
    // Whether the pool (its object, the idle instances below it) survives single scene loads.
    void SetSurviveSceneLoads(bool survive);
    bool SurvivesSceneLoads() const;

    // --- Template pools ---------------------------------------------------------------------------
    TemplatePool* FindTemplatePool(const ObjectTemplate& original);
    // Raises PoolError (see the top).
    TemplatePool& CreateTemplatePool(const ObjectTemplate& original, const TemplatePoolDesc& desc = {});
    // False when there is none.
    bool DestroyTemplatePool(const ObjectTemplate& original);
    size_t TemplatePoolCount() const { return m_pools.size(); }

    // --- Spawning and returning -------------------------------------------------------------------
    Transform* Spawn(const ObjectTemplate& original);
    Transform* Spawn(const ObjectTemplate& original, Transform* parent);
    Transform* Spawn(const ObjectTemplate& original, Vector3 position, Quaternion rotation, Transform* parent = nullptr);
    ParticleSystem* SpawnParticleSystem(const ObjectTemplate& original, Vector3 position, Quaternion rotation,
                                        Transform* parent);
    bool Despawn(Transform* instance);
    bool Despawn(Transform* instance, float delay);
    // Spawned by this pool and not returned (a delayed return still pending counts as spawned).
    bool IsSpawned(const Transform* instance) const;
    // The template pool an instance of this pool belongs to, or null.
    TemplatePool* TemplatePoolOf(const Transform* instance);

    // Destroys every template pool with its instances.
    void Clear();

    void OnCreate() override;
    void OnUpdate() override;
    void OnDestroy() override;

private:
    struct Delayed {
        Ref<GameObject> object;
        double due;
    };
    Transform* SpawnAt(const ObjectTemplate& original, Transform* parent, const Vector3* position, const Quaternion* rotation);
    TemplatePool& PoolFor(const ObjectTemplate& original);
    GameObject* Make(TemplatePool& pool, Transform* parent = nullptr);
    bool Refuse(const Transform* instance, std::string_view why) const;
    void ReturnNow(GameObject& instance, TemplatePool& pool);
    void Prune(TemplatePool& pool);
    void Cull(TemplatePool& pool, double now);
    void DestroyPool(TemplatePool& pool);

    std::string m_poolName;
    std::vector<std::unique_ptr<TemplatePool>> m_pools;
    std::unordered_map<uint64_t, TemplatePool*> m_owner; // instance id -> its template pool
    std::vector<Delayed> m_delayed;
    std::vector<Ref<ParticleSystem>> m_playing; // spawned systems that return themselves
};

} // namespace Platform
