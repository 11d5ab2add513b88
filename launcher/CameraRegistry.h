#pragma once
// CameraRegistry: the shared behaviour of MainCamera, UICamera and UIVFXCamera.
//
// Each registry is a component; when it is created it takes the Camera on its own scene object
// and stores it in its static Instance (the camera, not the registry), so the last one created
// wins. When that registry is destroyed, it clears Instance again if Instance is still its
// camera. Instance reads as none once the camera itself is destroyed. The three registries are
// independent of one another.
#include "launcher/Camera.h"
#include "platform/GameObject.h"

template <class Self>
class CameraRegistry : public Platform::Component {
public:
    static inline Platform::Ref<Camera> Instance;

    void OnCreate() override
    {
        m_camera = GetComponent<Camera>();
        Instance = m_camera;
    }
    void OnDestroy() override
    {
        if (Instance == m_camera)
            Instance.Reset();
    }

private:
    Platform::Ref<Camera> m_camera;
};
