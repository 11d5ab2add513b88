// HttpFile against `curl -o` on one large file served by nginx on loopback, fresh and resumed
// from the middle. Both write to the same disk; each side runs the same number of times,
// alternating, and the medians are compared:
//   throughput ratio = HttpFile MB/s / curl MB/s   (higher is better; target >= 0.9)
//   bench_httpfile [MiB] [repetitions]             (defaults: 512 MiB, 3)
#include "LoopbackNginx.h"

#include "framework/files/HttpFile.h"
#include "platform/web/WebService.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// One HttpFile to its end, polled as a frame loop would poll it; seconds, or -1 on failure.
double TimeHttpFile(const std::string& url, const std::string& path, bool resume, long long expected)
{
    const double start = Bench::Now();
    Basalt::HttpFile file(url, path, resume);
    while (file.keepWaiting())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double seconds = Bench::Now() - start;
    if (file.error() || (long long)fs::file_size(path) != expected) {
        std::fprintf(stderr, "HttpFile failed: %s\n", file.error().value_or("wrong size").c_str());
        return -1;
    }
    return seconds;
}

double TimeCurl(const std::string& url, const std::string& path, bool resume, long long expected)
{
    const double start = Bench::Now();
    std::vector<std::string> argv { "curl", "-s", "-f", "-o", path };
    if (resume)
        argv.insert(argv.end(), { "-C", "-" });
    argv.push_back(url);
    const int status = Bench::RunCommand(argv);
    const double seconds = Bench::Now() - start;
    if (status != 0 || (long long)fs::file_size(path) != expected) {
        std::fprintf(stderr, "curl failed (%d)\n", status);
        return -1;
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    const long long mib = argc > 1 ? std::atoll(argv[1]) : 512;
    const int repetitions = argc > 2 ? std::atoi(argv[2]) : 3;
    const long long size = mib << 20;
    char pattern[] = "/tmp/bench_httpfile.XXXXXX";
    const std::string work = ::mkdtemp(pattern);
    fs::create_directories(work + "/www");
    Bench::WriteNoise(work + "/www/big.bin", size, 1);
    int result = 0;
    {
        Bench::LoopbackNginx nginx(work + "/www", work + "/nginx");
        if (!nginx.Started()) {
            std::fprintf(stderr, "nginx did not start\n");
            fs::remove_all(work);
            return 2;
        }
        const std::string url = nginx.Url() + "/big.bin";
        const std::string out = work + "/out.bin";
        std::printf("HttpFile vs curl -o: %lld MiB from nginx on loopback, %d runs each\n", mib, repetitions);
        for (const bool resume : { false, true }) {
            std::vector<double> ours, theirs;
            for (int i = 0; i < repetitions; ++i) {
                for (const bool curl : { false, true }) {
                    fs::remove(out);
                    if (resume) {
                        fs::copy_file(work + "/www/big.bin", out);
                        fs::resize_file(out, fs::file_size(out) / 2);
                    }
                    const double t = curl ? TimeCurl(url, out, resume, size) : TimeHttpFile(url, out, resume, size);
                    if (t < 0)
                        result = 1;
                    (curl ? theirs : ours).push_back(t);
                }
            }
            const double moved = double(resume ? size - size / 2 : size) / double(1 << 20);
            const double oursRate = moved / Bench::Median(ours);
            const double curlRate = moved / Bench::Median(theirs);
            std::printf("  %-8s HttpFile %8.1f MiB/s   curl %8.1f MiB/s   ratio %.2f (HttpFile/curl throughput; higher is better, target >= 0.9)\n",
                resume ? "resumed" : "fresh", oursRate, curlRate, oursRate / curlRate);
        }
        Platform::WebService::Shutdown();
    }
    fs::remove_all(work);
    return result;
}
