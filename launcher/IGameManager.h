#pragma once
// IGameManager: everything the launcher relies on from the game module.
//
// The game module's manager implements these nine operations; the launcher's entry component
// (Main.h) calls them, in this slot order:
//
//   slot  operation       when the launcher calls it
//   0     Init            once, right after the manager was obtained at the first hand-over
//   1     DeInit          when the entry component is destroyed
//   2     Tick            every frame of the entry component
//   3     PhysicsTick     every physics step of the entry component
//   4     LateTick        after all per-frame updates
//   5     GotoNextPhase   right after Init; and at every later completion of the update flow
//                         whose update brought no new game module
//   6     RestartApp      at a later completion of the update flow that brought a new game module
//   7     CheckLoading    when the loading screen's progress has stood still for 18 s
//   8     OnLowMemory     when the platform reports low memory to the entry component
//
// Every call runs on the main thread. The manager is found by name at hand-over: the module
// registers a type "Morrow.GameManager" whose base type has a static property "Instance"
// answering the manager (as IGameManager*, or as an engine object that implements this).
namespace Morrow {

class IGameManager {
public:
    virtual void Init() = 0;
    virtual void DeInit() = 0;
    virtual void Tick() = 0;
    virtual void PhysicsTick() = 0;
    virtual void LateTick() = 0;
    virtual void GotoNextPhase() = 0;
    virtual void RestartApp() = 0;
    virtual void CheckLoading() = 0;
    virtual void OnLowMemory() = 0;

protected:
    // Out of line (IGameManager.cpp): the type's identity then lives in the host alone, and a
    // hot-loaded module's managers are recognised by the host's dynamic_cast.
    virtual ~IGameManager();
};

} // namespace Morrow
