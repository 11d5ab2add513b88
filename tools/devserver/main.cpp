// morrow-devserver: the development version and content server as a command.
// Runs until SIGINT or SIGTERM; see DevServerConfig.h for the options and the file.
#include "tools/devserver/DevServer.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using namespace Morrow::Tools;
    DevServerConfig config;
    std::string error;
    const std::vector<std::string> args(argv + 1, argv + argc);
    switch (ApplyArguments(args, config, &error)) {
    case ConfigResult::Ok:
        break;
    case ConfigResult::Help:
        std::fputs(Usage(), stdout);
        return 0;
    default:
        std::fprintf(stderr, "morrow-devserver: %s\n%s", error.c_str(), Usage());
        return 2;
    }

    // Blocked before the server's threads start, so that they inherit the mask and only
    // sigwait below receives the stop signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    DevServer server(config);
    if (!config.quiet)
        server.SetExchangeListener([](const Exchange& e) {
            std::fprintf(stderr, "%s %s%s%s -> %d (%lld bytes)\n", e.method.c_str(), e.path.c_str(),
                e.range.empty() ? "" : " ", e.range.c_str(), e.status, static_cast<long long>(e.bodyBytes));
        });
    // One line per issue report, whatever --quiet says: a team sees its reports as they come.
    server.SetReportListener([](const ReceivedReport& r) {
        std::fprintf(stdout, "report %s %s\n", r.file.c_str(), r.summary.c_str());
        std::fflush(stdout);
    });
    if (server.Start(&error) != StartResult::Ok) {
        std::fprintf(stderr, "morrow-devserver: %s\n", error.c_str());
        return 1;
    }
    std::printf("listening on %s\n", server.Url().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    server.Stop();
    return 0;
}
