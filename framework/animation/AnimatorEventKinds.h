#pragma once
// The event kinds of the framework, in one include, and their registration.
//
//     Basalt::RegisterAnimationTypes();   // registers the base, the emitter and every kind below
//
// Each kind is registered in the type registry under its own name (the "$type" of its stored
// form, AnimatorEvent.h) with its fields in declaration order, and declares its authoring menu
// entry (EventMenuAttribute, AnimatorEventTypes.h):
//   AnimatorParamEvent   "Animator/Parameter"     FunctionEvent    "Script/Function"
//   AudioEvent           "Audio/Sound"            HitDetectEvent   "Combat/Hit Detect"
//   BulletEvent          "Combat/Bullet"          MoveByEvent      "Motion/Move By"
//   CameraParamEvent     "Camera/Framing"         MoveToEvent      "Motion/Move To"
//   CameraShakeEvent     "Camera/Shake"           TemplateEvent    "Object/Template"
//                                                 TimeScaleEvent   "Time/Time Scale"
// Every message of the kinds goes to the AnimatorEvent logger at Error.
#include "framework/animation/AnimatorParamEvent.h"
#include "framework/animation/AudioEvent.h"
#include "framework/animation/BulletEvent.h"
#include "framework/animation/CameraParamEvent.h"
#include "framework/animation/CameraShakeEvent.h"
#include "framework/animation/FunctionEvent.h"
#include "framework/animation/HitDetectEvent.h"
#include "framework/animation/MoveByEvent.h"
#include "framework/animation/MoveToEvent.h"
#include "framework/animation/TemplateEvent.h"
#include "framework/animation/TimeScaleEvent.h"

namespace Basalt {

// Called by RegisterAnimationTypes; again is harmless.
void RegisterAnimatorEventKinds();

} // namespace Basalt
