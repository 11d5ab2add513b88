#pragma once
// MoveController: turns the joystick's stick values into camera-relative ground movement
// through the character controller on the same object.
//
//     auto* cc = player->AddComponent<Platform::CharacterController>();
//     auto* move = player->AddComponent<Basalt::MoveController>();   // after the joystick exists
//     move->runSpeed = 6;
//
// While enabled it listens to OnMove of the current joystick (JoystickBase::Get()). A stick event
// asks for full runSpeed (the deflection does not scale it) in the stick's direction turned by the
// main camera's rotation and laid flat; the next frame on the ground moves the speed towards it
// (by acceleration per second, or at once when acceleration <= 0), sets the horizontal velocity
// and faces the character along the direction; in the air the horizontal velocity keeps its last
// value. Gravity always pulls; the controller is moved by velocity x frame time; the speed goes
// to the animator's float parameter moveParam. Each frame asks again: without stick events the
// speed falls back to 0. With canMove false it does not start or keep moving.
//
// It needs a character controller and a joystick: when either is missing as it becomes enabled
// (or, enabled before the first frame, still missing at its first frame), it logs one error on
// the Input logger and stays inert until it is enabled again.
//
// The animator (Platform::Animator on the same object) is taken once, when the component is
// created; without one, or with an empty moveParam, no parameter is written.
#include "platform/Animator.h"
#include "platform/CharacterController.h"
#include "platform/Component.h"
#include "platform/Math.h"

#include <string>

namespace Basalt {

class JoystickBase;

class MoveController : public Platform::Component {
public:
    float runSpeed = 10;
    float acceleration = 0;
    float gravity = 20;
    std::string moveParam = "Speed";
    bool canMove = true;

    void Move(float xAxisValue, float zAxisValue);

    float MoveSpeed() const { return m_moveSpeed; }
    Platform::Vector3 MoveDirection() const { return m_moveDirection; }
    Platform::Vector3 Velocity() const { return m_velocity; }
    bool IsInert() const { return m_inert; }

    void OnCreate() override;
    void OnEnable() override;
    void OnStart() override;
    void OnDisable() override;
    void OnUpdate() override;

private:
    bool Subscribe();

    Platform::Ref<Platform::Animator> m_animator;
    Platform::Ref<Platform::CharacterController> m_charcterController;
    Platform::Ref<JoystickBase> m_joystick;
    float m_moveSpeed = 0;
    float m_maxSpeed = 0;
    Platform::Vector3 m_moveDirection;
    Platform::Vector3 m_velocity;
    bool m_started = false;
    bool m_inert = false;
};

} // namespace Basalt
