#include "framework/animation/PlayableAnimationLayer.h"

#include "framework/animation/PlayableAnimation.h"
#include "platform/AnimationClip.h"
#include "platform/GameObject.h"
#include "platform/TypeRegistry.h"

#include <algorithm>
#include <cmath>

namespace Basalt {

namespace {

Platform::Ref<Platform::AnimationClip> ClipRef(const Platform::AnimationClip* clip)
{
    return Platform::Ref<Platform::AnimationClip>(const_cast<Platform::AnimationClip*>(clip));
}

int32_t KindOf(const Platform::MethodInfo& method)
{
    if (method.argumentCount == 0)
        return 0;
    switch (method.ParameterType(0)) {
    case Platform::MethodParameterType::Integer: return 1;
    case Platform::MethodParameterType::Float: return 2;
    case Platform::MethodParameterType::Text: return 3;
    default: return 4;
    }
}

} // namespace

void PlayableAnimationLayer::Init(PlayableAnimation* playableAnimation, Platform::PlayableGraph graph,
                                  Platform::AnimationLayerMixerPlayable layerMixer, int layerInput)
{
    m_playableAnimation = playableAnimation;
    m_graph = graph;
    m_layerInput = layerInput;
    m_mixer = Platform::AnimationMixerPlayable::Create(graph, 2);
    if (graph.Connect(m_mixer, 0, layerMixer, layerInput))
        layerMixer.SetInputWeight(layerInput, 1);
}

Platform::AnimationClipPlayable PlayableAnimationLayer::PlayerOn(int port) const
{
    return Platform::AnimationClipPlayable::From(m_mixer.GetInput(port));
}

bool PlayableAnimationLayer::IsAnimPlaying(std::string_view name) const
{
    const Platform::AnimationClip* clip = m_curClip.Get();
    return clip && clip->Name() == name;
}

bool PlayableAnimationLayer::GetPauseAnimInfo(const std::string& animName, float& pauseTime) const
{
    const auto it = m_pauseAnimInfos.find(animName);
    if (it == m_pauseAnimInfos.end())
        return false;
    pauseTime = it->second;
    return true;
}

void PlayableAnimationLayer::PlayAnimation(const Platform::AnimationClip* clip, float simulationSpeed,
                                           bool autoSwitchAnimation, float fadeTime)
{
    if (!clip)
        return;
    ++m_commands;
    m_simulationSpeed = simulationSpeed;
    m_autoSwitchAnimation = autoSwitchAnimation;
    if (clip->IsLooping()) {
        const auto same = std::find_if(m_loopAnimations.begin(), m_loopAnimations.end(),
                                       [&](const PlayAnimationInfo& info) { return info.clip.Get() == clip; });
        if (same != m_loopAnimations.end()) {
            same->simulationSpeed = simulationSpeed;
            same->autoSwitchAnimation = autoSwitchAnimation;
            same->fadeTime = fadeTime;
        } else {
            m_loopAnimations.push_back({ ClipRef(clip), simulationSpeed, autoSwitchAnimation, fadeTime });
        }
    }
    CrossFade(clip, fadeTime);
}

void PlayableAnimationLayer::DestroyPort(int port)
{
    m_ports[port] = {};
    const Platform::Playable input = m_mixer.GetInput(port);
    if (input.IsValid())
        m_graph.DestroyPlayable(input);
}

void PlayableAnimationLayer::CrossFade(const Platform::AnimationClip* clip, float fadeTime)
{
    if (!m_mixer.IsValid()) {
        m_curClip.Reset();
        return;
    }
    Platform::AnimationClipPlayable player = Platform::AnimationClipPlayable::Create(m_graph, clip);
    player.Pause();
    const Platform::AnimationClip* current = m_curClip.Get();
    if (!current || fadeTime == 0 || current == clip || !m_mixer.GetInput(m_curInputPort).IsValid()) {
        DestroyPort(0);
        DestroyPort(1);
        m_graph.Connect(player, 0, m_mixer, m_curInputPort);
        m_ports[m_curInputPort] = player;
        m_mixer.SetInputWeight(m_curInputPort, 1);
        m_mixer.SetInputWeight(1 - m_curInputPort, 0);
        m_isTransition = false;
        m_curTransitionTime = 0;
        m_totalTransitionTime = 0;
    } else {
        const int previous = m_curInputPort;
        m_curInputPort = 1 - m_curInputPort;
        DestroyPort(m_curInputPort);
        m_graph.Connect(player, 0, m_mixer, m_curInputPort);
        m_ports[m_curInputPort] = player;
        m_mixer.SetInputWeight(m_curInputPort, 0);
        m_mixer.SetInputWeight(previous, 1);
        m_isTransition = true;
        m_totalTransitionTime = fadeTime;
        m_curTransitionTime = 0;
    }
    ResolveReceivers(*clip);
    m_animFinishFlag[clip->Name()] = false;
    m_curClip = ClipRef(clip);
}

void PlayableAnimationLayer::EndTransitionAt(int currentPort)
{
    m_isTransition = false;
    m_mixer.SetInputWeight(currentPort, 1);
    m_mixer.SetInputWeight(1 - currentPort, 0);
    DestroyPort(1 - currentPort);
}

namespace {
// x modulo length for x >= 0, without the division in the common case of the first pass.
inline double InLoop(double x, double length) { return x >= 0 && x < length ? x : std::fmod(x, length); }
} // namespace

void PlayableAnimationLayer::Update(float deltaTime)
{
    // The players this layer put on the mixer read invalid once the graph (or they) are gone;
    // with none left the layer falls back or ends below.
    if (!m_curClip.Get())
        return;
    const double d = static_cast<double>(m_simulationSpeed) * deltaTime;
    if (m_isTransition) {
        m_curTransitionTime += static_cast<float>(d);
        const float w = m_totalTransitionTime > 0 ? std::clamp(m_curTransitionTime / m_totalTransitionTime, 0.0f, 1.0f) : 1.0f;
        m_mixer.SetInputWeight(m_curInputPort, w);
        m_mixer.SetInputWeight(1 - m_curInputPort, 1 - w);
        if (w >= 1)
            EndTransitionAt(m_curInputPort);
    }
    bool stillPlaying = false;
    for (int port = 0; port < 2; ++port) {
        const Platform::AnimationClipPlayable player = m_ports[port];
        const Platform::AnimationClip* clip = nullptr;
        double pre = 0;
        if (!player.GetState(clip, pre)) {
            m_ports[port] = {};
            continue;
        }
        bool interrupted = false;
        const bool finished = !clip || Advance(player, *clip, pre, d, &interrupted);
        if (interrupted)
            return; // a callback gave a command (or destroyed the graph); it holds from here on
        if (finished) {
            if (m_isTransition)
                EndTransitionAt(m_curInputPort);
            if (port != m_curInputPort)
                DestroyPort(port);
        } else {
            stillPlaying = true;
        }
    }
    if (!stillPlaying && m_autoSwitchAnimation && !FallBack())
        End();
}

bool PlayableAnimationLayer::Advance(const Platform::AnimationClipPlayable& player, const Platform::AnimationClip& clip, double pre,
                                     double d, bool* interrupted)
{
    const uint64_t commands = m_commands;
    double cur = pre + d;
    if (NeedPauseAnim) {
        float pause = 0;
        if (GetPauseAnimInfo(clip.Name(), pause)) {
            if (pre >= pause)
                return false;
            cur = std::min(cur, static_cast<double>(pause));
        }
    }
    player.SetTime(cur);
    const double length = clip.Length();
    // The clip outlives its player: callbacks below may replace the player, not the clip.
    const std::string& name = clip.Name();
    const double preInLoop = InLoop(pre, length);
    const double curInLoop = InLoop(cur, length);
    Dispatch(clip, preInLoop, curInLoop, interrupted);
    if (*interrupted)
        return false;
    // A start: a looping clip at the top of a loop or wrapping past its end; a one-shot only at
    // its very beginning (held past its end it is not starting again).
    const bool starts = clip.IsLooping() ? preInLoop == 0 || curInLoop < preInLoop : pre == 0;
    if (starts) {
        if (PlayableAnimation* owner = m_playableAnimation)
            owner->OnAnimationStart(name);
        if (commands != m_commands || !m_mixer.IsValid()) {
            *interrupted = true;
            return false;
        }
    }
    if (clip.IsLooping() || pre < length)
        return false;
    const auto flag = m_animFinishFlag.find(name);
    if (flag != m_animFinishFlag.end() && !flag->second) {
        flag->second = true;
        if (PlayableAnimation* owner = m_playableAnimation)
            owner->OnAnimationFinished(name);
        if (commands != m_commands || !m_mixer.IsValid()) {
            *interrupted = true;
            return false;
        }
    }
    return true;
}

void PlayableAnimationLayer::Dispatch(const Platform::AnimationClip& clip, double from, double to, bool* interrupted)
{
    const std::vector<float>& times = clip.EventTimes();
    if (times.empty() || !(from < to))
        return; // no events, no step, or a step that wraps past the end
    const uint64_t commands = m_commands;
    for (size_t e = 0; e < times.size(); ++e) {
        if (!(from < times[e]))
            continue;
        if (times[e] > to)
            break; // ordered by time
        const Platform::AnimationEvent& evt = clip.Events()[e];
        const auto found = m_eventFunctions.find(evt.functionName);
        if (found == m_eventFunctions.end())
            continue;
        const uint64_t receivers = m_receivers;
        std::vector<EventFunctionInfo>& list = found->second;
        for (size_t i = 0; i < list.size();) {
            Platform::Component* target = list[i].m_obj.Get();
            if (!target || target->IsDestroyRequested()) {
                // Gone since it was resolved: never called again.
                list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                if (list.empty()) {
                    m_eventFunctions.erase(found);
                    ++m_receivers;
                    break;
                }
                continue;
            }
            Platform::Value arg;
            switch (list[i].m_paramType) {
            case 1: arg = static_cast<int64_t>(evt.intParameter); break;
            case 2: arg = static_cast<double>(evt.floatParameter); break;
            case 3: arg = evt.stringParameter; break;
            case 4: arg = evt.objectReference.Get(); break;
            default: break;
            }
            if (list[i].m_paramType == 0)
                Platform::TypeRegistry::Invoke(*target, evt.functionName);
            else
                Platform::TypeRegistry::Invoke(*target, evt.functionName, { std::move(arg) });
            if (commands != m_commands || !m_mixer.IsValid()) {
                *interrupted = true;
                return;
            }
            if (receivers != m_receivers)
                break; // the receivers changed under us: the rest of this event is not sent
            ++i;
        }
    }
}

void PlayableAnimationLayer::ResolveReceivers(const Platform::AnimationClip& clip)
{
    std::vector<Platform::Component*> scripts;
    bool taken = false;
    for (const Platform::AnimationEvent& evt : clip.Events()) {
        if (m_eventFunctions.contains(evt.functionName))
            continue;
        if (!taken) {
            taken = true;
            if (m_playableAnimation)
                scripts = Platform::TypeRegistry::ScriptComponents(m_playableAnimation->GetGameObject());
        }
        for (Platform::Component* component : scripts) {
            const Platform::TypeInfo* type = Platform::TypeRegistry::OfObject(*component);
            const Platform::MethodInfo* method = type ? type->FindMethod(evt.functionName) : nullptr;
            if (!method || method->argumentCount > 1)
                continue;
            m_eventFunctions[evt.functionName].push_back({ method, Platform::Ref<Platform::Component>(component), KindOf(*method) });
            ++m_receivers;
        }
    }
}

bool PlayableAnimationLayer::FallBack()
{
    if (m_loopAnimations.empty())
        return false;
    const PlayAnimationInfo last = m_loopAnimations.back();
    if (!last.clip.Get()) {
        m_loopAnimations.pop_back(); // its clip is gone
        return FallBack();
    }
    PlayAnimation(last.clip.Get(), last.simulationSpeed, last.autoSwitchAnimation, last.fadeTime);
    return true;
}

void PlayableAnimationLayer::End()
{
    ++m_commands;
    m_curClip.Reset();
    m_isTransition = false;
    DestroyPort(0);
    DestroyPort(1);
}

void PlayableAnimationLayer::StopAnimation(const Platform::AnimationClip* clip)
{
    if (!clip)
        return;
    ++m_commands;
    std::erase_if(m_loopAnimations, [&](const PlayAnimationInfo& info) { return info.clip.Get() == clip; });
    if (m_curClip.Get() == clip && !FallBack())
        End();
}

void PlayableAnimationLayer::Clear()
{
    ++m_commands;
    m_curClip.Reset();
    m_isTransition = false;
    DestroyPort(0);
    DestroyPort(1);
    m_loopAnimations.clear();
    m_eventFunctions.clear();
    ++m_receivers;
    m_pauseAnimInfos.clear();
    NeedPauseAnim = false;
}

} // namespace Basalt
