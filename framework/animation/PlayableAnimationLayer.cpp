#include "framework/animation/PlayableAnimationLayer.h"

#include "framework/animation/PlayableAnimation.h"
#include "platform/AnimationClip.h"
#include "platform/GameObject.h"
#include "platform/TypeRegistry.h"

#include <algorithm>
#include <cmath>

namespace Basalt {

namespace {

// x modulo length for x >= 0, without the division in the common case of the first pass.
inline double InLoop(double x, double length) { return x >= 0 && x < length ? x : std::fmod(x, length); }

// InLoop(cur, length), knowing preInLoop == InLoop(pre, length), without the division when the
// step stays within one loop — and the same value to the last bit: cur − pre is exact when the
// two are within a factor of 2 (or pre is 0), so preInLoop + (cur − pre) is cur less the same
// whole loops as pre, which fmod gives exactly, as long as it lands in [0, length).
inline double NextInLoop(double pre, double cur, double preInLoop, double length)
{
    if (pre == 0 || (pre > 0 && cur >= pre * 0.5 && cur <= pre * 2)) {
        const double r = preInLoop + (cur - pre);
        if (r >= 0 && r < length)
            return r;
    }
    return InLoop(cur, length);
}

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

void PlayableAnimationLayer::ClearPort(int port)
{
    Port& p = m_ports[port];
    p.player = {};
    p.clip.Reset();
    p.time = 0;
    p.timeInLoop = 0;
    p.used = false;
    m_portReceivers[port].of = nullptr; // (its table keeps its room)
}

void PlayableAnimationLayer::DestroyPort(int port)
{
    ClearPort(port);
    const Platform::Playable input = m_mixer.GetInput(port);
    if (input.IsValid())
        m_graph.DestroyPlayable(input);
}

namespace {
template <class Port>
void Take(Port& port, const Platform::AnimationClipPlayable& player, const Platform::AnimationClip* clip)
{
    port.player = player;
    port.clip = ClipRef(clip);
    port.time = player.GetTime();
    port.timeInLoop = clip ? InLoop(port.time, clip->Length()) : 0;
    port.used = player.IsValid();
}
} // namespace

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
        Take(m_ports[m_curInputPort], player, clip);
        m_portReceivers[m_curInputPort].of = nullptr;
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
        Take(m_ports[m_curInputPort], player, clip);
        m_portReceivers[m_curInputPort].of = nullptr;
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

void PlayableAnimationLayer::Update(float deltaTime)
{
    // Nothing without a current clip, or once the graph is gone. The mixer is asked only
    // before a change that does not go through a player: a player that answers vouches for its
    // graph, and one that does not sends the step here too. (So a mixer destroyed on its own,
    // its graph alive, leaves the players it had running.)
    if (!m_curClip.Get())
        return;
    const double d = static_cast<double>(m_simulationSpeed) * deltaTime;
    if (m_isTransition && !m_mixer.IsValid())
        return;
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
        if (!m_ports[port].used)
            continue;
        const Step step = Advance(port, d);
        if (step == Step::Interrupted)
            return;
        if (step == Step::Gone) {
            if (!m_mixer.IsValid())
                return;
            ClearPort(port);
        } else if (step == Step::Finished) {
            if (m_isTransition)
                EndTransitionAt(m_curInputPort);
            if (port != m_curInputPort)
                DestroyPort(port);
        } else {
            stillPlaying = true;
        }
    }
    if (!stillPlaying && m_autoSwitchAnimation && m_mixer.IsValid() && !FallBack())
        End();
}

[[gnu::always_inline]] inline PlayableAnimationLayer::Step PlayableAnimationLayer::Advance(int index, double d)
{
    Port& port = m_ports[index];
    const Platform::AnimationClip* clipOrNull = port.clip.Get();
    if (!clipOrNull) // the clip object is gone: a player still there counts as finished
        return port.player.IsValid() ? Step::Finished : Step::Gone;
    const Platform::AnimationClip& clip = *clipOrNull;
    if (NeedPauseAnim)
        return AdvancePaused(index, clip, d);
    double pre = port.time;
    double cur = pre + d;
    const double length = clip.Length();
    double preInLoop = port.timeInLoop; // what the last step found for the same time
    // One look-up: set the time and learn the one it had.
    double had = cur;
    if (!port.player.ExchangeTime(had))
        return Step::Gone;
    if (had != pre) { // moved by something else since: from its own time
        pre = had;
        cur = pre + d;
        preInLoop = InLoop(pre, length);
        port.player.SetTime(cur);
    }
    const double curInLoop = NextInLoop(pre, cur, preInLoop, length);
    if (std::isfinite(cur)) {
        port.time = cur;
        port.timeInLoop = curInLoop;
    }
    // The common step: no event in (pre, cur], no start, no end.
    const std::vector<float>& times = clip.EventTimes();
    bool events = false;
    if (preInLoop < curInLoop)
        for (const float t : times)
            if (preInLoop < t) {
                events = t <= curInLoop;
                break;
            }
    const bool looping = clip.IsLooping();
    const bool starts = looping ? preInLoop == 0 || curInLoop < preInLoop : pre == 0;
    if (!events && !starts && (looping || pre < length))
        return Step::Playing;
    return Report(index, clip, pre, cur, preInLoop, curInLoop);
}

PlayableAnimationLayer::Step PlayableAnimationLayer::AdvancePaused(int index, const Platform::AnimationClip& clip, double d)
{
    Port& port = m_ports[index];
    const Platform::AnimationClip* unused = nullptr;
    double pre = 0;
    if (!port.player.GetState(unused, pre))
        return Step::Gone;
    double cur = pre + d;
    float pause = 0;
    if (GetPauseAnimInfo(clip.Name(), pause)) {
        if (pre >= pause) {
            port.time = pre;
            port.timeInLoop = InLoop(pre, clip.Length());
            return Step::Playing;
        }
        cur = std::min(cur, static_cast<double>(pause));
    }
    port.player.SetTime(cur);
    const double length = clip.Length();
    const double curInLoop = InLoop(cur, length);
    if (std::isfinite(cur)) {
        port.time = cur;
        port.timeInLoop = curInLoop;
    }
    return Report(index, clip, pre, cur, InLoop(pre, length), curInLoop);
}

PlayableAnimationLayer::Step PlayableAnimationLayer::Report(int index, const Platform::AnimationClip& clip, double pre,
                                                            double cur, double preInLoop, double curInLoop)
{
    (void)cur;
    // The clip outlives its player: callbacks below may replace the player, not the clip.
    const uint64_t commands = m_commands;
    // Events in (pre, cur] of the clip, both in its loop; none for a step that wraps.
    const std::vector<float>& times = clip.EventTimes();
    if (preInLoop < curInLoop) {
        for (size_t e = 0; e < times.size(); ++e) {
            if (!(preInLoop < times[e]))
                continue;
            if (times[e] > curInLoop)
                break; // ordered by time
            if (!Dispatch(index, clip, e))
                return Step::Interrupted;
        }
    }
    // A start: a looping clip at the top of a loop or wrapping past its end; a one-shot only at
    // its very beginning (held past its end it is not starting again).
    const bool starts = clip.IsLooping() ? preInLoop == 0 || curInLoop < preInLoop : pre == 0;
    if (starts) {
        if (PlayableAnimation* owner = m_playableAnimation)
            owner->OnAnimationStart(clip.Name());
        if (commands != m_commands || !m_mixer.IsValid())
            return Step::Interrupted;
    }
    const double length = clip.Length();
    if (clip.IsLooping() || pre < length)
        return Step::Playing;
    const std::string& name = clip.Name();
    const auto flag = m_animFinishFlag.find(name);
    if (flag != m_animFinishFlag.end() && !flag->second) {
        flag->second = true;
        if (PlayableAnimation* owner = m_playableAnimation)
            owner->OnAnimationFinished(name);
        if (commands != m_commands || !m_mixer.IsValid())
            return Step::Interrupted;
    }
    return Step::Finished;
}

bool PlayableAnimationLayer::Dispatch(int index, const Platform::AnimationClip& clip, size_t e)
{
    PortReceivers& port = m_portReceivers[index];
    const std::vector<Platform::AnimationEvent>& events = clip.Events();
    if (port.of != &clip || port.at != m_receivers || port.lists.size() != events.size()) {
        // The receivers of each event, looked up by name once (again when they change).
        port.lists.assign(events.size(), nullptr);
        for (size_t i = 0; i < events.size(); ++i)
            if (const auto found = m_eventFunctions.find(events[i].functionName); found != m_eventFunctions.end())
                port.lists[i] = &found->second;
        port.of = &clip;
        port.at = m_receivers;
    }
    std::vector<EventFunctionInfo>* listOrNull = port.lists[e];
    if (!listOrNull)
        return true;
    if (m_methodsVersion != Platform::TypeRegistry::MethodsVersion()) {
        // Types were registered or removed since: the methods are found again by name.
        m_methodsVersion = Platform::TypeRegistry::MethodsVersion();
        for (auto& [name, receivers] : m_eventFunctions)
            for (EventFunctionInfo& info : receivers) {
                Platform::Component* target = info.m_obj.Get();
                const Platform::TypeInfo* type = target ? Platform::TypeRegistry::OfObject(*target) : nullptr;
                const Platform::MethodInfo* method = type ? type->FindMethod(name) : nullptr;
                info.m_method = method && method->argumentCount <= 1 ? method : nullptr;
                if (info.m_method)
                    info.m_paramType = KindOf(*info.m_method);
            }
    }
    const Platform::AnimationEvent& evt = events[e];
    const uint64_t commands = m_commands;
    const uint64_t receivers = m_receivers;
    std::vector<EventFunctionInfo>& list = *listOrNull;
    for (size_t i = 0; i < list.size();) {
        Platform::Component* target = list[i].m_obj.Get();
        if (!target || target->IsDestroyRequested()) {
            // Gone since it was resolved: never called again.
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            if (list.empty()) {
                m_eventFunctions.erase(evt.functionName);
                ++m_receivers;
                break;
            }
            continue;
        }
        if (const Platform::MethodInfo* method = list[i].m_method) {
            static const std::vector<Platform::Value> none;
            const int32_t kind = list[i].m_paramType;
            if (kind != 0) {
                m_args.resize(1);
                switch (kind) {
                case 1: m_args[0] = static_cast<int64_t>(evt.intParameter); break;
                case 2: m_args[0] = static_cast<double>(evt.floatParameter); break;
                case 3: m_args[0] = evt.stringParameter; break;
                default: m_args[0] = evt.objectReference.Get(); break;
                }
            }
            Platform::TypeRegistry::Invoke(*target, *method, kind == 0 ? none : m_args);
        }
        if (commands != m_commands || !m_mixer.IsValid())
            return false;
        if (receivers != m_receivers)
            break; // the receivers changed under us: the rest of this event is not sent
        ++i;
    }
    return true;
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
            if (m_eventFunctions.empty())
                m_methodsVersion = Platform::TypeRegistry::MethodsVersion();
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
