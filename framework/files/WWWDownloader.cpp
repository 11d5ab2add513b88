#include "framework/files/WWWDownloader.h"

#include "framework/files/FileUtils.h"
#include "framework/files/detail/AtomicFile.h"
#include "framework/files/detail/TransferStamp.h"
#include "platform/Console.h"
#include "platform/Preferences.h"
#include "platform/Time.h"
#include "platform/TypeRegistry.h"

#include <algorithm>
#include <filesystem>

namespace Basalt {

namespace {

namespace fs = std::filesystem;

std::string Slashes(std::string text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

std::string JoinAddress(const std::string& base, const std::string& name)
{
    std::string left = Slashes(base);
    std::string right = Slashes(name);
    while (!left.empty() && left.back() == '/')
        left.pop_back();
    size_t skip = 0;
    while (skip < right.size() && right[skip] == '/')
        ++skip;
    return left + "/" + right.substr(skip);
}

// The name's last path segment without its extension (and without a query).
std::string Stem(const std::string& name)
{
    std::string path = Slashes(name);
    if (const size_t query = path.find('?'); query != std::string::npos)
        path.resize(query);
    return fs::path(path).stem().string();
}

int WrapIndex(std::int64_t index, size_t count)
{
    const auto n = std::int64_t(count);
    return int(((index % n) + n) % n);
}

} // namespace

bool WWWDownloader::IsFullAddress(std::string_view name)
{
    return name.starts_with("http://") || name.starts_with("https://");
}

std::string WWWDownloader::AddressOf(const std::string& name) const
{
    if (IsFullAddress(name) || m_remoteUri.empty())
        return name;
    const std::string& base = m_remoteUri[size_t(WrapIndex(m_remoteUriIndex, m_remoteUri.size()))];
    return JoinAddress(base, name) + "?t=" + Detail::TransferStampText();
}

std::string WWWDownloader::CachedTextPath(const std::string& name)
{
    return FileUtils::PersistentDataPath() + "/" + Stem(name) + ".txt";
}

std::string WWWDownloader::CachedPicturePath(const std::string& name)
{
    return FileUtils::PersistentDataPath() + "/" + Stem(name) + ".jpg";
}

void WWWDownloader::OnCreate() { s_instance = this; }

void WWWDownloader::OnDestroy()
{
    if (s_instance == Platform::Ref<WWWDownloader>(this))
        s_instance.Reset();
}

Platform::RoutineHandle WWWDownloader::Download(std::string name, LoadCallback callback)
{
    return StartRoutine(DownloadRoutine(std::move(name), std::move(callback)));
}

Platform::Routine WWWDownloader::DownloadRoutine(std::string name, LoadCallback callback)
{
    const bool full = IsFullAddress(name);
    const size_t bases = m_remoteUri.size();
    if (bases == 0 && !full) {
        m_error = "no base address to download \"" + name + "\" from";
        if (callback)
            callback(nullptr);
        co_return;
    }
    const size_t count = std::max<size_t>(bases, 1);
    m_remoteUriIndex = WrapIndex(Platform::Preferences::GetInt(std::string(PREFERRED_CDN_INDEX), 0), count);
    const std::int64_t attempts = std::int64_t(std::max(1, m_tryCount)) * std::int64_t(count);
    for (std::int64_t attempt = 0; attempt < attempts; ++attempt) {
        const std::string address = AddressOf(name);
        std::shared_ptr<Platform::WebLoad> load = Platform::WebLoad::Start(address);
        std::string error;
        double waited = 0;
        for (;;) {
            if (load->IsDone()) {
                error = load->Error();
                break;
            }
            if (waited > m_timeout) {
                load.reset(); // dropping the load cancels its transfer
                error = TIMEOUT_ERROR;
                break;
            }
            co_await Platform::Wait::NextFrame();
            waited += Platform::Time::DeltaTime();
        }
        if (error.empty()) {
            if (callback)
                callback(std::move(load));
            co_return;
        }
        m_error = error;
        Platform::Console::LogWarning(std::string(DOWNLOAD_WARNING) + address);
        m_remoteUriIndex = WrapIndex(std::int64_t(m_remoteUriIndex) + 1, count);
        Platform::Preferences::SetInt(std::string(PREFERRED_CDN_INDEX), m_remoteUriIndex);
    }
    if (callback)
        callback(nullptr);
}

Platform::RoutineHandle WWWDownloader::DownloadAndCacheText(std::string name, TextCallback callback)
{
    const std::string path = CachedTextPath(name);
    return Download(std::move(name), [path, callback = std::move(callback)](std::shared_ptr<Platform::WebLoad> load) {
        std::string text;
        if (load) {
            text = load->Text();
            Detail::WriteFileAtomically(path, text);
        } else {
            Detail::ReadWholeFile(path, text);
        }
        if (callback)
            callback(text);
    });
}

Platform::RoutineHandle WWWDownloader::DownloadAndCacheTexture(std::string name, PictureCallback callback)
{
    const std::string path = CachedPicturePath(name);
    return Download(std::move(name), [path, callback = std::move(callback)](std::shared_ptr<Platform::WebLoad> load) {
        std::optional<Platform::Picture> picture;
        if (load)
            picture = load->GetPicture();
        if (picture) {
            const std::vector<std::uint8_t> jpeg = picture->EncodeJpeg();
            if (!jpeg.empty())
                Detail::WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size()));
        } else {
            std::string stored;
            if (Detail::ReadWholeFile(path, stored)) {
                picture = Platform::Picture::Decode(
                    std::span(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size()));
            }
        }
        if (callback)
            callback(std::move(picture));
    });
}

void RegisterWWWDownloaderType()
{
    if (Platform::TypeRegistry::Find("Basalt.WWWDownloader") != nullptr)
        return;
    Platform::TypeRegistry::Register<WWWDownloader, Platform::Component>("Basalt.WWWDownloader")
        .Field("m_remoteUri", &WWWDownloader::m_remoteUri)
        .Field("m_tryCount", &WWWDownloader::m_tryCount)
        .Field("m_timeout", &WWWDownloader::m_timeout);
}

} // namespace Basalt
