// See Nginx.h.
#include "support/Nginx.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace TestSupport {

namespace {

// A file that cannot be opened yields an empty string: nothing is inserted into the stream, and no
// exception is thrown.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The stream is a temporary, so it is flushed and closed before the function returns. The
// constructor relies on that, because the forked nginx opens the file right afterwards.
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace

// Binds without listening, reads back which port the kernel chose, then closes the socket. The
// port is not reserved after that, so another process can take it first; the Nginx constructor
// therefore asks for a new port on each attempt.
int ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    if (port == 0)
        throw std::runtime_error("no free port");
    return port;
}

namespace {

// Probes by making a real TCP connection and dropping it at once. A refused connection means that
// nobody listens yet, so the caller can poll with this.
bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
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
    // Both paths are made absolute because nginx resolves relative ones against its own prefix,
    // which is the work folder here, not the current directory of the tests.
    const std::string content = fs::absolute(contentFolder).generic_string();
    const std::string work = fs::absolute(workFolder).generic_string();
    for (int attempt = 0; attempt < 3 && m_pid < 0; ++attempt) {
        m_port = ClosedPort();
        std::ostringstream config;
        // One process as the user who runs the tests: no worker that would switch to another
        // user and lose access to the temporary folders.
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
               << "    location /slow/ { alias " << content << "/; limit_rate 256k; }\n"
               << "    location /norange/ { alias " << content << "/; max_ranges 0; }\n"
               << "    location /error/ { return 500; }\n"
               << "  }\n"
               << "}\n";
        WriteFile(work + "/nginx.conf", config.str());
        // With "daemon off" nginx stays in the forked process, so the pid from fork() is the
        // server itself and can be waited for and signalled.
        const std::string global = "daemon off; pid " + work + "/nginx.pid;";
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int devnull = ::open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                ::dup2(devnull, 1);
                ::dup2(devnull, 2);
            }
            ::execl(BINARY, BINARY, "-e", (work + "/error.log").c_str(), "-p", work.c_str(), "-c", (work + "/nginx.conf").c_str(),
                "-g", global.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        bool exited = false;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // A return value equal to pid means that the child has ended and is now reaped. The
            // flag then keeps the cleanup below from signalling a pid that the system may have
            // given to another process.
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                break;
            }
            // The pid is stored only once the port answers, so m_pid > 0 means a server that
            // accepts connections. It also ends the outer loop.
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
            // A later attempt that succeeds leaves this text in place, so Started() is what tells
            // success, not an empty Problem().
            m_problem = fs::exists(work + "/error.log") ? ReadFile(work + "/error.log") : "nginx did not start";
        }
    }
    if (m_pid < 0)
        m_port = 0;
}

// Asks for a graceful stop with SIGQUIT and polls for up to three seconds. waitpid() answers 0
// while the child still runs and reaps it once it has ended.
Nginx::~Nginx()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGQUIT);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (std::chrono::steady_clock::now() < deadline && ::waitpid(m_pid, nullptr, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Signal 0 delivers nothing and merely asks whether the pid exists. A child reaped by the
        // loop above is gone, so SIGKILL is for one that outlasted the deadline.
        if (::kill(m_pid, 0) == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
}

} // namespace TestSupport
