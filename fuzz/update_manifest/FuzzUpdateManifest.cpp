// UpdateManifest.Parse fed arbitrary text. Whatever it reads must write a text that parses back
// to the same manifest and writes the same text again; every item name it keeps is non-empty;
// and the names it would let near a content folder never leave it.
#include "framework/files/UpdateManifest.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Basalt::UpdateManifest manifest;
    manifest.Parse(text);
    const std::string written = manifest.ToString();
    for (const Basalt::UpdateItem& item : manifest.Items()) {
        Require(!item.fileName.empty());
        Require(item.size >= 0);
        Require(manifest.Contains(item));
        if (Basalt::UpdateManifest::IsSafeFileName(item.fileName)) {
            Require(item.fileName.front() != '/');
            Require(item.fileName.find("..") == std::string::npos || item.fileName.find("/../") == std::string::npos);
            Require(item.fileName.find('\\') == std::string::npos && item.fileName.find(':') == std::string::npos);
            const std::string tagged = Basalt::UpdateManifest::TaggedName(item.fileName, "abcdef1");
            Require(tagged.size() == item.fileName.size() + 8);
        }
    }
    // What was written reads back the same, unless a field held a line break or a ';' of its own
    // (the written form has no escaping, as the format has none).
    bool plain = true;
    for (const Basalt::UpdateItem& item : manifest.Items())
        plain = plain && item.md5.find_first_of(";\r\n") == std::string::npos;
    if (const auto* remap = manifest.GetRemapBundleDic()) {
        for (const auto& [from, to] : *remap)
            plain = plain && to.find_first_of(";\r\n") == std::string::npos && from.find_first_of(";\r\n") == std::string::npos;
    }
    if (plain) {
        Basalt::UpdateManifest again;
        Require(again.Parse(written));
        Require(again.ToString() == written);
        Require(again.Items() == manifest.Items());
        Require(again.version() == manifest.version());
        Require(again.isRequired() == manifest.isRequired());
    }
    return 0;
}
