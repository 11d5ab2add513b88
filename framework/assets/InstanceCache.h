#pragma once
// InstanceCache — scene objects instantiated from cached templates, counted against their entry.
//
// Instantiate makes a scene object from a cached ObjectTemplate and retains the template's cache
// entry; Destroy destroys such an instance and releases the entry, so destroying the last
// instance clears the asset from the cache (and gives back its bundle reference):
//
//     Platform::GameObject* a = Basalt::InstanceCache::Instantiate("ui.bundle", "Panel");
//     Platform::GameObject* b = Basalt::InstanceCache::Instantiate("ui.bundle", "Panel");
//     Basalt::InstanceCache::Destroy(a);   // the entry stays cached
//     Basalt::InstanceCache::Destroy(b);   // the entry is cleared
//
// Instances are tracked by their engine instance id. Destroy answers false for an object it did
// not make and leaves that object alone. An entry whose object is not an ObjectTemplate cannot be
// instantiated (none). Main thread only.
#include "platform/Math.h"
#include "platform/Object.h"

#include <string>

namespace Platform {
class GameObject;
}

namespace Basalt {

class InstanceCache final {
public:
    InstanceCache() = delete;

    static Platform::GameObject* Instantiate(const std::string& assetBundleName, const std::string& assetName);
    // original: a cached asset object.
    static Platform::GameObject* Instantiate(const Platform::Object* original);
    static Platform::GameObject* Instantiate(const Platform::Object* original, Platform::Vector3 position,
                                             Platform::Quaternion rotation);
    // Destroys the instance (at the end of the frame) and releases its entry.
    static bool Destroy(Platform::GameObject* instance);
    // By asset object: Retain ignores an unknown object; Release answers true for one.
    static void Retain(const Platform::Object* assetObject);
    static bool Release(const Platform::Object* assetObject);

    static size_t InstanceCount();
};

} // namespace Basalt
