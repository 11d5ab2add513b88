#pragma once
// SlimeJoystick: a joystick drawn as a stretchy slime. A touch anywhere engages it (the base's
// area test); the blob shows under the finger, stretches towards it while it drags within
// m_MaxMoveRadius canvas units, and springs back at release; the finger light follows.
//
// Positions are canvas units: screen pixels divided by the canvas's scale factor (the canvas on
// this object or its nearest parent). The axis values are the raw offset from the press point in
// canvas units (a drag of 100 to the right gives x = 100), not normalised; beyond
// m_MaxMoveRadius the visuals freeze while the values and move events keep following. Move start
// is raised once per press; move end at release when the values are non-zero (they are zero
// again after it).
//
// Missing visuals are logged once before the first frame on the Input logger ("SlimeJoyStick 中的
// SlimeController 对象为空" for the stretch blob, "SlimeJoyStick 中的 FingerLight 对象为空" for the
// light); every visual step then skips the missing part, and the movement events still flow.
#include "framework/input/FingerLightController.h"
#include "framework/input/JoystickBase.h"
#include "framework/input/SlimeClickController.h"
#include "framework/input/SlimeStretchController.h"
#include "platform/ui/Canvas.h"

namespace Basalt {

class SlimeJoystick : public JoystickBase {
public:
    Platform::Ref<SlimeStretchController> m_SlimeStretchController;
    Platform::Ref<SlimeClickController> m_SlimeClickController;
    Platform::Ref<FingerLightController> m_FingerLightController;
    float m_MaxMoveRadius = 250;

    // Plays the crush effect at a screen point.
    void CrushSlimeDock(Platform::Vector2 position);

    void JoystickDisplay(bool flag) override;
    void OnPointerDown(Platform::Vector2 position) override;
    void OnDrag(Platform::Vector2 position) override;
    void OnPointerUp() override;
    void OnStart() override;

private:
    Platform::Vector2 ScreenPosToCanavsPos(Platform::Vector2 pos) const;

    Platform::Ref<Platform::Ui::Canvas> m_canvas;
    bool m_moveStart = false;
    Platform::Vector2 m_startPosition;
};

} // namespace Basalt
