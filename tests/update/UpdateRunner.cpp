// update_runner: one launcher start on given device folders, for the crash-safety test (which
// kills it at random points) and by hand.
//
//   update_runner --streaming <dir> --persistent <dir> --server <url> [--frame-ms <n>] [--limit <s>]
//                 [--budget-ms <ms>] [--kill-in <phase> --kill-at <fraction> [--kill-delay-ms <ms>]]
//
// Runs the first scene on the real clock, frame after frame (sleeping --frame-ms between frames,
// 0 by default), until the update flow hands over to the game module, shows a dialog, or --limit
// seconds (60) pass. --budget-ms sets the update manager's main-thread budget per frame (0: one
// entry or file a frame). Standard output gets one line per phase as the loading screen shows it:
// "phase download", "phase unzip", "phase install", then "done <frames>" or "dialog <text>". The
// dialog that says another launcher holds the installation is not an end: it prints "phase wait"
// and the runner goes on until that launcher lets go. With --kill-in, the runner kills itself
// (SIGKILL) once that phase's bar has reached `fraction` (0..1), --kill-delay-ms later (from a
// thread of its own, so that the kill lands anywhere in a frame): where it dies is then decided
// by its own progress, not by how soon a busy machine lets the test see its output.
// Exit status: 0 handed over, 3 a dialog, 4 out of time, 2 wrong usage.
#include "UpdateRig.h"

#include "framework/data/GameStrings.h"
#include "platform/ui/Slider.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <signal.h>
#include <unistd.h>

namespace {

// The text a progress tip starts with: its game string up to the first placeholder.
std::string Lead(std::string_view key)
{
    const std::string text = Basalt::GameStrings::Get(key);
    return text.substr(0, text.find('{'));
}

void Say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    UpdateTests::DeviceFolders folders;
    std::string server;
    int frameMs = 0;
    double limit = 60;
    double budgetMs = -1;
    std::string killPhase;
    double killAt = 0;
    int killDelayMs = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--streaming")
            folders.streaming = value;
        else if (option == "--persistent")
            folders.persistent = value;
        else if (option == "--server")
            server = value;
        else if (option == "--frame-ms")
            frameMs = std::stoi(value);
        else if (option == "--limit")
            limit = std::stod(value);
        else if (option == "--budget-ms")
            budgetMs = std::stod(value);
        else if (option == "--kill-in")
            killPhase = value;
        else if (option == "--kill-at")
            killAt = std::stod(value);
        else if (option == "--kill-delay-ms")
            killDelayMs = std::stoi(value);
        else
            return 2;
    }
    if (folders.streaming.empty() || folders.persistent.empty() || server.empty()) {
        std::fputs("usage: update_runner --streaming <dir> --persistent <dir> --server <url> [--frame-ms <n>] [--limit <s>]\n"
                   "                     [--budget-ms <ms>] [--kill-in <phase> --kill-at <fraction> [--kill-delay-ms <ms>]]\n",
            stderr);
        return 2;
    }

    UpdateTests::PrepareProcess(folders, server);
    int status = 4;
    {
        UpdateTests::LauncherRig rig(nullptr);
        if (budgetMs >= 0)
            rig.Manager()->m_frameBudgetSeconds = budgetMs / 1000;
        std::string phase;
        bool killArmed = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit);
        while (std::chrono::steady_clock::now() < deadline) {
            rig.Frame();
            if (rig.HandedOver()) {
                Say("done " + std::to_string(rig.Frames()));
                status = 0;
                break;
            }
            const bool waiting = rig.DialogShown() && rig.DialogText() == Basalt::GameStrings::Get("UPDATE_IN_USE");
            if (rig.DialogShown() && !waiting) {
                Say("dialog " + rig.DialogText());
                status = 3;
                break;
            }
            const std::string tips = rig.Loading()->TipsText();
            std::string now = phase;
            if (waiting)
                now = "wait";
            else if (tips.starts_with(Lead("UPDATE_PROGRESS")))
                now = "download";
            else if (tips.starts_with(Lead("DECOMPRESS_PROGRESS")))
                now = "unzip";
            else if (tips.starts_with(Lead("INCREMENTAL_PROGRESS")))
                now = "install";
            if (now != phase) {
                phase = now;
                Say("phase " + phase);
            }
            const Platform::Ui::Slider* bar = rig.Loading()->m_UpdateProgress.Get();
            if (!killArmed && !killPhase.empty() && phase == killPhase && bar && bar->Value() >= killAt) {
                killArmed = true;
                std::thread([killDelayMs] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(killDelayMs));
                    ::kill(::getpid(), SIGKILL);
                }).detach();
            }
            if (frameMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(frameMs));
        }
    }
    UpdateTests::ResetProcess();
    return status;
}
