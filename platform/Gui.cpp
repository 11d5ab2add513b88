/*
 * Records the controls of one drawing pass as a list, answers them from input queued by control
 * name, and finds the rectangles of automatic layout when the pass ends. All working data lives in
 * the one GuiState: BeginPass clears it and takes over the queued input, control calls append to
 * current, and EndPass swaps current into last. Gui controls get their final rectangle at once;
 * GuiLayout controls are recorded with an empty one and tied by index to a Node. ResolveLayout
 * then walks each node tree for widths, heights and positions, in that order, and fills those
 * rectangles in.
 */
#include "platform/Gui.h"

#include "platform/Application.h"

#include <algorithm>
#include <cmath>

namespace Platform {

namespace {

// What is not set here keeps the GuiStyle defaults, so a box does not stretch and takes the width
// of its text, while labels, buttons, sliders and fields take the width they are offered. Among
// these styles the scroll view alone stretches its height.
GuiSkin MakeDefaultSkin()
{
    GuiSkin skin;
    skin.box.name = "box";
    skin.box.alignment = TextAnchor::UpperCenter;
    skin.box.padding = 4;
    skin.label.name = "label";
    skin.label.wordWrap = true;
    skin.label.stretchWidth = true;
    skin.button.name = "button";
    skin.button.alignment = TextAnchor::MiddleCenter;
    skin.button.stretchWidth = true;
    skin.horizontalSlider.name = "horizontalslider";
    skin.horizontalSlider.stretchWidth = true;
    skin.textField.name = "textfield";
    skin.textField.stretchWidth = true;
    skin.scrollView.name = "scrollview";
    skin.scrollView.stretchWidth = true;
    skin.scrollView.stretchHeight = true;
    return skin;
}

// Built at the first call and constant afterwards, so references to its styles, such as the
// default arguments of the control calls, stay valid for the whole run and across ResetForTests.
const GuiSkin& DefaultSkin()
{
    static const GuiSkin skin = MakeDefaultSkin();
    return skin;
}

enum class InjectKind { Press, Slider, Field, Scroll };

// One input waiting for a control. The kind decides which payload counts: value for a slider, text
// for a field, scroll for a scroll view, and none for a press.
struct Injection {
    InjectKind kind = InjectKind::Press;
    std::string name;
    float value = 0;
    std::string text;
    Vector2 scroll;
    bool used = false;
};

enum class NodeType { Area, Vertical, Horizontal, Control, Space, Scroll };

// One element of the layout tree. Nodes refer to each other by index into GuiState::nodes because
// that vector moves its elements when it grows.
struct Node {
    NodeType type = NodeType::Control;
    std::vector<int> children;
    // Index into GuiState::current of the control whose rectangle Place fills in; -1 for areas,
    // rows, columns and spaces, which are not drawn.
    int record = -1;
    GuiOptions options;
    bool stretchW = false, stretchH = false;
    float fixedW = 0, fixedH = 0; // options, else the style's fixed size
    // Controls: their own size; the height of a wrapping text is found for its width.
    float ownW = 0, ownH = 0;
    bool wrap = false;
    float padding = 0;
    GuiText text;
    GuiRect area; // Area: where it lies
    Vector2 scroll; // Scroll: the position drawn
    // Set by AssignWidth and read by MinHeight and Place; minH is set by MinHeight and read by
    // Place. Neither means anything before its step has run.
    float width = 0; // assigned
    float minH = 0;
};

// A line count with the inputs it depends on. Holding the text keeps it alive while the entry
// exists, which is what makes comparing by address valid.
struct Measured {
    GuiText text;
    float innerWidth = 0;
    bool wrap = false;
    int lines = 0;
};

// Entries kept in each of the two measurement caches. Lookups are linear, and a full cache drops
// its oldest insertion; a hit does not move an entry back.
constexpr size_t MEASURE_CACHE = 16;

// Two pairs of lists separate the passes: current fills while last still shows the finished pass,
// and queued collects input for the next pass while active serves this one.
struct GuiState {
    bool inPass = false;
    int width = 0, height = 0;
    std::vector<GuiDrawn> current;
    std::vector<GuiDrawn> last;
    std::vector<std::string> unmatched;
    std::vector<Injection> queued;
    std::vector<Injection> active;
    std::string nextName;
    bool hasNextName = false;
    std::vector<Vector2> origins; // rectangle calls: where (0, 0) lies, innermost last
    // Nodes of all roots of this pass, addressed by index. They are kept until the next BeginPass,
    // and roots lists the areas in the order they were opened.
    std::vector<Node> nodes;
    std::vector<int> roots;
    std::vector<int> stack; // open layout groups, innermost last
    int64_t passes = 0;
    std::vector<Measured> lineCache; // most recent last
    std::vector<std::pair<GuiText, int>> longestCache;
};

GuiState& State()
{
    static GuiState s;
    return s;
}

// Texts that are not empty get a new object at each call, so the address-based measurement caches
// find them again only when the caller keeps the GuiText and passes that. Empty texts share one
// object.
GuiText Share(std::string_view text)
{
    static const GuiText s_empty = std::make_shared<const std::string>();
    return text.empty() ? s_empty : std::make_shared<const std::string>(text);
}

// Number of UTF-8 code points.
size_t CodePoints(std::string_view text)
{
    size_t n = 0;
    // UTF-8 continuation bytes have the top bits 10, so skipping them counts a two-byte character
    // once.
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

// Counts lines as drawn at a fixed glyph width. With innerWidth 64 a line holds 64 / 8 = 8
// characters: "hello world" has 11, breaks at the blank at index 5 and leaves "world", so the
// answer is 2. An empty text counts as one line.
int CountLines(std::string_view text, float innerWidth, bool wrap)
{
    // At least one character per line, even when the padding leaves no width: with 0 the cut below
    // would stay at 0, the rest would never shrink and the loop would not end.
    const size_t perLine = wrap ? static_cast<size_t>(std::max(1.0f, std::floor(innerWidth / Gui::GLYPH_WIDTH))) : 0;
    int lines = 0;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        const std::string_view paragraph = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!wrap) {
            ++lines;
        } else {
            // Greedy: break at the last blank that fits, else cut the word.
            std::string_view rest = paragraph;
            ++lines;
            while (CodePoints(rest) > perLine) {
                size_t cut = 0, count = 0, lastBlank = std::string_view::npos;
                for (size_t i = 0; i < rest.size(); ++i) {
                    if ((static_cast<unsigned char>(rest[i]) & 0xC0) == 0x80)
                        continue;
                    // count is in characters but cut is a byte index, taken at the first byte of a
                    // character, so a long word is never split inside a UTF-8 sequence.
                    if (count == perLine) {
                        cut = i;
                        break;
                    }
                    if (rest[i] == ' ')
                        lastBlank = i;
                    ++count;
                }
                // A blank at index 0 is not used as a break, as it would leave an empty line
                // before the word. The blank broken at is dropped and belongs to neither line.
                if (lastBlank != std::string_view::npos && lastBlank > 0)
                    rest = rest.substr(lastBlank + 1);
                else
                    rest = rest.substr(cut);
                ++lines;
            }
        }
        if (end == std::string_view::npos)
            break;
        // When the text ends in a line break, start equals its size here; the next round then sees
        // an empty paragraph and counts the last, empty line.
        start = end + 1;
    }
    return lines;
}

// Measures between explicit line breaks and ignores wrapping, because it gives a control's own
// width before any width has been assigned.
int LongestLine(std::string_view text)
{
    size_t longest = 0, start = 0;
    for (;;) {
        const size_t end = text.find('\n', start);
        longest = std::max(longest, CodePoints(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return static_cast<int>(longest);
}

// Measurements of shared texts are kept with the text itself, so an address is never reused
// for another text while its entry lives.
int CachedLines(const GuiText& text, float innerWidth, bool wrap)
{
    auto& cache = State().lineCache;
    for (auto it = cache.begin(); it != cache.end(); ++it)
        if (it->text == text && it->innerWidth == innerWidth && it->wrap == wrap)
            return it->lines;
    const int lines = CountLines(*text, innerWidth, wrap);
    if (cache.size() >= MEASURE_CACHE)
        cache.erase(cache.begin());
    cache.push_back({ text, innerWidth, wrap, lines });
    return lines;
}

// Keyed by the address of the text alone, since the longest line depends on neither width nor
// wrapping.
int CachedLongest(const GuiText& text)
{
    auto& cache = State().longestCache;
    for (const auto& [t, n] : cache)
        if (t == text)
            return n;
    const int n = LongestLine(*text);
    if (cache.size() >= MEASURE_CACHE)
        cache.erase(cache.begin());
    cache.emplace_back(text, n);
    return n;
}

// Uses up the name set for the next control, so it applies once. The flag, not the content of
// nextName, tells whether one was set. Call it once per drawn control, or the name slips to the
// wrong one.
std::string TakeName(std::string_view fallback)
{
    auto& s = State();
    if (s.hasNextName) {
        s.hasNextName = false;
        return std::move(s.nextName);
    }
    return std::string(fallback);
}

// Takes the first unused injection of that kind and name and marks it, so one press reaches one
// control: with a single "OK" button, two queued presses of "OK" click it once and leave the other
// unmatched. The pointer is good while active is unchanged, which is until the pass ends.
Injection* Match(InjectKind kind, const std::string& name)
{
    for (Injection& i : State().active)
        if (!i.used && i.kind == kind && i.name == name) {
            i.used = true;
            return &i;
        }
    return nullptr;
}

// Adds the innermost origin only. BeginScrollView builds that origin from an already placed
// rectangle, so the outer views are included in it.
GuiRect Placed(GuiRect rect)
{
    const auto& origins = State().origins;
    if (!origins.empty()) {
        rect.x += origins.back().x;
        rect.y += origins.back().y;
    }
    return rect;
}

// Appends in call order, which becomes the drawing order of LastPass. It returns an index because
// a later Record may move the elements; a reference taken from it holds only until then.
size_t Record(GuiKind kind, GuiRect rect, std::string name, GuiText text, const GuiStyle& style)
{
    GuiDrawn d;
    d.kind = kind;
    d.rect = rect;
    d.name = std::move(name);
    d.text = std::move(text);
    d.style = style;
    auto& current = State().current;
    current.push_back(std::move(d));
    return current.size() - 1;
}

// std::clamp needs its lower bound first, so the bounds are sorted: 5 in the range 4 to 0 gives 4.
float Clamp(float v, float a, float b)
{
    const float lo = std::min(a, b), hi = std::max(a, b);
    return std::clamp(v, lo, hi);
}

// ---------------------------------------------------------------- automatic layout

int NewNode(Node node)
{
    auto& s = State();
    s.nodes.push_back(std::move(node));
    return static_cast<int>(s.nodes.size()) - 1;
}

// The group new layout content joins; the whole screen when none is open.
int OpenGroup()
{
    auto& s = State();
    if (s.stack.empty()) {
        Node area;
        area.type = NodeType::Area;
        area.area = { 0, 0, float(s.width), float(s.height) };
        const int id = NewNode(std::move(area));
        s.roots.push_back(id);
        s.stack.push_back(id);
    }
    return s.stack.back();
}

bool Horizontal(int group) { return State().nodes[size_t(group)].type == NodeType::Horizontal; }

// The parent is looked up first because OpenGroup may itself add the implicit screen area, and it
// is fetched again by index after NewNode, which may have moved it.
int AddChild(Node node)
{
    const int parent = OpenGroup();
    const int id = NewNode(std::move(node));
    State().nodes[size_t(parent)].children.push_back(id);
    return id;
}

// Adds the group as a child of the open one and then opens it, so what follows lands inside. A
// size in the options wins over the style's fixed size; zero or less counts as not given.
void BeginGroup(NodeType type, GuiOptions options, const GuiStyle* style)
{
    Node n;
    n.type = type;
    n.options = options;
    n.fixedW = options.width;
    n.fixedH = options.height;
    if (style) {
        if (n.fixedW <= 0)
            n.fixedW = style->fixedWidth;
        if (n.fixedH <= 0)
            n.fixedH = style->fixedHeight;
        n.stretchW = style->stretchWidth;
        n.stretchH = style->stretchHeight;
    }
    // A scroll view takes what it is offered, whatever its style says: its content scrolls.
    if (type == NodeType::Scroll) {
        n.stretchW = true;
        n.stretchH = true;
    }
    const int id = AddChild(std::move(n));
    State().stack.push_back(id);
}

// An end that does not fit the innermost open group is ignored: EndHorizontal while a vertical
// group is innermost leaves both open.
void EndGroup(NodeType type)
{
    auto& s = State();
    // The implicit screen area is never closed by a group's end.
    if (s.stack.size() < 1 || s.nodes[size_t(s.stack.back())].type != type)
        return;
    s.stack.pop_back();
}

// Records the control now, to keep drawing order, with an empty rectangle that Place fills in at
// the end of the pass. Answers such as a button's click therefore cannot depend on the rectangle.
// A box text of 5 characters with padding 4 gets an own width of 5 * 8 + 2 * 4 = 48.
size_t LayoutControl(GuiKind kind, GuiText text, const GuiStyle& style, GuiOptions options, std::string name)
{
    const GuiText shown = text;
    const size_t record = Record(kind, {}, std::move(name), std::move(text), style);
    Node n;
    n.type = NodeType::Control;
    n.record = static_cast<int>(record);
    n.fixedW = options.width > 0 ? options.width : style.fixedWidth;
    n.fixedH = options.height > 0 ? options.height : style.fixedHeight;
    n.stretchW = style.stretchWidth;
    n.stretchH = style.stretchHeight;
    n.padding = style.padding;
    n.wrap = style.wordWrap;
    if (kind == GuiKind::Box || kind == GuiKind::Label || kind == GuiKind::Button) {
        n.text = shown;
        n.ownW = float(CachedLongest(shown)) * Gui::GLYPH_WIDTH + 2 * style.padding;
    } else {
        // The text of other kinds does not count for their width; they ask for four characters
        // plus padding unless they stretch or have a fixed width.
        n.ownW = 4 * Gui::GLYPH_WIDTH + 2 * style.padding;
    }
    n.ownH = Gui::LINE_HEIGHT + 2 * style.padding;
    AddChild(std::move(n));
    return record;
}

// The width a node needs: a row adds up its children, while columns, areas and scroll views take
// the widest. A fixed width replaces the result, whatever the content needs.
float MinWidth(int id)
{
    Node& n = State().nodes[size_t(id)];
    if (n.fixedW > 0)
        return n.fixedW;
    switch (n.type) {
    case NodeType::Control:
    case NodeType::Space:
        return n.ownW;
    case NodeType::Horizontal: {
        float sum = 0;
        for (int c : n.children)
            sum += MinWidth(c);
        return sum;
    }
    default: {
        float widest = 0;
        for (int c : n.children)
            widest = std::max(widest, MinWidth(c));
        return widest;
    }
    }
}

// A fixed width beats stretching. A group without one stretches as soon as a descendant does,
// unless a fixed width in between stops it.
bool StretchesWidth(int id)
{
    const Node& n = State().nodes[size_t(id)];
    if (n.fixedW > 0)
        return false;
    if (n.stretchW)
        return true;
    if (n.type == NodeType::Control || n.type == NodeType::Space)
        return false;
    return std::any_of(n.children.begin(), n.children.end(), StretchesWidth);
}

bool StretchesHeight(int id)
{
    const Node& n = State().nodes[size_t(id)];
    if (n.fixedH > 0)
        return false;
    if (n.stretchH)
        return true;
    if (n.type == NodeType::Control || n.type == NodeType::Space || n.type == NodeType::Scroll)
        return false;
    return std::any_of(n.children.begin(), n.children.end(), StretchesHeight);
}

// Hands widths down from the root. In a row 400 wide with a stretching field and a button fixed at
// 50, the field gets 400 - 50 = 350; two such fields would get 175 each. MinHeight needs these
// widths, so this runs first.
void AssignWidth(int id, float width)
{
    auto& nodes = State().nodes;
    nodes[size_t(id)].width = width;
    const Node& n = nodes[size_t(id)];
    const std::vector<int> children = n.children;
    if (n.type == NodeType::Horizontal) {
        float used = 0;
        int stretchers = 0;
        for (int c : children) {
            if (StretchesWidth(c))
                ++stretchers;
            else
                used += MinWidth(c);
        }
        // Children that do not stretch keep their width even when they exceed the row; the
        // stretching ones then get 0, never a negative width.
        const float share = stretchers ? std::max(0.0f, width - used) / float(stretchers) : 0;
        for (int c : children)
            AssignWidth(c, StretchesWidth(c) ? share : MinWidth(c));
    } else if (n.type != NodeType::Control && n.type != NodeType::Space) {
        // In a column a child that does not stretch is cut to the column's width, whereas a row
        // lets it keep its own.
        for (int c : children)
            AssignWidth(c, StretchesWidth(c) ? width : std::min(MinWidth(c), std::max(width, 0.0f)));
    }
}

// Heights once widths are known (a wrapping text needs its width).
float MinHeight(int id)
{
    auto& nodes = State().nodes;
    Node& n = nodes[size_t(id)];
    float h = 0;
    switch (n.type) {
    case NodeType::Control:
        if (n.text) {
            // Unwrapped text is looked up with width 0, so one cache entry serves it at whatever
            // width it is laid out. A wrapped label of two lines with padding 4 becomes 2 * 20 + 8
            // = 48 high.
            const int lines = n.wrap ? CachedLines(n.text, n.width - 2 * n.padding, true) : CachedLines(n.text, 0, false);
            h = float(std::max(lines, 1)) * Gui::LINE_HEIGHT + 2 * n.padding;
        } else {
            h = n.ownH;
        }
        break;
    case NodeType::Space:
        h = n.ownH;
        break;
    case NodeType::Scroll:
        h = 0; // a view may be as small as it is given; its content scrolls
        // The results are dropped, but the calls are needed: Place reads the children's minH to
        // stack them and to find the content height.
        for (int c : std::vector<int>(n.children))
            MinHeight(c);
        break;
    case NodeType::Horizontal:
        for (int c : std::vector<int>(n.children))
            h = std::max(h, MinHeight(c));
        break;
    default:
        for (int c : std::vector<int>(n.children))
            h += MinHeight(c);
        break;
    }
    // The fixed height is applied after the children were visited, so that their minH is set even
    // when the group ignores their sum.
    Node& again = nodes[size_t(id)];
    if (again.fixedH > 0)
        h = again.fixedH;
    again.minH = h;
    return h;
}

// Gives a node its final rectangle and hands positions down. Widths and minimum heights must
// already be known; the height comes from the parent, which has decided whether this node
// stretches.
void Place(int id, float x, float y, float height)
{
    auto& s = State();
    const Node n = s.nodes[size_t(id)];
    const GuiRect rect { x, y, n.width, height };
    if (n.record >= 0)
        s.current[size_t(n.record)].rect = rect;
    switch (n.type) {
    case NodeType::Control:
    case NodeType::Space:
        return;
    case NodeType::Horizontal: {
        float cx = x;
        for (int c : n.children) {
            const Node& child = s.nodes[size_t(c)];
            const float w = child.width;
            // In a row a stretching child takes the row's full height; the others keep their own
            // height and sit at the top.
            Place(c, cx, y, StretchesHeight(c) ? height : child.minH);
            cx += w;
        }
        return;
    }
    case NodeType::Scroll: {
        float content = 0;
        for (int c : n.children)
            content += s.nodes[size_t(c)].minH;
        // Content starts above the view by the amount scrolled: a view at y 100 scrolled by 30
        // puts its first child at 70. Rectangles outside the view are kept as they are, not cut.
        float cy = y - n.scroll.y;
        for (int c : n.children) {
            // Children of a scroll view get their minimum height even when they stretch, so a
            // scroll view nested here has height 0 unless it has a fixed one.
            const float h = s.nodes[size_t(c)].minH;
            Place(c, x - n.scroll.x, cy, h);
            cy += h;
        }
        if (n.record >= 0)
            s.current[size_t(n.record)].content = { n.width, content };
        return;
    }
    default: {
        float fixed = 0;
        int stretchers = 0;
        for (int c : n.children) {
            if (StretchesHeight(c))
                ++stretchers;
            else
                fixed += s.nodes[size_t(c)].minH;
        }
        const float share = stretchers ? std::max(0.0f, height - fixed) / float(stretchers) : 0;
        float cy = y;
        for (int c : n.children) {
            // A stretching child never gets less than it needs. In a height of 300 with 60 taken,
            // two of them share 240 at 120 each; if one needs 150 it gets 150, the other keeps
            // 120, and the column runs to 330.
            const float h = StretchesHeight(c) ? std::max(share, s.nodes[size_t(c)].minH) : s.nodes[size_t(c)].minH;
            Place(c, x, cy, h);
            cy += h;
        }
        return;
    }
    }
}

// The order matters: wrapped heights depend on widths, and positions on both. Each root is laid
// out on its own inside its area, so areas do not push each other aside and may overlap.
void ResolveLayout()
{
    auto& s = State();
    for (int root : s.roots) {
        const GuiRect area = s.nodes[size_t(root)].area;
        AssignWidth(root, area.width);
        MinHeight(root);
        Place(root, area.x, area.y, area.height);
    }
}

const char* KindPrefix(InjectKind kind)
{
    switch (kind) {
    case InjectKind::Press: return "button:";
    case InjectKind::Slider: return "slider:";
    case InjectKind::Field: return "field:";
    case InjectKind::Scroll: return "scroll:";
    }
    return "";
}

} // namespace

// Compares the names stored in the styles exactly, so the slider style is found as
// "horizontalslider" and not by its member's spelling.
const GuiStyle* GuiSkin::Find(std::string_view name) const
{
    for (const GuiStyle* style : { &box, &label, &button, &horizontalSlider, &textField, &scrollView })
        if (style->name == name)
            return style;
    return nullptr;
}

const GuiSkin& Gui::Skin() { return DefaultSkin(); }

// During a pass both sizes stay as given to BeginPass, so controls drawn in one pass agree even if
// the render size changes meanwhile.
int Gui::ScreenWidth() { return State().inPass ? State().width : Application::RenderWidth(); }
int Gui::ScreenHeight() { return State().inPass ? State().height : Application::RenderHeight(); }

// Takes effect on the next control drawn in the same pass. A name set between passes is lost,
// because BeginPass clears it.
void Gui::SetNextControlName(std::string name)
{
    auto& s = State();
    s.nextName = std::move(name);
    s.hasNextName = true;
}

void Gui::Box(GuiRect rect, std::string_view text, const GuiStyle& style)
{
    if (!InPass())
        return;
    Record(GuiKind::Box, Placed(rect), TakeName(text), Share(text), style);
}

void Gui::Label(GuiRect rect, std::string_view text, const GuiStyle& style)
{
    if (!InPass())
        return;
    Record(GuiKind::Label, Placed(rect), TakeName(text), Share(text), style);
}

void Gui::Label(GuiRect rect, const GuiText& text, const GuiStyle& style)
{
    if (!InPass())
        return;
    GuiText shown = text ? text : Share({});
    Record(GuiKind::Label, Placed(rect), TakeName(*shown), std::move(shown), style);
}

// The name is settled before matching, so a button with a name set answers to that name and no
// longer to its text.
bool Gui::Button(GuiRect rect, std::string_view text, const GuiStyle& style)
{
    if (!InPass())
        return false;
    std::string name = TakeName(text);
    const bool clicked = Match(InjectKind::Press, name) != nullptr;
    Record(GuiKind::Button, Placed(rect), std::move(name), Share(text), style);
    return clicked;
}

float Gui::HorizontalSlider(GuiRect rect, float value, float min, float max)
{
    if (!InPass())
        return value;
    std::string name = TakeName({});
    if (Injection* i = Match(InjectKind::Slider, name))
        value = i->value;
    // Clamping comes after the injection, so an injected 9 on a range of 0 to 4 is returned and
    // recorded as 4. Outside a pass the value comes back unclamped.
    value = Clamp(value, min, max);
    const size_t r = Record(GuiKind::HorizontalSlider, Placed(rect), std::move(name), Share({}), Skin().horizontalSlider);
    auto& d = State().current[r];
    d.value = value;
    d.minValue = min;
    d.maxValue = max;
    return value;
}

std::string Gui::TextField(GuiRect rect, std::string_view text, const GuiStyle& style)
{
    if (!InPass())
        return std::string(text);
    std::string name = TakeName({});
    std::string edited(text);
    // An injection replaces the whole text; it is not appended to what the field held.
    if (Injection* i = Match(InjectKind::Field, name))
        edited = i->text;
    Record(GuiKind::TextField, Placed(rect), std::move(name), Share(edited), style);
    return edited;
}

// Records the view and shifts later rectangle calls. A view at (100, 50) scrolled by (0, 30), with
// its view rectangle at the origin, pushes (100, 20), so a control at (10, 40) is recorded at
// (110, 60). The scroll position is not limited to the content.
Vector2 Gui::BeginScrollView(GuiRect position, Vector2 scroll, GuiRect viewRect)
{
    if (!InPass())
        return scroll;
    auto& s = State();
    std::string name = TakeName({});
    if (Injection* i = Match(InjectKind::Scroll, name))
        scroll = i->scroll;
    const GuiRect placed = Placed(position);
    const size_t r = Record(GuiKind::ScrollView, placed, std::move(name), Share({}), Skin().scrollView);
    s.current[r].scroll = scroll;
    s.current[r].content = { viewRect.width, viewRect.height };
    s.origins.push_back({ placed.x - scroll.x + viewRect.x, placed.y - scroll.y + viewRect.y });
    return scroll;
}

// Surplus calls are ignored, and views left open are dropped at the next BeginPass. GuiLayout
// views do not use this list; Place moves their content instead.
void Gui::EndScrollView()
{
    auto& s = State();
    if (s.inPass && !s.origins.empty())
        s.origins.pop_back();
}

const std::vector<GuiDrawn>& Gui::LastPass() { return State().last; }
const std::vector<std::string>& Gui::Unmatched() { return State().unmatched; }
int64_t Gui::PassCount() { return State().passes; }

// Like the other injections, this goes to queued, which BeginPass takes over; one made during a
// pass is therefore seen by the following pass.
void Gui::Inject::Press(std::string name)
{
    State().queued.push_back({ InjectKind::Press, std::move(name), 0, {}, {}, false });
}

void Gui::Inject::SetSlider(std::string name, float value)
{
    State().queued.push_back({ InjectKind::Slider, std::move(name), value, {}, {}, false });
}

void Gui::Inject::Type(std::string name, std::string text)
{
    State().queued.push_back({ InjectKind::Field, std::move(name), 0, std::move(text), {}, false });
}

void Gui::Inject::Scroll(std::string name, Vector2 scroll)
{
    State().queued.push_back({ InjectKind::Scroll, std::move(name), 0, {}, scroll, false });
}

// last, unmatched and the measurement caches are left alone: the previous pass stays readable
// while this one runs, and texts that are drawn again need no new measuring.
void Gui::BeginPass(int screenWidth, int screenHeight)
{
    auto& s = State();
    s.inPass = true;
    s.width = screenWidth;
    s.height = screenHeight;
    s.current.clear();
    s.active.clear();
    // active was just emptied, so the swap hands over the queued injections and leaves queued
    // empty in one step.
    s.active.swap(s.queued);
    s.hasNextName = false;
    s.nextName.clear();
    s.origins.clear();
    s.nodes.clear();
    s.roots.clear();
    s.stack.clear();
}

void Gui::EndPass()
{
    auto& s = State();
    if (!s.inPass)
        return;
    // Must run before current is swapped away, because Place writes the rectangles into it. Groups
    // still open are laid out as if they had been closed.
    ResolveLayout();
    s.unmatched.clear();
    for (const Injection& i : s.active)
        if (!i.used)
            s.unmatched.push_back(KindPrefix(i.kind) + i.name);
    s.active.clear();
    s.last.swap(s.current);
    s.current.clear();
    s.inPass = false;
    ++s.passes;
}

bool Gui::InPass() { return State().inPass; }

// Also ends a pass that is open and sets the pass count back to 0. The state object itself stays,
// so references to it remain valid.
void Gui::ResetForTests()
{
    auto& s = State();
    s = GuiState {};
}

// ---------------------------------------------------------------- GuiLayout

void GuiLayout::BeginArea(GuiRect rect)
{
    auto& s = State();
    if (!s.inPass)
        return;
    // An area is a root of its own and not a child of the open group: its rectangle is in screen
    // pixels, it takes no room in that group, and the group goes on after EndArea.
    Node area;
    area.type = NodeType::Area;
    area.area = rect;
    const int id = NewNode(std::move(area));
    s.roots.push_back(id);
    s.stack.push_back(id);
}

// Does nothing while a row, column or scroll view is innermost, so groups opened inside an area
// must be closed first.
void GuiLayout::EndArea()
{
    auto& s = State();
    if (!s.inPass || s.stack.empty() || s.nodes[size_t(s.stack.back())].type != NodeType::Area)
        return;
    s.stack.pop_back();
}

void GuiLayout::BeginVertical(GuiOptions options)
{
    if (Gui::InPass())
        BeginGroup(NodeType::Vertical, options, nullptr);
}

void GuiLayout::EndVertical()
{
    if (Gui::InPass())
        EndGroup(NodeType::Vertical);
}

void GuiLayout::BeginHorizontal(GuiOptions options)
{
    if (Gui::InPass())
        BeginGroup(NodeType::Horizontal, options, nullptr);
}

void GuiLayout::EndHorizontal()
{
    if (Gui::InPass())
        EndGroup(NodeType::Horizontal);
}

void GuiLayout::Space(float pixels)
{
    if (!Gui::InPass())
        return;
    // The gap lies along the direction of the open group: Space(10) is 10 wide and 0 high in a
    // row, and 0 wide and 10 high in columns, areas and scroll views.
    const bool across = Horizontal(OpenGroup());
    Node n;
    n.type = NodeType::Space;
    n.ownW = across ? pixels : 0;
    n.ownH = across ? 0 : pixels;
    AddChild(std::move(n));
}

void GuiLayout::Box(std::string_view text, const GuiStyle& style, GuiOptions options)
{
    if (Gui::InPass())
        LayoutControl(GuiKind::Box, Share(text), style, options, TakeName(text));
}

void GuiLayout::Label(std::string_view text, const GuiStyle& style, GuiOptions options)
{
    if (Gui::InPass())
        LayoutControl(GuiKind::Label, Share(text), style, options, TakeName(text));
}

void GuiLayout::Label(const GuiText& text, const GuiStyle& style, GuiOptions options)
{
    if (!Gui::InPass())
        return;
    GuiText shown = text ? text : Share({});
    // The name may come from the text, so it is taken before the text is moved on.
    std::string name = TakeName(*shown);
    LayoutControl(GuiKind::Label, std::move(shown), style, options, std::move(name));
}

bool GuiLayout::Button(std::string_view text, GuiOptions options) { return Button(text, Gui::Skin().button, options); }

bool GuiLayout::Button(std::string_view text, const GuiStyle& style, GuiOptions options)
{
    if (!Gui::InPass())
        return false;
    std::string name = TakeName(text);
    const bool clicked = Match(InjectKind::Press, name) != nullptr;
    LayoutControl(GuiKind::Button, Share(text), style, options, std::move(name));
    return clicked;
}

float GuiLayout::HorizontalSlider(float value, float min, float max, GuiOptions options)
{
    if (!Gui::InPass())
        return value;
    std::string name = TakeName({});
    if (Injection* i = Match(InjectKind::Slider, name))
        value = i->value;
    // Clamped before recording, so the recorded value and the one returned are the same.
    value = Clamp(value, min, max);
    const size_t r = LayoutControl(GuiKind::HorizontalSlider, Share({}), Gui::Skin().horizontalSlider, options, std::move(name));
    auto& d = State().current[r];
    d.value = value;
    d.minValue = min;
    d.maxValue = max;
    return value;
}

std::string GuiLayout::TextField(std::string_view text, GuiOptions options)
{
    if (!Gui::InPass())
        return std::string(text);
    std::string name = TakeName({});
    std::string edited(text);
    if (Injection* i = Match(InjectKind::Field, name))
        edited = i->text;
    GuiText shown = Share(edited);
    // A field is one line high and as wide as it is given, whatever it holds.
    const size_t r = Record(GuiKind::TextField, {}, std::move(name), shown, Gui::Skin().textField);
    // The node's text stays null, which makes MinHeight use ownH; line breaks in the content
    // therefore do not make the field higher. Style padding and fixed sizes are not applied here,
    // only the options.
    Node n;
    n.type = NodeType::Control;
    n.record = static_cast<int>(r);
    n.fixedW = options.width;
    n.fixedH = options.height;
    n.stretchW = Gui::Skin().textField.stretchWidth;
    n.ownW = 4 * Gui::GLYPH_WIDTH;
    n.ownH = Gui::LINE_HEIGHT;
    AddChild(std::move(n));
    return edited;
}

Vector2 GuiLayout::BeginScrollView(Vector2 scroll, const GuiStyle& style, GuiOptions options)
{
    auto& s = State();
    if (!s.inPass)
        return scroll;
    std::string name = TakeName({});
    if (Injection* i = Match(InjectKind::Scroll, name))
        scroll = i->scroll;
    const size_t r = Record(GuiKind::ScrollView, {}, std::move(name), Share({}), style);
    s.current[r].scroll = scroll;
    BeginGroup(NodeType::Scroll, options, &style);
    // The node is fetched after BeginGroup, which has added it and opened it as the innermost
    // group. Place needs both values: record to write the rectangle and content size, scroll to
    // shift the children.
    Node& n = s.nodes[size_t(s.stack.back())];
    n.record = static_cast<int>(r);
    n.scroll = scroll;
    return scroll;
}

void GuiLayout::EndScrollView()
{
    if (Gui::InPass())
        EndGroup(NodeType::Scroll);
}

} // namespace Platform
