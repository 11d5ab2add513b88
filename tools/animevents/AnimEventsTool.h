#pragma once
// animevents — the authors' tool for animator event data (framework/animation).
//
//   animevents hash NAME... [--variant N]
//       Each name's hash (Platform::Animator::StringToHash) and, with a variant, the lookup key
//       hash × 1000 + N (32-bit wrap-around), one line per name: "<name>  <hash>  <key>".
//   animevents build SOURCE OUT
//       Writes the AnimatorEventAsset (AnimatorEventAsset.h) that SOURCE describes, as
//       AnimatorEventEmitter::SaveData writes it: keys computed from the names, events sorted by
//       time, no "Owner" variable. Pack OUT with bundletool as the type "AnimatorEventAsset".
//   animevents inspect ASSET [--controller CTRL]
//       Prints every state and its events and the variables; warns about duplicate keys (in the
//       runtime's words), unsorted events and, with a controller, keys that name none of its states.
//   animevents controller CTRL
//       Prints the controller's parameters, layers, states with both hashes, and transitions.
//   animevents simulate ASSET CTRL --seconds S --fps F [--set NAME=VALUE@T]... [--play STATE@T]...
//       Runs the real emitter on the real animator on a manual clock for S seconds at F frames per
//       second and prints every state entry and exit and every firing. --set writes a parameter
//       at time T (a number for Float and Int parameters; true/false for Bool; anything for a
//       Trigger, which it sets); --play plays a state (short name or full path) at time T.
//       Clips: the controller's clips are read from "<clip name>.json" beside CTRL; a missing one
//       plays as a state without a clip. Event kinds this tool does not know are simulated by a
//       stand-in that records its firing.
//   animevents clip CLIP
//       The clip's name, length, looping and its embedded events (time, function, parameters),
//       marking the events a clip player never dispatches (at 0 and at the length).
//   animevents timeline TEXT --module LIB [--speed S]
//       An action timeline (framework/animation/act/ActObject.h) whose event kinds come from the
//       game-module library LIB, loaded as the launcher loads the game module: every event with
//       its kind, trigger time, duration, looping and interruptibility, the timeline's Duration,
//       and a simulated play at speed S (1) in steps of 1/30 s printing each trigger and stop
//       with the game time of its step; looping events that hold the play are stopped one
//       second after the end. The kinds' hooks run for real, with no owner object.
//
// The authoring file (SOURCE), JSON:
//     { "states": [
//         { "layer": "Base Layer", "state": "Run", "variant": 0, "layerIndex": 0,   variant, layerIndex optional
//           "events": [
//             { "kind": "Games.FootstepEvent", "time": 0.5,                   kind, time required
//               "critical": false, "enabled": true, "stopByAnimator": false,   optional
//               "owner": "UseOwner",                                           or "SpecifySceneObject"
//               "conditions": [ { "parameter": "Speed", "type": "Float",       Int, Float, Boolean
//                                 "mode": "GreaterThan", "value": 0.5 } ],     Equal ... LessEqualThan
//               "fields": { "foot": "left" } } ] } ],                          the kind's own fields
//       "variables": [ { "kind": "VarFloat", "name": "power", "value": 2, "useVariable": false } ] }
// An event of a kind registered in this tool is checked and written in its canonical form; the
// fields of another kind are written as given (with a note on standard error).
//
// Every command returns its exit code: 0 done, 1 bad input (the reason on the error stream),
// 64 wrong usage.
#include <iosfwd>
#include <string>
#include <vector>

namespace AnimEvents {

constexpr int EXIT_OK = 0;
constexpr int EXIT_BAD_INPUT = 1;
constexpr int EXIT_USAGE = 64;

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace AnimEvents
