// The input service (sampled at the start of each frame) and the scripted input that feeds it.
#include "EngineFixture.h"
#include "platform/Application.h"
#include "platform/Input.h"
#include "platform/InputScript.h"

#include <gtest/gtest.h>

using Platform::Input;
using Platform::TouchPhase;
using Platform::Vector2;

namespace {

// Input holds its state behind static calls, so it is reset before and after a test. Application
// is reset afterwards because one test here changes the runtime platform.
class InputTest : public TestSupport::EngineTest {
protected:
    void SetUp() override { Input::ResetForTests(); }
    void TearDown() override
    {
        Input::ResetForTests();
        Platform::Application::ResetForTests();
    }
    // "id:phase" of every touch of this frame, in list order.
    static std::vector<std::string> Touches()
    {
        // Indexed by the numeric value of the phase, so the names must stand in the order of
        // TouchPhase.
        static const char* phases[] = { "Began", "Moved", "Stationary", "Ended", "Canceled" };
        std::vector<std::string> out;
        for (int i = 0; i < Input::TouchCount(); ++i) {
            const auto t = Input::GetTouch(i);
            out.push_back(std::to_string(t.fingerId) + ":" + phases[static_cast<int>(t.phase)]);
        }
        return out;
    }
    using V = std::vector<std::string>;
};

TEST_F(InputTest, TouchesKeepTheirBeginOrderShiftDownAfterAnEndAndReuseTheSmallestFreeId)
{
    // The returned handles serve later Inject calls. What the lists below show is the fingerId the
    // service gives out, starting at 0.
    const int32_t a = Input::Inject::TouchBegin({ 10, 10 });
    const int32_t b = Input::Inject::TouchBegin({ 20, 10 });
    const int32_t c = Input::Inject::TouchBegin({ 30, 10 });
    Frame();
    EXPECT_EQ(Touches(), (V { "0:Began", "1:Began", "2:Began" }));
    Input::Inject::TouchEnd(b);
    Frame();
    EXPECT_EQ(Touches(), (V { "0:Stationary", "1:Ended", "2:Stationary" })) << "listed in the frame it ends";
    // The frame that showed touch 1 as ended is over, so its id is free again. Ids follow what is
    // free while the list follows the order of beginning, which is why 1 now stands behind 2.
    const int32_t d = Input::Inject::TouchBegin({ 40, 10 });
    Frame();
    EXPECT_EQ(Touches(), (V { "0:Stationary", "2:Stationary", "1:Began" }))
        << "the touch after the ended one moved down; the new one took the free id 1";
    Input::Inject::TouchCancel(a);
    Input::Inject::TouchMove(c, { 31, 10 });
    Frame();
    EXPECT_EQ(Touches(), (V { "0:Canceled", "2:Moved", "1:Stationary" }));
    // Touch 0 was listed as canceled in the last frame and is gone in this one. The new touch
    // takes the freed id 0 and goes to the end of the list.
    Input::Inject::TouchBegin({ 50, 10 });
    Frame();
    EXPECT_EQ(Touches(), (V { "2:Stationary", "1:Stationary", "0:Began" }));
    (void)d;
}

TEST_F(InputTest, BeganAndEndedAreNeverSkipped)
{
    struct Case {
        const char* name;
        bool move, cancel;
        std::vector<std::string> frames; // id:phase@x per frame
    };
    // The first frame shows the touch at its starting x of 10, even if it has moved and lifted
    // since. The end follows one frame later at the last position, 15 in the moved case, and the
    // empty string stands for the frame in which the touch is gone.
    const Case cases[] = {
        { "begun and lifted between two frames", false, false, { "0:Began@10", "0:Ended@10", "" } },
        { "begun, moved and lifted", true, false, { "0:Began@10", "0:Ended@15", "" } },
        { "begun and canceled", false, true, { "0:Began@10", "0:Canceled@10", "" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the case without touches left from the one before, so the finger id is 0 again.
        Input::ResetForTests();
        const int32_t h = Input::Inject::TouchBegin({ 10, 10 });
        if (c.move)
            Input::Inject::TouchMove(h, { 15, 10 });
        if (c.cancel)
            Input::Inject::TouchCancel(h);
        else
            Input::Inject::TouchEnd(h);
        for (const std::string& expected : c.frames) {
            Frame();
            std::string seen;
            if (Input::TouchCount() == 1) {
                const auto t = Input::GetTouch(0);
                static const char* phases[] = { "Began", "Moved", "Stationary", "Ended", "Canceled" };
                seen = std::to_string(t.fingerId) + ":" + phases[static_cast<int>(t.phase)] + "@" + std::to_string(static_cast<int>(t.position.x));
            }
            EXPECT_EQ(seen, expected);
        }
    }
}

TEST_F(InputTest, DeltasCountSinceTheTouchsPreviousFrameInRealTime)
{
    // With the scale at 0 the scaled clock stands still, so a touch time taken from it would stay
    // 0 in the frames below.
    Platform::Time::SetTimeScale(0);
    const int32_t h = Input::Inject::TouchBegin({ 100, 100 });
    Frame(0.1);
    // A touch has no previous frame when it begins, so both deltas are 0 although the frame itself
    // lasted 0.1 s.
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(0, 0));
    EXPECT_EQ(Input::GetTouch(0).deltaTime, 0);
    Input::Inject::TouchMove(h, { 130, 90 });
    Frame(0.25);
    auto t = Input::GetTouch(0);
    EXPECT_EQ(t.phase, TouchPhase::Moved);
    // From (100, 100) to (130, 90) is 30 to the right and -10 in y.
    EXPECT_EQ(t.deltaPosition, Vector2(30, -10));
    EXPECT_FLOAT_EQ(t.deltaTime, 0.25f) << "real time, though the time scale is 0";
    // Without a move the position delta goes back to 0, but the time delta still covers the whole
    // frame.
    Frame(0.5);
    t = Input::GetTouch(0);
    EXPECT_EQ(t.phase, TouchPhase::Stationary);
    EXPECT_EQ(t.deltaPosition, Vector2(0, 0));
    EXPECT_FLOAT_EQ(t.deltaTime, 0.5f);
}

TEST_F(InputTest, TapCountGrowsWithinTheSetTimeAndDistanceOfThePreviousTapsEnd)
{
    // A forced value of 0 leaves the counting to the service; another value is reported as the tap
    // count as it stands.
    struct Case {
        const char* name;
        double gap;     // seconds between the end of the first tap and the next touch
        Vector2 second; // where the next touch begins; the first ends at (100, 100)
        bool cancelFirst;
        int32_t forced;
        int32_t expected;
    };
    // The second touch begins 20 units away in the near case and 41 in the far one. A gap of
    // exactly 0.5 s still counts as a second tap, 0.75 s does not. A canceled touch is no tap, so
    // the next one starts again at 1. The forced case misses both limits and still reports 3.
    const Case cases[] = {
        { "soon and near", 0.25, { 120, 100 }, false, 0, 2 },
        { "at the time limit", 0.5, { 100, 100 }, false, 0, 2 },
        { "too late", 0.75, { 100, 100 }, false, 0, 1 },
        { "too far", 0.25, { 141, 100 }, false, 0, 1 },
        { "after a cancel", 0.25, { 100, 100 }, true, 0, 1 },
        { "forced", 5, { 900, 900 }, false, 3, 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Input::ResetForTests();
        const int32_t first = Input::Inject::TouchBegin({ 100, 100 });
        Frame(0.25);
        if (c.cancelFirst)
            Input::Inject::TouchCancel(first);
        else
            Input::Inject::TouchEnd(first);
        Frame(0.25);
        // Injected before the frame that lasts c.gap, so the touch is sampled that many seconds
        // after the frame that showed the first one ending.
        Input::Inject::TouchBegin(c.second, c.forced);
        Frame(c.gap);
        // The first touch has left the list by now, so index 0 is the second one.
        ASSERT_EQ(Input::TouchCount(), 1);
        EXPECT_EQ(Input::GetTouch(0).tapCount, c.expected);
    }
}

TEST_F(InputTest, MouseButtonAndKeysPressedAndReleasedBeforeOneFrameShowBoth)
{
    // Press and release both arrive before a frame samples them. The service spreads them over two
    // frames, so code that polls once a frame misses neither.
    Input::Inject::MouseDown({ 5, 6 });
    Input::Inject::MouseUp({ 7, 8 });
    Input::Inject::KeyDown(Platform::KeyCode::A);
    Input::Inject::KeyUp(Platform::KeyCode::A);
    Frame();
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    // The release is held back for the next frame, and so is its position: the mouse reads (5, 6)
    // now and (7, 8) then.
    EXPECT_FALSE(Input::GetMouseButtonUp(0));
    EXPECT_EQ(Input::MousePosition(), Vector2(5, 6));
    EXPECT_TRUE(Input::GetKey(Platform::KeyCode::A));
    EXPECT_TRUE(Input::GetKeyDown(Platform::KeyCode::A));
    EXPECT_FALSE(Input::GetMouseButton(1));
    Frame();
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_EQ(Input::MousePosition(), Vector2(7, 8));
    EXPECT_FALSE(Input::GetKey(Platform::KeyCode::A));
    EXPECT_TRUE(Input::GetKeyUp(Platform::KeyCode::A));
    // Down and up are reported for a single frame, so a third frame reads neither.
    Frame();
    EXPECT_FALSE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetKeyUp(Platform::KeyCode::A));
}

TEST_F(InputTest, NamedRawAxesFromTheTable)
{
    using Platform::KeyCode;
    struct Case {
        std::vector<KeyCode> held;
        float horizontal, vertical;
    };
    // A key of the negative side adds -1 and one of the positive side adds 1. A with the right
    // arrow therefore gives 0, as does S with the up arrow. Letters and arrows feed the same two
    // axes.
    const Case cases[] = {
        { {}, 0, 0 },
        { { KeyCode::LeftArrow }, -1, 0 },
        { { KeyCode::D }, 1, 0 },
        { { KeyCode::A, KeyCode::RightArrow }, 0, 0 },
        { { KeyCode::W }, 0, 1 },
        { { KeyCode::DownArrow, KeyCode::LeftArrow }, -1, -1 },
        { { KeyCode::S, KeyCode::UpArrow }, 0, 0 },
    };
    for (const Case& c : cases) {
        // The keys are never released within a case, so without the reset they would still be held
        // in the next one.
        Input::ResetForTests();
        for (KeyCode k : c.held)
            Input::Inject::KeyDown(k);
        Frame();
        EXPECT_EQ(Input::GetAxisRaw("Horizontal"), c.horizontal);
        EXPECT_EQ(Input::GetAxisRaw("Vertical"), c.vertical);
    }
    // An axis that has not been set up reads 0 instead of failing.
    EXPECT_EQ(Input::GetAxisRaw("Jump"), 0);
    // The first list holds the negative keys and the second the positive ones. With Space alone on
    // the positive side the axis reads 1.
    Input::SetAxis("Jump", { {}, { KeyCode::Space } });
    Input::Inject::KeyDown(KeyCode::Space);
    Frame();
    EXPECT_EQ(Input::GetAxisRaw("Jump"), 1);
}

TEST_F(InputTest, TouchSupportIsADeviceFactOffOnTheDesktop)
{
    EXPECT_FALSE(Input::TouchSupported());
    Input::SetTouchSupported(true);
    // The setter writes to the device record, which other code can read directly.
    EXPECT_TRUE(Platform::Device::Get().touchSupported);
    // Touch support alone does not make the platform mobile; that answer follows the runtime
    // platform set below.
    EXPECT_FALSE(Input::IsMobilePlatform());
    Platform::Application::SetRuntimePlatform(Platform::RuntimePlatform::Android);
    EXPECT_TRUE(Input::IsMobilePlatform());
}

// One script text with the outcome it must give. The message is compared as a whole, so a change
// of wording in the parser has to be repeated here.
struct ParseCase {
    const char* text;
    Platform::InputScriptResult result;
    const char* message; // empty when it parses
};

TEST(InputScript, RefusesABadLineNamingTheFileAndTheLine)
{
    using R = Platform::InputScriptResult;
    const ParseCase cases[] = {
        { "# only a comment\n\n0 touch begin A 1 2 # and a tail\n0.5 touch end A\n", R::Ok, "" },
        { "0 touch begin A 1 2 taps 2\n1 drag A 1 2 3 4 0.5\n2 touch end A 3 4\n2 touch begin A 1 1\n", R::Ok, "" },
        { "0 mouse down 1 2\n0 mouse move 3 4\n1 mouse up\n1 mouse up 5 6\n2 key down left\n3 key up LEFT\n", R::Ok, "" },
        { "soon touch begin A 1 2\n", R::BadTime, "demo.input:1: \"soon\" is no time in seconds" },
        { "-1 touch begin A 1 2\n", R::BadTime, "demo.input:1: \"-1\" is no time in seconds" },
        { "1 key down a\n0.5 key up a\n", R::BadTime, "demo.input:2: the time 0.5 is earlier than the line before" },
        { "0 jump\n", R::UnknownAction, "demo.input:1: unknown action \"jump\"" },
        { "0 touch poke A 1 2\n", R::UnknownAction, "demo.input:1: unknown touch action \"poke\"" },
        { "0 touch begin A 1\n", R::MissingArgument, "demo.input:1: missing touch position" },
        { "0 touch begin A one 2\n", R::BadArgument, "demo.input:1: \"one\" is no number (touch position)" },
        { "0 touch begin A 1 2 taps 0\n", R::BadArgument, "demo.input:1: the tap count must be a whole number from 1" },
        { "0 touch begin A 1 2 3\n", R::ExtraArgument, "demo.input:1: unexpected \"3\"" },
        { "0 key down hyper\n", R::UnknownKey, "demo.input:1: unknown key \"hyper\"" },
        { "0 touch begin A 1 2\n\n1 touch begin A 1 2\n", R::LabelAlreadyDown, "demo.input:3: touch A is already down" },
        { "0 touch move A 1 2\n", R::LabelNotDown, "demo.input:1: touch A is not down" },
        { "0 touch begin A 1 2\n1 touch end A\n2 drag A 1 2 3 4 1\n", R::LabelNotDown, "demo.input:3: touch A is not down" },
        { "0 touch begin A 1 2\n1 drag A 1 2 3 4 -1\n", R::BadArgument, "demo.input:2: a drag cannot last less than 0 s" },
        { "0 mouse click\n", R::UnknownAction, "demo.input:1: unknown mouse action \"click\"" },
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The name serves the messages alone; the text to parse is the first argument.
        auto parsed = Platform::InputScript::Parse(c.text, "demo.input");
        EXPECT_EQ(parsed.result, c.result);
        EXPECT_EQ(parsed.message, c.message);
        if (c.result != R::Ok) {
            EXPECT_TRUE(parsed.script.Actions().empty()) << "nothing of a refused script is kept";
        }
    }
    auto missing = Platform::InputScript::Load("/nonexistent/demo.input");
    EXPECT_EQ(missing.result, R::FileUnreadable);
    // A file that cannot be read has no line to name, so the message carries the path without a
    // number.
    EXPECT_EQ(missing.message, "/nonexistent/demo.input: cannot be read");
}

TEST_F(InputTest, APlayedDragMovesItsTouchEveryFrameLinearlyAndLandsOnItsEnd)
{
    // The drag runs from 0.5 s to 1.0 s, so a quarter of a second covers half of its way.
    auto parsed = Platform::InputScript::Parse("0.25 touch begin A 0 0\n0.5 drag A 0 0 100 50 0.5\n1.25 touch end A\n", "drag.input");
    ASSERT_EQ(parsed.result, Platform::InputScriptResult::Ok);
    // Read before the script is moved into the player on the next line.
    EXPECT_DOUBLE_EQ(parsed.script.Length(), 1.25);
    Platform::InputScriptPlayer player(std::move(parsed.script));
    player.Start(0);
    // The player injects what is due at the given time, and the service samples it in the same
    // frame. The first frame at 0.25 s already shows the touch that begins at 0.25 s.
    Input::SetFeed([&](double now) { player.Feed(now); });
    std::vector<std::string> seen;
    // The frames fall at 0.25, 0.5, 0.75, 1.0 and 1.25 s. At 0.75 the drag is half done, which
    // gives (50, 25), and at 1.0 it is on its end point. The touch ends at 1.25 but is still
    // listed in that frame, so index 0 can be read.
    for (int i = 0; i < 5; ++i) {
        Frame(0.25);
        const auto t = Input::GetTouch(0);
        seen.push_back(std::to_string(static_cast<int>(t.position.x)) + "," + std::to_string(static_cast<int>(t.position.y)));
    }
    EXPECT_EQ(seen, (V { "0,0", "0,0", "50,25", "100,50", "100,50" }));
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_TRUE(player.Finished());
}

} // namespace
