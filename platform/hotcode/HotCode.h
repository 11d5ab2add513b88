#pragma once
// The hot-code runtime: loads the game module out of the bytes of a bundle asset, and takes
// supplementary metadata for precompiled modules.
//
// The launcher hands over to the game in three steps, all on the main thread:
//
//     auto& runtime = Platform::HotCode::Runtime();
//     for (each metadata image) runtime.LoadMetadataForAOTAssembly(bytes, Platform::HomologousImageMode::SuperSet);
//     Platform::ModuleLoadResult r = runtime.LoadModule("Morrow.Game", moduleBytes);
//     if (!r.Ok()) report(r.error);
//     const Platform::TypeInfo* t = Platform::TypeRegistry::Find("Morrow.GameManager");
//
// The runtime runs code it is given: whoever calls LoadModule has decided the bytes may run
// (the launcher checks their signature first, see CodeSignature.h). It never checks that itself.
//
// The desktop runtime is ModuleLoader (ModuleLoader.h): the module is a shared library written
// to an anonymous memory file and opened from there, never from a file someone else could swap.
// Tests install a ScriptedHotCodeRuntime (ScriptedHotCodeRuntime.h) with SetRuntime to play a
// module's registrations without a shared library.
//
// Supplementary metadata images. A text image of this form:
//
//     MORROW-METADATA 1 <module name>\n
//     <payload: opaque to the runtime>
//
// The runtime checks the header and records the image under its module name; a second image
// for the same module is refused. Modes: Consistent (the image describes exactly the precompiled
// module) and SuperSet (it may describe more than was precompiled, what a module built from a
// newer source needs); the desktop runtime takes both and records which.
//
// What it will not do: unload a module behind the caller's back (a loaded module stays mapped
// until ModuleLoader::Unload), load two modules of one name, or run anything off the main thread.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Platform {

// One result code for every operation of the runtime; explicit values, they appear in logs.
enum class HotCodeResult : int32_t {
    OK = 0,
    EMPTY_IMAGE = 1,          // no bytes at all
    BAD_IMAGE_HEADER = 2,     // not a metadata image, or not a shared library
    UNSUPPORTED_MODE = 3,     // a metadata mode this runtime does not know
    ALREADY_LOADED = 4,       // metadata for this module, or a module of this name, is loaded
    MEMORY_FILE_FAILED = 5,   // the anonymous memory file could not be made or written
    MODULE_OPEN_FAILED = 6,   // the system loader refused the library (an unresolved symbol, say)
    ENTRY_POINT_MISSING = 7,  // the library exports no MorrowModuleEntry
    ABI_MISMATCH = 8,         // the module was built for another host ABI
    ENTRY_POINT_FAILED = 9,   // the entry point returned a failure or raised an error
};

// "OK", "EMPTY_IMAGE", ... for log lines.
const char* HotCodeResultName(HotCodeResult result);

enum class HomologousImageMode : int32_t { Consistent = 0, SuperSet = 1 };

// "Consistent", "SuperSet".
const char* HomologousImageModeName(HomologousImageMode mode);

// The header line of a supplementary metadata image.
inline constexpr std::string_view METADATA_IMAGE_MAGIC = "MORROW-METADATA 1 ";

struct MetadataImage {
    std::string moduleName;
    std::span<const uint8_t> payload; // points into the bytes that were parsed
};

// Checks an image's header: OK and `out` filled, else EMPTY_IMAGE or BAD_IMAGE_HEADER (a missing
// magic, an empty or unterminated module name, a name with control characters).
HotCodeResult ParseMetadataImage(std::span<const uint8_t> image, MetadataImage& out);

struct ModuleLoadResult {
    HotCodeResult code = HotCodeResult::OK;
    std::string error; // what went wrong, for the log; empty when OK
    bool Ok() const { return code == HotCodeResult::OK; }
};

class IHotCodeRuntime {
public:
    virtual ~IHotCodeRuntime() = default;
    // Registers a supplementary metadata image (copied); one failure leaves the others alone.
    virtual HotCodeResult LoadMetadataForAOTAssembly(std::span<const uint8_t> image, HomologousImageMode mode) = 0;
    // Loads a module and runs its entry point with the TypeRegistry's registering module set to
    // `name`. On any failure nothing of the module stays registered.
    virtual ModuleLoadResult LoadModule(const std::string& name, std::span<const uint8_t> image) = 0;
    virtual bool IsModuleLoaded(std::string_view name) const = 0;
};

class HotCode {
public:
    // The installed runtime, else the process-wide desktop ModuleLoader.
    static IHotCodeRuntime& Runtime();
    // Installs a runtime the caller keeps alive; null goes back to the desktop one.
    static void SetRuntime(IHotCodeRuntime* runtime);
};

} // namespace Platform
