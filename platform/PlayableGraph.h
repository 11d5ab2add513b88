#pragma once
// The playable animation graph: clips played and mixed by code instead of an animator
// controller's state machines.
//
//     auto graph = Platform::PlayableGraph::Create("Hero");
//     auto output = Platform::AnimationPlayableOutput::Create(graph, "Animation", animator);
//     auto layers = Platform::AnimationLayerMixerPlayable::Create(graph, 1);
//     output.SetSourcePlayable(layers);
//     auto mixer = Platform::AnimationMixerPlayable::Create(graph, 2);
//     graph.Connect(mixer, 0, layers, 0);
//     layers.SetInputWeight(0, 1);
//     layers.SetLayerMaskFromBodyMask(0, upperBody);        // BodyMask.h
//     auto idle = Platform::AnimationClipPlayable::Create(graph, idleClip);
//     idle.Pause();                                         // only SetTime moves it now
//     graph.Connect(idle, 0, mixer, 0);
//     mixer.SetInputWeight(0, 1);
//     graph.Play();
//     ...
//     idle.SetTime(idle.GetTime() + dt);                    // the owner drives the clip
//     animator->GetGraphClips();                            // what the output evaluated
//     graph.Destroy();                                      // every handle reads invalid now
//
// Handles. PlayableGraph, Playable (and its typed forms) and AnimationPlayableOutput are small
// value handles. A handle reads invalid (IsValid false) once its node, output or graph is
// destroyed, and every operation on an invalid handle does nothing and answers the neutral
// value (0, null handle, false). A handle made by default is invalid. Main thread only.
//
// Nodes. Each node has one output and a number of input ports, each with a weight (0 at
// first). Connect(source, 0, destination, port) feeds the source into a free input port; it is
// refused (false) when either node is invalid or of another graph, the port does not exist or
// is taken, the source already feeds a node or an output, or the link would close a cycle.
// Disconnect(destination, port) frees the port (the source stays, unconnected). Destroying a
// node disconnects it from both sides. Nodes:
//   AnimationClipPlayable        plays one clip; its time is a double, in seconds; while
//                                playing (not paused) it advances by the evaluated step ×
//                                its speed; paused, only SetTime moves it. It has no inputs.
//   AnimationMixerPlayable       mixes its inputs by their weights.
//   AnimationLayerMixerPlayable  mixes its inputs as layers: each input's weight and an
//                                optional body mask.
//
// Outputs. An AnimationPlayableOutput has a name, a source node and a target animator. From the
// moment an animator is the target of an output it no longer advances its own states; in each
// animation step (Engine.h) it asks its output to evaluate, while the output's graph plays,
// and reports the result (Animator::GetGraphClips). When the output goes (destroyed, or its
// graph), or gets another target, the animator runs its own states again. An animator is the
// target of one output at a time: binding it to a second output unbinds the first.
//
// Evaluation. Evaluating an output walks from its source node through every connected input:
// each clip player reached gives one AnimationClipSample with its clip, its time, its
// effective weight — the product of the input weights along its path — and the body mask of
// the layer-mixer input it came through (the one nearest the output when layer mixers are
// nested; none without). Samples come in walk order (inputs by port). Nothing is sampled into
// bones: no user of the engine layer needs a pose. Playing clip players advance first.
// PlayableGraph::Evaluate(dt) evaluates every output of the graph at once, played or not.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class AnimationClip;
class Animator;
class BodyMask;

enum class PlayableKind : int32_t { None = 0, AnimationClip = 1, AnimationMixer = 2, AnimationLayerMixer = 3 };

// One clip reaching an output, as an evaluation reports it.
struct AnimationClipSample {
    const AnimationClip* clip = nullptr;
    double time = 0;
    float weight = 0;            // product of the input weights along the path
    const BodyMask* mask = nullptr;
};

class Playable;
class AnimationPlayableOutput;
namespace Detail {
struct PlayableAccess;
}

class PlayableGraph {
public:
    PlayableGraph() = default;
    static PlayableGraph Create(std::string name = {});

    bool IsValid() const;
    // Destroys every node and output of the graph.
    void Destroy() const;
    void Play() const;
    void Stop() const;
    bool IsPlaying() const;
    std::string GetName() const;

    bool Connect(const Playable& source, int sourceOutputPort, const Playable& destination, int destinationInputPort) const;
    bool Disconnect(const Playable& destination, int inputPort) const;
    void DestroyPlayable(const Playable& playable) const;
    void DestroyOutput(const AnimationPlayableOutput& output) const;

    // Evaluates every output of the graph, advancing playing clip players by deltaTime seconds.
    void Evaluate(float deltaTime = 0) const;

    int GetPlayableCount() const;
    int GetOutputCount() const;

    bool operator==(const PlayableGraph&) const = default;

    uint32_t Index() const { return m_index; }
    uint32_t Generation() const { return m_generation; }

private:
    friend class Playable;
    friend class AnimationPlayableOutput;
    friend struct Detail::PlayableAccess;
    PlayableGraph(uint32_t index, uint32_t generation) : m_index(index), m_generation(generation) {}
    uint32_t m_index = 0;
    uint32_t m_generation = 0; // 0: never a live graph
};

// A node of a graph.
class Playable {
public:
    Playable() = default;
    static Playable Null() { return {}; }

    bool IsValid() const;
    bool IsNull() const { return !IsValid(); }
    PlayableKind GetKind() const;
    PlayableGraph GetGraph() const { return m_graph; }
    void Destroy() const { m_graph.DestroyPlayable(*this); }

    int GetInputCount() const;
    // Grows or shrinks the ports; ports removed are disconnected first.
    void SetInputCount(int count) const;
    // The node connected to a port, or a null handle.
    Playable GetInput(int port) const;
    // The node this one feeds, or a null handle.
    Playable GetOutput(int port = 0) const;
    float GetInputWeight(int port) const;
    void SetInputWeight(int port, float weight) const;
    // False when the node feeds nothing (no node, no output).
    bool IsConnected() const;

    bool operator==(const Playable& o) const { return m_graph == o.m_graph && m_node == o.m_node && m_generation == o.m_generation; }

protected:
    friend class PlayableGraph;
    friend class AnimationPlayableOutput;
    friend struct Detail::PlayableAccess;
    Playable(PlayableGraph graph, uint32_t node, uint32_t generation) : m_graph(graph), m_node(node), m_generation(generation) {}
    PlayableGraph m_graph;
    uint32_t m_node = 0;
    uint32_t m_generation = 0;
};

class AnimationClipPlayable : public Playable {
public:
    AnimationClipPlayable() = default;
    // A null handle for a null clip or an invalid graph. A new clip player plays, at time 0.
    static AnimationClipPlayable Create(const PlayableGraph& graph, const AnimationClip* clip);
    // The typed view of a node, or a null handle when it is not a clip player.
    static AnimationClipPlayable From(const Playable& playable);

    // The clip, or null once the clip object is gone.
    const AnimationClip* GetAnimationClip() const;
    double GetTime() const;
    void SetTime(double seconds) const;
    // The clip and the time at once (one look-up: owners that drive many players every frame
    // read both); false, leaving both alone, for an invalid handle.
    bool GetState(const AnimationClip*& clip, double& seconds) const;
    // Sets the time and gives back the one it replaces, in one look-up (an owner that drives
    // the player keeps its time and so learns whether anything else moved it); false, leaving
    // `seconds` alone, for an invalid handle. A time that is not finite is not set, as with
    // SetTime, and the current one is given back.
    bool ExchangeTime(double& seconds) const;
    double GetSpeed() const;
    void SetSpeed(double speed) const;
    void Pause() const;
    void Play() const;
    bool IsPaused() const;

private:
    friend struct Detail::PlayableAccess;
    explicit AnimationClipPlayable(const Playable& p) : Playable(p) {}
};

class AnimationMixerPlayable : public Playable {
public:
    AnimationMixerPlayable() = default;
    static AnimationMixerPlayable Create(const PlayableGraph& graph, int inputCount = 0);

private:
    friend struct Detail::PlayableAccess;
    explicit AnimationMixerPlayable(const Playable& p) : Playable(p) {}
};

class AnimationLayerMixerPlayable : public Playable {
public:
    AnimationLayerMixerPlayable() = default;
    static AnimationLayerMixerPlayable Create(const PlayableGraph& graph, int inputCount = 0);
    static AnimationLayerMixerPlayable From(const Playable& playable);

    // The mask of a layer (null: the whole body). The mask object must outlive its use; a mask
    // destroyed meanwhile reads as none.
    void SetLayerMaskFromBodyMask(int layer, const BodyMask* mask) const;
    const BodyMask* GetLayerMask(int layer) const;

private:
    friend struct Detail::PlayableAccess;
    explicit AnimationLayerMixerPlayable(const Playable& p) : Playable(p) {}
};

class AnimationPlayableOutput {
public:
    AnimationPlayableOutput() = default;
    // A null handle for an invalid graph. A null target is allowed (nothing is bound).
    static AnimationPlayableOutput Create(const PlayableGraph& graph, std::string name, Animator* target);

    bool IsValid() const;
    std::string GetName() const;
    PlayableGraph GetGraph() const { return m_graph; }
    // The animator bound, or null (none set, or gone).
    Animator* GetTarget() const;
    void SetTarget(Animator* target) const;
    // False when the node is invalid, of another graph, or already feeds something.
    bool SetSourcePlayable(const Playable& source) const;
    Playable GetSourcePlayable() const;
    // What the last evaluation of this output found.
    const std::vector<AnimationClipSample>& GetLastEvaluation() const;
    void Destroy() const { m_graph.DestroyOutput(*this); }

    bool operator==(const AnimationPlayableOutput&) const = default;

private:
    friend class PlayableGraph;
    friend struct Detail::PlayableAccess;
    AnimationPlayableOutput(PlayableGraph graph, uint32_t output, uint32_t generation)
        : m_graph(graph), m_output(output), m_generation(generation) {}
    PlayableGraph m_graph;
    uint32_t m_output = 0;
    uint32_t m_generation = 0;
};

namespace Detail {
// Called by the animator in its animation step while it is bound: evaluates its output into
// `out`; false when the output is gone (the animator then unbinds).
bool EvaluateBoundOutput(uint64_t binding, float deltaTime, std::vector<AnimationClipSample>& out);
} // namespace Detail

} // namespace Platform
