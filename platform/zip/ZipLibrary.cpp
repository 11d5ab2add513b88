#include "platform/zip/ZipLibrary.h"

#include <zip.h>

namespace Platform::ZipDetail {

namespace {

// Any zip_open_from_source on a valid source fills libzip's masks before it looks at the source.
// An empty in-memory source is opened read-only and dropped; whether libzip accepts it as an
// empty archive does not matter.
bool OpenOnce()
{
    zip_error_t error;
    zip_error_init(&error);
    if (zip_source_t* source = zip_source_buffer_create(nullptr, 0, 0, &error)) {
        if (zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error))
            zip_discard(archive);
        else
            zip_source_free(source);
    }
    zip_error_fini(&error);
    return true;
}

// Settled while the program starts, before it can have started threads of its own; the call in
// every open covers programs that open archives from other static initialisers.
[[maybe_unused]] const bool s_preparedAtStart = (PrepareLibzip(), true);

} // namespace

void PrepareLibzip()
{
    // A function-local static: C++ makes concurrent first callers wait for the one that runs it.
    static const bool prepared = OpenOnce();
    (void)prepared;
}

} // namespace Platform::ZipDetail
