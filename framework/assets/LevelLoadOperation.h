#pragma once
// LevelLoadOperation — a whole scene level out of a bundle, for AssetLoader::LoadLevel.
//
// Waits until the bundle (and its dependencies) are open, then starts the engine's asynchronous
// scene load by level name (Platform::SceneLoader): additive, or replacing the loaded scenes.
// Without error its end adds a persistent cache entry (bundle, level name) with no object, which
// holds the bundle reference until the cache is cleared with persistent entries. With an error
// — the bundle or a dependency failed, or the engine could not load the scene (no open bundle
// holds it, or its document is malformed) — the bundle reference goes back.
// LevelLoadSimulationOperation belongs to an editor simulation this system does not have.
// Main thread only.
#include "framework/assets/LoadOperation.h"

#include <memory>
#include <string>

namespace Platform {
class SceneLoadRequest;
}

namespace Basalt {

class LevelLoadOperation : public LoadOperation {
public:
    LevelLoadOperation(std::string assetBundleName, std::string levelName, bool isAdditive)
        : m_assetBundleName(std::move(assetBundleName)), m_levelName(std::move(levelName)), m_isAdditive(isAdditive) {}

    void Tick() override;
    bool isDone() const override;
    float progress() const override;
    void OnFinished() override;

    const std::string& assetBundleName() const { return m_assetBundleName; }
    const std::string& levelName() const { return m_levelName; }
    bool isAdditive() const { return m_isAdditive; }

private:
    std::string m_assetBundleName;
    std::string m_levelName;
    bool m_isAdditive;
    std::shared_ptr<Platform::SceneLoadRequest> m_operation;
};

class LevelLoadSimulationOperation : public LoadOperation {
public:
    bool isDone() const override { return false; }
    float progress() const override { return 0; }

private:
    std::shared_ptr<Platform::SceneLoadRequest> m_operation;
};

} // namespace Basalt
