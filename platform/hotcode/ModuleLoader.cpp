/*
 * Turns the bytes of a shared library into registered types, and keeps a table of metadata images
 * beside it. LoadModule checks the bytes, copies them into a sealed memory file, opens that, and
 * runs the entry point while TypeRegistry attributes new registrations to the module's name. A
 * module enters m_modules only after its entry point succeeds; failures before that release what
 * was acquired on the way. HotCode picks between this loader and an installed replacement through
 * one unsynchronised global pointer.
 */
#include "platform/hotcode/ModuleLoader.h"

#include "platform/TypeRegistry.h"
#include "platform/hotcode/ModuleAbi.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace Platform {

namespace {

// Not owned. Null means that Runtime() falls back to ModuleLoader::Desktop().
IHotCodeRuntime* s_installed = nullptr;

// Clears the registering module however the entry point ends.
struct RegisteringModuleScope {
    explicit RegisteringModuleScope(const std::string& name) { TypeRegistry::SetRegisteringModule(name); }
    ~RegisteringModuleScope() { TypeRegistry::SetRegisteringModule(""); }
    RegisteringModuleScope(const RegisteringModuleScope&) = delete;
    RegisteringModuleScope& operator=(const RegisteringModuleScope&) = delete;
};

// Closes its descriptor on each way out of LoadModule, early returns included. A negative value
// stands for a failed memfd_create and is not closed. Copying is deleted because two owners would
// close the same number twice, and the second close could hit a descriptor opened in between.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// write may accept fewer bytes than asked, so the loop resumes where the last call stopped: of 10
// bytes, if the first call takes 6, the next starts at offset 6 and asks for 4. A signal that
// interrupts the call before anything is written (EINTR) is retried. On false, errno still holds
// the cause for the caller's message.
bool WriteAll(int fd, std::span<const uint8_t> bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// dlerror returns null when no error is pending, and a std::string must not be built from null.
// The text belongs to the dl library and may be overwritten by a later call, hence the copy.
// LoadModule calls dlerror once before dlopen to drop any older message.
std::string DlError()
{
    const char* e = ::dlerror();
    return e ? std::string(e) : std::string("unknown error");
}

} // namespace

// The switch has no default, so a compiler can warn when a new enumerator lacks a name. The return
// after it serves integers cast to the enum that match no enumerator.
const char* HotCodeResultName(HotCodeResult result)
{
    switch (result) {
    case HotCodeResult::OK: return "OK";
    case HotCodeResult::EMPTY_IMAGE: return "EMPTY_IMAGE";
    case HotCodeResult::BAD_IMAGE_HEADER: return "BAD_IMAGE_HEADER";
    case HotCodeResult::UNSUPPORTED_MODE: return "UNSUPPORTED_MODE";
    case HotCodeResult::ALREADY_LOADED: return "ALREADY_LOADED";
    case HotCodeResult::MEMORY_FILE_FAILED: return "MEMORY_FILE_FAILED";
    case HotCodeResult::MODULE_OPEN_FAILED: return "MODULE_OPEN_FAILED";
    case HotCodeResult::ENTRY_POINT_MISSING: return "ENTRY_POINT_MISSING";
    case HotCodeResult::ABI_MISMATCH: return "ABI_MISMATCH";
    case HotCodeResult::ENTRY_POINT_FAILED: return "ENTRY_POINT_FAILED";
    }
    return "UNKNOWN";
}

const char* HomologousImageModeName(HomologousImageMode mode)
{
    switch (mode) {
    case HomologousImageMode::Consistent: return "Consistent";
    case HomologousImageMode::SuperSet: return "SuperSet";
    }
    return "Unknown";
}

// Leaves `out` untouched on failure. For "MORROW-METADATA 1 Morrow.Game\nabc" the magic takes 18
// bytes, the name runs from 18 to the newline at 29, and the payload is the 3 bytes from 30. A
// newline as the last byte gives an empty payload, which is accepted.
HotCodeResult ParseMetadataImage(std::span<const uint8_t> image, MetadataImage& out)
{
    if (image.empty())
        return HotCodeResult::EMPTY_IMAGE;
    std::string_view text(reinterpret_cast<const char*>(image.data()), image.size());
    if (!text.starts_with(METADATA_IMAGE_MAGIC))
        return HotCodeResult::BAD_IMAGE_HEADER;
    const size_t nameStart = METADATA_IMAGE_MAGIC.size();
    const size_t lineEnd = text.find('\n', nameStart);
    if (lineEnd == std::string_view::npos || lineEnd == nameStart)
        return HotCodeResult::BAD_IMAGE_HEADER;
    std::string_view name = text.substr(nameStart, lineEnd - nameStart);
    // The cast matters where char is signed: bytes of 0x80 and above, as in UTF-8 names, would
    // otherwise be negative and count as control characters. A carriage return (0x0d) is refused,
    // so a header line ending in "\r\n" does not parse.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return HotCodeResult::BAD_IMAGE_HEADER;
    out.moduleName = std::string(name);
    out.payload = image.subspan(lineEnd + 1);
    return HotCodeResult::OK;
}

IHotCodeRuntime& HotCode::Runtime()
{
    return s_installed ? *s_installed : ModuleLoader::Desktop();
}

// The pointer must be reset before the runtime it names is destroyed, or Runtime() would return a
// dangling reference.
void HotCode::SetRuntime(IHotCodeRuntime* runtime) { s_installed = runtime; }

// m_modules holds raw handles, so destroying the map closes no library.
ModuleLoader::~ModuleLoader() = default;

ModuleLoader& ModuleLoader::Desktop()
{
    static ModuleLoader loader;
    return loader;
}

// The mode is checked first, so an unknown mode is reported even for an empty image. The whole
// image is stored, header included, because parsed.payload only points into the caller's bytes.
HotCodeResult ModuleLoader::LoadMetadataForAOTAssembly(std::span<const uint8_t> image, HomologousImageMode mode)
{
    if (mode != HomologousImageMode::Consistent && mode != HomologousImageMode::SuperSet)
        return HotCodeResult::UNSUPPORTED_MODE;
    MetadataImage parsed;
    if (HotCodeResult r = ParseMetadataImage(image, parsed); r != HotCodeResult::OK)
        return r;
    if (m_metadata.contains(parsed.moduleName))
        return HotCodeResult::ALREADY_LOADED;
    m_metadata.emplace(parsed.moduleName, Metadata { mode, std::vector<uint8_t>(image.begin(), image.end()) });
    return HotCodeResult::OK;
}

// std::less<> on the maps lets find take a string_view without building a std::string.
bool ModuleLoader::HasMetadata(std::string_view moduleName) const { return m_metadata.find(moduleName) != m_metadata.end(); }

std::optional<HomologousImageMode> ModuleLoader::MetadataMode(std::string_view moduleName) const
{
    auto it = m_metadata.find(moduleName);
    if (it == m_metadata.end())
        return std::nullopt;
    return it->second.mode;
}

bool ModuleLoader::IsModuleLoaded(std::string_view name) const { return m_modules.find(name) != m_modules.end(); }

ModuleLoadResult ModuleLoader::LoadModule(const std::string& name, std::span<const uint8_t> image)
{
    if (image.empty())
        return { HotCodeResult::EMPTY_IMAGE, "the module image is empty" };
    // A cheap check of the first four bytes only; a damaged library that passes it is left for
    // dlopen to refuse.
    static constexpr uint8_t ELF_MAGIC[4] = { 0x7f, 'E', 'L', 'F' };
    if (image.size() < sizeof(ELF_MAGIC) || std::memcmp(image.data(), ELF_MAGIC, sizeof(ELF_MAGIC)) != 0)
        return { HotCodeResult::BAD_IMAGE_HEADER, "the module image is not a shared library" };
    if (name.empty())
        return { HotCodeResult::BAD_IMAGE_HEADER, "a module needs a name" };
    if (IsModuleLoaded(name))
        return { HotCodeResult::ALREADY_LOADED, "a module named \"" + name + "\" is already loaded" };

    // The library is opened from an anonymous file, sealed once written so that nothing can
    // change the bytes between the caller's checks and the mapping; the descriptor is closed once
    // the loader has mapped it.
    FileDescriptor fd(static_cast<int>(::memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING)));
    if (fd.Get() < 0)
        return { HotCodeResult::MEMORY_FILE_FAILED, std::string("memfd_create: ") + std::strerror(errno) };
    // The message reads errno before the destructor of `fd` runs, since close could change it.
    if (!WriteAll(fd.Get(), image))
        return { HotCodeResult::MEMORY_FILE_FAILED, std::string("write: ") + std::strerror(errno) };
    // Sealing has to follow the write, as F_SEAL_WRITE and F_SEAL_GROW would block it. F_SEAL_SEAL
    // then fixes the set of seals itself.
    if (::fcntl(fd.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return { HotCodeResult::MEMORY_FILE_FAILED, std::string("sealing: ") + std::strerror(errno) };

    // The path leads through the open descriptor, so `fd` must stay open until dlopen returns.
    const std::string path = "/proc/self/fd/" + std::to_string(fd.Get());
    ::dlerror();
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return { HotCodeResult::MODULE_OPEN_FAILED, DlError() };

    ::dlerror();
    auto entry = reinterpret_cast<MorrowModuleEntryFn>(::dlsym(handle, MORROW_MODULE_ENTRY_SYMBOL));
    if (!entry) {
        ::dlclose(handle);
        return { HotCodeResult::ENTRY_POINT_MISSING, std::string("no ") + MORROW_MODULE_ENTRY_SYMBOL + " in the module" };
    }

    // Both the context and the name it points to are only guaranteed to last for the call, so an
    // entry point that needs the name later must copy it.
    const MorrowModuleContext context { MORROW_MODULE_ABI_VERSION, name.c_str() };
    // Starts as a failure, so an entry point that throws is refused without ever assigning rc.
    int rc = MORROW_MODULE_FAILED;
    std::string error;
    {
        // The inner block ends the scope before the result is examined, so the registering module
        // is already cleared when UnregisterModule runs.
        RegisteringModuleScope scope(name);
        try {
            rc = entry(&context);
        } catch (const std::exception& e) {
            error = std::string("the entry point raised: ") + e.what();
        } catch (...) {
            error = "the entry point raised an error";
        }
    }
    // Types are unregistered while the library is still mapped, since what was registered may
    // refer to its code. `error` is a copy for the same reason: the exception's text may live in
    // the module. It stays empty unless something was thrown, so a plain return of 7 reads "the
    // entry point returned 7".
    if (rc != MORROW_MODULE_OK) {
        TypeRegistry::UnregisterModule(name);
        ::dlclose(handle);
        if (rc == MORROW_MODULE_ABI_MISMATCH)
            return { HotCodeResult::ABI_MISMATCH, "the module was built for another host ABI" };
        if (error.empty())
            error = "the entry point returned " + std::to_string(rc);
        return { HotCodeResult::ENTRY_POINT_FAILED, error };
    }
    // Recorded last, so a refused module can be loaded again under the same name.
    m_modules.emplace(name, handle);
    return {};
}

// Returns false for a name that is not loaded. The order matters: types go before the code they
// may refer to, and the map entry goes last because it supplies the handle.
bool ModuleLoader::Unload(std::string_view name)
{
    auto it = m_modules.find(name);
    if (it == m_modules.end())
        return false;
    TypeRegistry::UnregisterModule(name);
    ::dlclose(it->second);
    m_modules.erase(it);
    return true;
}

} // namespace Platform
