#pragma once
// Callbacks that can be compared, tested for validity and multicast.
//
// A Delegate knows its target (weakly) and its function, so two delegates are equal
// exactly when they call the same function on the same target, and a delegate whose
// target was destroyed is no longer valid:
//
//     Delegate<void(float)> a(this, &Player::OnHit, "Player.OnHit");   // member of an engine object
//     Delegate<void(float)> b(&OnHitAnywhere, "OnHitAnywhere");         // free function
//     auto c = Delegate<void(float)>::Bind(this, [this](float d) { ... }); // callable tied to a target
//     a == Delegate<void(float)>(this, &Player::OnHit);                  // true
//     a.IsValid();                                                        // false once *this is destroyed
//
// Targets are engine objects (tracked through their weak life record), objects held by
// std::shared_ptr (tracked through a weak_ptr), or none (free functions and free
// callables, always valid). A callable made with Bind or Lambda is its own identity:
// copies of it are equal to each other and to nothing else.
//
// Event<Args...> is a multicast list whose subscription is an atomic swap of an
// immutable list, safe from any thread; invocation walks the list current at the time
// of the call and skips subscribers that are no longer valid.
//
// UserData is "any object or none", compared by identity (the same object), never by value.
#include "platform/Object.h"

#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace Platform {

namespace Detail {
std::string DemangledName(const std::type_info& type);
uint64_t NextCallableId();
} // namespace Detail

template <class Sig>
class Delegate;

template <class R, class... A>
class Delegate<R(A...)> {
public:
    using Signature = R(A...);

    Delegate() = default;
    Delegate(std::nullptr_t) {}

    // A free function.
    Delegate(R (*fn)(A...), std::string_view name = {})
    {
        if (!fn)
            return;
        m_kind = Kind::Free;
        StoreIdentity(fn, &typeid(fn));
        m_invoke = [](const Delegate& d, A... a) -> R {
            R (*f)(A...);
            std::memcpy(&f, d.m_function.data(), sizeof(f));
            return f(std::forward<A>(a)...);
        };
        m_name = name.empty() ? std::string("function") : std::string(name);
    }

    // A member function of an engine object (weakly tracked) or of any other object
    // (not tracked: the caller guarantees its life; prefer the shared_ptr form).
    template <class T, class M>
        requires std::is_member_function_pointer_v<M>
    Delegate(T* target, M method, std::string_view name = {})
    {
        if (!target || !method)
            return;
        m_target = const_cast<void*>(static_cast<const void*>(target));
        if constexpr (std::is_base_of_v<Object, T>) {
            m_kind = Kind::ObjectTarget;
            m_life = static_cast<const Object*>(target)->LifeRecord();
        } else {
            m_kind = Kind::Untracked;
        }
        StoreIdentity(method, &typeid(M));
        m_invoke = &InvokeMember<T, M>;
        m_name = name.empty() ? Detail::DemangledName(typeid(M)) : std::string(name);
    }

    // A member function of an object held by shared_ptr (weakly tracked).
    template <class T, class M>
        requires std::is_member_function_pointer_v<M>
    Delegate(const std::shared_ptr<T>& target, M method, std::string_view name = {})
        : Delegate(target.get(), method, name)
    {
        if (target) {
            m_kind = Kind::SharedTarget;
            m_weak = target;
            m_life.reset();
        }
    }

    // A callable tied to an engine object: valid while the object lives.
    template <class F>
    static Delegate Bind(const Object* target, F&& fn, std::string_view name = {})
    {
        Delegate d = Lambda(std::forward<F>(fn), name);
        if (target) {
            d.m_kind = Kind::ObjectTarget;
            d.m_target = const_cast<Object*>(target);
            d.m_life = target->LifeRecord();
        }
        return d;
    }

    // A callable without a target: always valid.
    template <class F>
    static Delegate Lambda(F&& fn, std::string_view name = {})
    {
        using Fn = std::decay_t<F>;
        Delegate d;
        d.m_kind = Kind::Free;
        d.m_callable = std::make_shared<Fn>(std::forward<F>(fn));
        uint64_t id = Detail::NextCallableId();
        d.StoreIdentity(id, &typeid(Fn));
        d.m_invoke = [](const Delegate& self, A... a) -> R {
            return (*static_cast<Fn*>(self.m_callable.get()))(std::forward<A>(a)...);
        };
        d.m_name = name.empty() ? std::string("lambda") : std::string(name);
        return d;
    }

    // Exists at all (was given a function).
    bool IsSet() const { return m_kind != Kind::None; }
    // Refers to a free function or callable (no target object).
    bool IsFree() const { return m_kind == Kind::Free; }
    // Set, and either free or its target is alive.
    bool IsValid() const
    {
        switch (m_kind) {
        case Kind::None: return false;
        case Kind::Free:
        case Kind::Untracked: return true;
        case Kind::ObjectTarget: return m_life && m_life->object.load(std::memory_order_acquire) != nullptr;
        case Kind::SharedTarget: return !m_weak.expired();
        }
        return false;
    }
    // The target object, or null for free delegates and destroyed targets.
    const void* Target() const { return IsValid() && !IsFree() ? m_target : nullptr; }
    // A readable name of the function, for messages.
    const std::string& Name() const { return m_name; }

    // Calls the function; throws std::bad_function_call when the delegate is not valid.
    R operator()(A... a) const
    {
        if (!IsValid())
            throw std::bad_function_call();
        if (m_kind == Kind::SharedTarget) {
            auto keep = m_weak.lock(); // the target stays alive during the call
            if (!keep)
                throw std::bad_function_call();
            return m_invoke(*this, std::forward<A>(a)...);
        }
        return m_invoke(*this, std::forward<A>(a)...);
    }

    // Same function on the same target.
    bool operator==(const Delegate& o) const
    {
        if (m_kind == Kind::None || o.m_kind == Kind::None)
            return m_kind == o.m_kind;
        return m_target == o.m_target && m_function == o.m_function && *m_functionType == *o.m_functionType;
    }
    bool operator==(std::nullptr_t) const { return !IsSet(); }

    // Agrees with ==: equal delegates hash alike.
    size_t Hash() const
    {
        if (m_kind == Kind::None)
            return 0;
        size_t h = std::hash<const void*>()(m_target);
        for (unsigned char b : m_function)
            h = h * 131 + b;
        return h;
    }

private:
    enum class Kind : uint8_t { None, Free, ObjectTarget, SharedTarget, Untracked };

    template <class P>
    void StoreIdentity(const P& p, const std::type_info* type)
    {
        static_assert(sizeof(P) <= sizeof(m_function), "function identity too large");
        m_function.fill(0);
        std::memcpy(m_function.data(), &p, sizeof(P));
        m_functionType = type;
    }

    template <class T, class M>
    static R InvokeMember(const Delegate& d, A... a)
    {
        M method;
        std::memcpy(&method, d.m_function.data(), sizeof(M));
        return (static_cast<T*>(d.m_target)->*method)(std::forward<A>(a)...);
    }

    Kind m_kind = Kind::None;
    void* m_target = nullptr;
    Detail::LifePtr m_life;
    std::weak_ptr<void> m_weak;
    std::array<unsigned char, 2 * sizeof(void*)> m_function {};
    const std::type_info* m_functionType = nullptr;
    std::shared_ptr<void> m_callable;
    R (*m_invoke)(const Delegate&, A...) = nullptr;
    std::string m_name;
};

// Multicast notification. Subscribe/Unsubscribe replace the immutable subscriber list
// as one swap, safe from any thread; Invoke walks the list that was current when it began,
// so subscribers added or removed during a call take effect from the next call.
template <class... A>
class Event {
public:
    using Handler = Delegate<void(A...)>;
    using List = std::vector<Handler>;

    Event() : m_list(std::make_shared<const List>()) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Subscribe(const Handler& h)
    {
        if (!h.IsSet())
            return;
        Update([&](List& l) { l.push_back(h); return true; });
    }
    // Removes the last equal subscriber; false when there was none.
    bool Unsubscribe(const Handler& h)
    {
        return Update([&](List& l) {
            for (auto it = l.rbegin(); it != l.rend(); ++it)
                if (*it == h) {
                    l.erase(std::next(it).base());
                    return true;
                }
            return false;
        });
    }
    void operator+=(const Handler& h) { Subscribe(h); }
    void operator-=(const Handler& h) { Unsubscribe(h); }
    void Clear()
    {
        auto empty = std::make_shared<const List>();
        std::lock_guard lock(m_swap);
        m_list.swap(empty);
    }

    // Calls every valid subscriber of the list current now, in subscription order.
    void Invoke(A... a) const
    {
        auto list = Snapshot();
        for (const auto& h : *list)
            if (h.IsValid())
                h(a...);
    }
    size_t Count() const { return Snapshot()->size(); }
    std::shared_ptr<const List> Snapshot() const
    {
        std::lock_guard lock(m_swap);
        return m_list;
    }

private:
    // Copy-on-write: the new list is built outside the lock; the lock only guards the
    // pointer swap (a retry happens when another thread swapped in between).
    template <class F>
    bool Update(F&& change)
    {
        for (;;) {
            auto current = Snapshot();
            auto next = std::make_shared<List>(*current);
            if (!change(*next))
                return false;
            std::shared_ptr<const List> desired = std::move(next);
            std::lock_guard lock(m_swap);
            if (m_list == current) {
                m_list.swap(desired);
                return true;
            }
        }
    }

    mutable std::mutex m_swap;
    std::shared_ptr<const List> m_list;
};

// "Any object or none", compared by identity.
class UserData {
public:
    UserData() = default;
    UserData(std::nullptr_t) {}

    // A new object holding value; equal only to copies of this UserData.
    template <class T>
    static UserData Make(T value)
    {
        UserData u;
        u.m_object = std::make_shared<std::decay_t<T>>(std::move(value));
        u.m_type = &typeid(std::decay_t<T>);
        return u;
    }
    // An existing shared object: equal to every UserData made of the same object.
    template <class T>
    static UserData Of(std::shared_ptr<T> object)
    {
        UserData u;
        u.m_type = &typeid(T);
        u.m_object = std::move(object);
        return u;
    }
    // An engine object (not owned): equal to every UserData made of the same object.
    static UserData Of(const Object* object)
    {
        UserData u;
        u.m_type = &typeid(Object);
        u.m_object = std::shared_ptr<void>(std::shared_ptr<void>(), const_cast<Object*>(object));
        return u;
    }

    // The object as T, or null when there is none or it is of another type.
    template <class T>
    T* As() const
    {
        if (!m_object || !m_type || *m_type != typeid(T))
            return nullptr;
        return static_cast<T*>(m_object.get());
    }
    const void* Identity() const { return m_object.get(); }
    explicit operator bool() const { return m_object != nullptr; }
    bool operator==(const UserData& o) const { return m_object.get() == o.m_object.get(); }

private:
    std::shared_ptr<void> m_object;
    const std::type_info* m_type = nullptr;
};

} // namespace Platform
