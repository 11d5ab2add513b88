/*
 * Builds a small playable graph for the animator on the same object and drives its single layer,
 * here and on the components linked through m_relativePA. OnCreate must run first, because it
 * creates the graph, the mixer and the layer that the other calls work on. Most commands become a
 * short lambda that ForEachInChain applies to each linked component in turn, and the lambda's
 * result decides whether the walk goes on. Clips cross from one component to the next by name,
 * since each looks the name up among its own clips. Time reaches the layers through Evaluate
 * alone, either from OnUpdate in Auto mode or from a direct caller.
 */
#include "framework/animation/PlayableAnimation.h"

#include "platform/GameObject.h"
#include "platform/Time.h"
#include "platform/TypeRegistry.h"

#include <algorithm>
#include <array>

namespace Basalt {

namespace {

// Components already visited by one walk along the m_relativePA chain. Chains are short: the
// first few fit without a heap allocation (Evaluate walks every frame).
class Visited {
public:
    bool Add(const PlayableAnimation* pa)
    {
        if (std::find(m_small.begin(), m_small.begin() + static_cast<std::ptrdiff_t>(m_count), pa)
                != m_small.begin() + static_cast<std::ptrdiff_t>(m_count)
            || std::find(m_more.begin(), m_more.end(), pa) != m_more.end())
            return false;
        // The first eight components go into the array and a ninth starts the vector, so a longer
        // chain still works at the price of an allocation.
        if (m_count < m_small.size())
            m_small[m_count++] = pa;
        else
            m_more.push_back(pa);
        return true;
    }

private:
    std::array<const PlayableAnimation*, 8> m_small {};
    // Only the first m_count slots of m_small hold visited components, so searches must stop
    // there.
    size_t m_count = 0;
    std::vector<const PlayableAnimation*> m_more;
};

} // namespace

// Calls f on this component first and then along the links until f returns false, a link is empty
// or a component comes up again. With A linked to B and B back to A, f runs on A and B, then Add
// refuses A and the walk ends. The next link is read after f returns, so a link changed inside f
// is the one followed.
template <class F>
void PlayableAnimation::ForEachInChain(F&& f)
{
    Visited seen;
    for (PlayableAnimation* pa = this; pa && seen.Add(pa); pa = pa->m_relativePA.Get())
        if (!f(*pa))
            break;
}

void PlayableAnimation::OnCreate()
{
    m_animator = GetComponent<Platform::Animator>();
    m_playableGraph = Platform::PlayableGraph::Create(GetGameObject().Name());
    m_output = Platform::AnimationPlayableOutput::Create(m_playableGraph, "Animation", m_animator.Get());
    m_layerMixerPlayable = Platform::AnimationLayerMixerPlayable::Create(m_playableGraph, 1);
    m_output.SetSourcePlayable(m_layerMixerPlayable);
    // Init connects the layer's own mixer to input 0 of m_layerMixerPlayable, so the graph and
    // that mixer must exist by now.
    m_mainLayer.Init(this, m_playableGraph, m_layerMixerPlayable, 0);
    if (const Platform::BodyMask* mask = m_allBodyMask.Get())
        m_layerMixerPlayable.SetLayerMaskFromBodyMask(0, mask);
    // This has to come before the default clip plays: it empties the looping list, and a looping
    // default clip added earlier would be lost as a fall-back.
    UpdateCommonClips(m_commonClips);
    if (const Platform::AnimationClip* clip = m_defaultClip.Get())
        PlayAnimation(clip, 1, true, true, 0.1f);
    m_playableGraph.Play();
}

void PlayableAnimation::OnUpdate()
{
    if (m_updateMode == UpdateMode::Auto)
        Evaluate(Platform::Time::DeltaTime());
}

void PlayableAnimation::OnDestroy()
{
    if (m_playableGraph.IsValid())
        m_playableGraph.Destroy();
}

void PlayableAnimation::Evaluate(float deltaTime)
{
    if (m_relativePA.IsUnset()) { // most components: no chain to walk
        // (The layer does nothing once its graph is gone, and finds out without a look-up.)
        m_mainLayer.Update(deltaTime);
        return;
    }
    ForEachInChain([&](PlayableAnimation& pa) {
        // A component without a graph ends the walk here, so those behind it get no time from this
        // call. The play and stop walks differ: they skip such a component and carry on.
        if (!pa.m_playableGraph.IsValid())
            return false;
        pa.m_mainLayer.Update(deltaTime);
        return true;
    });
}

void PlayableAnimation::PlayAnimation(const Platform::AnimationClip* clip, float simulationSpeed, bool autoSwitchAnimation,
                                      bool isMainLayer, float fadeTime)
{
    (void)isMainLayer;
    if (!clip)
        return;
    const std::string name = clip->Name();
    bool first = true;
    ForEachInChain([&](PlayableAnimation& pa) {
        // The caller's clip is used as it is on this component, even if it is not a common clip.
        // Components further on must find their own clip of that name.
        const Platform::AnimationClip* own = first ? clip : pa.GetClip(name);
        first = false;
        if (!own)
            return false; // a name it lacks: the mirroring ends there
        if (pa.m_playableGraph.IsValid())
            pa.m_mainLayer.PlayAnimation(own, simulationSpeed, autoSwitchAnimation, fadeTime);
        return true;
    });
}

void PlayableAnimation::PlayAnimation(std::string_view name, float simulationSpeed, bool autoSwitchAnimation,
                                      bool isMainLayer, float fadeTime)
{
    // The name is resolved on this component first, so a name unknown here plays nothing along the
    // chain either.
    if (const Platform::AnimationClip* clip = GetClip(name))
        PlayAnimation(clip, simulationSpeed, autoSwitchAnimation, isMainLayer, fadeTime);
}

// On each component the layer drops the clip from its looping list. If the clip is the current
// one, the layer then falls back to the latest remaining loop, or ends when there is none.
void PlayableAnimation::StopAnimation(const Platform::AnimationClip* clip)
{
    if (!clip)
        return;
    const std::string name = clip->Name();
    bool first = true;
    ForEachInChain([&](PlayableAnimation& pa) {
        const Platform::AnimationClip* own = first ? clip : pa.GetClip(name);
        first = false;
        if (!own)
            return false;
        if (pa.m_playableGraph.IsValid())
            pa.m_mainLayer.StopAnimation(own);
        return true;
    });
}

void PlayableAnimation::StopAnimation(std::string_view name)
{
    if (const Platform::AnimationClip* clip = GetClip(name))
        StopAnimation(clip);
}

const Platform::AnimationClip* PlayableAnimation::GetClip(std::string_view name) const
{
    if (const auto it = m_commonClipDict.find(name); it != m_commonClipDict.end())
        if (const Platform::AnimationClip* clip = it->second.Get())
            return clip;
    // Reached when the map has no live clip of that name, for example after m_commonClips was
    // changed directly without UpdateCommonClips. For two live clips with one name, the map yields
    // the later and this scan the earlier.
    for (const auto& clip : m_commonClips)
        if (clip.Get() && clip->Name() == name)
            return clip.Get();
    return nullptr;
}

void PlayableAnimation::UpdateCommonClips(std::vector<Platform::Ref<Platform::AnimationClip>> anims)
{
    m_commonClips = std::move(anims);
    m_commonClipDict.clear();
    for (const auto& clip : m_commonClips)
        if (clip.Get())
            m_commonClipDict[clip->Name()] = clip;
    m_mainLayer.ClearLoopAnimations();
}

void PlayableAnimation::AddPauseAnimInfo(const std::string& animName, float pauseTime)
{
    ForEachInChain([&](PlayableAnimation& pa) {
        pa.m_mainLayer.AddPauseAnimInfo(animName, pauseTime);
        return true;
    });
}

void PlayableAnimation::RemovePauseAnimInfo(const std::string& animName)
{
    ForEachInChain([&](PlayableAnimation& pa) {
        pa.m_mainLayer.RemovePauseAnimInfo(animName);
        return true;
    });
}

void PlayableAnimation::ClearPauseAnimInfos()
{
    ForEachInChain([&](PlayableAnimation& pa) {
        pa.m_mainLayer.ClearPauseAnimInfos();
        return true;
    });
}

void PlayableAnimation::SetNeedPauseAnim(bool need)
{
    ForEachInChain([&](PlayableAnimation& pa) {
        pa.m_mainLayer.NeedPauseAnim = need;
        return true;
    });
}

// Does not walk the chain. If the chosen mask is absent, the one set before stays in force.
void PlayableAnimation::EnableUpBodyMask(bool enable)
{
    const Platform::BodyMask* mask = enable ? m_upBodyMask.Get() : m_allBodyMask.Get();
    if (mask)
        m_layerMixerPlayable.SetLayerMaskFromBodyMask(0, mask);
}

void PlayableAnimation::Restart(bool isMainLayer)
{
    (void)isMainLayer;
    ForEachInChain([&](PlayableAnimation& pa) {
        // Besides stopping playback, this drops the layer's pause points and resets NeedPauseAnim,
        // so both must be set again after a restart.
        pa.m_mainLayer.Clear();
        // Plays on the layer directly, because the component's PlayAnimation would walk the chain
        // again from each component visited.
        if (const Platform::AnimationClip* clip = pa.m_defaultClip.Get())
            pa.m_mainLayer.PlayAnimation(clip, 1, true, 0.1f);
        return true;
    });
}

void PlayableAnimation::Clear()
{
    ForEachInChain([&](PlayableAnimation& pa) {
        pa.m_mainLayer.Clear();
        return true;
    });
}

// Removes one entry per call, searching from the back: taking A out of A, B, A leaves A, B.
void PlayableAnimation::RemoveLast(std::vector<AnimationCallback>& list, const AnimationCallback& callback)
{
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (*it == callback) {
            // A reverse iterator's base() lies one element past the one it refers to, hence the
            // std::next. The erase invalidates the iterator, so the loop must end here.
            list.erase(std::next(it).base());
            return;
        }
}

void PlayableAnimation::Raise(const std::vector<AnimationCallback>& list, const std::string& name)
{
    if (list.empty())
        return;
    // Over a copy: a callback may add or remove callbacks, itself included.
    const std::vector<AnimationCallback> snapshot = list;
    // Validity is tested just before each call, so a target that goes away during an earlier
    // callback of the same raise is skipped.
    for (const AnimationCallback& callback : snapshot)
        if (callback.IsValid())
            callback(name);
}

void RegisterPlayableAnimationTypes()
{
    Platform::TypeRegistry::Register<PlayableAnimation, Platform::Component>(PlayableAnimation::TYPE_NAME)
        .Field("m_updateMode", &PlayableAnimation::m_updateMode)
        .Field("m_relativePA", &PlayableAnimation::m_relativePA);
}

} // namespace Basalt
