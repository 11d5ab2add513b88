#pragma once
// The mount lookup of the event kinds that place things on a character (HitDetectEvent,
// TemplateEvent): which transform their `position` is relative to.
//
// Only when space is not World and mount is not empty:
//   1. The search root is the caller. With Scene, mount is split at its first '.': the first part
//      names an instance made by a TemplateEvent of the state being fired (that state's
//      FindInstance); without it (or without a firing emitter or state) the firing stops with
//      "TemplateEvent - not find scene object {0}" (that name) on the AnimatorEvent logger at
//      Error. The mount name becomes the second part, or the instance's own name when there is
//      none, and the root becomes the instance.
//   2. When nothing is cached, or the cached mount is not the root itself, or mount changed since
//      it was cached, the name is looked up under the root (the root included, depth-first,
//      active or not) and, when found, cached with the current mount text. When nothing is found
//      the previous cache stays (as authored data has always behaved).
// The reference is the cached mount when there is one (and it lives), else the caller's transform.
#include "framework/animation/AnimatorEventTypes.h"
#include "platform/Object.h"

#include <string>

namespace Platform {
class GameObject;
class Transform;
} // namespace Platform

namespace Basalt {

// False when the firing stops; otherwise reference is set.
bool LookUpMount(Platform::GameObject& caller, TemplateEventSpace space, const std::string& mount, std::string& prevMount,
    Platform::Ref<Platform::Transform>& prevMountTransform, Platform::Transform*& reference);

namespace Detail {
// The emitter firing now (AnimatorEventEmitter::current), its scene object's name and its
// firing state's name; empty texts when there is none.
std::string FiringEmitterName();
std::string FiringStateName();
// The named message with the caller as its parameter, to the caller's components (none for an
// empty name or a gone caller).
void SendCallerMessage(const Platform::Ref<Platform::GameObject>& caller, const std::string& name);
} // namespace Detail

} // namespace Basalt
