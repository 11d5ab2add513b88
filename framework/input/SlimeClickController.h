#pragma once
// SlimeClickController: the crush blob - a splat at a point that relaxes back while its scale
// eases from m_FromScale to m_ToScale over 0.2 s (elastic ease-out), then hides.
//
// CrushPolygonAnim(pos) shows it at pos and pushes every vertex outwards along its own angle by
// 0 to m_MoveV units in about k lobes (k uniform in [5, 5 + m_randVR], a random phase), twice,
// the second pass starting from the first's shape. Random numbers come from Platform::Random.
#include "framework/input/SlimeController.h"

namespace Basalt {

class SlimeClickController : public SlimeController {
public:
    Platform::Vector2 m_FromScale { 1.2f, 1.2f };
    Platform::Vector2 m_ToScale { 1, 1 };
    float m_randVR = 0.1f;
    float m_MoveV = 15;
    int32_t CrushPolygonAnimID = 0;

    void CrushPolygonAnim(Platform::Vector2 position);

private:
    void CrushPolygon();
    void CrushPolygonUpdate(float nowValue);
    void CrushPolygonComplete();
};

} // namespace Basalt
