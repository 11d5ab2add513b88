#pragma once
// Servers on 127.0.0.1 with ports the system picks, for the web request tests:
//   HttpServer     a well-behaved HTTP (or HTTPS) server: register routes, then Start().
//   ScriptedServer a raw socket that answers every connection with a script, for servers that
//                  misbehave on purpose (fall silent, cut a body short, ignore a range).
// Both stop and join their threads when destroyed, interrupting any pause of a script.
#include "platform/web/WebRequest.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <httplib.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace WebTests {

// Sends and waits for the outcome. The limit is far beyond what any test needs; a request
// still running then is a failure of its own, and is aborted so the test can go on.
std::shared_ptr<Platform::WebRequest> Fetch(Platform::WebRequestDesc desc, double limitSeconds = 10.0);
Platform::WebRequestDesc Get(std::string url);

// Seconds since `start`.
double SecondsSince(std::chrono::steady_clock::time_point start);

class HttpServer {
public:
    HttpServer();
    // HTTPS with the given PEM certificate and key.
    HttpServer(const std::string& certFile, const std::string& keyFile);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    httplib::Server& Routes() { return *m_server; }
    void Start();
    std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const;

private:
    std::unique_ptr<httplib::Server> m_server;
    std::string m_scheme;
    std::thread m_thread;
    int m_port = 0;
};

class ScriptedConnection {
public:
    // The request's head (request line and headers), as received.
    const std::string& Request() const { return m_request; }
    bool Send(std::string_view bytes);
    // Waits, unless the server is being stopped; false then.
    bool Pause(double seconds);

private:
    friend class ScriptedServer;
    ScriptedConnection(int socket, std::string request, class ScriptedServer& server)
        : m_socket(socket)
        , m_request(std::move(request))
        , m_server(server)
    { }
    int m_socket;
    std::string m_request;
    class ScriptedServer& m_server;
};

class ScriptedServer {
public:
    using Script = std::function<void(ScriptedConnection&)>;
    explicit ScriptedServer(Script script);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::string Url(const std::string& path = "/") const;
    // Heads of every request received so far.
    std::vector<std::string> Requests() const;

private:
    friend class ScriptedConnection;
    void Run();

    Script m_script;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::vector<std::string> m_requests;
};

// Thread-safe notes a server handler leaves for the test.
class Recorder {
public:
    void Set(const std::string& key, std::string value);
    std::string Get(const std::string& key) const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_values;
};

// A port on 127.0.0.1 on which nothing listens (bound, then released).
int UnusedPort();

// The bytes 0..255 repeated up to `size`; a body in which any misplaced byte shows.
std::string PatternBody(size_t size);

} // namespace WebTests
