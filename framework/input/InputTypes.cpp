#include "framework/input/InputTypes.h"

#include "framework/input/Joystick.h"
#include "framework/input/MoveController.h"
#include "framework/input/ParametricPlane.h"
#include "framework/input/SlimeJoystick.h"
#include "framework/input/ThirdPersonCamera.h"
#include "framework/input/TouchInput.h"
#include "platform/TypeRegistry.h"
#include "platform/WorldTypes.h"

namespace Basalt {

void RegisterInputTypes()
{
    using Platform::TypeRegistry;
    Platform::RegisterWorldTypes();
    TypeRegistry::Register<TouchInput, Platform::Component>("Basalt.TouchInput")
        .Field("enable2FingersGesture", &TouchInput::enable2FingersGesture)
        .Field("longTapTime", &TouchInput::longTapTime)
        .Field("stationnaryTolerance", &TouchInput::stationnaryTolerance)
        .Field("swipeTolerance", &TouchInput::swipeTolerance)
        .Field("minPinchLength", &TouchInput::minPinchLength)
        .Field("minTwistAngle", &TouchInput::minTwistAngle);
    TypeRegistry::Register<JoystickBase, Platform::Component>("Basalt.JoystickBase")
        .Field("m_HorizontalAxisName", &JoystickBase::m_HorizontalAxisName)
        .Field("m_VerticalAxisName", &JoystickBase::m_VerticalAxisName)
        .Field("m_ShowWhenSwipe", &JoystickBase::m_ShowWhenSwipe)
        .Field("m_KeyboardSimulation", &JoystickBase::m_KeyboardSimulation);
    TypeRegistry::Register<Joystick, JoystickBase>("Basalt.Joystick")
        .Field("m_MovementRange", &Joystick::m_MovementRange)
        .Field("m_JoystickMoveAxis", &Joystick::m_JoystickMoveAxis)
        .Field("m_JoystickShowType", &Joystick::m_JoystickShowType)
        .Field("m_JoystickActiveArea", &Joystick::m_JoystickActiveArea)
        .Field("m_MoveStickBase", &Joystick::m_MoveStickBase)
        .Field("m_JoystickBase", &Joystick::m_JoystickBase)
        .Field("m_Stick", &Joystick::m_Stick);
    TypeRegistry::Register<SlimeController, Platform::Component>("Basalt.SlimeController");
    TypeRegistry::Register<SlimeStretchController, SlimeController>("Basalt.SlimeStretchController")
        .Field("m_springbackSpeed", &SlimeStretchController::m_springbackSpeed);
    TypeRegistry::Register<SlimeClickController, SlimeController>("Basalt.SlimeClickController")
        .Field("m_FromScale", &SlimeClickController::m_FromScale)
        .Field("m_ToScale", &SlimeClickController::m_ToScale)
        .Field("m_randVR", &SlimeClickController::m_randVR)
        .Field("m_MoveV", &SlimeClickController::m_MoveV);
    TypeRegistry::Register<FingerLightController, Platform::Component>("Basalt.FingerLightController");
    TypeRegistry::Register<SlimeJoystick, JoystickBase>("Basalt.SlimeJoystick")
        .Field("m_SlimeStretchController", &SlimeJoystick::m_SlimeStretchController)
        .Field("m_SlimeClickController", &SlimeJoystick::m_SlimeClickController)
        .Field("m_FingerLightController", &SlimeJoystick::m_FingerLightController)
        .Field("m_MaxMoveRadius", &SlimeJoystick::m_MaxMoveRadius);
    TypeRegistry::Register<ParametricPlane, Platform::Component>("Basalt.ParametricPlane")
        .Field("m_Width", &ParametricPlane::m_Width)
        .Field("m_Height", &ParametricPlane::m_Height)
        .Field("m_SubdivisionsWidth", &ParametricPlane::m_SubdivisionsWidth)
        .Field("m_SubdivisionsHeight", &ParametricPlane::m_SubdivisionsHeight)
        .Field("m_Invert", &ParametricPlane::m_Invert)
        .Field("m_InvertNormal", &ParametricPlane::m_InvertNormal)
        .Field("m_PlaneAlignType", &ParametricPlane::m_PlaneAlignType);
    TypeRegistry::Register<ThirdPersonCamera, Platform::Component>("Basalt.ThirdPersonCamera")
        .Field("targetTransform", &ThirdPersonCamera::targetTransform)
        .Field("targetOffset", &ThirdPersonCamera::targetOffset)
        .Field("distance", &ThirdPersonCamera::distance)
        .Field("pitchAngle", &ThirdPersonCamera::pitchAngle)
        .Field("yawAngle", &ThirdPersonCamera::yawAngle)
        .Field("isSmooth", &ThirdPersonCamera::isSmooth)
        .Field("smoothTime", &ThirdPersonCamera::smoothTime);
    TypeRegistry::Register<MoveController, Platform::Component>("Basalt.MoveController")
        .Field("runSpeed", &MoveController::runSpeed)
        .Field("acceleration", &MoveController::acceleration)
        .Field("gravity", &MoveController::gravity)
        .Field("moveParam", &MoveController::moveParam)
        .Field("canMove", &MoveController::canMove);
}

} // namespace Basalt
