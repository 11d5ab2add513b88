/*
 * Drives a character from joystick events in two halves. Move only records a direction and a
 * requested speed; OnUpdate later spends that request on the character controller and clears it,
 * so holding the speed takes a new event each frame. Subscribing happens in OnEnable, or in
 * OnStart if something was still absent before the first frame.
 */
#include "framework/input/MoveController.h"

#include "framework/diagnostics/Log.h"
#include "framework/input/JoystickBase.h"
#include "platform/Camera.h"
#include "platform/GameObject.h"
#include "platform/Time.h"
#include "platform/VectorMath.h"

namespace Basalt {

void MoveController::OnCreate()
{
    m_animator = GetComponent<Platform::Animator>();
    m_charcterController = GetComponent<Platform::CharacterController>();
}

bool MoveController::Subscribe()
{
    if (!m_charcterController)
        m_charcterController = GetComponent<Platform::CharacterController>();
    JoystickBase* joystick = JoystickBase::Get();
    if (!m_charcterController || !joystick)
        return false;
    m_joystick = joystick;
    joystick->OnMove.Subscribe(MoveHandler(this, &MoveController::Move));
    return true;
}

void MoveController::OnEnable()
{
    m_inert = false;
    if (Subscribe())
        return;
    // Before the first frame the joystick may still be on its way (objects made after this one).
    if (!m_started)
        return;
    m_inert = true;
    Log::Input().Error("MoveController on \"" + GetGameObject().Name()
        + "\" needs a character controller and a joystick; it stays inert.");
}

void MoveController::OnStart()
{
    m_started = true;
    // A subscription made in OnEnable must not be repeated, since Move would then run twice per
    // event.
    if (m_joystick || m_inert)
        return;
    if (!Subscribe()) {
        m_inert = true;
        Log::Input().Error("MoveController on \"" + GetGameObject().Name()
            + "\" needs a character controller and a joystick; it stays inert.");
    }
}

void MoveController::OnDisable()
{
    if (JoystickBase* joystick = m_joystick.Get())
        joystick->OnMove.Unsubscribe(MoveHandler(this, &MoveController::Move));
    m_joystick.Reset();
}

void MoveController::Move(float x, float z)
{
    Platform::Vector3 direction { x, 0, z };
    if (const Platform::Camera* camera = Platform::Camera::Main())
        direction = camera->GetTransform().Rotation() * direction;
    // Flattened after the camera rotation and normalised after that, so a pitched camera neither
    // tilts nor shortens the movement.
    direction.y = 0;
    m_moveDirection = Platform::Normalize(direction);
    m_maxSpeed = runSpeed;
}

void MoveController::OnUpdate()
{
    Platform::CharacterController* cc = m_charcterController.Get();
    if (m_inert || !cc || !m_joystick)
        return;
    const float dt = Platform::Time::DeltaTime();
    if (cc->IsGrounded()) {
        if (!canMove)
            m_maxSpeed = 0;
        // With runSpeed 10, acceleration 20 and a frame of 0.02 s, the speed grows by 0.4 per
        // frame and reaches 10 after 25 frames.
        if (acceleration > 0)
            m_moveSpeed = Platform::MoveTowards(m_moveSpeed, m_maxSpeed, acceleration * dt);
        else
            m_moveSpeed = m_maxSpeed;
        // Replaces the whole vector, so the fall speed built up in the air returns to zero on the
        // ground. m_moveDirection outlives the request, which lets a decelerating character
        // continue the same way.
        m_velocity = m_moveDirection * m_moveSpeed;
        if (m_moveSpeed > 0) {
            Platform::Transform& t = GetTransform();
            t.SetRotation(Platform::LookRotation(m_moveDirection, { 0, 1, 0 }, t.Rotation()));
        }
    }
    m_velocity.y -= gravity * dt;
    cc->Move(m_velocity * dt);
    if (Platform::Animator* animator = m_animator.Get(); animator && !moveParam.empty())
        animator->SetFloat(moveParam, m_moveSpeed);
    // Cleared even in the air, where the request went unused.
    m_maxSpeed = 0;
}

} // namespace Basalt
