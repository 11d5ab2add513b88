#include "ContentServers.h"

#include "framework/files/CryptoUtils.h"
#include "framework/files/FileUtils.h"
#include "framework/diagnostics/Log.h"
#include "platform/Application.h"
#include "platform/Console.h"
#include "platform/Preferences.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace FilesTests {

namespace fs = std::filesystem;

int ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

namespace {

bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        ::close(fd);
    return connected;
}

} // namespace

bool Nginx::Available() { return ::access(BINARY, X_OK) == 0; }

Nginx::Nginx(const std::string& contentFolder, const std::string& workFolder)
{
    std::error_code ec;
    fs::create_directories(workFolder + "/temp", ec);
    const std::string content = fs::absolute(contentFolder).generic_string();
    const std::string work = fs::absolute(workFolder).generic_string();
    for (int attempt = 0; attempt < 3 && m_pid < 0; ++attempt) {
        m_port = ClosedPort();
        std::ostringstream config;
        // One process as the user who runs the tests.
        config << "master_process off;\n"
               << "error_log " << work << "/error.log warn;\n"
               << "events { worker_connections 64; }\n"
               << "http {\n"
               << "  access_log " << work << "/access.log;\n"
               << "  client_body_temp_path " << work << "/temp/body;\n"
               << "  proxy_temp_path " << work << "/temp/proxy;\n"
               << "  fastcgi_temp_path " << work << "/temp/fastcgi;\n"
               << "  uwsgi_temp_path " << work << "/temp/uwsgi;\n"
               << "  scgi_temp_path " << work << "/temp/scgi;\n"
               << "  default_type application/octet-stream;\n"
               << "  sendfile on;\n"
               << "  server {\n"
               << "    listen 127.0.0.1:" << m_port << ";\n"
               << "    root " << content << ";\n"
               << "    location /norange/ { alias " << content << "/; max_ranges 0; }\n"
               << "    location /slow/ { alias " << content << "/; limit_rate 256k; }\n"
               << "    location /error/ { return 500; }\n"
               << "  }\n"
               << "}\n";
        WriteFile(work + "/nginx.conf", config.str());
        const std::string global = "daemon off; pid " + work + "/nginx.pid;";
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int devnull = ::open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                ::dup2(devnull, 1);
                ::dup2(devnull, 2);
            }
            ::execl(BINARY, BINARY, "-e", (work + "/error.log").c_str(), "-p", work.c_str(), "-c",
                (work + "/nginx.conf").c_str(), "-g", global.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        bool exited = false;
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                exited = true;
                break;
            }
            if (Accepts(m_port)) {
                m_pid = pid;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (m_pid < 0) {
            if (!exited) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
            m_problem = fs::exists(work + "/error.log") ? ReadFile(work + "/error.log") : "nginx did not start";
        }
    }
}

Nginx::~Nginx()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGQUIT);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < deadline && ::waitpid(m_pid, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (::kill(m_pid, 0) == 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

std::unique_ptr<Morrow::Tools::DevServer> StartDevServer(Morrow::Tools::DevServerConfig config)
{
    config.quiet = true;
    auto server = std::make_unique<Morrow::Tools::DevServer>(std::move(config));
    std::string error;
    EXPECT_EQ(server->Start(&error), Morrow::Tools::StartResult::Ok) << error;
    return server;
}

bool WaitUntil(const std::function<bool()>& done, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string Pattern(size_t size, unsigned seed)
{
    std::string out(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        out[i] = char(x >> 24);
    }
    return out;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::error_code ec;
    if (fs::path(path).has_parent_path())
        fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string Md5(const std::string& bytes) { return Basalt::CryptoUtils::MD5Encrypt(std::string_view(bytes)); }

FrameRig::FrameRig(double frameSeconds)
    : m_frameSeconds(frameSeconds)
    , m_engine(std::make_unique<Platform::Engine>(Platform::EngineDesc { .clock = &clock }))
{
    object = Platform::GameObject::Create("Rig");
}

FrameRig::~FrameRig() { m_engine.reset(); }

void FrameRig::Frame()
{
    clock.Advance(m_frameSeconds);
    m_engine->Step();
    ++frames;
}

bool FrameRig::RunUntil(const std::function<bool()>& done, double limitSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return done();
        Frame();
        // Real transfers run on other threads; a frame loop that spins would only starve them.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void PrepareDevice(const std::string& persistentFolder)
{
    Platform::Application::ResetForTests();
    Basalt::FileUtils::ResetForTests();
    Platform::Application::SetPersistentDataPath(persistentFolder);
    Platform::Application::SetRuntimePlatform(Platform::RuntimePlatform::Android);
    Platform::Application::SetReachability(Platform::NetworkReachability::ReachableViaLocalAreaNetwork);
    Platform::Preferences::Reload();
    Platform::Preferences::DeleteAll();
    Basalt::Log::SetConfigReader([](const std::string&, auto) {
        Basalt::Log::ConfigLines lines;
        for (const char* name : { "UpdateManager", "VersionChecker" }) {
            lines.push_back({ name, "ConsolePrinting", "on" });
            lines.push_back({ name, "MinLevel", "debug" });
        }
        return std::optional(lines);
    });
    Basalt::Log::Load();
    Platform::Console::ClearRecent();
}

std::vector<std::string> ConsoleLines(const std::string& text)
{
    std::vector<std::string> out;
    for (const Platform::LogMessage& m : Platform::Console::Recent()) {
        if (m.message.find(text) != std::string::npos)
            out.push_back(m.message);
    }
    return out;
}

void ResetDevice()
{
    Basalt::Log::SetConfigReader(nullptr);
    Basalt::Log::Load();
    Platform::Preferences::Reload();
    Platform::Application::ResetForTests();
    Basalt::FileUtils::ResetForTests();
}

} // namespace FilesTests
