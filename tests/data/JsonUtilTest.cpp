// Engine value types in JSON documents: their text forms, round trips and lenient reading.
#include "framework/core/Culture.h"
#include "framework/data/JsonUtil.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"

#include <nlohmann/json.hpp>

#include <cfloat>
#include <limits>
#include <memory>
#include <string>

using Basalt::AnimationCurve;
using Basalt::Keyframe;
using nlohmann::json;
using Platform::Quaternion;
using Platform::Vector2;
using Platform::Vector3;

namespace {

// A culture whose decimal separator is the comma the texts use between components.
class GermanCulture {
public:
    // Replaces the current culture for the lifetime of the object. Only the two separators are
    // changed; the other NumberFormat members keep their defaults.
    GermanCulture()
    {
        Basalt::NumberFormat german;
        german.decimalSeparator = ",";
        german.groupSeparator = ".";
        Basalt::Culture::SetCurrent(std::make_shared<Basalt::Culture>("de-DE", german));
    }
    // Goes back to the default culture, not to the one that was current before, so these objects
    // should not be nested.
    ~GermanCulture() { Basalt::Culture::SetCurrent(nullptr); }
};

} // namespace

TEST(JsonUtil, VectorsAndQuaternionsAreShortTexts)
{
    // json("...") builds a JSON string and parses nothing, so the value type must turn into a
    // string with exactly this text. Whole numbers have no decimal point, and 0.1f is written as
    // 0.1 without the extra digits of its double value.
    EXPECT_EQ(json(Vector2 { 1, 2.5f }), json("1,2.5"));
    EXPECT_EQ(json(Vector3 { -1, 0, 0.1f }), json("-1,0,0.1"));
    EXPECT_EQ(json(Quaternion { 0, 0.7071068f, 0, 0.7071068f }), json("0,0.7071068,0,0.7071068"));
    EXPECT_EQ(json(Quaternion::Identity()), json("0,0,0,1"));
}

TEST(JsonUtil, TextsDoNotDependOnTheCurrentCulture)
{
    GermanCulture culture;
    // With German separators 1.5 would be written 1,5 and read back as two components, and 1000.5
    // could gain a group separator.
    const json j = Vector3 { 1.5f, -2.25f, 1000.5f };
    EXPECT_EQ(j, json("1.5,-2.25,1000.5"));
    EXPECT_EQ(j.get<Vector3>(), (Vector3 { 1.5f, -2.25f, 1000.5f }));
}

TEST(JsonUtil, EveryValueTypeRoundTripsExactly)
{
    // Values that need many digits, an exponent or a subnormal result, where a fixed number of
    // decimals would lose information.
    const float awkward[] = { 0.1f, 1.0f / 3.0f, -1.5e-7f, 1e20f, FLT_MAX, FLT_MIN, std::numeric_limits<float>::denorm_min(),
                              123456.789f, -0.0f };
    for (float f : awkward) {
        SCOPED_TRACE(f);
        const Vector2 v2 { f, -f };
        // For FLT_MAX, 2 * f overflows to infinity, so infinity has to survive the text form as
        // well.
        const Vector3 v3 { f, 2 * f, f / 7 };
        const Quaternion q { f, 0.5f, -f, 1 };
        EXPECT_EQ(json(v2).get<Vector2>(), v2);
        EXPECT_EQ(json(v3).get<Vector3>(), v3);
        EXPECT_EQ(json(q).get<Quaternion>(), q);
    }

    // The two wrap modes differ, so swapping them on one side only would be noticed.
    const AnimationCurve curve { 1, 2, { { 0, 0, 0, 1, 0 }, { 1.5f, 2, 0.25f, -1, 3 }, { 1.0f / 3.0f, 1e-8f, 0, 0, 0 } } };
    EXPECT_EQ(json(curve).get<AnimationCurve>(), curve);

    // Through a whole document and its text.
    const json document = { { "position", Vector3 { 1, 2, 3 } }, { "rotation", Quaternion::Identity() },
                            { "uv", Vector2 { 0.5f, 0.25f } }, { "curve", curve } };
    // The conversions above stay in memory; this one also passes through serialised text and the
    // parser.
    const json parsed = json::parse(document.dump());
    EXPECT_EQ(parsed.at("position").get<Vector3>(), (Vector3 { 1, 2, 3 }));
    EXPECT_EQ(parsed.at("rotation").get<Quaternion>(), Quaternion::Identity());
    EXPECT_EQ(parsed.at("uv").get<Vector2>(), (Vector2 { 0.5f, 0.25f }));
    EXPECT_EQ(parsed.at("curve").get<AnimationCurve>(), curve);
}

TEST(JsonUtil, NumbersAreReadLeniently)
{
    struct Case {
        // Held as json rather than as a string, so that the number and null cases fit in the same
        // table.
        json text;
        Vector3 expected;
    };
    // A component counts only if all of it is a number: "1.5x" gives 0, not 1.5. Surrounding
    // spaces, a leading plus and an exponent are accepted, so 5e1 is 50.
    const Case cases[] = {
        { " 1 , 2 ,3 ", { 1, 2, 3 } },
        { "+3,-4,5e1", { 3, -4, 50 } },
        { "1,2", { 1, 2, 0 } },         // missing: 0
        { "a,2,b", { 0, 2, 0 } },       // not a number: 0
        { "1.5x,2,3", { 0, 2, 3 } },
        { "1,2,3,4", { 1, 2, 3 } },     // extra components ignored
        { "", { 0, 0, 0 } },
        { 5, { 0, 0, 0 } },             // not a string: zero
        { nullptr, { 0, 0, 0 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text.get<Vector3>(), c.expected) << c.text.dump();

    // A missing fourth quaternion component is also 0, not the 1 that the identity has.
    EXPECT_EQ(json("7").get<Vector2>(), (Vector2 { 7, 0 }));
    EXPECT_EQ(json("1,2,3").get<Quaternion>(), (Quaternion { 1, 2, 3, 0 }));
}

TEST(JsonUtil, SceneObjectsAreWrittenAndReadAsNothing)
{
    // Declared before the engine, which receives its address, so that it is destroyed after the
    // engine.
    Platform::ManualClock clock;
    Platform::Engine engine({ .clock = &clock });
    Platform::GameObject* owner = Platform::GameObject::Create("Owner");

    const json j = owner;
    EXPECT_TRUE(j.is_null());
    // An object called Owner exists at this point, so the null shows that no lookup by name takes
    // place.
    EXPECT_EQ(json::parse(R"({"owner":"Owner"})").at("owner").get<Platform::GameObject*>(), nullptr);
    EXPECT_EQ(json(nullptr).get<Platform::GameObject*>(), nullptr);
}

TEST(JsonUtil, CurveTextStartsWithPreThenPostWrapMode)
{
    const AnimationCurve curve { 4, 8, { { 0, 1, 0, 0, 0 }, { 2.5f, -1, 0.5f, 0.25f, 1 } } };
    // The bar ends the wrap modes, @ separates key frames and commas separate the five numbers of
    // a frame.
    EXPECT_EQ(json(curve), json("4,8|0,1,0,0,0@2.5,-1,0.5,0.25,1"));

    const AnimationCurve stored = json("2,1|0,0,0,0,0").get<AnimationCurve>();
    EXPECT_EQ(stored.preWrapMode, 2);
    EXPECT_EQ(stored.postWrapMode, 1);
}

TEST(JsonUtil, CurveTextsAreReadLeniently)
{
    struct Case {
        json text;
        AnimationCurve expected;
    };
    // In "x,2|1,x,3@@5" the unreadable x becomes 0 in both places, the gap between the two @ signs
    // is a frame of zeros, and "5" fills only the first number of its frame. Nothing at all after
    // the bar means no frames.
    const Case cases[] = {
        { "0,0|", { 0, 0, {} } },                         // no key frames, not one empty frame
        { "2,4", { 2, 4, {} } },                          // no bar at all
        { "1|3,4", { 1, 0, { { 3, 4, 0, 0, 0 } } } },
        { "x,2|1,x,3@@5", { 0, 2, { { 1, 0, 3, 0, 0 }, {}, { 5, 0, 0, 0, 0 } } } },
        { " 1 , 2 | 0.5 ,1,0,0, 2 ", { 1, 2, { { 0.5f, 1, 0, 0, 2 } } } },
        { "", { 0, 0, {} } },
        { 12, { 0, 0, {} } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.text.get<AnimationCurve>(), c.expected) << c.text.dump();

    // The bar is written even when there are no frames.
    EXPECT_EQ(json(AnimationCurve {}), json("0,0|"));
}
