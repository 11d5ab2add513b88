/*
 * Plays the hot-code runtime from tables that a test fills in, and logs each metadata and module
 * call with its result. A module load looks up a scripted entry and runs it with the registering
 * module set. A metadata load parses the real header format, then applies a forced result or the
 * duplicate check.
 */
#include "platform/hotcode/ScriptedHotCodeRuntime.h"

#include "platform/TypeRegistry.h"
#include "platform/hotcode/ModuleAbi.h"

namespace Platform {

// A second entry for the same name replaces the first; whether the name counts as loaded is
// unaffected.
void ScriptedHotCodeRuntime::AddModule(std::string name, Entry entry) { m_modules[std::move(name)] = std::move(entry); }

void ScriptedHotCodeRuntime::ForceMetadataResult(std::string moduleName, HotCodeResult result)
{
    m_forcedMetadata[std::move(moduleName)] = result;
}

HotCodeResult ScriptedHotCodeRuntime::LoadMetadataForAOTAssembly(std::span<const uint8_t> image, HomologousImageMode mode)
{
    MetadataImage parsed;
    HotCodeResult r = ParseMetadataImage(image, parsed);
    if (r == HotCodeResult::OK) {
        // A forced result comes before the duplicate check and leaves m_metadataLoaded alone,
        // though the call is still logged below.
        if (auto forced = m_forcedMetadata.find(parsed.moduleName); forced != m_forcedMetadata.end())
            r = forced->second;
        else if (!m_metadataLoaded.insert(parsed.moduleName).second)
            r = HotCodeResult::ALREADY_LOADED;
    }
    m_metadataCalls.push_back({ parsed.moduleName, mode, r });
    return r;
}

ModuleLoadResult ScriptedHotCodeRuntime::LoadModule(const std::string& name, std::span<const uint8_t> image)
{
    // Each return goes through this lambda, so refused loads are logged too. The bytes are copied
    // because the span belongs to the caller.
    auto record = [&](ModuleLoadResult result) {
        m_loadCalls.push_back({ name, std::vector<uint8_t>(image.begin(), image.end()), result.code });
        return result;
    };
    if (image.empty())
        return record({ HotCodeResult::EMPTY_IMAGE, "the module image is empty" });
    if (m_loaded.contains(name))
        return record({ HotCodeResult::ALREADY_LOADED, "a module named \"" + name + "\" is already loaded" });
    auto it = m_modules.find(name);
    if (it == m_modules.end())
        return record({ HotCodeResult::MODULE_OPEN_FAILED, "no scripted module named \"" + name + "\"" });

    int rc = MORROW_MODULE_FAILED;
    TypeRegistry::SetRegisteringModule(name);
    try {
        rc = it->second();
    } catch (...) {
        // An empty std::function also ends here, since calling one throws std::bad_function_call.
        rc = MORROW_MODULE_FAILED;
    }
    TypeRegistry::SetRegisteringModule("");
    // Each nonzero code becomes ENTRY_POINT_FAILED, with the number in the text; an entry that
    // threw reads "returned 2".
    if (rc != MORROW_MODULE_OK) {
        TypeRegistry::UnregisterModule(name);
        return record({ HotCodeResult::ENTRY_POINT_FAILED, "the entry point returned " + std::to_string(rc) });
    }
    m_loaded.insert(name);
    return record({});
}

bool ScriptedHotCodeRuntime::IsModuleLoaded(std::string_view name) const { return m_loaded.find(name) != m_loaded.end(); }

} // namespace Platform
