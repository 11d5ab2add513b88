/*
 * Keeps instances made from object templates and hands them out again instead of building new
 * ones. A spawn finds or creates the template's sub-pool, takes its last idle instance or
 * instantiates one, places it, lists it as spawned and activates it; a return does the reverse and
 * may start the cull clock. The map from instance id to sub-pool is the shared record of what
 * belongs here, so spawning, returning, pruning, culling and destroying all have to keep it in
 * step with the spawned and idle lists. Delayed returns, finished particle systems and due culls
 * are handled once per frame in OnUpdate.
 */
#include "platform/ObjectPool.h"

#include "platform/Console.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/ObjectTemplate.h"
#include "platform/ParticleSystem.h"
#include "platform/Time.h"
#include "platform/TypeRegistry.h"

#include <algorithm>

namespace Platform {

namespace {

// Scaled time is a sum of float frame deltas; a return due "after 1.5 s" must not miss the frame
// that reaches 1.5 s by a rounding error.
constexpr double DUE_SLACK = 1e-4;

// Raw pointers in registration order. OnCreate adds a pool and OnDestroy removes it, so an entry
// must not outlive its component. The function-local static is built on first use, whatever order
// other statics are initialised in.
std::vector<ObjectPool*>& Registry()
{
    static std::vector<ObjectPool*> pools;
    return pools;
}

// An object whose destruction is requested still resolves through its Ref until it is really
// destroyed, so a null test alone would let a dying instance be counted or spawned again.
bool Usable(const Ref<GameObject>& ref)
{
    const GameObject* go = ref.Get();
    return go && !go->IsDestroyRequested();
}

double Now() { return Time::TimeSinceStart(); }

} // namespace

// ---------------------------------------------------------------- TemplatePool

size_t TemplatePool::SpawnedCount() const
{
    // Counts only usable entries, so the number is right even between two Prune calls, when the
    // list may still hold dead references.
    return static_cast<size_t>(std::count_if(m_spawned.begin(), m_spawned.end(), Usable));
}

size_t TemplatePool::IdleCount() const { return static_cast<size_t>(std::count_if(m_idle.begin(), m_idle.end(), Usable)); }

std::vector<Transform*> TemplatePool::Idle() const
{
    std::vector<Transform*> out;
    for (const auto& r : m_idle)
        if (Usable(r))
            out.push_back(&r->GetTransform());
    return out;
}

// ---------------------------------------------------------------- registry

void ObjectPool::Prune(TemplatePool& pool)
{
    // Both lists get the same treatment, and the ownership entry goes together with the list
    // entry; otherwise m_owner would keep ids of objects that no longer exist.
    for (auto* list : { &pool.m_spawned, &pool.m_idle })
        std::erase_if(*list, [&](const Ref<GameObject>& r) {
            if (Usable(r))
                return false;
            // The id comes from the Ref's life record and not from the object, because Get() may
            // already answer null at this point.
            if (const auto& life = r.LifeRecordUnchecked())
                m_owner.erase(life->id);
            return true;
        });
}

// Pools that are on their way out are skipped, whether the component or its object was asked to
// go, so their name can be taken again before they are actually destroyed.
ObjectPool* ObjectPool::Find(std::string_view name)
{
    for (ObjectPool* p : Registry())
        if (p->m_poolName == name && !p->IsDestroyRequested() && !p->GetGameObject().IsDestroyRequested())
            return p;
    return nullptr;
}

ObjectPool* ObjectPool::Create(std::string name)
{
    if (!Engine::Current()) {
        Console::LogError("ObjectPool.Create() - no engine to make the pool \"" + name + "\" in");
        return nullptr;
    }
    if (Find(name)) {
        Console::LogError("ObjectPool.Create() - a pool named \"" + name + "\" exists already");
        return nullptr;
    }
    GameObject* go = GameObject::Create(name);
    // The object must carry its name before the component is added, since OnCreate takes the
    // pool's name from the object.
    return go->AddComponent<ObjectPool>();
}

std::vector<ObjectPool*> ObjectPool::All()
{
    std::vector<ObjectPool*> out;
    for (ObjectPool* p : Registry())
        if (!p->IsDestroyRequested())
            out.push_back(p);
    return out;
}

// The lookup runs before this pool is pushed, so it cannot find itself. A pool refused here keeps
// its name and can still spawn for whoever holds a pointer to it, but Find and All do not list it.
void ObjectPool::OnCreate()
{
    m_poolName = GetGameObject().Name();
    if (Find(m_poolName)) {
        Console::LogError("ObjectPool - a pool named \"" + m_poolName + "\" exists already; this one is not registered");
        return;
    }
    Registry().push_back(this);
}

void ObjectPool::OnDestroy()
{
    std::erase(Registry(), this);
    // The idle instances go with the pool's object; spawned ones stay where the game put them.
    m_pools.clear();
    m_owner.clear();
    m_delayed.clear();
    m_playing.clear();
}

void ObjectPool::SetSurviveSceneLoads(bool survive)
{
    // A pool below another object would carry that whole root along; it goes to the root first.
    if (survive && GetTransform().Parent())
        GetTransform().SetParent(nullptr, true);
    GetGameObject().MarkSurviveSceneLoad(survive);
}

bool ObjectPool::SurvivesSceneLoads() const { return GetGameObject().SurvivesSceneLoad(); }

// ---------------------------------------------------------------- template pools

TemplatePool* ObjectPool::FindTemplatePool(const ObjectTemplate& original)
{
    // Matches on the stored instance id, so the search does not have to resolve the sub-pool's
    // reference to its template.
    for (auto& p : m_pools)
        if (p->m_templateId == original.InstanceId())
            return p.get();
    return nullptr;
}

TemplatePool& ObjectPool::CreateTemplatePool(const ObjectTemplate& original, const TemplatePoolDesc& desc)
{
    if (FindTemplatePool(original))
        throw PoolError("ObjectPool '" + m_poolName + "': the template '" + original.Name() + "' has a template pool already");
    if (original.ObjectCount() == 0)
        throw PoolError("ObjectPool '" + m_poolName + "': the template '" + original.Name() + "' has no objects");
    // cullAbove is later cast to size_t, where a negative value would turn into a huge limit and
    // culling would not start.
    if (desc.preloadAmount < 0 || desc.cullAbove < 0 || desc.cullDelay < 0 || desc.cullMaxPerPass < 0)
        throw PoolError("ObjectPool '" + m_poolName + "': negative settings for the template '" + original.Name() + "'");
    auto pool = std::make_unique<TemplatePool>();
    // The Ref needs a non-const pointee; the template is handed out as const again by Template().
    pool->m_template = Ref<ObjectTemplate>(const_cast<ObjectTemplate*>(&original));
    pool->m_templateId = original.InstanceId();
    pool->m_desc = desc;
    // The sub-pool lives on the heap, so this reference and the pointers in m_owner stay valid
    // when m_pools grows or moves its elements.
    TemplatePool& made = *pool;
    m_pools.push_back(std::move(pool));
    // Preloaded instances take the normal return path, so they end up inactive below the pool's
    // object and count for culling. With cullDespawned, cullAbove 50 and preloadAmount 60, the
    // 51st return already sets the first cull time.
    for (int32_t i = 0; i < desc.preloadAmount; ++i)
        if (GameObject* go = Make(made))
            ReturnNow(*go, made);
    return made;
}

TemplatePool& ObjectPool::PoolFor(const ObjectTemplate& original)
{
    if (TemplatePool* p = FindTemplatePool(original))
        return *p;
    return CreateTemplatePool(original);
}

bool ObjectPool::DestroyTemplatePool(const ObjectTemplate& original)
{
    TemplatePool* p = FindTemplatePool(original);
    if (!p)
        return false;
    DestroyPool(*p);
    return true;
}

void ObjectPool::DestroyPool(TemplatePool& pool)
{
    // The lists can be walked while their objects are destroyed because Destroy only requests it;
    // the objects go at the end of the frame.
    for (auto* list : { &pool.m_spawned, &pool.m_idle })
        for (const auto& r : *list)
            if (GameObject* go = r.Get()) {
                m_owner.erase(go->InstanceId());
                Destroy(go);
            }
    // Catches ids that the loop could not reach because their references no longer resolve. Left
    // in the map, they would point to a freed sub-pool.
    std::erase_if(m_owner, [&](const auto& kv) { return kv.second == &pool; });
    // Has to follow the Destroy calls: it recognises this sub-pool's waiting returns by the
    // destruction request just placed on their objects.
    std::erase_if(m_delayed, [](const Delayed& d) { return !Usable(d.object); });
    // Frees the sub-pool, so it comes last; the caller's reference is dangling from here on.
    std::erase_if(m_pools, [&](const auto& p) { return p.get() == &pool; });
}

void ObjectPool::Clear()
{
    // Each DestroyPool call removes exactly one entry from m_pools, which is what ends this loop.
    while (!m_pools.empty())
        DestroyPool(*m_pools.back());
    m_owner.clear();
    m_delayed.clear();
    m_playing.clear();
}

TemplatePool* ObjectPool::TemplatePoolOf(const Transform* instance)
{
    if (!instance)
        return nullptr;
    auto it = m_owner.find(instance->GetGameObject().InstanceId());
    return it == m_owner.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------- spawning

GameObject* ObjectPool::Make(TemplatePool& pool, Transform* parent)
{
    const ObjectTemplate* original = pool.Template();
    if (!original)
        return nullptr;
    GameObject* go = original->Instantiate(parent, false);
    if (!go)
        return nullptr;
    // Only the object that Instantiate answers is entered here, so a child of an instance has no
    // owner entry of its own.
    m_owner[go->InstanceId()] = &pool;
    return go;
}

// The common path of all Spawn overloads. position and rotation come as a pair: when position is
// set, rotation is dereferenced too; when it is null, the template root's authored local placement
// is used.
Transform* ObjectPool::SpawnAt(const ObjectTemplate& original, Transform* parent, const Vector3* position,
                               const Quaternion* rotation)
{
    TemplatePool* pool = nullptr;
    try {
        pool = &PoolFor(original);
    } catch (const PoolError& e) {
        Console::LogError(e.what());
        return nullptr;
    }
    // After pruning, each idle entry resolves, which is why the result of back().Get() below is
    // used without a null test.
    Prune(*pool);
    GameObject* go = nullptr;
    if (!pool->m_idle.empty()) {
        go = pool->m_idle.back().Get();
        pool->m_idle.pop_back();
    } else {
        go = Make(*pool, parent);
        if (!go)
            return nullptr;
    }
    Transform& t = go->GetTransform();
    // A reused instance is placed before it is activated, so its OnEnable sees where it is.
    t.SetParent(parent, false);
    if (position) {
        t.SetPosition(*position);
        t.SetRotation(*rotation);
    } else {
        Vector3 authored;
        Quaternion authoredRotation;
        original.RootPlacement(&authored, &authoredRotation);
        t.SetLocalPosition(authored);
        t.SetLocalRotation(authoredRotation);
    }
    // Listed before activation, so that an OnEnable hook that despawns its own instance already
    // finds it spawned.
    pool->m_spawned.emplace_back(go);
    go->SetActive(true);
    return &t;
}

Transform* ObjectPool::Spawn(const ObjectTemplate& original) { return SpawnAt(original, nullptr, nullptr, nullptr); }

Transform* ObjectPool::Spawn(const ObjectTemplate& original, Transform* parent)
{
    const Vector3 origin;
    const Quaternion unrotated;
    return SpawnAt(original, parent, &origin, &unrotated);
}

Transform* ObjectPool::Spawn(const ObjectTemplate& original, Vector3 position, Quaternion rotation, Transform* parent)
{
    return SpawnAt(original, parent, &position, &rotation);
}

ParticleSystem* ObjectPool::SpawnParticleSystem(const ObjectTemplate& original, Vector3 position, Quaternion rotation,
                                                Transform* parent)
{
    const TypeInfo* type = TypeRegistry::Of<ParticleSystem>();
    // Asked of the template before spawning, so a wrong template is refused without leaving an
    // instance behind.
    if (!type || !original.HasComponentOf(*type)) {
        Console::LogError("ObjectPool '" + m_poolName + "': the template '" + original.Name() + "' has no particle system");
        return nullptr;
    }
    Transform* t = Spawn(original, position, rotation, parent);
    if (!t)
        return nullptr;
    ParticleSystem* ps = t->GetGameObject().GetComponentInChildren<ParticleSystem>(true);
    if (!ps)
        return nullptr;
    ps->Play();
    m_playing.emplace_back(ps);
    return ps;
}

// ---------------------------------------------------------------- returning

bool ObjectPool::Refuse(const Transform* instance, std::string_view why) const
{
    Console::LogError("ObjectPool '" + m_poolName + "': " + (instance ? "'" + instance->GetGameObject().Name() + "'" : std::string("none"))
        + " " + std::string(why) + "; not returned");
    return false;
}

bool ObjectPool::IsSpawned(const Transform* instance) const
{
    if (!instance)
        return false;
    // Two steps: the map tells whether the instance is from here and which sub-pool holds it, then
    // only that sub-pool's spawned list is searched.
    auto it = m_owner.find(instance->GetGameObject().InstanceId());
    if (it == m_owner.end())
        return false;
    const GameObject* go = &instance->GetGameObject();
    const auto& spawned = it->second->m_spawned;
    return std::any_of(spawned.begin(), spawned.end(), [&](const Ref<GameObject>& r) { return r.Get() == go; });
}

void ObjectPool::ReturnNow(GameObject& instance, TemplatePool& pool)
{
    // Finds nothing for a preloaded instance, which was never listed as spawned.
    std::erase_if(pool.m_spawned, [&](const Ref<GameObject>& r) { return r.Get() == &instance; });
    instance.SetActive(false);
    instance.GetTransform().SetParent(&GetTransform(), false);
    pool.m_idle.emplace_back(&instance);
    // A pass that is already due is left alone, so steady returns cannot keep pushing it back.
    // With cullAbove 50 and cullDelay 60, the 51st idle instance at time 100 sets 160, and another
    // return at 130 leaves it at 160.
    if (pool.m_desc.cullDespawned && pool.m_cullDue < 0 && pool.m_idle.size() > static_cast<size_t>(pool.m_desc.cullAbove))
        pool.m_cullDue = Now() + pool.m_desc.cullDelay;
}

bool ObjectPool::Despawn(Transform* instance)
{
    if (!instance || instance->GetGameObject().IsDestroyRequested())
        return Refuse(instance, "is gone");
    if (!m_owner.contains(instance->GetGameObject().InstanceId()))
        return Refuse(instance, "was not made by this pool");
    if (!IsSpawned(instance))
        return Refuse(instance, "is idle already");
    GameObject& go = instance->GetGameObject();
    // A waiting delayed return is dropped, or it would later take back the same instance after it
    // had been spawned again for another use.
    std::erase_if(m_delayed, [&](const Delayed& d) { return d.object.Get() == &go; });
    std::erase_if(m_playing, [&](const Ref<ParticleSystem>& p) { return !p || &p->GetGameObject() == &go; });
    ReturnNow(go, *m_owner[go.InstanceId()]);
    return true;
}

bool ObjectPool::Despawn(Transform* instance, float delay)
{
    // A zero or negative delay takes the immediate path, which also works for an instance that is
    // waiting for a delayed return and cancels that wait.
    if (delay <= 0)
        return Despawn(instance);
    if (!instance || instance->GetGameObject().IsDestroyRequested())
        return Refuse(instance, "is gone");
    if (!m_owner.contains(instance->GetGameObject().InstanceId()))
        return Refuse(instance, "was not made by this pool");
    if (!IsSpawned(instance))
        return Refuse(instance, "is idle already");
    GameObject* go = &instance->GetGameObject();
    if (std::any_of(m_delayed.begin(), m_delayed.end(), [&](const Delayed& d) { return d.object.Get() == go; }))
        return Refuse(instance, "waits for a delayed return already");
    m_delayed.push_back({ Ref<GameObject>(go), Now() + delay });
    return true;
}

// ---------------------------------------------------------------- per frame

void ObjectPool::OnUpdate()
{
    const double now = Now();
    // Delayed returns first, so that a return and a cull due in one frame see the same count.
    if (!m_delayed.empty()) {
        // Due entries are moved to a list of their own first: ReturnNow deactivates objects, and a
        // hook run by that may call Despawn and change m_delayed in the middle of the walk.
        std::vector<Delayed> due;
        std::erase_if(m_delayed, [&](const Delayed& d) {
            if (!Usable(d.object))
                return true;
            // With a return due at 11.5, a frame at 11.49995 counts as reaching it, because
            // 11.49995 plus the slack is 11.50005.
            if (d.due > now + DUE_SLACK)
                return false;
            due.push_back(d);
            return true;
        });
        // Ownership and spawned state are tested again for each entry, since an earlier return in
        // this loop may have led to this one being returned or destroyed.
        for (const Delayed& d : due)
            if (GameObject* go = d.object.Get())
                if (auto it = m_owner.find(go->InstanceId()); it != m_owner.end() && IsSpawned(&go->GetTransform()))
                    ReturnNow(*go, *it->second);
    }
    if (!m_playing.empty()) {
        std::vector<Ref<ParticleSystem>> done;
        std::erase_if(m_playing, [&](const Ref<ParticleSystem>& p) {
            if (!p || p->IsDestroyRequested())
                return true;
            if (p->IsPlaying())
                return false;
            done.push_back(p);
            return true;
        });
        for (const auto& p : done)
            if (ParticleSystem* ps = p.Get()) {
                // The system may sit on a child of the instance, so the walk goes up to the
                // nearest object with an owner entry, which is the instance's root.
                Transform* root = &ps->GetTransform();
                while (root && !m_owner.contains(root->GetGameObject().InstanceId()))
                    root = root->Parent();
                if (root && IsSpawned(root))
                    Despawn(root);
            }
    }
    for (size_t i = 0; i < m_pools.size(); ++i) {
        TemplatePool& pool = *m_pools[i];
        if (pool.m_cullDue >= 0 && pool.m_cullDue <= now + DUE_SLACK) {
            Cull(pool, now);
            if (pool.m_desc.cullDestroyEmpty && pool.TotalCount() == 0) {
                DestroyPool(pool);
                // The erased sub-pool's successor now has index i. At i = 0 the unsigned value
                // wraps and the loop's increment brings it back to 0.
                --i;
            }
        }
    }
    // Forget instances that the game destroyed (a few pools a frame would do; pools are few).
    for (auto& pool : m_pools)
        Prune(*pool);
}

void ObjectPool::Cull(TemplatePool& pool, double now)
{
    Prune(pool);
    const size_t keep = static_cast<size_t>(pool.m_desc.cullAbove);
    int32_t budget = pool.m_desc.cullMaxPerPass;
    // With 62 idle, cullAbove 50 and cullMaxPerPass 5, three passes leave 57, 52 and 50. The first
    // two set another due time and the third sets -1. Taking from the front removes the instances
    // returned longest ago.
    while (pool.m_idle.size() > keep && budget-- > 0) {
        GameObject* go = pool.m_idle.front().Get();
        pool.m_idle.erase(pool.m_idle.begin());
        m_owner.erase(go->InstanceId());
        Destroy(go);
    }
    pool.m_cullDue = pool.m_idle.size() > keep ? now + pool.m_desc.cullDelay : -1;
}

} // namespace Platform
