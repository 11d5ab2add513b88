#pragma once
// ErrorReporter: copies every engine console message to the on-screen console and posts an
// issue report for uncaught exceptions (and, when switched on, errors and failed assertions).
//
//     go->AddComponent<Basalt::ErrorReporter>();       // once, on an object that lives long
//
// It listens to the engine console's log-message event (Console.h: raised on the main thread
// only, so a message logged on a socket thread arrives in the next frame) while it is enabled:
// subscribed when enabled, unsubscribed when disabled and when the application quits. For each
// message, by kind:
//   every kind        message and stack trace, joined without separator, to the SceneConsole
//   exception         a report when "Application.SendExceptions" (default true); then printed
//                     once per distinct message and stack trace on System at Error:
//                     "Uncaught Exception!\n{message}\nAt:\n{stack trace}"
//   error             a report when "Application.SendErrors" (default false)
//   assertion         a report when "Application.SendAsserts" (default false)
//   warning, log      nothing more
// The switches are "client.config" settings read through Vars at each message.
//
// A report (ErrorReport.h for the document and its hash) is posted once per run for each
// distinct hash, by any instance (the set of sent hashes is process-wide): a multipart form with
// one part "file", file name "ReportedIssue.xml", type "application/octet-stream", POSTed to the
// report address, the setting "Application.ReportAddress" (the whole address, for example
// "http://127.0.0.1:8080/submit/"). With no address set, nothing is posted. The answer is not
// read. busy() is true while a report is in flight: the count goes up when a request starts and
// down when it has finished, whether answered, failed or timed out (REQUEST_TIMEOUT_SECONDS), so
// ApplicationMgr::Exit waits a frame only while a report is on its way.
//
// A request the web layer refuses to start ends the listening (until enabled again) and prints
// on Net at Error: "Unable to send error report (security): {reason}" for an address refused by
// policy (WebResult::SecurityError), "Unable to send error report (unknown): {reason}" for any
// other failure to start (an address or description the web layer cannot send).
//
// Main thread only. The live instance (Get) is the latest created; its object survives scene
// loads.
#include "platform/Component.h"
#include "platform/Console.h"
#include "platform/Delegate.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Platform {
class WebRequest;
}

namespace Basalt {

class ErrorReporter : public Platform::Component {
public:
    static constexpr double REQUEST_TIMEOUT_SECONDS = 30;
    static constexpr const char* ADDRESS_KEY = "Application.ReportAddress";

    static ErrorReporter* Get();

    bool busy() const { return m_sendCount > 0; }
    int32_t SendCount() const { return m_sendCount; }
    bool IsListening() const { return m_listening; }

    // The report address in force ("" when none is set).
    static std::string ReportAddress();
    // Forgets which reports were sent this run (tests).
    static void ResetSentReportsForTests();

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnQuit() override;
    void OnDestroy() override;

private:
    void OnLogMessage(const Platform::LogMessage& message);
    void PrintOnce(const std::string& message, const std::string& stackTrace);
    void PostReport(const std::string& message, const std::string& stackTrace);
    void StopListening();
    void FailedToStart(const Platform::WebRequest& request);
    Platform::Routine WaitForUpload(std::shared_ptr<Platform::WebRequest> request);

    static ErrorReporter* s_instance;
    std::vector<std::string> m_previousExceptions;
    int32_t m_sendCount = 0;
    bool m_listening = false;
};

} // namespace Basalt
