#pragma once
// MountCollect: the transforms below a scene object indexed by name, as mount points.
//
//     auto* mounts = horse->AddComponent<MountCollect>();     // indexes the hierarchy now
//     Platform::Transform* saddle = mounts->FindMount("Saddle");
//
// When created it indexes every active transform of its hierarchy, its own included, parents
// first; a later transform of the same name replaces an earlier one. Later changes of the
// hierarchy need AddMount (which keeps a name already present) and RemoveMount (which removes
// the entry of the transform's name, whichever transform it holds).
#include "platform/GameObject.h"

#include <map>
#include <string>
#include <string_view>

// Offered to game code; the framework does not use it.
enum class MountType : int32_t { Assigned = 0, Attached = 1 };

class MountCollect final : public Platform::Component {
public:
    static constexpr const char* TYPE_NAME = "MountCollect";

    void AddMount(Platform::Transform* tf);
    void RemoveMount(Platform::Transform* tf);
    // Null when the name is unknown or its transform is gone.
    Platform::Transform* FindMount(std::string_view name) const;
    int Count() const { return static_cast<int>(m_mountDict.size()); }

    void OnCreate() override;

private:
    std::map<std::string, Platform::Ref<Platform::Transform>, std::less<>> m_mountDict;
};
