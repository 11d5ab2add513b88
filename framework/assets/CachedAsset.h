#pragma once
// CachedAsset — one asset the cache holds, with the bundle reference it keeps.
//
// An entry is made when an asset was taken out of its bundle (AssetLoader) and holds exactly
// one reference on that bundle (AssetBundleManager) until it is cleared: UnloadAssetObject gives
// the reference back and unloads the object itself when it is an individual asset (a text,
// texture, sound... as opposed to a template of scene objects, which goes with its bundle).
//
// Entries are found by asset object as well (Find(object)), through a process-wide table keyed
// by the object's identity — its engine instance id, unique for the process and never reused,
// so two live objects can never share a key. referencedCount counts live instances made through
// InstanceCache and explicit Retain calls; Release clears the entry from the cache when the
// count drops to 0 — this entry only: one that a cache clear already removed (its bundle
// reference given back then) never clears a newer entry that now stands under its key.
// Main thread only.
#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Basalt {

class CachedAsset : public std::enable_shared_from_this<CachedAsset> {
public:
    // An entry with count 0 and both time stamps = timestamp; the object (when given) enters the
    // identity table.
    static std::shared_ptr<CachedAsset> Create(std::string name, std::string assetBundleName, bool persistent,
                                               int64_t timestamp, Platform::Object* assetObject);

    // The entry of an asset object, or null.
    static std::shared_ptr<CachedAsset> Find(const Platform::Object* assetObject);

    const std::string& name() const { return m_name; }
    const std::string& assetBundleName() const { return m_assetBundleName; }
    bool persistent() const { return m_persistent; }
    void SetPersistent(bool persistent) { m_persistent = persistent; }
    int64_t createdTimestamp() const { return m_createdTimestamp; }
    int64_t lastRequestTimestamp() const { return m_lastRequestTimestamp; }
    void SetLastRequestTimestamp(int64_t stamp) { m_lastRequestTimestamp = stamp; }
    int32_t referencedCount() const { return m_referencedCount; }

    // The asset, or null (none for a loaded scene level, or once destroyed).
    Platform::Object* assetObject() const { return m_assetObject.Get(); }
    // Also enters the entry into the identity table under the object (replacing an older entry
    // of that object).
    void SetAssetObject(Platform::Object* object);

    void Retain() { ++m_referencedCount; }
    // Subtracts one; at 0 clears this entry from the cache (when it is still there) and answers true.
    bool Release();
    // Logs, unloads the object (see the top), gives the bundle reference back.
    void UnloadAssetObject();
    // The object exists and is not a scene object, a component, a bundle or an object template.
    bool IsIndividualAsset() const;

    // Removes the identity-table entry of the object when it points at this entry.
    void ForgetIdentity();

private:
    CachedAsset(std::string name, std::string assetBundleName, bool persistent, int64_t timestamp);

    std::string m_name;
    std::string m_assetBundleName;
    bool m_persistent;
    int64_t m_createdTimestamp;
    int64_t m_lastRequestTimestamp;
    Platform::Ref<Platform::Object> m_assetObject;
    uint64_t m_assetId = 0; // identity-table key of m_assetObject, 0 when none
    int32_t m_referencedCount = 0;
};

} // namespace Basalt
