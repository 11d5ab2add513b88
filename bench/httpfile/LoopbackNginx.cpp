/*
 * Runs a private nginx as a child process on loopback and supplies the clock, command runner and
 * test-data writer used around it. The constructor picks a port, writes a configuration, forks
 * nginx and polls the port until a connection succeeds. Only then is the child's pid stored, and
 * that pid is what Started() and the destructor go by.
 */
#include "LoopbackNginx.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace Bench {

namespace {

// Binds to port 0 so the kernel picks an unused port, then reads the choice back with getsockname.
// Returns 0 if either call fails.
int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

} // namespace

LoopbackNginx::LoopbackNginx(const std::string& root, const std::string& workFolder)
{
    namespace fs = std::filesystem;
    fs::create_directories(workFolder + "/temp");
    m_port = FreePort();
    const std::string work = fs::absolute(workFolder).string();
    std::ofstream(work + "/nginx.conf") << "master_process off;\nerror_log " << work << "/error.log warn;\n"
        << "events { worker_connections 64; }\nhttp {\n  access_log off;\n"
        << "  client_body_temp_path " << work << "/temp/body;\n  proxy_temp_path " << work << "/temp/proxy;\n"
        << "  fastcgi_temp_path " << work << "/temp/fastcgi;\n  uwsgi_temp_path " << work << "/temp/uwsgi;\n"
        << "  scgi_temp_path " << work << "/temp/scgi;\n  default_type application/octet-stream;\n  sendfile on;\n"
        << "  server {\n    listen 127.0.0.1:" << m_port << ";\n    root " << fs::absolute(root).string() << ";\n  }\n}\n";
    // With "daemon off" nginx stays in the forked process, so the pid from fork is the one to
    // signal and wait for.
    const std::string global = "daemon off; pid " + work + "/nginx.pid;";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl("/usr/sbin/nginx", "nginx", "-e", (work + "/error.log").c_str(), "-p", work.c_str(), "-c",
            (work + "/nginx.conf").c_str(), "-g", global.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Up to 500 tries 10 ms apart, so roughly five seconds. On timeout the child is killed and
    // reaped, and m_pid stays -1.
    for (int i = 0; i < 500; ++i) {
        if (Accepts(m_port)) {
            m_pid = pid;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// SIGQUIT asks nginx for a graceful shutdown; waiting then reaps the child before the caller
// deletes its folders.
LoopbackNginx::~LoopbackNginx()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGQUIT);
        ::waitpid(m_pid, nullptr, 0);
    }
}

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

int RunCommand(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // posix_spawnp needs a null-terminated array; the pointers borrow argv's strings, which
    // outlive the call.
    args.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A command ended by a signal has no exit status and gives -1, as a failed spawn does.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void WriteNoise(const std::string& path, long long size, unsigned seed)
{
    std::mt19937_64 random(seed);
    // 131,072 words of 8 bytes make 1 MiB per block; a size of 2.5 MiB is written as two full
    // blocks and one half.
    std::vector<std::uint64_t> block(1 << 17);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    for (long long written = 0; written < size;) {
        for (auto& v : block)
            v = random();
        const size_t n = size_t(std::min<long long>(size - written, (long long)(block.size() * 8)));
        std::fwrite(block.data(), 1, n, f);
        written += (long long)n;
    }
    std::fclose(f);
}

} // namespace Bench
