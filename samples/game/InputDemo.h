#pragma once
// The sample game's play scene: built from "InputDemo.json" in the streaming-assets folder (touch
// gestures with two-finger gestures on, a dynamic joystick on a canvas, a character with a move
// controller and a character controller on a ground box, the third-person camera on the main
// camera), with one line on GameLog::Simulation per gesture and joystick event:
//     input: <event name> <arguments>
// The per-frame streams (touch down, the pair's touch down, long-tap and swipe holds, and stick
// moves with unchanged values) are left out, so each line marks something that happened.
// Every handler it adds is removed again in Stop: they run code of this module, which the host
// may unload after the game ends.
#include "platform/GameObject.h"

#include <functional>
#include <string>
#include <vector>

namespace Games {

class InputDemo {
public:
    // Builds the scene and subscribes; false (with a warning) when the scene is missing.
    bool Start();
    void Stop();
    // "(x, y, z)" of the character, or empty when there is none.
    std::string CharacterPosition() const;

private:
    std::vector<Platform::Ref<Platform::GameObject>> m_roots;
    Platform::Ref<Platform::GameObject> m_character;
    std::vector<std::function<void()>> m_unsubscribe;
    float m_lastX = 2, m_lastZ = 2;
};

} // namespace Games
