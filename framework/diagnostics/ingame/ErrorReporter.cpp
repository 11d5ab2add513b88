/*
 * Feeds engine console messages to the on-screen console, prints uncaught exceptions once and
 * uploads issue reports. OnEnable subscribes OnLogMessage, which routes a message by its kind to
 * PostReport and PrintOnce. Both recognise repeats by ErrorReport::Hash but keep separate records:
 * a process-wide set for posting, a list in the instance for printing. PostReport starts the
 * request and WaitForUpload carries it to its end, with m_sendCount telling the exit probe that an
 * upload is still running.
 */
#include "framework/diagnostics/ingame/ErrorReporter.h"

#include "framework/app/ApplicationMgr.h"
#include "framework/config/Vars.h"
#include "framework/diagnostics/Log.h"
#include "framework/diagnostics/ingame/ErrorReport.h"
#include "framework/diagnostics/ingame/SceneConsole.h"
#include "platform/GameObject.h"
#include "platform/web/WebRequest.h"

#include <algorithm>
#include <set>

namespace Basalt {

namespace {

// Process-wide: a second reporter in the same run does not post a report again.
std::set<std::string>& SentReports()
{
    static std::set<std::string> s_sent;
    return s_sent;
}

using Handler = Platform::Delegate<void(const Platform::LogMessage&)>;

// Results that mean the request could not be sent at all. Any other outcome leaves the reporter
// listening.
bool FailedBeforeSending(Platform::WebResult result)
{
    return result == Platform::WebResult::SecurityError || result == Platform::WebResult::InvalidRequest
        || result == Platform::WebResult::InternalError;
}

} // namespace

ErrorReporter* ErrorReporter::s_instance = nullptr;

ErrorReporter* ErrorReporter::Get() { return s_instance; }

std::string ErrorReporter::ReportAddress() { return Vars::Key(ADDRESS_KEY).GetStr(""); }

void ErrorReporter::ResetSentReportsForTests() { SentReports().clear(); }

void ErrorReporter::OnCreate()
{
    s_instance = this;
    GetGameObject().MarkSurviveSceneLoad();
    // The application manager stands below this library: it asks through the probe.
    ApplicationMgr::SetReportSendingProbe([] {
        // Looks the instance up at call time and captures nothing, so the probe stays valid after
        // a reporter is destroyed and then answers false.
        const ErrorReporter* live = ErrorReporter::Get();
        return live && live->busy();
    });
}

void ErrorReporter::OnDestroy()
{
    // The handler holds this object's pointer, so it has to leave the console's event before the
    // object goes away.
    StopListening();
    // An older reporter destroyed after a newer one was created must leave the newer one in place.
    if (s_instance == this)
        s_instance = nullptr;
}

void ErrorReporter::OnEnable()
{
    // Keeps a repeated enable from adding the handler twice, which would handle a message twice.
    if (m_listening)
        return;
    Platform::Console::MessageLogged() += Handler(this, &ErrorReporter::OnLogMessage, "ErrorReporter.OnLogMessage");
    m_listening = true;
}

void ErrorReporter::OnDisable() { StopListening(); }

void ErrorReporter::OnQuit() { StopListening(); }

void ErrorReporter::StopListening()
{
    // Disable, quit, destroy and a failed start all end here, in whatever order, so later calls
    // must do nothing.
    if (!m_listening)
        return;
    // Removal is by an equal handler: object, method and name must match those given in OnEnable.
    Platform::Console::MessageLogged() -= Handler(this, &ErrorReporter::OnLogMessage, "ErrorReporter.OnLogMessage");
    m_listening = false;
}

void ErrorReporter::OnLogMessage(const Platform::LogMessage& m)
{
    using Platform::LogType;
    SceneConsole::AddToLive(m.message + m.stackTrace);
    switch (m.type) {
    case LogType::Exception:
        if (Vars::Key("Application.SendExceptions").GetBool(true))
            PostReport(m.message, m.stackTrace);
        // Outside the condition above, so an exception is printed even with sending switched off.
        PrintOnce(m.message, m.stackTrace);
        break;
    case LogType::Error:
        if (Vars::Key("Application.SendErrors").GetBool(false))
            PostReport(m.message, m.stackTrace);
        break;
    case LogType::Assert:
        if (Vars::Key("Application.SendAsserts").GetBool(false))
            PostReport(m.message, m.stackTrace);
        break;
    case LogType::Warning:
    case LogType::Log:
        break;
    }
}

void ErrorReporter::PrintOnce(const std::string& message, const std::string& stackTrace)
{
    std::string hash = ErrorReport::Hash(message, stackTrace);
    if (std::find(m_previousExceptions.begin(), m_previousExceptions.end(), hash) != m_previousExceptions.end())
        return;
    m_previousExceptions.push_back(std::move(hash));
    Log::System().Error("Uncaught Exception!\n{0}\nAt:\n{1}", message, stackTrace);
}

void ErrorReporter::PostReport(const std::string& message, const std::string& stackTrace)
{
    const std::string address = ReportAddress();
    // Checked before the hash is recorded, so a report skipped for want of an address can still go
    // out once one is set.
    if (address.empty())
        return;
    // insert yields false for a hash already present. The hash is recorded before the upload, so a
    // failed upload is not repeated.
    if (!SentReports().insert(ErrorReport::Hash(message, stackTrace)).second)
        return;

    Platform::WebRequestDesc desc;
    desc.url = address;
    desc.method = Platform::WebMethod::Post;
    desc.parts.push_back({ "file", ErrorReport::FILE_NAME, "application/octet-stream",
        ErrorReport::Document(message, stackTrace, ReportFacts::Current()) });
    desc.timeoutSeconds = REQUEST_TIMEOUT_SECONDS;
    std::shared_ptr<Platform::WebRequest> request = Platform::WebRequest::Send(std::move(desc));
    // Send may return a request that is already refused; it is reported here and is not counted as
    // in flight.
    if (request->IsDone() && FailedBeforeSending(request->Result())) {
        FailedToStart(*request);
        return;
    }
    // Raised before the routine starts, so that the decrement in WaitForUpload cannot come first.
    ++m_sendCount;
    StartRoutine(WaitForUpload(std::move(request)));
}

void ErrorReporter::FailedToStart(const Platform::WebRequest& request)
{
    // Listening ends before the error is logged, so this line cannot come back through
    // OnLogMessage and ask for another report.
    StopListening();
    if (request.Result() == Platform::WebResult::SecurityError)
        Log::Net().Error("Unable to send error report (security): " + request.Error());
    else
        Log::Net().Error("Unable to send error report (unknown): " + request.Error());
}

Platform::Routine ErrorReporter::WaitForUpload(std::shared_ptr<Platform::WebRequest> request)
{
    // The by-value shared_ptr lives in the coroutine's frame and keeps the request alive while it
    // is suspended.
    co_await request;
    --m_sendCount;
    // The transfer thread may find an address it cannot send only once it tries.
    if (FailedBeforeSending(request->Result()))
        FailedToStart(*request);
}

} // namespace Basalt
