#pragma once
// Registers the input components with the TypeRegistry, so object templates and scenes can hold
// them (each field under its own name):
//   Basalt.TouchInput             enable2FingersGesture, longTapTime, stationnaryTolerance,
//                                 swipeTolerance, minPinchLength, minTwistAngle
//   Basalt.JoystickBase           m_HorizontalAxisName, m_VerticalAxisName, m_ShowWhenSwipe,
//                                 m_KeyboardSimulation
//   Basalt.Joystick               m_MovementRange, m_JoystickMoveAxis, m_JoystickShowType,
//                                 m_JoystickActiveArea, m_MoveStickBase (numbers for the
//                                 enumerations), m_JoystickBase, m_Stick (object references)
//   Basalt.SlimeJoystick          m_SlimeStretchController, m_SlimeClickController,
//                                 m_FingerLightController, m_MaxMoveRadius
//   Basalt.SlimeController        (base of the two below)
//   Basalt.SlimeStretchController m_springbackSpeed
//   Basalt.SlimeClickController   m_FromScale, m_ToScale, m_randVR, m_MoveV
//   Basalt.FingerLightController
//   Basalt.ParametricPlane        m_Width, m_Height, m_SubdivisionsWidth, m_SubdivisionsHeight,
//                                 m_Invert, m_InvertNormal, m_PlaneAlignType
//   Basalt.ThirdPersonCamera      targetTransform, targetOffset, distance, pitchAngle, yawAngle,
//                                 isSmooth, smoothTime
//   Basalt.MoveController         runSpeed, acceleration, gravity, moveParam, canMove
// It also registers the engine layer's world components (Platform::RegisterWorldTypes).
namespace Basalt {

void RegisterInputTypes();

} // namespace Basalt
