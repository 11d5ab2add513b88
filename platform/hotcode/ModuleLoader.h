#pragma once
// ModuleLoader: the desktop hot-code runtime (see HotCode.h for what a runtime does).
//
//     Platform::ModuleLoader& loader = Platform::ModuleLoader::Desktop();
//     Platform::ModuleLoadResult r = loader.LoadModule("Morrow.Game", bytes);
//     // r.code == HotCodeResult::OK: the module's types are in the TypeRegistry, marked "Morrow.Game"
//
// How a module is loaded: the bytes must be a shared library (ELF); they are written to an
// anonymous memory file (memfd_create), sealed against any further change, and opened with dlopen("/proc/self/fd/N", RTLD_NOW), so
// every undefined symbol is resolved at once against the host executable (which must export
// its symbols: ENABLE_EXPORTS and the framework linked whole) and a missing one refuses the
// module before any of its code runs. Then the entry point MorrowModuleEntry (ModuleAbi.h) is
// called under TypeRegistry::SetRegisteringModule(name).
//
// A loaded module stays mapped for the rest of the process: objects, callbacks and static
// state of the module may live anywhere, and nothing else can know when the last is gone.
// Unload exists for a caller that does know (tests): it unregisters the module's types and
// closes the library.
//
// Main thread only.
#include "platform/hotcode/HotCode.h"

#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

class ModuleLoader final : public IHotCodeRuntime {
public:
    ModuleLoader() = default;
    // Leaves loaded modules mapped (see above).
    ~ModuleLoader() override;
    ModuleLoader(const ModuleLoader&) = delete;
    ModuleLoader& operator=(const ModuleLoader&) = delete;

    // The process-wide instance behind HotCode::Runtime().
    static ModuleLoader& Desktop();

    HotCodeResult LoadMetadataForAOTAssembly(std::span<const uint8_t> image, HomologousImageMode mode) override;
    ModuleLoadResult LoadModule(const std::string& name, std::span<const uint8_t> image) override;
    bool IsModuleLoaded(std::string_view name) const override;

    // Whether metadata for this module was registered, and in which mode.
    bool HasMetadata(std::string_view moduleName) const;
    std::optional<HomologousImageMode> MetadataMode(std::string_view moduleName) const;

    // Unregisters the module's types, then closes it. Only when nothing of the module is alive.
    bool Unload(std::string_view name);

private:
    struct Metadata {
        HomologousImageMode mode;
        std::vector<uint8_t> image;
    };
    std::map<std::string, Metadata, std::less<>> m_metadata;
    std::map<std::string, void*, std::less<>> m_modules; // name -> dlopen handle
};

} // namespace Platform
