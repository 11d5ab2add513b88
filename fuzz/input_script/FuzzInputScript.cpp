// The scripted-input parser fed arbitrary text. A refused text names its file and line and keeps
// no action; an accepted one has its actions in time order, every touch label balanced as the
// format says, and plays through the input service without fault.
#include "platform/Input.h"
#include "platform/InputScript.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto parsed = Platform::InputScript::Parse(text, "fuzz.input");
    if (parsed.result != Platform::InputScriptResult::Ok) {
        Require(parsed.script.Actions().empty());
        Require(parsed.line >= 1);
        Require(parsed.message.starts_with("fuzz.input:" + std::to_string(parsed.line) + ": "));
        return 0;
    }
    Require(parsed.message.empty());
    using Verb = Platform::InputAction::Verb;
    double last = 0;
    int lastLine = 0;
    std::map<std::string, bool> down;
    int begun = 0;
    for (const auto& a : parsed.script.Actions()) {
        Require(a.time >= last && a.line > lastLine);
        last = a.time;
        lastLine = a.line;
        switch (a.verb) {
        case Verb::TouchBegin:
            Require(!down[a.label]);
            down[a.label] = true;
            ++begun;
            break;
        case Verb::TouchEnd:
        case Verb::TouchCancel:
            Require(down[a.label]);
            down[a.label] = false;
            break;
        case Verb::TouchMove:
        case Verb::Drag: Require(down[a.label]); break;
        case Verb::KeyDown:
        case Verb::KeyUp: Require(a.key != Platform::KeyCode::None); break;
        default: break;
        }
    }
    // Play it: a frame every 0.1 s up to its end, and a few after.
    Platform::Input::ResetForTests();
    Platform::InputScriptPlayer player(std::move(parsed.script));
    player.Start(0);
    for (int frame = 1; frame <= 60; ++frame) {
        const double now = frame * 0.1;
        player.Feed(now);
        Platform::Input::BeginFrame(now);
        // Ids are the smallest free ones, so none reaches the number of touches ever begun.
        Require(Platform::Input::TouchCount() <= begun);
        for (int i = 0; i < Platform::Input::TouchCount(); ++i) {
            const auto t = Platform::Input::GetTouch(i);
            Require(t.fingerId >= 0 && t.fingerId < begun);
        }
    }
    Platform::Input::ResetForTests();
    return 0;
}
