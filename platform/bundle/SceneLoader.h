#pragma once
// SceneLoader — whole scenes out of open bundles, by scene name.
//
// A scene is an asset of type "Scene" (an object template document, platform/ObjectTemplate.h)
// in any open bundle. Loading it instantiates every root of the document at the scene root:
// Single first ends the current scene (Engine::BeginSingleScene destroys every object not marked
// to survive scene loads), Additive adds to it.
//
//     Platform::AssetBundle::LoadFromFile(levelsPath);                       // opens "Level1"'s bundle
//     auto request = Platform::SceneLoader::LoadSceneAsync("Level1", Platform::SceneLoadMode::Single);
//     co_await request;                       // bytes read on a worker, objects made on the main thread
//     if (request->result() != Platform::BundleResult::Ok) report(request->error());
//
// The bundles are searched in the order they were opened; the first one holding a scene of that
// name (or of that short name, see AssetBundle::GetAllAssetNames) serves. A name no open bundle
// holds fails with SceneNotFound at once. As with every bundle request, the objects are made on
// the main thread by the first isDone() / keepWaiting() / result() call after the bytes are in.
// Main thread, except progress().
#include "platform/ObjectTemplate.h"
#include "platform/bundle/AssetBundle.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class GameObject;

class SceneLoadRequest {
public:
    bool isDone() const;
    bool keepWaiting() const { return !isDone(); }
    // 0 until the bytes are read, 0.9 until the objects are made, then 1. Any thread.
    float progress() const;
    BundleResult result() const;
    const std::string& error() const;
    const std::string& sceneName() const { return m_sceneName; }
    SceneLoadMode mode() const { return m_mode; }
    // The scene's root objects once done with Ok (absent ones were destroyed since).
    const std::vector<Ref<GameObject>>& roots() const;

private:
    friend class SceneLoader;
    SceneLoadRequest() = default;
    void Finish() const;
    std::string m_sceneName;
    SceneLoadMode m_mode = SceneLoadMode::Single;
    std::shared_ptr<AssetBundleRequest> m_read;
    mutable bool m_finished = false;
    mutable std::atomic<bool> m_done { false }; // m_finished, for progress() off the main thread
    mutable BundleResult m_result = BundleResult::Ok;
    mutable std::string m_error;
    mutable std::vector<Ref<GameObject>> m_roots;
};

class SceneLoader {
public:
    SceneLoader() = delete;

    // Never null.
    static std::shared_ptr<SceneLoadRequest> LoadSceneAsync(std::string_view sceneName, SceneLoadMode mode = SceneLoadMode::Single);
    // At once; Ok, SceneNotFound, or the reason the scene's asset could not be read.
    static BundleResult LoadScene(std::string_view sceneName, SceneLoadMode mode = SceneLoadMode::Single,
                                  std::string* error = nullptr);
    // The open bundle that would serve the scene, or null.
    static AssetBundle* FindSceneBundle(std::string_view sceneName);
};

} // namespace Platform
