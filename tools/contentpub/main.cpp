// contentpub: publishes one content version of the framework's content (ContentPublisher.h).
#include "tools/contentpub/ContentPublisher.h"

#include <cstdio>

int main(int argc, char** argv)
{
    Morrow::Tools::PublishOptions options;
    std::string error;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help") {
        std::fputs(Morrow::Tools::PublishUsage(), args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    if (!Morrow::Tools::ParsePublishArguments(args, options, error)) {
        std::fprintf(stderr, "contentpub: %s\n%s", error.c_str(), Morrow::Tools::PublishUsage());
        return 2;
    }
    const Morrow::Tools::PublishResult result = Morrow::Tools::Publish(options);
    if (result.status != Morrow::Tools::PublishStatus::Ok) {
        std::fprintf(stderr, "contentpub: %s\n", result.error.c_str());
        return 1;
    }
    std::printf("%s: %d files, %lld bytes\n", result.manifestPath.c_str(), result.files, static_cast<long long>(result.bytes));
    return 0;
}
