#pragma once
// Engine objects and weak references to them.
//
// Every engine object (scene objects, components, assets) derives from Object. Code that
// keeps an object beyond the current call keeps a Ref<T>: a weak handle that reads as
// absent once the object is destroyed, so "a destroyed component counts as absent" is
// one check:
//
//     Platform::Ref<Camera> cam = FindCamera();
//     ...
//     if (Camera* c = cam.Get()) c->Render();   // null once destroyed
//
// Objects are destroyed through Platform::Destroy (deferred to the end of the frame,
// optionally after a delay) or DestroyImmediate; see Engine.h. Only the main thread
// touches objects; a Ref may be copied and tested for presence on any thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Platform {

class Object;

namespace Detail {
// Shared between an object and its weak handles; the pointer goes null when the
// object is destroyed. Kept apart from the object so that the object itself stays small
// (the frame loop walks thousands of components per frame).
struct Life {
    std::atomic<Object*> object;
    std::atomic<int32_t> refs { 1 };
    uint64_t id = 0;
    std::string name;
    explicit Life(Object* o) : object(o) {}
};

// Intrusive, thread-safe reference to a Life record.
class LifePtr {
public:
    LifePtr() = default;
    explicit LifePtr(Life* adopt) : m_p(adopt) {}
    LifePtr(const LifePtr& o) : m_p(o.m_p) { Retain(); }
    LifePtr(LifePtr&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    LifePtr& operator=(LifePtr o) noexcept
    {
        std::swap(m_p, o.m_p);
        return *this;
    }
    ~LifePtr() { Release(); }
    Life* get() const { return m_p; }
    Life* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    bool operator==(const LifePtr& o) const { return m_p == o.m_p; }
    void reset() { LifePtr().swap(*this); }
    void swap(LifePtr& o) noexcept { std::swap(m_p, o.m_p); }

private:
    void Retain()
    {
        if (m_p)
            m_p->refs.fetch_add(1, std::memory_order_relaxed);
    }
    void Release()
    {
        if (m_p && m_p->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete m_p;
        m_p = nullptr;
    }
    Life* m_p = nullptr;
};
} // namespace Detail

class Object {
public:
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Unique for the process, never reused; 0 is never an object's id.
    uint64_t InstanceId() const { return m_life->id; }

    const std::string& Name() const { return m_life->name; }
    void SetName(std::string name) { m_life->name = std::move(name); }

    // False once destruction was carried out (the object is about to be freed).
    bool IsAlive() const { return m_life->object.load(std::memory_order_acquire) != nullptr; }
    // True between a Destroy request and the end of the frame that carries it out.
    bool IsDestroyRequested() const { return m_destroyRequested; }

    // The shared life record behind weak references.
    const Detail::LifePtr& LifeRecord() const { return m_life; }

    // How many objects were marked destroyed so far, process-wide. A pointer taken from a Ref
    // while this read N still points at a live object while it reads N (a per-frame cache can
    // skip the handle's record that way).
    static uint64_t DestroyedCount() { return s_destroyedCount.load(std::memory_order_relaxed); }

protected:
    explicit Object(std::string name = {});
    // Marks the object dead for every weak handle. Called by the engine right before
    // the object is freed.
    void MarkDestroyed()
    {
        if (m_life->object.exchange(nullptr, std::memory_order_acq_rel))
            s_destroyedCount.fetch_add(1, std::memory_order_relaxed);
    }

private:
    friend class Engine;
    friend class GameObject;
    Detail::LifePtr m_life;
    bool m_destroyRequested = false;
    static inline std::atomic<uint64_t> s_destroyedCount { 0 };
};

// Weak handle to an engine object of type T.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* object) : m_life(object ? object->LifeRecord() : Detail::LifePtr()) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    Ref(const Ref<U>& other) : m_life(other.LifeRecordUnchecked()) {}

    // The object, or null when there is none or it was destroyed.
    T* Get() const
    {
        if (!m_life)
            return nullptr;
        return static_cast<T*>(m_life->object.load(std::memory_order_acquire));
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    // True when the handle was never set (as opposed to set and since destroyed).
    bool IsUnset() const { return !m_life; }
    void Reset() { m_life.reset(); }

    // Identity: two handles are equal when they were made from the same object,
    // whether or not it is still alive.
    template <class U>
    bool operator==(const Ref<U>& other) const { return m_life == other.LifeRecordUnchecked(); }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }

    const Detail::LifePtr& LifeRecordUnchecked() const { return m_life; }

private:
    Detail::LifePtr m_life;
};

} // namespace Platform
