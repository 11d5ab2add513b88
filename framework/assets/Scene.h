#pragma once
// Scene — what serves one mode of the game under SceneMgr.
//
// Derive from Scene and override what the mode needs; every operation does nothing by default.
// A Scene is a plain object, not a component: SceneMgr calls it.
//
//     class BattleScene : public Basalt::Scene {
//         void Begin() override { Basalt::AssetLoader::LoadLevel("battle.bundle", "Arena", false); ... }
//         void Tick() override { if (!m_loaded && m_progress.isDone()) { m_loaded = true; Basalt::SceneMgr::NotifySceneLoaded(); } }
//         void End() override { ... }
//     };
//     Basalt::SceneMgr::RegisterSecne(std::make_shared<BattleScene>());   // its mode: its position
//
// Begin: the scene became current (report the end of loading with SceneMgr::NotifySceneLoaded).
// End: it stops being current. Tick, PhysicsTick, LateTick: every frame, physics step and late
// update while current. PreUnload: a switch away is about to start. IsUnloading: answer true to
// refuse a switch while busy unloading (the switch's new mode is taken, but this scene keeps
// running and gets neither PreUnload nor End, and the new scene does not begin).
namespace Basalt {

class Scene {
public:
    virtual ~Scene() = default;

    virtual void Begin() {}
    virtual void End() {}
    virtual void Tick() {}
    virtual void PhysicsTick() {}
    virtual void LateTick() {}
    virtual void PreUnload() {}
    virtual bool IsUnloading() { return false; }
};

} // namespace Basalt
