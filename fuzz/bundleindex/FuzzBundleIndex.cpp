// The bundle index reader under arbitrary bytes. Besides never crashing it must keep two promises:
// a refused input leaves the table empty and says why, and an accepted one is canonical — writing
// the table back gives exactly the input bytes.
#include "platform/bundle/BundleIndex.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Platform::BundleIndex index;
    std::string error;
    const Platform::BundleResult result = Platform::ReadBundleIndex(std::span<const uint8_t>(data, size), index, &error);
    if (result != Platform::BundleResult::Ok) {
        if (!index.bundleName.empty() || !index.assets.empty() || error.empty())
            std::abort();
        return 0;
    }
    std::string again;
    if (Platform::WriteBundleIndex(index, again, &error) != Platform::BundleResult::Ok)
        std::abort();
    if (again.size() != size || (size > 0 && std::memcmp(again.data(), data, size) != 0))
        std::abort();
    return 0;
}
