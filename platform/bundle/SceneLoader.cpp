/*
 * Finds the open bundle that holds a scene and turns its template into live objects, either at
 * once or through a request that is polled. The asynchronous path starts an asset read and stores
 * it in the request; isDone, result, error and roots each call Finish, which does nothing until
 * that read is done and then makes the objects once. progress leaves Finish alone and reads only
 * the atomic flag and the read's own progress.
 */
#include "platform/bundle/SceneLoader.h"

#include "platform/GameObject.h"

namespace Platform {

AssetBundle* SceneLoader::FindSceneBundle(std::string_view sceneName)
{
    // An asset of the same name but another type is passed over, so a later bundle can still serve
    // the scene.
    for (AssetBundle* b : AssetBundle::GetAllLoadedAssetBundles())
        if (b->GetAssetType(sceneName) == "Scene")
            return b;
    return nullptr;
}

namespace {

std::string NotFound(std::string_view sceneName)
{
    return "no open bundle holds a scene named \"" + std::string(sceneName) + "\"";
}

} // namespace

std::shared_ptr<SceneLoadRequest> SceneLoader::LoadSceneAsync(std::string_view sceneName, SceneLoadMode mode)
{
    auto request = std::shared_ptr<SceneLoadRequest>(new SceneLoadRequest());
    request->m_sceneName = std::string(sceneName);
    request->m_mode = mode;
    AssetBundle* bundle = FindSceneBundle(sceneName);
    if (!bundle) {
        request->m_finished = true;
        request->m_done.store(true, std::memory_order_release);
        request->m_result = BundleResult::SceneNotFound;
        request->m_error = NotFound(sceneName);
        return request;
    }
    // From here m_read is non-null; a request that found no bundle keeps it null and relies on
    // m_finished being set already.
    request->m_read = bundle->LoadAssetAsync(sceneName, "Scene");
    return request;
}

BundleResult SceneLoader::LoadScene(std::string_view sceneName, SceneLoadMode mode, std::string* error)
{
    AssetBundle* bundle = FindSceneBundle(sceneName);
    if (!bundle) {
        if (error)
            *error = NotFound(sceneName);
        return BundleResult::SceneNotFound;
    }
    BundleResult result = BundleResult::Ok;
    auto* scene = bundle->LoadAsset<ObjectTemplate>(sceneName, &result, error);
    if (!scene)
        return result;
    Platform::LoadScene(*scene, mode);
    return BundleResult::Ok;
}

void SceneLoadRequest::Finish() const
{
    // Testing m_finished first keeps a request without a read from dereferencing null.
    if (m_finished || !m_read->isDone())
        return;
    // Set before any object is made, so a call back into this request during LoadScene returns
    // here instead of instantiating the scene twice.
    m_finished = true;
    m_result = m_read->result();
    m_error = m_read->error();
    if (m_result == BundleResult::Ok) {
        if (auto* scene = m_read->GetAsset<ObjectTemplate>()) {
            for (GameObject* root : Platform::LoadScene(*scene, m_mode))
                m_roots.emplace_back(root);
        } else {
            m_result = BundleResult::WrongType;
            m_error = "scene \"" + m_sceneName + "\" is not an object template";
        }
    }
    m_done.store(true, std::memory_order_release);
}

bool SceneLoadRequest::isDone() const
{
    Finish();
    return m_finished;
}

float SceneLoadRequest::progress() const
{
    if (!m_read || m_done.load(std::memory_order_acquire))
        return 1;
    // The read fills the first 0.9: a read at 0.5 shows as 0.45, and 1 appears only after Finish.
    return m_read->progress() * 0.9f;
}

BundleResult SceneLoadRequest::result() const
{
    Finish();
    return m_result;
}

const std::string& SceneLoadRequest::error() const
{
    Finish();
    return m_error;
}

const std::vector<Ref<GameObject>>& SceneLoadRequest::roots() const
{
    Finish();
    return m_roots;
}

} // namespace Platform
