#pragma once
// SlimeStretchController: the blob that stretches from the press point towards the finger and
// springs back when released.
//
// StartController(pos) shows the blob at rest at the press point (stopping a bounce under way);
// MoveController(direction, distance) turns it so its up points along the drag and pulls its
// anchor out to the distance (nothing below m_minRadius); EndController() lets it spring back
// when it was stretched beyond m_minRadius, else hides it at once. Springing back, the target
// shrinks by m_springbackSpeed units a second; once it is within m_minRadius the blob relaxes and
// bounces up from 10 units below its start over 0.4 s (elastic ease-out), then hides.
#include "framework/input/SlimeController.h"

namespace Basalt {

class SlimeStretchController : public SlimeController {
public:
    float m_springbackSpeed = 6000;
    int32_t SpringbackAnimID = 0;

    void StartController(Platform::Vector2 pos);
    void MoveController(Platform::Vector2 direction, float distance);
    void EndController();

    bool IsSpringingBack() const { return m_springback; }

    void OnUpdate() override;

private:
    void SpringbackAnim();
    void SpringbackAnimUpdate(float nowValue);
    void SpringbackAnimComplete();

    bool m_springback = false;
    bool m_startPlaySpringbackAnim = false;
    Platform::Vector2 m_startPosition;
};

} // namespace Basalt
