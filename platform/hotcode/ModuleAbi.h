#pragma once
// The one entry point a game module exports: what a module author writes.
//
// A game module is a shared library built against the framework's headers but linked to none
// of its libraries: every framework symbol it uses is resolved against the host executable
// when the module is loaded (the host exports them). The module registers its types with the
// TypeRegistry from its entry point; the loader marks them as the module's own, so
// TypeRegistry::UnregisterModule can remove them again.
//
//     #include "platform/hotcode/ModuleAbi.h"
//     #include "platform/TypeRegistry.h"
//
//     MORROW_MODULE_ENTRY(context)
//     {
//         if (context->abiVersion != MORROW_MODULE_ABI_VERSION)
//             return MORROW_MODULE_ABI_MISMATCH;
//         Platform::TypeRegistry::Register<Spinner, Platform::Component>("Games.Spinner");
//         return MORROW_MODULE_OK;
//     }
//
// The entry point runs once, on the main thread, with an engine current. It must not let an
// error escape (the loader catches one and refuses the module, but the module's half-made
// registrations are then all it leaves behind). Anything it returns but MORROW_MODULE_OK
// refuses the module: its types are unregistered again.
//
// Plain C on purpose: the one symbol looked up by name has no mangled name to agree on.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Raised whenever the context's layout or the meaning of a field changes.
#define MORROW_MODULE_ABI_VERSION 1

#define MORROW_MODULE_OK 0
#define MORROW_MODULE_ABI_MISMATCH 1
#define MORROW_MODULE_FAILED 2

// The name the loader looks up in the module.
#define MORROW_MODULE_ENTRY_SYMBOL "MorrowModuleEntry"

typedef struct MorrowModuleContext {
    uint32_t abiVersion;     // MORROW_MODULE_ABI_VERSION of the host
    const char* moduleName;  // the name the module's types are registered under
} MorrowModuleContext;

typedef int (*MorrowModuleEntryFn)(const MorrowModuleContext* context);

#ifdef __cplusplus
}
#endif

#define MORROW_MODULE_ENTRY(context) \
    extern "C" __attribute__((visibility("default"))) int MorrowModuleEntry(const MorrowModuleContext* context)
