/*
 * Wraps one WebRequest as a load that is polled until done. Both Start() forms end in
 * WebRequest::Send(), and the accessors ask the request for its current state, so the load keeps
 * no state of its own. The body is let through only after success.
 */
#include "platform/web/WebLoad.h"

#include <algorithm>

namespace Platform {

namespace {
// Gives Text() something lasting to refer to when there is no body to show.
const std::string s_noText;
}

std::shared_ptr<WebLoad> WebLoad::Start(std::string url, WebLoadOptions options)
{
    WebRequestDesc desc;
    desc.url = std::move(url);
    desc.stallTimeoutSeconds = options.stallTimeoutSeconds;
    desc.connectTimeoutSeconds = options.connectTimeoutSeconds;
    desc.caBundleFile = std::move(options.caBundleFile);
    return Start(std::move(desc));
}

std::shared_ptr<WebLoad> WebLoad::Start(WebRequestDesc desc)
{
    // The constructor is private, which rules out std::make_shared.
    return std::shared_ptr<WebLoad>(new WebLoad(WebRequest::Send(std::move(desc))));
}

WebLoad::WebLoad(std::shared_ptr<WebRequest> request)
    : m_request(std::move(request))
{ }

WebLoad::~WebLoad()
{
    m_request->Abort();
}

bool WebLoad::IsDone() const { return m_request->IsDone(); }

float WebLoad::Progress() const
{
    if (m_request->IsDone())
        return m_request->IsOk() ? 1.0f : 0.0f;
    const std::int64_t total = m_request->TotalBytes();
    if (total <= 0)
        return 0.0f;
    // Never 1 before the end: a load that holds every byte still has to finish.
    const double fraction = double(m_request->DownloadedBytes()) / double(total);
    // 500 of 1000 bytes give 0.5; all 1000 give 0.999 until the request is done.
    return float(std::min(fraction, 0.999));
}

const std::string& WebLoad::Error() const { return m_request->Error(); }

std::span<const std::uint8_t> WebLoad::Bytes() const
{
    // The request shows its body once done, even after a failure; a load hides it then.
    if (!m_request->IsOk())
        return {};
    return m_request->Bytes();
}

const std::string& WebLoad::Text() const { return m_request->IsOk() ? m_request->Text() : s_noText; }

std::optional<Picture> WebLoad::GetPicture() const
{
    const std::span<const std::uint8_t> bytes = Bytes();
    if (bytes.empty())
        return std::nullopt;
    return Picture::Decode(bytes);
}

std::int64_t WebLoad::BytesDownloaded() const { return m_request->DownloadedBytes(); }

const std::string& WebLoad::Url() const { return m_request->Url(); }

} // namespace Platform
