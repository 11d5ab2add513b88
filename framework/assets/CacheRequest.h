#pragma once
// CacheRequest — an asset that is still loading, and the callbacks waiting for it.
//
// The asset loader puts one request into the cache per (bundle, asset) key it loads
// asynchronously; later asynchronous loads of the same key join it instead of loading again.
// When the load ends the loader completes the request:
//   OnLoadSucceeded(name, object)  complete and successful: every requester is called with the
//                                  object, then "Profile Asset Load {0}: {1}, Persistent={2}"
//                                  (name, seconds since creation, persistence) at Debug;
//   OnLoadFailed(name)             complete and failed: every requester is called with no
//                                  object, then "Fatal Error: Asset not found in bundles: " + name
//                                  at Error. A failed request stays in the cache and answers later
//                                  loads of its key at once with no object.
// Requesters are called in arrival order; one added by a callback during the walk is called in
// the same walk; one whose callback is no longer valid (its target object was destroyed) is
// skipped. Cancel marks the request complete and failed without calling anyone.
// Messages go to Log::Asset(). Main thread only.
#include "platform/Delegate.h"
#include "platform/Object.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Basalt {

// The framework's load callback: the asset name, the loaded object (null on failure) and the
// caller's data, passed back unchanged.
using ObjectCallback = Platform::Delegate<void(const std::string& assetName, Platform::Object* asset,
                                               const Platform::UserData& callbackData)>;

struct ObjectRequester {
    ObjectCallback callback;
    Platform::UserData callbackData;
};

class CacheRequest {
public:
    CacheRequest(bool persistent, int64_t timestamp)
        : createdTimestamp(timestamp), lastRequestTimestamp(timestamp), persistent(persistent) {}

    void AddRequester(const ObjectCallback& callback, const Platform::UserData& callbackData);
    // Removes the last requester with an equal callback and the very same data; false when none.
    bool RemoveRequester(const ObjectCallback& callback, const Platform::UserData& callbackData);
    bool HasRequester() const { return !m_requesters.empty(); }
    const std::vector<ObjectRequester>& requesters() const { return m_requesters; }

    void Cancel();
    bool IsComplete() const { return m_complete; }
    bool DidFail() const { return m_complete && !m_success; }
    bool DidSucceed() const { return m_complete && m_success; }

    void OnLoadSucceeded(const std::string& name, Platform::Object* object);
    void OnLoadFailed(const std::string& name);

    int64_t createdTimestamp;
    int64_t lastRequestTimestamp;
    // The persistence the cache entry will get.
    bool persistent;

private:
    void CallRequesters(const std::string& name, Platform::Object* object);

    std::vector<ObjectRequester> m_requesters;
    bool m_complete = false;
    bool m_success = false;
};

} // namespace Basalt
