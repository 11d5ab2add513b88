/*
 * Keeps animation graphs in one process-wide store and flattens them into weighted clip samples.
 * Handles carry an index and a generation that are looked up before use, so a stale handle reads
 * as empty or does nothing. Clip players are the leaves, mixers multiply weights on the way down,
 * and an output names the node where the walk starts. Evaluation advances clip times and leaves
 * the samples in the output, to be fetched by its handle or by an animator's binding id. Links are
 * stored at both ends, so a change must update both.
 */
#include "platform/PlayableGraph.h"

#include "platform/AnimationClip.h"
#include "platform/Animator.h"
#include "platform/BodyMask.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace Platform {

namespace {

constexpr uint32_t NONE = UINT32_MAX;

// A disconnected port keeps its weight and mask, because disconnecting clears only the node index.
struct Input {
    uint32_t node = NONE; // index of the source node
    float weight = 0;
    Ref<BodyMask> mask;   // layer mixers only
};

// One node of any kind. It feeds at most one place, a mixer input or an output, so feedsNode and
// feedsOutput are never both set.
struct Node {
    // What owners driving clip players touch every frame first.
    uint32_t generation = 0; // 0: a free slot
    PlayableKind kind = PlayableKind::None;
    double time = 0;
    bool paused = false;
    uint32_t graph = NONE; // index of its graph
    Ref<AnimationClip> clip;
    double speed = 1;
    std::vector<Input> inputs;
    uint32_t feedsNode = NONE;   // the node whose input this one is connected to
    uint32_t feedsOutput = NONE; // or the output it is the source of
};

// A destroyed output leaves its slot in the graph's vector, since feedsOutput and outputById refer
// to outputs by position.
struct Output {
    uint32_t generation = 0;
    uint64_t id = 0; // what a bound animator holds
    std::string name;
    Ref<Animator> target;
    uint32_t source = NONE;
    std::vector<AnimationClipSample> last;
};

struct Graph {
    uint32_t generation = 0;
    std::string name;
    bool playing = false;
    std::vector<uint32_t> nodes; // its nodes, in the store's table
    std::vector<Output> outputs;
};

struct Store {
    std::vector<Graph> graphs;
    // Every graph's nodes in one table, so that a node handle finds its node with one check
    // (owners drive thousands of clip players a frame through their handles).
    std::vector<Node> nodes;
    std::vector<uint32_t> freeNodes;
    // Generations are unique across every graph, node and output, so a stale handle never
    // matches a slot that was reused.
    uint32_t nextGeneration = 1;
    uint64_t nextOutputId = 1;
    std::unordered_map<uint64_t, std::pair<uint32_t, uint32_t>> outputById; // id -> (graph, output)

    // Zero marks a free slot and is refused by the look-ups, so the counter skips it when it wraps
    // after 4294967295.
    uint32_t NewGeneration()
    {
        if (nextGeneration == 0)
            nextGeneration = 1;
        return nextGeneration++;
    }
};

// Process-wide: a plain global, so the many look-ups of a frame pass no initialisation guard.
Store g_store;

inline Store& S() { return g_store; }

// Generation 0 is refused first, because a free slot also holds 0 and would otherwise match. The
// pointer goes into a growing vector, so use it only until another graph is created.
inline Graph* FindGraph(uint32_t index, uint32_t generation)
{
    Store& s = S();
    if (generation == 0 || index >= s.graphs.size() || s.graphs[index].generation != generation)
        return nullptr;
    return &s.graphs[index];
}

inline Node* FindNode(uint32_t node, uint32_t generation)
{
    Store& s = S();
    if (generation == 0 || node >= s.nodes.size() || s.nodes[node].generation != generation)
        return nullptr;
    return &s.nodes[node];
}

// A node of graph g (of index graphIndex), or null.
inline Node* FindNode(const Graph* g, uint32_t graphIndex, uint32_t node, uint32_t generation)
{
    Node* n = g ? FindNode(node, generation) : nullptr;
    return n && n->graph == graphIndex ? n : nullptr;
}

// Makes no generation check, so pass only indices taken from live links or from handles already
// checked.
inline Node& NodeAt(uint32_t index) { return S().nodes[index]; }

// Frees a node's slot for reuse (its generation goes, so its handles read invalid).
void FreeNode(Graph& g, uint32_t index)
{
    // Callers drop the links to and from this node first, since the reset wipes its own ends
    // without touching the other ones.
    S().nodes[index] = Node {};
    S().freeNodes.push_back(index);
    std::erase(g.nodes, index);
}

const BodyMask* MaskOf(const Input& in) { return in.mask.Get(); }

// The target counts only while the animator's own binding still names this output, so an animator
// claimed by another output is left alone.
Animator* BoundAnimator(const Output& o)
{
    Animator* a = o.target.Get();
    return a && a->PlayableBinding() == o.id ? a : nullptr;
}

void Unbind(Output& o)
{
    if (Animator* a = BoundAnimator(o))
        a->SetPlayableBinding(0);
}

// Clears the link from this node to what it feeds, at both ends. Its inputs are untouched;
// DestroyPlayable releases those itself.
void DisconnectFeeds(Graph& g, uint32_t index)
{
    Node& n = NodeAt(index);
    if (n.feedsNode != NONE) {
        for (Input& in : NodeAt(n.feedsNode).inputs)
            if (in.node == index)
                in.node = NONE;
        n.feedsNode = NONE;
    }
    if (n.feedsOutput != NONE) {
        g.outputs[n.feedsOutput].source = NONE;
        n.feedsOutput = NONE;
    }
}

// Walks depth first from a node to its clip players and appends one sample per player, in port
// order. Weights multiply along the path: ports of weight 0.5 and then 0.4 give the clip 0.2.
// Nothing is normalised, and a port of weight 0 is still walked, so its clip keeps time.
void Collect(Graph& g, uint32_t index, float weight, const BodyMask* mask, double step,
             std::vector<AnimationClipSample>& out)
{
    Node& n = NodeAt(index);
    if (n.kind == PlayableKind::AnimationClip) {
        // Time moves before the sample is taken: with a step of 0.5 and speed 2, a player at 1.0
        // is sampled at 2.0. A negative speed runs backwards, and time is not wrapped at the
        // clip's length here.
        if (!n.paused && step != 0)
            n.time += step * n.speed;
        out.push_back({ n.clip.Get(), n.time, weight, mask });
        return;
    }
    for (const Input& in : n.inputs) {
        if (in.node == NONE)
            continue;
        const BodyMask* m = mask;
        // The mask nearest the output wins; once one is set, those of layer mixers further down
        // are ignored, not combined.
        if (!m && n.kind == PlayableKind::AnimationLayerMixer)
            m = MaskOf(in);
        Collect(g, in.node, weight * in.weight, m, step, out);
    }
}

void EvaluateOutput(Graph& g, Output& o, float deltaTime)
{
    o.last.clear();
    // A negative, NaN or infinite delta counts as 0, so the graph is sampled again without moving
    // its clocks.
    const double step = std::isfinite(deltaTime) && deltaTime > 0 ? deltaTime : 0.0;
    if (o.source != NONE)
        Collect(g, o.source, 1.0f, nullptr, step, o.last);
}

// A node feeds at most one other node, so there is a single chain to walk. If A feeds B and B
// feeds C, connecting C into A walks A, B, C and finds the source. A node connected to itself
// matches at the first step.
bool WouldCycle(const Graph& g, uint32_t source, uint32_t destination)
{
    // The destination lies below the source when walking the destination's feeds reaches it.
    (void)g;
    for (uint32_t at = destination; at != NONE; at = NodeAt(at).feedsNode)
        if (at == source)
            return true;
    return false;
}

const std::vector<AnimationClipSample>& NoSamples()
{
    static const std::vector<AnimationClipSample> none;
    return none;
}

} // namespace

// ---------------------------------------------------------------- the graph

PlayableGraph PlayableGraph::Create(std::string name)
{
    Store& s = S();
    uint32_t index = 0;
    while (index < s.graphs.size() && s.graphs[index].generation != 0)
        ++index;
    if (index == s.graphs.size())
        s.graphs.emplace_back();
    Graph& g = s.graphs[index];
    g = Graph {};
    g.generation = s.NewGeneration();
    g.name = std::move(name);
    return { index, g.generation };
}

bool PlayableGraph::IsValid() const { return FindGraph(m_index, m_generation) != nullptr; }

void PlayableGraph::Destroy() const
{
    Graph* g = FindGraph(m_index, m_generation);
    if (!g)
        return;
    // Unbind compares the animator's binding with o.id, so it has to run before the outputs are
    // wiped.
    for (Output& o : g->outputs)
        if (o.generation != 0) {
            Unbind(o);
            S().outputById.erase(o.id);
        }
    // Links join only nodes of the same graph, so the slots can be wiped without disconnecting
    // them one by one. FreeNode does not fit here, because it erases from the list this loop
    // walks.
    for (const uint32_t index : g->nodes) {
        S().nodes[index] = Node {};
        S().freeNodes.push_back(index);
    }
    *g = Graph {};
}

void PlayableGraph::Play() const
{
    if (Graph* g = FindGraph(m_index, m_generation))
        g->playing = true;
}

void PlayableGraph::Stop() const
{
    if (Graph* g = FindGraph(m_index, m_generation))
        g->playing = false;
}

bool PlayableGraph::IsPlaying() const
{
    const Graph* g = FindGraph(m_index, m_generation);
    return g && g->playing;
}

std::string PlayableGraph::GetName() const
{
    const Graph* g = FindGraph(m_index, m_generation);
    return g ? g->name : std::string();
}

// Links source into one input port of destination. It answers false and changes nothing when a
// handle is stale or from another graph, the port is missing or taken, or the source already feeds
// something. Nodes have one output port, 0.
bool PlayableGraph::Connect(const Playable& source, int sourceOutputPort, const Playable& destination, int destinationInputPort) const
{
    Graph* g = FindGraph(m_index, m_generation);
    if (!g || source.m_graph != *this || destination.m_graph != *this || sourceOutputPort != 0)
        return false;
    Node* src = FindNode(g, m_index, source.m_node, source.m_generation);
    Node* dst = FindNode(g, m_index, destination.m_node, destination.m_generation);
    if (!src || !dst || destinationInputPort < 0 || destinationInputPort >= static_cast<int>(dst->inputs.size()))
        return false;
    Input& in = dst->inputs[static_cast<size_t>(destinationInputPort)];
    if (in.node != NONE || src->feedsNode != NONE || src->feedsOutput != NONE)
        return false;
    // Collect follows links recursively, so a cycle would never end.
    if (WouldCycle(*g, source.m_node, destination.m_node))
        return false;
    in.node = source.m_node;
    src->feedsNode = destination.m_node;
    return true;
}

bool PlayableGraph::Disconnect(const Playable& destination, int inputPort) const
{
    Graph* g = FindGraph(m_index, m_generation);
    Node* dst = destination.m_graph == *this ? FindNode(g, m_index, destination.m_node, destination.m_generation) : nullptr;
    if (!dst || inputPort < 0 || inputPort >= static_cast<int>(dst->inputs.size()))
        return false;
    Input& in = dst->inputs[static_cast<size_t>(inputPort)];
    if (in.node == NONE)
        return false;
    // The port's index is the way to the other end of the link, so it is cleared last.
    NodeAt(in.node).feedsNode = NONE;
    in.node = NONE;
    return true;
}

void PlayableGraph::DestroyPlayable(const Playable& playable) const
{
    Graph* g = FindGraph(m_index, m_generation);
    Node* n = playable.m_graph == *this ? FindNode(g, m_index, playable.m_node, playable.m_generation) : nullptr;
    if (!n)
        return;
    for (Input& in : n->inputs)
        if (in.node != NONE)
            NodeAt(in.node).feedsNode = NONE;
    DisconnectFeeds(*g, playable.m_node);
    FreeNode(*g, playable.m_node);
}

void PlayableGraph::DestroyOutput(const AnimationPlayableOutput& output) const
{
    Graph* g = FindGraph(m_index, m_generation);
    if (!g || output.m_graph != *this || output.m_output >= g->outputs.size())
        return;
    Output& o = g->outputs[output.m_output];
    if (o.generation != output.m_generation || o.generation == 0)
        return;
    Unbind(o);
    if (o.source != NONE)
        NodeAt(o.source).feedsOutput = NONE;
    S().outputById.erase(o.id);
    o = Output {};
}

// Samples the live outputs whether or not the graph is playing; only EvaluateBoundOutput looks at
// that flag. Driving a playing graph both ways in one frame therefore advances its clocks twice.
void PlayableGraph::Evaluate(float deltaTime) const
{
    Graph* g = FindGraph(m_index, m_generation);
    if (!g)
        return;
    for (Output& o : g->outputs)
        if (o.generation != 0)
            EvaluateOutput(*g, o, deltaTime);
}

int PlayableGraph::GetPlayableCount() const
{
    const Graph* g = FindGraph(m_index, m_generation);
    return g ? static_cast<int>(g->nodes.size()) : 0;
}

// Destroyed outputs leave empty slots, so the live ones are counted: three slots with the middle
// one destroyed give 2.
int PlayableGraph::GetOutputCount() const
{
    const Graph* g = FindGraph(m_index, m_generation);
    return g ? static_cast<int>(std::count_if(g->outputs.begin(), g->outputs.end(), [](const Output& o) { return o.generation != 0; })) : 0;
}

// ---------------------------------------------------------------- nodes

namespace Detail {
struct PlayableAccess {
    // A new node of the graph, or a null handle for an invalid graph.
    static Playable MakeNode(const PlayableGraph& graph, PlayableKind kind, int inputCount, Node** made)
    {
        *made = nullptr;
        Graph* g = FindGraph(graph.m_index, graph.m_generation);
        if (!g)
            return {};
        Store& s = S();
        uint32_t index = 0;
        // The most recently freed slot is taken first, and the table grows only when none is free.
        // Growing can move every node, so Node pointers held from before are no longer valid, and
        // *made lasts only until the next growth.
        if (!s.freeNodes.empty()) {
            index = s.freeNodes.back();
            s.freeNodes.pop_back();
        } else {
            index = static_cast<uint32_t>(s.nodes.size());
            s.nodes.emplace_back();
        }
        g->nodes.push_back(index);
        Node& n = s.nodes[index];
        n = Node {};
        n.generation = s.NewGeneration();
        n.kind = kind;
        n.graph = graph.m_index;
        // Counts are cut to the range 0 to 65536: -3 gives 0 and 70000 gives 65536. New ports are
        // unconnected and have weight 0.
        n.inputs.resize(static_cast<size_t>(std::clamp(inputCount, 0, 1 << 16)));
        *made = &n;
        return Playable(graph, index, n.generation);
    }
    template <class Typed>
    static Typed As(const Playable& p) { return Typed(p); }
    static AnimationPlayableOutput MakeOutput(const PlayableGraph& graph, uint32_t index, uint32_t generation)
    {
        return AnimationPlayableOutput(graph, index, generation);
    }
    static Playable NodeHandle(const PlayableGraph& graph, uint32_t index, uint32_t generation)
    {
        return Playable(graph, index, generation);
    }
    static uint32_t NodeIndex(const Playable& p) { return p.m_node; }
    static uint32_t NodeGeneration(const Playable& p) { return p.m_generation; }
};
} // namespace Detail

using Detail::PlayableAccess;

// A node's generation is unique and it goes with its graph: the node alone answers for both.
bool Playable::IsValid() const { return FindNode(m_node, m_generation) != nullptr; }

// Looks up the handle's node as n and returns the fallback when the handle is stale; void methods
// pass nothing. It declares a local, so it can stand only once in a scope.
#define MORROW_NODE_OR(fallback)                                                                    \
    Node* n = FindNode(m_node, m_generation);                                                       \
    if (!n)                                                                                         \
        return fallback;

PlayableKind Playable::GetKind() const
{
    MORROW_NODE_OR(PlayableKind::None)
    return n->kind;
}

int Playable::GetInputCount() const
{
    MORROW_NODE_OR(0)
    return static_cast<int>(n->inputs.size());
}

void Playable::SetInputCount(int count) const
{
    MORROW_NODE_OR()
    if (n->kind == PlayableKind::AnimationClip)
        return;
    count = std::clamp(count, 0, 1 << 16);
    // Ports cut off release their sources first, or those nodes would still count as in use and
    // could not be connected again. Shrinking from 4 to 2 releases ports 2 and 3 and drops their
    // weights and masks.
    for (size_t port = static_cast<size_t>(count); port < n->inputs.size(); ++port)
        if (n->inputs[port].node != NONE)
            NodeAt(n->inputs[port].node).feedsNode = NONE;
    n->inputs.resize(static_cast<size_t>(count));
}

Playable Playable::GetInput(int port) const
{
    MORROW_NODE_OR({})
    if (port < 0 || port >= static_cast<int>(n->inputs.size()) || n->inputs[static_cast<size_t>(port)].node == NONE)
        return {};
    const uint32_t src = n->inputs[static_cast<size_t>(port)].node;
    return Playable(m_graph, src, NodeAt(src).generation);
}

Playable Playable::GetOutput(int port) const
{
    MORROW_NODE_OR({})
    if (port != 0 || n->feedsNode == NONE)
        return {};
    return Playable(m_graph, n->feedsNode, NodeAt(n->feedsNode).generation);
}

float Playable::GetInputWeight(int port) const
{
    MORROW_NODE_OR(0.0f)
    if (port < 0 || port >= static_cast<int>(n->inputs.size()))
        return 0;
    return n->inputs[static_cast<size_t>(port)].weight;
}

void Playable::SetInputWeight(int port, float weight) const
{
    MORROW_NODE_OR()
    if (port < 0 || port >= static_cast<int>(n->inputs.size()) || !std::isfinite(weight))
        return;
    n->inputs[static_cast<size_t>(port)].weight = weight;
}

bool Playable::IsConnected() const
{
    MORROW_NODE_OR(false)
    return n->feedsNode != NONE || n->feedsOutput != NONE;
}

// ---------------------------------------------------------------- clip players and mixers

AnimationClipPlayable AnimationClipPlayable::Create(const PlayableGraph& graph, const AnimationClip* clip)
{
    if (!clip)
        return {};
    Node* n = nullptr;
    const Playable made = PlayableAccess::MakeNode(graph, PlayableKind::AnimationClip, 0, &n);
    if (!n)
        return {};
    n->clip = Ref<AnimationClip>(const_cast<AnimationClip*>(clip));
    return AnimationClipPlayable(made);
}

AnimationClipPlayable AnimationClipPlayable::From(const Playable& playable)
{
    return playable.GetKind() == PlayableKind::AnimationClip ? AnimationClipPlayable(playable) : AnimationClipPlayable();
}

// Adds a kind check to the look-up, so a handle to another kind of node gets the fallback as well.
#define MORROW_CLIP_OR(fallback)                                                                    \
    MORROW_NODE_OR(fallback)                                                                        \
    if (n->kind != PlayableKind::AnimationClip)                                                     \
        return fallback;

const AnimationClip* AnimationClipPlayable::GetAnimationClip() const
{
    MORROW_CLIP_OR(nullptr)
    return n->clip.Get();
}

double AnimationClipPlayable::GetTime() const
{
    MORROW_CLIP_OR(0.0)
    return n->time;
}

// Reads clip and time with one look-up. On false neither argument is written.
bool AnimationClipPlayable::GetState(const AnimationClip*& clip, double& seconds) const
{
    MORROW_CLIP_OR(false)
    clip = n->clip.Get();
    seconds = n->time;
    return true;
}

// Swaps the player's time with the argument. With the player at 1.5, passing 3 sets it to 3 and
// hands back 1.5; passing NaN hands back 1.5 and leaves the time alone, which makes the call a
// plain read.
bool AnimationClipPlayable::ExchangeTime(double& seconds) const
{
    MORROW_CLIP_OR(false)
    const double previous = n->time;
    if (std::isfinite(seconds))
        n->time = seconds;
    seconds = previous;
    return true;
}

void AnimationClipPlayable::SetTime(double seconds) const
{
    MORROW_CLIP_OR()
    if (std::isfinite(seconds))
        n->time = seconds;
}

double AnimationClipPlayable::GetSpeed() const
{
    MORROW_CLIP_OR(0.0)
    return n->speed;
}

void AnimationClipPlayable::SetSpeed(double speed) const
{
    MORROW_CLIP_OR()
    if (std::isfinite(speed))
        n->speed = speed;
}

void AnimationClipPlayable::Pause() const
{
    MORROW_CLIP_OR()
    n->paused = true;
}

void AnimationClipPlayable::Play() const
{
    MORROW_CLIP_OR()
    n->paused = false;
}

bool AnimationClipPlayable::IsPaused() const
{
    MORROW_CLIP_OR(false)
    return n->paused;
}

AnimationMixerPlayable AnimationMixerPlayable::Create(const PlayableGraph& graph, int inputCount)
{
    Node* n = nullptr;
    const Playable made = PlayableAccess::MakeNode(graph, PlayableKind::AnimationMixer, inputCount, &n);
    return n ? AnimationMixerPlayable(made) : AnimationMixerPlayable();
}

AnimationLayerMixerPlayable AnimationLayerMixerPlayable::Create(const PlayableGraph& graph, int inputCount)
{
    Node* n = nullptr;
    const Playable made = PlayableAccess::MakeNode(graph, PlayableKind::AnimationLayerMixer, inputCount, &n);
    return n ? AnimationLayerMixerPlayable(made) : AnimationLayerMixerPlayable();
}

AnimationLayerMixerPlayable AnimationLayerMixerPlayable::From(const Playable& playable)
{
    return playable.GetKind() == PlayableKind::AnimationLayerMixer ? AnimationLayerMixerPlayable(playable)
                                                                   : AnimationLayerMixerPlayable();
}

// Collect hands this mask to the clips below the layer, unless a layer mixer nearer the output has
// already set one. Null removes it.
void AnimationLayerMixerPlayable::SetLayerMaskFromBodyMask(int layer, const BodyMask* mask) const
{
    MORROW_NODE_OR()
    if (n->kind != PlayableKind::AnimationLayerMixer || layer < 0 || layer >= static_cast<int>(n->inputs.size()))
        return;
    n->inputs[static_cast<size_t>(layer)].mask = Ref<BodyMask>(const_cast<BodyMask*>(mask));
}

const BodyMask* AnimationLayerMixerPlayable::GetLayerMask(int layer) const
{
    MORROW_NODE_OR(nullptr)
    if (n->kind != PlayableKind::AnimationLayerMixer || layer < 0 || layer >= static_cast<int>(n->inputs.size()))
        return nullptr;
    return n->inputs[static_cast<size_t>(layer)].mask.Get();
}

// ---------------------------------------------------------------- outputs

namespace {
// Outputs are numbered within their graph, so the graph is checked first, unlike nodes, whose
// table is shared. graphOut is written even when no output is found, and is null for a dead graph.
Output* FindOutput(const PlayableGraph& graph, uint32_t index, uint32_t generation, Graph** graphOut = nullptr)
{
    Graph* g = FindGraph(graph.Index(), graph.Generation());
    if (graphOut)
        *graphOut = g;
    if (!g || generation == 0 || index >= g->outputs.size() || g->outputs[index].generation != generation)
        return nullptr;
    return &g->outputs[index];
}

void Bind(Output& o, Animator* target)
{
    // Comes before the target changes, as Unbind reaches the old animator through o.target.
    // Binding the same animator again clears its id and then restores it.
    Unbind(o);
    o.target = Ref<Animator>(target);
    if (!target)
        return;
    // One output per animator: the one it followed lets go of it.
    if (const uint64_t previous = target->PlayableBinding(); previous != 0 && previous != o.id) {
        Store& s = S();
        if (const auto it = s.outputById.find(previous); it != s.outputById.end()) {
            Output& old = s.graphs[it->second.first].outputs[it->second.second];
            // The old output needs no Unbind, because the animator's binding is overwritten just
            // below.
            old.target.Reset();
        }
    }
    target->SetPlayableBinding(o.id);
}
} // namespace

AnimationPlayableOutput AnimationPlayableOutput::Create(const PlayableGraph& graph, std::string name, Animator* target)
{
    Graph* g = FindGraph(graph.Index(), graph.Generation());
    if (!g)
        return {};
    uint32_t index = 0;
    while (index < g->outputs.size() && g->outputs[index].generation != 0)
        ++index;
    if (index == g->outputs.size())
        g->outputs.emplace_back();
    Store& s = S();
    Output& o = g->outputs[index];
    o = Output {};
    o.generation = s.NewGeneration();
    // Ids count up and are not handed out again, so an animator still holding a destroyed output's
    // id finds nothing. Bind below writes this id into the animator, so it is set first.
    o.id = s.nextOutputId++;
    o.name = std::move(name);
    s.outputById[o.id] = { graph.Index(), index };
    Bind(o, target);
    return AnimationPlayableOutput(graph, index, o.generation);
}

bool AnimationPlayableOutput::IsValid() const { return FindOutput(m_graph, m_output, m_generation) != nullptr; }

std::string AnimationPlayableOutput::GetName() const
{
    const Output* o = FindOutput(m_graph, m_output, m_generation);
    return o ? o->name : std::string();
}

Animator* AnimationPlayableOutput::GetTarget() const
{
    const Output* o = FindOutput(m_graph, m_output, m_generation);
    return o ? o->target.Get() : nullptr;
}

void AnimationPlayableOutput::SetTarget(Animator* target) const
{
    if (Output* o = FindOutput(m_graph, m_output, m_generation))
        Bind(*o, target);
}

bool AnimationPlayableOutput::SetSourcePlayable(const Playable& source) const
{
    Graph* g = nullptr;
    Output* o = FindOutput(m_graph, m_output, m_generation, &g);
    if (!o || source.GetGraph() != m_graph)
        return false;
    Node* n = FindNode(g, m_graph.Index(), PlayableAccess::NodeIndex(source), PlayableAccess::NodeGeneration(source));
    // A node that feeds a mixer or another output is refused. One already feeding this output
    // passes, so setting the same source twice succeeds.
    if (!n || n->feedsNode != NONE || (n->feedsOutput != NONE && n->feedsOutput != m_output))
        return false;
    // The old source is released first; when the same node is set again, the opposite order would
    // wipe the link just made.
    if (o->source != NONE)
        NodeAt(o->source).feedsOutput = NONE;
    o->source = PlayableAccess::NodeIndex(source);
    n->feedsOutput = m_output;
    return true;
}

Playable AnimationPlayableOutput::GetSourcePlayable() const
{
    Graph* g = nullptr;
    const Output* o = FindOutput(m_graph, m_output, m_generation, &g);
    if (!o || o->source == NONE)
        return {};
    return PlayableAccess::NodeHandle(m_graph, o->source, NodeAt(o->source).generation);
}

// The reference goes to the output's own list, which the next evaluation clears and refills, so
// copy it to keep the samples.
const std::vector<AnimationClipSample>& AnimationPlayableOutput::GetLastEvaluation() const
{
    const Output* o = FindOutput(m_graph, m_output, m_generation);
    return o ? o->last : NoSamples();
}

namespace Detail {
// Finds the output by the id an animator holds. A playing graph advances and is sampled afresh; a
// stopped one hands out the samples of its last evaluation. False means no output has this id, and
// out is then left as it was.
bool EvaluateBoundOutput(uint64_t binding, float deltaTime, std::vector<AnimationClipSample>& out)
{
    Store& s = S();
    const auto it = s.outputById.find(binding);
    if (it == s.outputById.end())
        return false;
    Graph& g = s.graphs[it->second.first];
    Output& o = g.outputs[it->second.second];
    if (g.playing)
        EvaluateOutput(g, o, deltaTime);
    out = o.last;
    return true;
}
} // namespace Detail

} // namespace Platform
