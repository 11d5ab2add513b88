// morrow: the executable that hosts the launcher.
//
//   morrow [--streaming-assets <dir>] [--persistent <dir>] [--server <url>] [--public-key <file>]
//          [--frames <n>] [--fast] [--screen <w>x<h>] [--log] [--plain] [--auto-answer] [--frame-stats]
//          [--input <file>] [--dump-frame <n> <file>] [--audio-out <file>]
//
// Loads the first scene (FirstScene.json in the streaming-assets folder), which creates the
// launcher's entry component, then runs frames until the application quits (the game module asks
// for it, or the player leaves a dialog with its quit or exit button) or --frames have run. Frames are paced to the target frame rate the launcher sets; with --fast they run as
// fast as they can on simulated time, 1/rate seconds per frame, so a run is also deterministic.
// One short line per phase goes to standard output; --log also shows the engine console
// (the loggers that log.config lets through) on standard error.
//
// The terminal view (TerminalView.h) shows the loading screen and its dialogs while the launcher
// runs. On a terminal it draws a box that the keys 1-9 and Enter answer; when standard output is
// not a terminal (or TERM is "dumb"), or with --plain, it prints one line per change instead
// ("tips: ...", "progress: 40%", "dialog: ..."). --auto-answer presses the default button of every
// dialog, for scripts. While the box is drawn, console lines that would go to the same terminal
// are printed above the box instead of over it.
//
// --frame-stats times every engine step on the real clock (also with --fast) and, at the end of
// the run, prints one line "frame stats: frames=<n> longest=<ms> ms over50=<count>
// install_frames=<n>": the frames run, the longest step, the steps over 50 ms, and the frames from
// the first one on which the loading screen's update bar shows unpacking or installing progress
// (its tips line starting as the game strings DECOMPRESS_PROGRESS or INCREMENTAL_PROGRESS do) up
// to and including the one on which the entry component reports the hand-over (Main::IsUpdated).
//
// --input plays a scripted input file (platform/InputScript.h) once the game has taken over, its
// times counted from the frame of the hand-over; a file that does not parse is reported as
// "morrow: <file>:<line>: <problem>" and the run stops before its first frame (status 2). A
// script that touches makes the device a touch screen for the run. On a terminal (without
// --auto-answer) the arrow keys are held keys of the engine's input, so the named axes and the
// joystick's keyboard simulation follow them (ArrowKeys.h). The key o shows the development
// overlays (the on-screen console's text, the debug panel's rows, its buttons pressed by letter and
// its slider moved with < and >), and h starts or ends a simulated two-finger hold, which toggles
// the console after three seconds as on a phone (OverlayKeys.h).
//
// --dump-frame writes the screen as frame n left it (the engine's software renderer, Graphics.h)
// as a binary PPM image; --audio-out writes the whole run's sound mix (48 kHz stereo, what the
// listener heard, Audio.h) as a WAV file when the run ends. The summary names them on the lines
// "frame image: <file>" and "sound: <file>". Frames follow the target frame rate as the game sets
// it (re-read every frame; a vertical-sync count above 0 paces to every n-th 60 Hz refresh).
//
// Exit status: 0 the run ended normally; 1 the hand-over to the game module failed and the run
// ended on the failure dialog (Main::HandOverFailure; its reason goes to standard error as
// "morrow: hand-over failed (<cause>): <log line>"); 2 wrong usage or unusable content.
#include "apps/morrow/ArrowKeys.h"
#include "apps/morrow/OverlayKeys.h"
#include "apps/morrow/TerminalInput.h"
#include "apps/morrow/TerminalView.h"
#include "framework/animation/AnimatorEvent.h"
#include "framework/app/ApplicationMgr.h"
#include "framework/assets/AssetTypes.h"
#include "framework/data/GameStrings.h"
#include "framework/data/Localization.h"
#include "framework/input/InputTypes.h"
#include "framework/media/MediaTypes.h"
#include "launcher/HandOverException.h"
#include "launcher/LauncherSettings.h"
#include "launcher/LauncherTypes.h"
#include "launcher/Main.h"
#include "launcher/SceneLoading.h"
#include "platform/Application.h"
#include "platform/Audio.h"
#include "platform/Console.h"
#include "platform/Engine.h"
#include "platform/Graphics.h"
#include "platform/Input.h"
#include "platform/InputScript.h"
#include "platform/ObjectTemplate.h"
#include "platform/Time.h"
#include "platform/ui/Ui.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int EXIT_HAND_OVER_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr const char* FIRST_SCENE_FILE = "FirstScene.json";

struct Options {
    std::string persistent;
    std::string streamingAssets;
    std::string server;
    std::string publicKeyFile;
    int64_t frames = 0;
    bool fast = false;
    bool log = false;
    bool plain = false;
    bool autoAnswer = false;
    bool frameStats = false;
    std::string inputScript;
    int64_t dumpFrame = 0;
    std::string dumpFramePath;
    std::string audioOut;
    int screenWidth = 0;
    int screenHeight = 0;
};

// The view, once there is one: the host's lines then go through it, above its box.
Morrow::TerminalView* s_view = nullptr;

void Say(const std::string& line)
{
    if (s_view)
        s_view->Print("morrow: " + line);
    else
        std::cout << "morrow: " << line << std::endl;
}

int Usage(const std::string& problem = {})
{
    if (!problem.empty())
        std::cerr << "morrow: " << problem << "\n";
    std::cerr << "usage: morrow [--streaming-assets <dir>] [--persistent <dir>] [--server <url>] [--public-key <file>]\n"
                 "              [--frames <n>] [--fast] [--screen <w>x<h>] [--log] [--plain] [--auto-answer]\n"
                 "              [--frame-stats] [--input <file>] [--dump-frame <n> <file>] [--audio-out <file>]\n";
    return EXIT_USAGE;
}

std::optional<int64_t> ParseCount(const std::string& text)
{
    try {
        size_t used = 0;
        long long n = std::stoll(text, &used);
        if (used != text.size() || n < 0)
            return std::nullopt;
        return n;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Fills `o`; an error text for bad usage, "help" for --help, empty when fine.
std::string Parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        if (auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        auto next = [&]() -> std::optional<std::string> {
            if (hasValue)
                return value;
            if (i + 1 < argc)
                return std::string(argv[++i]);
            return std::nullopt;
        };
        if (arg == "--fast") {
            o.fast = true;
        } else if (arg == "--log") {
            o.log = true;
        } else if (arg == "--plain") {
            o.plain = true;
        } else if (arg == "--auto-answer") {
            o.autoAnswer = true;
        } else if (arg == "--frame-stats") {
            o.frameStats = true;
        } else if (arg == "--help" || arg == "-h") {
            return "help";
        } else if (arg == "--dump-frame") {
            std::optional<std::string> n = next();
            auto count = n ? ParseCount(*n) : std::nullopt;
            if (!count || *count == 0 || hasValue || i + 1 >= argc)
                return "--dump-frame needs a frame number (from 1) and a file";
            o.dumpFrame = *count;
            o.dumpFramePath = argv[++i];
        } else if (arg == "--audio-out") {
            std::optional<std::string> v = next();
            if (!v || v->empty())
                return "--audio-out needs a file";
            o.audioOut = *v;
        } else if (arg == "--persistent" || arg == "--streaming-assets" || arg == "--server" || arg == "--public-key"
            || arg == "--frames" || arg == "--screen" || arg == "--input") {
            std::optional<std::string> v = next();
            if (!v || v->empty())
                return arg + " needs a value";
            if (arg == "--persistent")
                o.persistent = *v;
            else if (arg == "--streaming-assets")
                o.streamingAssets = *v;
            else if (arg == "--server")
                o.server = *v;
            else if (arg == "--public-key")
                o.publicKeyFile = *v;
            else if (arg == "--input")
                o.inputScript = *v;
            else if (arg == "--frames") {
                auto n = ParseCount(*v);
                if (!n)
                    return "--frames needs a count";
                o.frames = *n;
            } else {
                auto x = v->find('x');
                auto w = x == std::string::npos ? std::nullopt : ParseCount(v->substr(0, x));
                auto h = x == std::string::npos ? std::nullopt : ParseCount(v->substr(x + 1));
                if (!w || !h || *w == 0 || *h == 0)
                    return "--screen needs <width>x<height>";
                o.screenWidth = static_cast<int>(*w);
                o.screenHeight = static_cast<int>(*h);
            }
        } else {
            return "unknown option " + arg;
        }
    }
    return {};
}

std::optional<std::string> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Seconds(double s)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.2f s", s);
    return buffer;
}

bool IsTerminal(int fd)
{
    if (!isatty(fd))
        return false;
    const char* term = std::getenv("TERM");
    return !term || std::string_view(term) != "dumb";
}

int TerminalColumns()
{
    winsize size {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return 0;
    return size.ws_col;
}

const char* LogTypeName(Platform::LogType type)
{
    switch (type) {
    case Platform::LogType::Log: return "Log";
    case Platform::LogType::Warning: return "Warning";
    case Platform::LogType::Error: return "Error";
    case Platform::LogType::Assert: return "Assert";
    case Platform::LogType::Exception: return "Exception";
    }
    return "Log";
}

// The console's lines for a terminal the box is drawn on, collected from whichever thread logs
// them and handed to the view on the main thread. The state is shared with the subscription, so
// a thread still logging through an old subscriber list never reaches freed memory.
class ConsoleLines {
public:
    ConsoleLines()
        : m_state(std::make_shared<State>())
        , m_subscriber(Platform::Delegate<void(const Platform::LogMessage&)>::Lambda(
              [state = m_state](const Platform::LogMessage& message) {
                  std::lock_guard lock(state->mutex);
                  state->lines.push_back(std::string("[") + LogTypeName(message.type) + "] " + message.message);
              }))
    {
        Platform::Console::MessageLogged() += m_subscriber;
    }
    // What was never handed to the view goes to standard error, the console's place without one.
    ~ConsoleLines()
    {
        Platform::Console::MessageLogged() -= m_subscriber;
        std::lock_guard lock(m_state->mutex);
        for (const std::string& line : m_state->lines)
            std::fprintf(stderr, "%s\n", line.c_str());
    }
    ConsoleLines(const ConsoleLines&) = delete;
    ConsoleLines& operator=(const ConsoleLines&) = delete;

    void PrintTo(Morrow::TerminalView& view)
    {
        std::vector<std::string> lines;
        {
            std::lock_guard lock(m_state->mutex);
            lines.swap(m_state->lines);
        }
        for (const std::string& line : lines)
            view.Print(line);
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<std::string> lines;
    };
    std::shared_ptr<State> m_state;
    Platform::Delegate<void(const Platform::LogMessage&)> m_subscriber;
};

// The part of a game string before its first placeholder: how its tips lines start. Empty when
// the string is not loaded.
std::string Lead(std::string_view key)
{
    if (!Basalt::GameStrings::HasKey(key))
        return {};
    const std::string text = Basalt::GameStrings::Get(key);
    return text.substr(0, text.find('{'));
}

// Whether the loading screen shows unpacking or installing progress: its update bar is drawn and
// its tips line is one of those two.
bool ShowsInstallProgress()
{
    Morrow::SceneLoading* loading = Morrow::SceneLoading::Instance.Get();
    if (!loading)
        return false;
    const Platform::GameObject* updateBackground = loading->m_UpdateBG.Get();
    const Platform::Ui::Slider* updateBar = loading->m_UpdateProgress.Get();
    const bool barShown = updateBackground ? updateBackground->ActiveInHierarchy()
                                           : updateBar && updateBar->GetGameObject().ActiveInHierarchy();
    if (!barShown)
        return false;
    const std::string tips = loading->TipsText();
    for (std::string_view key : { Morrow::SceneLoading::DECOMPRESS_PROGRESS, Morrow::SceneLoading::INCREMENTAL_PROGRESS }) {
        const std::string lead = Lead(key);
        if (!lead.empty() && tips.starts_with(lead))
            return true;
    }
    return false;
}

// The figures of --frame-stats.
struct FrameStats {
    int64_t frames = 0;
    double longestMs = 0;
    int64_t over50 = 0;
    int64_t installFrames = 0;
    bool installing = false;
    bool handedOver = false;

    // One engine step of `ms` milliseconds; called after the step, with the entry component then.
    void Step(double ms, const Morrow::Main* main)
    {
        ++frames;
        longestMs = std::max(longestMs, ms);
        over50 += ms > 50 ? 1 : 0;
        if (handedOver)
            return;
        if (!installing)
            installing = ShowsInstallProgress();
        if (installing)
            ++installFrames;
        if (main && main->IsUpdated)
            handedOver = true;
    }

    std::string Line() const
    {
        char buffer[160];
        std::snprintf(buffer, sizeof(buffer), "frame stats: frames=%lld longest=%.1f ms over50=%lld install_frames=%lld",
            static_cast<long long>(frames), longestMs, static_cast<long long>(over50), static_cast<long long>(installFrames));
        return buffer;
    }
};

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (std::string problem = Parse(argc, argv, options); !problem.empty())
        return problem == "help" ? (Usage(), 0) : Usage(problem);

    if (!options.persistent.empty())
        Platform::Application::SetPersistentDataPath(options.persistent);
    if (!options.streamingAssets.empty())
        Platform::Application::SetStreamingAssetsPath(options.streamingAssets);
    std::error_code ec;
    std::filesystem::create_directories(Platform::Application::PersistentDataPath(), ec);
    if (options.screenWidth > 0) {
        Platform::DeviceInfo screen = Platform::Device::Get();
        screen.screenWidth = options.screenWidth;
        screen.screenHeight = options.screenHeight;
        Platform::Device::Set(screen);
    }
    const bool boxed = !options.plain && IsTerminal(STDOUT_FILENO);
    // Echoed to a terminal the box is drawn on, console lines would land in the middle of it.
    std::unique_ptr<ConsoleLines> consoleLines;
    if (options.log && boxed && IsTerminal(STDERR_FILENO))
        consoleLines = std::make_unique<ConsoleLines>();
    else if (options.log)
        Platform::Console::SetEcho(stderr);

    // A scripted input file is read whole before anything runs: a bad line stops the run here.
    std::unique_ptr<Platform::InputScriptPlayer> inputPlayer;
    if (!options.inputScript.empty()) {
        auto parsed = Platform::InputScript::Load(options.inputScript);
        if (parsed.result != Platform::InputScriptResult::Ok) {
            std::cerr << "morrow: " << parsed.message << std::endl;
            return EXIT_USAGE;
        }
        const auto& actions = parsed.script.Actions();
        const bool touches = std::any_of(actions.begin(), actions.end(), [](const Platform::InputAction& a) {
            using Verb = Platform::InputAction::Verb;
            return a.verb == Verb::TouchBegin || a.verb == Verb::Drag;
        });
        if (touches)
            Platform::Input::SetTouchSupported(true);
        inputPlayer = std::make_unique<Platform::InputScriptPlayer>(std::move(parsed.script));
    }

    Morrow::LauncherSettings& settings = Morrow::LauncherSettings::Current();
    if (!options.publicKeyFile.empty()) {
        std::optional<std::string> key = ReadFile(options.publicKeyFile);
        if (!key)
            return Usage("cannot read the public key " + options.publicKeyFile);
        settings.modulePublicKey = *key;
    }
    settings.serverUrl = options.server;

    Platform::Ui::RegisterTypes();
    Basalt::RegisterAppTypes();
    Basalt::RegisterAssetTypes();
    Basalt::RegisterAnimationTypes();
    Morrow::RegisterLauncherTypes();
    Morrow::RegisterLauncherUiTypes();
    Basalt::RegisterInputTypes();
    Basalt::RegisterLocalizationStartup();
    Basalt::RegisterMediaTypes();

    std::unique_ptr<Platform::ManualClock> simulated;
    if (options.fast)
        simulated = std::make_unique<Platform::ManualClock>();
    Platform::Engine engine({ .clock = simulated.get() });

    // A script answering with --auto-answer has no use for the keyboard, and raw input would only
    // swallow what a person types into the terminal meanwhile.
    std::optional<Morrow::TerminalInput> keys;
    if (!options.autoAnswer)
        keys.emplace(STDIN_FILENO);
    std::optional<Morrow::ArrowKeys> arrows;
    std::optional<Morrow::OverlayKeys> overlays;
    if (keys && keys->Active()) {
        arrows.emplace(*keys);
        overlays.emplace(*arrows);
    }
    Morrow::TerminalView view(engine,
        { .input = overlays ? &*overlays : nullptr,
            .plain = !boxed,
            .autoAnswer = options.autoAnswer,
            .columns = TerminalColumns });
    s_view = &view;
    struct ForgetView {
        ~ForgetView() { s_view = nullptr; }
    } forgetView;
    // Ends the view, its box left on screen, and says the last word below it. The box is no longer
    // redrawn, so from then on the console writes to the terminal itself again.
    FrameStats frameStats;
    auto finish = [&](const std::string& line) {
        if (consoleLines)
            consoleLines->PrintTo(view);
        view.Finish();
        if (consoleLines) {
            consoleLines.reset();
            Platform::Console::SetEcho(stderr);
        }
        Say(line);
        if (options.frameStats)
            Say(frameStats.Line());
    };

    Platform::Application::RunBeforeSplashScreen();
    Say(std::string("engine splash: ") + (Platform::Application::IsSplashShowing() ? "showing" : "stopped before it showed"));

    const std::string scenePath = Platform::Application::StreamingAssetsPath() + "/" + FIRST_SCENE_FILE;
    std::optional<std::string> sceneText = ReadFile(scenePath);
    if (!sceneText)
        return Usage("no first scene at " + scenePath + " (give --streaming-assets <dir>)");
    std::string error;
    std::shared_ptr<Platform::ObjectTemplate> scene = Platform::ObjectTemplate::Parse(*sceneText, &error);
    if (!scene)
        return Usage(scenePath + " is not a scene: " + error);
    Platform::LoadScene(*scene);
    Morrow::Main* main = Morrow::Main::Instance.Get();
    if (!main)
        return Usage(scenePath + " holds no Morrow.Main");
    Say("first scene loaded from " + scenePath);
    Say("render " + std::to_string(Platform::Application::RenderWidth()) + " x " + std::to_string(Platform::Application::RenderHeight())
        + " at " + std::to_string(Platform::Application::TargetFrameRate()) + " fps");
    bool splashShown = main->Splash() != nullptr;
    Say(splashShown ? "splash: " + main->Splash()->Name() + " shown" : "splash: none (see the Launcher log)");

    // The pace as the game sets it now: vertical sync first, then the target frame rate.
    auto frameSeconds = [] {
        const int vsync = Platform::Application::VSyncCount();
        if (vsync > 0)
            return vsync / 60.0;
        const int target = Platform::Application::TargetFrameRate();
        return 1.0 / (target > 0 ? target : Morrow::Main::TARGET_FRAME_RATE);
    };
    if (!options.audioOut.empty())
        Platform::Audio::StartCapture();
    bool frameDumped = false;
    auto nextFrame = std::chrono::steady_clock::now();
    bool handedOver = false;
    int64_t frames = 0;
    std::string ending;
    for (;;) {
        const double frameTime = frameSeconds();
        if (simulated)
            simulated->Advance(frameTime);
        const auto stepStart = std::chrono::steady_clock::now();
        engine.Step();
        const double stepMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stepStart).count();
        ++frames;
        if (options.dumpFrame > 0 && frames == options.dumpFrame)
            frameDumped = Platform::Graphics::WritePpm(Platform::Graphics::Screen(), options.dumpFramePath);
        if (options.frameStats)
            frameStats.Step(stepMs, Morrow::Main::Instance.Get());
        if (consoleLines)
            consoleLines->PrintTo(view);
        view.Frame();
        if (overlays)
            for (const std::string& line : overlays->TakeLines())
                view.Print(line);
        main = Morrow::Main::Instance.Get();

        if (splashShown && main && !main->Splash()) {
            splashShown = false;
            Say("splash: removed after " + Seconds(Platform::Time::TimeSinceStart()) + " of game time (frame " + std::to_string(frames) + ")");
        }
        if (!handedOver && main && main->IsUpdated) {
            handedOver = true;
            Say(main->GameManager() ? "hand-over: game module loaded, its game manager runs"
                                    : "hand-over: game module loaded, but it offers no game manager");
            if (inputPlayer) {
                inputPlayer->Start(Platform::Time::RealtimeSinceStartup());
                Platform::Input::SetFeed([player = inputPlayer.get()](double now) { player->Feed(now); });
                Say("input: playing " + options.inputScript);
            }
        }
        if (inputPlayer && inputPlayer->Started() && inputPlayer->Finished()) {
            Say("input: " + options.inputScript + " played");
            Platform::Input::SetFeed(nullptr);
            inputPlayer.reset();
        }
        if (engine.QuitRequested()) {
            ending = "quit: the application asked to quit after " + std::to_string(frames) + " frames";
            break;
        }
        if (options.frames > 0 && frames >= options.frames) {
            ending = "stopped after " + std::to_string(frames) + " frames";
            break;
        }
        if (!simulated) {
            nextFrame += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(frameTime));
            auto now = std::chrono::steady_clock::now();
            if (nextFrame > now)
                std::this_thread::sleep_until(nextFrame);
            else
                nextFrame = now; // running late: no catching up
        }
    }
    finish(ending);
    Say("ran " + std::to_string(frames) + " frames, " + Seconds(Platform::Time::TimeSinceStart()) + " of game time");
    if (options.dumpFrame > 0)
        Say(frameDumped ? "frame image: " + options.dumpFramePath
                        : "frame image: none (frame " + std::to_string(options.dumpFrame) + " was not reached or " + options.dumpFramePath
                    + " cannot be written)");
    if (!options.audioOut.empty()) {
        Platform::Audio::StopCapture();
        Say(Platform::Audio::WriteCapture(options.audioOut) ? "sound: " + options.audioOut : "sound: none (" + options.audioOut + " cannot be written)");
    }
    // A run that ends while the game could not start (the player chose Exit on the failure
    // dialog, or --frames ran out on it) failed, whatever ended it.
    main = Morrow::Main::Instance.Get();
    if (const Morrow::HandOverException* failure = main ? main->HandOverFailure() : nullptr) {
        std::string reason = failure->what();
        std::replace(reason.begin(), reason.end(), '\n', ' ');
        std::cerr << "morrow: hand-over failed (" << Morrow::HandOverErrorName(failure->code()) << "): " << reason << std::endl;
        return EXIT_HAND_OVER_FAILED;
    }
    return 0;
}
