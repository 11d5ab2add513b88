#pragma once
// ScriptedHotCodeRuntime: a hot-code runtime for tests that plays a module's registrations
// without a shared library.
//
//     Platform::ScriptedHotCodeRuntime runtime;
//     runtime.AddModule("Morrow.Game", [] {
//         Platform::TypeRegistry::Register<FakeManager>("Morrow.GameManager");
//         return MORROW_MODULE_OK;
//     });
//     Platform::HotCode::SetRuntime(&runtime);
//     ... the code under test loads "Morrow.Game" ...
//     EXPECT_EQ(runtime.LoadModuleCalls().size(), 1u);
//     Platform::HotCode::SetRuntime(nullptr);
//
// LoadModule runs the scripted entry with the registering module set, as the desktop runtime
// does, and unregisters what it registered when the entry fails. Metadata images are checked
// with ParseMetadataImage and recorded; a result can be forced per module name.
// Main thread only.
#include "platform/hotcode/HotCode.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Platform {

class ScriptedHotCodeRuntime final : public IHotCodeRuntime {
public:
    using Entry = std::function<int()>;

    // The entry LoadModule(name, any bytes) runs.
    void AddModule(std::string name, Entry entry);
    // LoadMetadataForAOTAssembly of an image for this module answers `result` (and records nothing).
    void ForceMetadataResult(std::string moduleName, HotCodeResult result);

    HotCodeResult LoadMetadataForAOTAssembly(std::span<const uint8_t> image, HomologousImageMode mode) override;
    ModuleLoadResult LoadModule(const std::string& name, std::span<const uint8_t> image) override;
    bool IsModuleLoaded(std::string_view name) const override;

    struct MetadataCall {
        std::string moduleName; // empty when the header did not parse
        HomologousImageMode mode;
        HotCodeResult result;
    };
    struct LoadCall {
        std::string name;
        std::vector<uint8_t> image;
        HotCodeResult result;
    };
    const std::vector<MetadataCall>& MetadataCalls() const { return m_metadataCalls; }
    const std::vector<LoadCall>& LoadModuleCalls() const { return m_loadCalls; }

private:
    std::map<std::string, Entry, std::less<>> m_modules;
    std::map<std::string, HotCodeResult, std::less<>> m_forcedMetadata;
    std::set<std::string, std::less<>> m_metadataLoaded;
    std::set<std::string, std::less<>> m_loaded;
    std::vector<MetadataCall> m_metadataCalls;
    std::vector<LoadCall> m_loadCalls;
};

} // namespace Platform
