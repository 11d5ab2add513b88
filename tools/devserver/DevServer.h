#pragma once
// DevServer — a development version server and content server on 127.0.0.1.
//
// What the launcher's update paths need from their outside servers, in one process:
//   POST /server/checkVersion   answered as the VersionConfig says (DevServerConfig.h): the
//                               reply, an HTTP error, maintenance, an application update, garbage
//   POST /submit/               an issue report (the form part "file", ErrorReporter.h): stored
//                               as "report-NNNN-{hash}.xml" in the report folder (created on the
//                               first report), answered 200 "stored"; 400 without a "file" part
//   GET, HEAD /<path>           files of the content folder: byte ranges ("bytes=N-", "N-M",
//                               "-S") answered 206 with Content-Range and the remaining length,
//                               416 with "bytes */SIZE" when the range starts at or past the end,
//                               kept-alive connections; 404 for anything that is not a regular
//                               file inside the folder (".." segments included); a strong ETag
//                               per file content, and If-Range: a range asked with any other
//                               validator gets the whole file (200)
// and, per file, the misbehaviour a client must survive: a connection cut or reset after N body
// bytes, a 0-byte chunked body, a 416 announcing a body it never sends, a body running past the
// file without a length (each always, or only for the first K requests, so that a recovery can
// be shown), a stall, a slow rate, ranges ignored (every request a 200 with the whole file)
// (FileRule).
//
//     Morrow::Tools::DevServerConfig config;
//     config.contentFolder = "demo/content";
//     Morrow::Tools::DevServer server(config);
//     if (server.Start() != Morrow::Tools::StartResult::Ok) ...
//     std::string base = server.Url();          // "http://127.0.0.1:PORT"
//     ...
//     server.Stop();                            // or let it go out of scope
//
// Requests are served on the server's own threads; everything here may be called from any
// thread. Stop wakes every stalled or slowed response (they end cut short) and joins the threads.
// Loopback only: the server never listens on another address.
#include "tools/devserver/DevServerConfig.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Morrow::Tools {

enum class StartResult : int32_t {
    Ok = 0,
    AlreadyStarted = 1, // Start was called before (a server runs once; make a new one to run again)
    NoContentFolder = 2, // the content folder does not exist
    BindFailed = 3, // the port is taken or cannot be bound
};

// One issue report received on /submit/.
struct ReceivedReport {
    std::string file; // where it was stored
    std::string hash; // of its HashBlock ("" when it has none of 40 hexadecimal digits)
    std::string summary; // the first line of its Summary, entities undone
    int64_t bytes = 0;
};

// One answered request, for the log and for tests.
struct Exchange {
    std::string method;
    std::string path;
    std::string range; // the Range header as received, or empty
    int status = 0;
    int64_t bodyBytes = 0; // body bytes announced (Content-Length); a cut sends fewer
};

class DevServer {
public:
    explicit DevServer(DevServerConfig config);
    ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    StartResult Start(std::string* error = nullptr);
    void Stop();
    bool IsRunning() const;

    // The bound port (0 before Start) and "http://127.0.0.1:PORT".
    int Port() const;
    std::string Url() const;

    // Replaces what checkVersion answers from the next request on.
    void SetVersionConfig(VersionConfig version);
    // The form fields of every checkVersion request so far (names and values decoded), in order.
    std::vector<std::map<std::string, std::string>> CheckVersionForms() const;
    // Every answered request so far, in order.
    std::vector<Exchange> Exchanges() const;
    // Called on a server thread after every request (the executable prints them).
    void SetExchangeListener(std::function<void(const Exchange&)> listener);
    // Every issue report received so far, in order; and a listener called on a server thread for
    // each one once it is stored (the executable prints one line per report).
    std::vector<ReceivedReport> Reports() const;
    void SetReportListener(std::function<void(const ReceivedReport&)> listener);

    // The checkVersion reply the current VersionConfig gives, as sent (status and body).
    struct VersionResponse {
        int status = 200;
        std::string body;
    };
    VersionResponse MakeVersionResponse() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Decodes an application/x-www-form-urlencoded body ('+' is a blank); a later duplicate name
// replaces an earlier one.
std::map<std::string, std::string> DecodeForm(const std::string& body);

} // namespace Morrow::Tools
