#pragma once
// Gui: immediate-mode drawing of boxes, labels, buttons, sliders, text fields and scroll views.
//
// A component draws by overriding OnGUI. Once per frame, after every late tick (Engine.h,
// step 7b), the engine runs one drawing pass: it calls OnGUI of every live, started component
// that overrides it, in the order they became live, and each call says what to draw now:
//
//     void OnGUI() override
//     {
//         Platform::Gui::Box({ 10, 10, 200, 20 }, "Score: " + std::to_string(m_score));
//         if (Platform::Gui::Button({ 10, 30, 200, 20 }, "Again"))
//             Restart();
//         m_speed = Platform::Gui::HorizontalSlider({ 10, 50, 200, 20 }, m_speed, 0, 4);
//
//         Platform::GuiLayout::BeginArea({ 0, 100, 400, 300 });       // automatic layout
//         Platform::GuiLayout::BeginHorizontal();
//         m_name = Platform::GuiLayout::TextField(m_name);              // stretches
//         if (Platform::GuiLayout::Button("Enter", Platform::GuiOptions { .width = 50 })) ...
//         Platform::GuiLayout::EndHorizontal();
//         Platform::GuiLayout::EndArea();
//     }
//
// Nothing is rendered: the engine is headless. What a pass drew is kept as a list (LastPass():
// kind, rectangle, name, text, value, style of every control, in drawing order) that tests and
// the terminal view of the morrow host read after the frame.
//
// Input by name. A test or the host presses a button, moves a slider, types into a field or
// scrolls a view by naming the control (Gui::Inject); the next pass sees it as a real click:
// the control of that name drawn in that pass answers true, the new value or the new text, once.
// A control's name is the one given by SetNextControlName just before it, else its text (a
// slider, field or scroll view without a name set has an empty name). An injection that no
// control of the next pass matched is dropped and listed in Unmatched().
//
// Coordinates are screen pixels with the origin at the upper left and y growing downwards (the
// drawing convention, unlike touch positions). The screen is the render size
// (Application::RenderWidth/RenderHeight). Inside Gui::BeginScrollView, rectangles are relative
// to the view's content, moved by the scroll position.
//
// Metrics (ours, fixed; the default skin has no fonts): every character (UTF-8 code point) is
// GLYPH_WIDTH pixels wide, every text line LINE_HEIGHT pixels high; a line break starts a new
// line and a text ending in one has an empty last line. With word wrap a line breaks at the last
// blank that fits the width inside the padding (a word longer than the width is cut). A
// control's own size in automatic layout: text lines x LINE_HEIGHT high (at least one line) and
// its longest line x GLYPH_WIDTH wide, each plus twice the style's padding; sliders and fields
// one line high; a style's fixed width or height, then GuiOptions, override.
//
// Automatic layout (GuiLayout). Calls outside BeginArea lay out in the whole screen. A
// vertical group stacks its children top to bottom, a horizontal one left to right, without
// gaps (Space adds one). A child with a fixed width (options or style) gets it; a child that
// stretches its width gets the whole width of a vertical group, or an equal share of what is
// left in a horizontal one; any other child gets its own width. Heights alike along the other
// axis: controls are their own height unless they stretch their height (scroll views do), and
// stretching children of a vertical group share the height that is left. A group stretches
// along an axis when a child of it does. A layout scroll view lays its content out in a column
// of its own width; its content height is what the content needs. Rectangles of automatic
// layout are known once the pass ends (LastPass holds them); a control drawn with them answers
// clicks by name as any other.
//
// Main thread only; calls outside a pass are ignored (and answer the value given).
#include "platform/Math.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

struct GuiRect {
    float x = 0, y = 0, width = 0, height = 0;
    constexpr bool operator==(const GuiRect&) const = default;
};

enum class TextAnchor : int32_t {
    UpperLeft = 0, UpperCenter = 1, UpperRight = 2,
    MiddleLeft = 3, MiddleCenter = 4, MiddleRight = 5,
    LowerLeft = 6, LowerCenter = 7, LowerRight = 8,
};

// How a control draws its text. Copy one to derive a style: the copy keeps the name of the
// style it came from.
struct GuiStyle {
    std::string name;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool wordWrap = false;
    bool clipping = true; // text outside the rectangle is cut (true) or drawn over it (false)
    bool stretchWidth = false; // automatic layout: take the width offered
    bool stretchHeight = false;
    float padding = 0; // on every side
    float fixedWidth = 0; // > 0: the width in automatic layout
    float fixedHeight = 0;
};

// The default skin. Styles by name: "box", "label", "button", "horizontalslider", "textfield",
// "scrollview".
struct GuiSkin {
    GuiStyle box;
    GuiStyle label;
    GuiStyle button;
    GuiStyle horizontalSlider;
    GuiStyle textField;
    GuiStyle scrollView;
    // The style of that name, or null.
    const GuiStyle* Find(std::string_view name) const;
};

// Layout options of one control or group; zero values: from the content and the style.
struct GuiOptions {
    float width = 0;
    float height = 0;
};

enum class GuiKind : int32_t { Box = 0, Label = 1, Button = 2, HorizontalSlider = 3, TextField = 4, ScrollView = 5 };

// A text shared between the caller and the recorded pass: drawing it costs no copy, and a
// text drawn again (the same object) is measured once.
using GuiText = std::shared_ptr<const std::string>;

// One control a pass drew.
struct GuiDrawn {
    GuiKind kind = GuiKind::Box;
    GuiRect rect;
    std::string name; // what Gui::Inject addresses it by
    GuiText text; // never null
    float value = 0; // sliders: the value drawn (after any injection)
    float minValue = 0, maxValue = 0; // sliders: the range
    Vector2 scroll; // scroll views: the position drawn
    Vector2 content; // scroll views: the size of the content
    GuiStyle style;

    std::string_view Text() const { return *text; }
};

class Gui {
public:
    static constexpr float GLYPH_WIDTH = 8;
    static constexpr float LINE_HEIGHT = 20;

    static const GuiSkin& Skin();
    // Size of the screen of the current pass (the render size outside a pass).
    static int ScreenWidth();
    static int ScreenHeight();

    // The name of the next control drawn (Gui or GuiLayout).
    static void SetNextControlName(std::string name);

    static void Box(GuiRect rect, std::string_view text, const GuiStyle& style = Skin().box);
    static void Label(GuiRect rect, std::string_view text, const GuiStyle& style = Skin().label);
    static void Label(GuiRect rect, const GuiText& text, const GuiStyle& style = Skin().label);
    // True in the pass that completes a click on it.
    static bool Button(GuiRect rect, std::string_view text, const GuiStyle& style = Skin().button);
    // The new value, within [min, max] (min and max in either order).
    static float HorizontalSlider(GuiRect rect, float value, float min, float max);
    // The edited text.
    static std::string TextField(GuiRect rect, std::string_view text, const GuiStyle& style = Skin().textField);
    // The scroll position to keep; calls up to EndScrollView draw inside viewRect.
    static Vector2 BeginScrollView(GuiRect position, Vector2 scroll, GuiRect viewRect);
    static void EndScrollView();

    // What the last finished pass drew, in drawing order.
    static const std::vector<GuiDrawn>& LastPass();
    // Injections the last finished pass matched with no control ("button:Name", "slider:Name",
    // "field:Name", "scroll:Name").
    static const std::vector<std::string>& Unmatched();
    // Number of passes run since start.
    static int64_t PassCount();

    // Input by name for the next pass (see above).
    class Inject {
    public:
        static void Press(std::string name);
        static void SetSlider(std::string name, float value);
        static void Type(std::string name, std::string text);
        static void Scroll(std::string name, Vector2 scroll);
    };

    // The engine's drawing pass (Engine.cpp); a test may run one by hand between them.
    static void BeginPass(int screenWidth, int screenHeight);
    static void EndPass();
    static bool InPass();

    // Drops the last pass, queued injections and the measurement cache (tests).
    static void ResetForTests();
};

class GuiLayout {
public:
    static void BeginArea(GuiRect rect);
    static void EndArea();
    static void BeginVertical(GuiOptions options = {});
    static void EndVertical();
    static void BeginHorizontal(GuiOptions options = {});
    static void EndHorizontal();
    static void Space(float pixels);

    static void Box(std::string_view text, const GuiStyle& style = Gui::Skin().box, GuiOptions options = {});
    static void Label(std::string_view text, const GuiStyle& style = Gui::Skin().label, GuiOptions options = {});
    static void Label(const GuiText& text, const GuiStyle& style = Gui::Skin().label, GuiOptions options = {});
    static bool Button(std::string_view text, GuiOptions options = {});
    static bool Button(std::string_view text, const GuiStyle& style, GuiOptions options = {});
    static float HorizontalSlider(float value, float min, float max, GuiOptions options = {});
    static std::string TextField(std::string_view text, GuiOptions options = {});
    static Vector2 BeginScrollView(Vector2 scroll, const GuiStyle& style = Gui::Skin().scrollView, GuiOptions options = {});
    static void EndScrollView();
};

} // namespace Platform
