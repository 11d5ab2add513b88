#pragma once
// LoadOperation — the base of every pending load: bundle opens, asset loads and scene loads.
//
// The bundle manager keeps every pending operation in one list and advances it once per frame
// (AssetBundleManager::Tick, called by the AssetLoader component): an operation that is not done
// gets Tick(); one that is done gets OnFinished() once and leaves the list.
//
// A frame routine can wait for an operation, which is held by shared_ptr everywhere:
//
//     std::shared_ptr<Basalt::LoadOperation> op = ...;
//     co_await op;                                  // until op->isDone()
//     if (op->error()) Basalt::Log::Asset().Error("{0}", *op->error());
//
// Virtual slots, in order: MoveNext (advance: true while not done), Current (always none),
// Reset (nothing), isDone, progress (0..1), Tick, OnFinished. Main thread only.
#include <optional>
#include <string>

namespace Basalt {

class LoadOperation {
public:
    virtual ~LoadOperation() = default;

    // Enumerator protocol of a waitable routine step: keep waiting while not done.
    virtual bool MoveNext() { return !isDone(); }
    virtual const void* Current() const { return nullptr; }
    virtual void Reset() {}

    virtual bool isDone() const = 0;
    virtual float progress() const = 0;
    // Once per frame while not done.
    virtual void Tick() {}
    // Once, when the pump finds the operation done.
    virtual void OnFinished() {}

    // Frame routines wait on this (Platform::Waitable).
    bool keepWaiting() const { return !isDone(); }
    // Why the operation failed, or none.
    const std::optional<std::string>& error() const { return m_error; }

protected:
    LoadOperation() = default;
    std::optional<std::string> m_error;
};

} // namespace Basalt
