// One content update as a game would run it, for the crash test: a version check on the real
// clock driving Basalt::UpdateManager, then the download. Killed at any point and started again
// on the same folder it must converge.
//
//   content_update_runner PERSISTENT_FOLDER BASE_ADDRESS...
// Exit status: 0 when the content is current (it prints "current" or "updated"), 1 on a failed
// check or download (with the error on stderr).
#include "framework/diagnostics/Log.h"
#include "framework/files/UpdateManager.h"
#include "framework/files/VersionChecker.h"
#include "framework/files/WWWDownloader.h"
#include "platform/Application.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: content_update_runner PERSISTENT_FOLDER BASE_ADDRESS...\n");
        return 2;
    }
    Platform::Application::SetPersistentDataPath(argv[1]);
    Platform::Application::SetRuntimePlatform(Platform::RuntimePlatform::Android);
    Platform::Application::SetReachability(Platform::NetworkReachability::ReachableViaLocalAreaNetwork);
    std::vector<std::string> bases(argv + 2, argv + argc);

    Platform::Engine engine;
    Platform::GameObject* go = Platform::GameObject::Create("Updater");
    auto* downloader = go->AddComponent<Basalt::WWWDownloader>();
    downloader->m_remoteUri = bases;
    downloader->m_timeout = 30;
    auto* manager = go->AddComponent<Basalt::UpdateManager>();
    manager->m_remoteUri = bases;
    manager->m_tryCount = 2;
    auto* checker = go->AddComponent<Basalt::VersionChecker>();

    int status = -1;
    checker->Initialize([&](Basalt::VersionCheckEvent e) {
        switch (e) {
        case Basalt::VersionCheckEvent::DOWNLOAD_COMPLETE:
            std::printf("current\n");
            status = 0;
            break;
        case Basalt::VersionCheckEvent::DOWNLOAD_RESOURCES:
        case Basalt::VersionCheckEvent::DOWNLOAD_RESOURCES_DIRECTLY:
            manager->BeginDownload([&](const std::optional<std::string>& error) {
                if (error)
                    std::fprintf(stderr, "download failed: %s\n", error->c_str());
                else
                    std::printf("updated\n");
                status = error ? 1 : 0;
            });
            break;
        default:
            std::fprintf(stderr, "check ended with %s\n", Basalt::VersionCheckEventName(e));
            status = 1;
        }
    }, "1.2.3", "com.morrow.game");
    while (status < 0) {
        engine.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::fflush(stdout);
    return status;
}
