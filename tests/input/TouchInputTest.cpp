// TouchInput: scenario tables in the scripted-input format, each with the exact event log it
// gives (frame, event, arguments). Frames run 0.125 s apart, so frame n is at n/8 s and every
// time below is exact in binary.
#include "InputFixture.h"
#include "platform/GameObject.h"

#include <atomic>
#include <thread>

using Basalt::GestureType;
using Basalt::TouchInput;

namespace {

struct Scenario {
    const char* name;
    bool touchSupported;
    bool twoFingers;
    const char* script;
    int frames;
    std::vector<std::string> expected; // OnTouchDown and OnTouchDown2Fingers left out
};

class TouchInputScenario : public InputTests::InputFixture, public ::testing::WithParamInterface<Scenario> {};

const Scenario SCENARIOS[] = {
    { "TapInsideTheTolerance", true, false,
        "0.125 touch begin A 100 100\n0.25 touch move A 110 100\n0.5 touch end A\n", 5,
        { "1 OnTouchStart 0 (100,100)", "4 OnSimpleTap 0 (110,100)", "4 OnTouchUp 0 (110,100)" } },
    { "PlatformTapCountTwoIsADoubleTap", true, false,
        "0.125 touch begin A 100 100 taps 2\n0.25 touch end A\n", 3,
        { "1 OnTouchStart 0 (100,100)", "2 OnDoubleTap 0 (100,100)", "2 OnTouchUp 0 (100,100)" } },
    { "SecondTapNearbyCountsTwo", true, false,
        "0.125 touch begin A 100 100\n0.25 touch end A\n0.5 touch begin A 110 100\n0.625 touch end A\n", 6,
        { "1 OnTouchStart 0 (100,100)", "2 OnSimpleTap 0 (100,100)", "2 OnTouchUp 0 (100,100)",
            "4 OnTouchStart 0 (110,100)", "5 OnDoubleTap 0 (110,100)", "5 OnTouchUp 0 (110,100)" } },
    { "LongTapThenMovementRaisesNoSwipe", true, false,
        "0.125 touch begin A 100 100\n1.25 touch move A 200 100\n1.375 touch end A\n", 12,
        { "1 OnTouchStart 0 (100,100)", "9 OnLongTapStart 0 (100,100)", "9 OnLongTap 0 (100,100)",
            "10 OnLongTap 0 (200,100)", "11 OnLongTapEnd 0 (200,100)", "11 OnTouchUp 0 (200,100)" } },
    { "SwipeStartsTheFrameTheFingerLeavesTheCircle", true, false,
        "0.125 touch begin A 100 100\n0.25 touch move A 110 100\n0.375 touch move A 140 100\n"
        "0.5 touch move A 140 160\n0.625 touch end A\n",
        6,
        { "1 OnTouchStart 0 (100,100)", "3 OnSwipeStart 0 (100,100) (140,100) None 0 (0,0)",
            "3 OnSwipe 0 (100,100) (140,100) Right 0 (30,0)", "4 OnSwipe 0 (100,100) (140,160) Up 0 (0,60)",
            "5 OnSwipeEnd 0 (100,100) (140,160) Other 72.111 (40,60)", "5 OnTouchUp 0 (140,160)" } },
    { "DiagonalAndZeroMovementsAreOther", true, false,
        "0.125 touch begin A 100 100\n0.25 touch move A 130 130\n0.5 touch end A\n", 5,
        { "1 OnTouchStart 0 (100,100)", "2 OnSwipeStart 0 (100,100) (130,130) None 0 (0,0)",
            "2 OnSwipe 0 (100,100) (130,130) Other 0 (30,30)", "3 OnSwipe 0 (100,100) (130,130) Other 0 (0,0)",
            "4 OnSwipeEnd 0 (100,100) (130,130) Other 42.4264 (30,30)", "4 OnTouchUp 0 (130,130)" } },
    { "ASecondFingerRestartsTheLongTapTimer", true, false,
        "0.125 touch begin A 100 100\n0.625 touch begin B 300 300\n", 14,
        { "1 OnTouchStart 0 (100,100)", "5 OnTouchStart 1 (300,300)", "13 OnLongTapStart 0 (100,100)",
            "13 OnLongTap 0 (100,100)", "13 OnLongTapStart 1 (300,300)", "13 OnLongTap 1 (300,300)",
            "14 OnLongTap 0 (100,100)", "14 OnLongTap 1 (300,300)" } },
    { "ACanceledTouchStillEndsItsTap", true, false,
        "0.125 touch begin A 100 100\n0.25 touch cancel A\n", 3,
        { "1 OnTouchStart 0 (100,100)", "2 OnSimpleTap 0 (100,100)", "2 OnTouchUp 0 (100,100)" } },
    { "MouseDoubleClickAndSubPixelStillness", false, false,
        "0.125 mouse down 100 100\n0.25 mouse move 100.5 100\n0.375 mouse up\n0.5 mouse down 100 100\n0.625 mouse up\n", 6,
        { "1 OnTouchStart 0 (100,100)", "3 OnSimpleTap 0 (100.5,100)", "3 OnTouchUp 0 (100.5,100)",
            "4 OnTouchStart 0 (100,100)", "5 OnDoubleTap 0 (100,100)", "5 OnTouchUp 0 (100,100)" } },
    { "MouseHeldWithSubPixelJitterLongTaps", false, false,
        "0.125 mouse down 100 100\n0.25 mouse move 100.5 100\n0.375 mouse move 100 100\n0.5 mouse move 100.5 100\n"
        "0.625 mouse move 100 100\n0.75 mouse move 100.5 100\n0.875 mouse move 100 100\n1 mouse move 100.5 100\n"
        "1.125 mouse move 100 100\n1.25 mouse up\n",
        11,
        { "1 OnTouchStart 0 (100,100)", "9 OnLongTapStart 0 (100,100)", "9 OnLongTap 0 (100,100)",
            "10 OnLongTapEnd 0 (100,100)", "10 OnTouchUp 0 (100,100)" } },
    { "MouseMovingAPixelAFrameSwipesInsteadOfLongTapping", false, false,
        "0.125 mouse down 100 100\n0.25 mouse move 130 100\n0.375 mouse up\n", 4,
        { "1 OnTouchStart 0 (100,100)", "2 OnSwipeStart 0 (100,100) (130,100) None 0 (0,0)",
            "2 OnSwipe 0 (100,100) (130,100) Right 0 (30,0)", "3 OnSwipeEnd 0 (100,100) (130,100) Right 30 (30,0)",
            "3 OnTouchUp 0 (130,100)" } },
    { "TwoFingerGesturesOffGiveOneFingerEventsOnly", true, false,
        "0.125 touch begin A 100 100\n0.125 touch begin B 200 100\n0.25 touch end A\n0.25 touch end B\n", 3,
        { "1 OnTouchStart 0 (100,100)", "1 OnTouchStart 1 (200,100)", "2 OnSimpleTap 0 (100,100)",
            "2 OnTouchUp 0 (100,100)", "2 OnSimpleTap 1 (200,100)", "2 OnTouchUp 1 (200,100)" } },
    { "PairEndedByOneFingerFollowedByBothFingersOwnEvents", true, true,
        "0.125 touch begin A 100 100\n0.25 touch begin B 200 100\n0.375 touch end A\n0.625 touch end B\n", 6,
        { "1 OnTouchStart 0 (100,100)", "2 OnTouchStart2Fingers (150,100)", "3 OnSimpleTap2Fingers (150,100)",
            "3 OnTouchUp2Fingers (150,100)", "3 OnSimpleTap 0 (100,100)", "3 OnTouchUp 0 (100,100)",
            "5 OnTouchUp 1 (200,100)" } },
    { "PairDoubleTapNeedsBothFingersAtTwo", true, true,
        "0.125 touch begin A 100 100 taps 2\n0.125 touch begin B 200 100 taps 2\n0.25 touch end A\n0.25 touch end B\n", 3,
        { "1 OnTouchStart2Fingers (150,100)", "2 OnDoubleTap2Fingers (150,100)", "2 OnTouchUp2Fingers (150,100)",
            "2 OnTouchUp 0 (100,100)", "2 OnTouchUp 1 (200,100)" } },
    { "SpreadingFingersPinchPositive", true, true,
        "0.125 touch begin A 100 100\n0.125 touch begin B 200 100\n0.25 touch move A 90 100\n0.25 touch move B 210 100\n"
        "0.375 touch move A 95 100\n0.375 touch move B 205 100\n0.5 touch end A\n0.5 touch end B\n",
        4,
        { "1 OnTouchStart2Fingers (150,100)", "2 OnPinch 20", "3 OnPinch -10", "4 OnTouchUp2Fingers (150,100)",
            "4 OnTouchUp 0 (95,100)", "4 OnTouchUp 1 (205,100)" } },
    { "CounterClockwiseTwistIsPositive", true, true,
        "0.125 touch begin A 100 100\n0.125 touch begin B 200 100\n0.25 touch move A 110 70\n0.25 touch move B 190 130\n"
        "0.375 touch move A 100 100\n0.375 touch move B 200 100\n",
        3, { "1 OnTouchStart2Fingers (150,100)", "2 OnTwist 36.8699", "3 OnTwist -36.8699" } },
    { "SwipePinchAndTwistOverwriteEachOther", true, true,
        "0.125 touch begin A 100 100\n0.125 touch begin B 200 100\n0.25 touch move A 100 140\n0.25 touch move B 200 150\n"
        "0.375 touch move A 90 140\n0.375 touch move B 210 150\n",
        3,
        { "1 OnTouchStart2Fingers (150,100)", "2 OnSwipe2Fingers 45 Up", "2 OnTwist 5.71059", "3 OnPinch 19.9172" } },
    { "PairLongTapEndsWhenItTurnsIntoAPinch", true, true,
        "0.125 touch begin A 100 100\n0.125 touch begin B 200 100\n1.25 touch move A 90 100\n1.25 touch move B 210 100\n", 10,
        { "1 OnTouchStart2Fingers (150,100)", "9 OnLongTapStart2Fingers (150,100)", "9 OnLongTap2Fingers (150,100)",
            "10 OnLongTapEnd2Fingers (150,100)", "10 OnPinch 20" } },
    { "AFingerAlreadySwipingKeepsAPairFromStarting", true, true,
        "0.125 touch begin A 100 100\n0.25 touch move A 150 100\n0.375 touch begin B 300 100\n0.5 touch end B\n", 4,
        { "1 OnTouchStart 0 (100,100)", "2 OnSwipeStart 0 (100,100) (150,100) None 0 (0,0)",
            "2 OnSwipe 0 (100,100) (150,100) Right 0 (50,0)", "3 OnSwipe 0 (100,100) (150,100) Other 0 (0,0)",
            "3 OnTouchStart 1 (300,100)", "4 OnSwipe 0 (100,100) (150,100) Other 0 (0,0)", "4 OnSimpleTap 1 (300,100)",
            "4 OnTouchUp 1 (300,100)" } },
};

TEST_P(TouchInputScenario, GivesItsEventLog)
{
    const Scenario& s = GetParam();
    Platform::Input::SetTouchSupported(s.touchSupported);
    auto* input = Platform::GameObject::Create("Input")->AddComponent<TouchInput>();
    input->enable2FingersGesture = s.twoFingers;
    Play(s.script);
    RunFrames(s.frames);
    EXPECT_EQ(Without({ "OnTouchDown", "OnTouchDown2Fingers" }), s.expected);
}

INSTANTIATE_TEST_SUITE_P(TouchInput, TouchInputScenario, ::testing::ValuesIn(SCENARIOS),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

using TouchInputTest = InputTests::InputFixture;

TEST_F(TouchInputTest, TouchDownComesLastAndPairEventsComeBeforeOneFingerEvents)
{
    auto* input = Platform::GameObject::Create("Input")->AddComponent<TouchInput>();
    input->enable2FingersGesture = true;
    Play("0.125 touch begin A 100 100\n0.25 touch move A 140 100\n0.25 touch begin B 300 100\n0.375 touch end A\n0.375 touch end B\n");
    RunFrames(3);
    // The pair starts before A's own step could see it leave the tolerance circle, and takes
    // its start from where A is now; when the pair ends, A still ends as a tap of its own.
    EXPECT_EQ(log, (std::vector<std::string> {
        "1 OnTouchStart 0 (100,100)", "1 OnTouchDown 0 (100,100)",
        "2 OnTouchStart2Fingers (220,100)", "2 OnTouchDown2Fingers (220,100)",
        "3 OnSimpleTap2Fingers (220,100)", "3 OnTouchUp2Fingers (220,100)",
        "3 OnSimpleTap 0 (140,100)", "3 OnTouchUp 0 (140,100)", "3 OnTouchUp 1 (300,100)" }));
}

TEST_F(TouchInputTest, SwitchingTwoFingerGesturesOffMidPairCancelsIt)
{
    auto* input = Platform::GameObject::Create("Input")->AddComponent<TouchInput>();
    input->enable2FingersGesture = true;
    Play("0.125 touch begin A 100 100\n0.125 touch begin B 200 100\n0.75 touch end A\n0.75 touch end B\n");
    RunFrames(2);
    EXPECT_EQ(input->Pair().currentGesture, GestureType::Tap);
    input->enable2FingersGesture = false;
    RunFrames(5);
    EXPECT_EQ(Without({ "OnTouchDown" }), (std::vector<std::string> {
        "1 OnTouchStart2Fingers (150,100)", "1 OnTouchDown2Fingers (150,100)", "2 OnTouchDown2Fingers (150,100)",
        "3 OnTouchUp2Fingers (150,100)", "6 OnTouchUp 0 (100,100)", "6 OnTouchUp 1 (200,100)" }))
        << "only the pair's touch up, no tap of any kind";
    EXPECT_EQ(input->Pair().currentGesture, GestureType::None);
}

TEST_F(TouchInputTest, AnEleventhTouchIsIgnored)
{
    auto* input = Platform::GameObject::Create("Input")->AddComponent<TouchInput>();
    std::string script;
    for (int i = 0; i < 11; ++i)
        script += "0.125 touch begin T" + std::to_string(i) + " " + std::to_string(10 + 20 * i) + " 10\n";
    Play(script);
    RunFrames(2);
    EXPECT_EQ(Platform::Input::TouchCount(), 11);
    int starts = 0;
    for (const auto& line : log)
        starts += line.starts_with("1 OnTouchStart ");
    EXPECT_EQ(starts, TouchInput::MaxFinger);
    EXPECT_THAT(log, ::testing::Contains("1 OnTouchStart 9 (190,10)"));
    EXPECT_THAT(log, ::testing::Not(::testing::Contains("1 OnTouchStart 10 (210,10)")));
    for (int slot = 0; slot < TouchInput::MaxFinger; ++slot)
        EXPECT_EQ(input->FingerInSlot(slot)->fingerIndex, slot);
}

TEST_F(TouchInputTest, EveryLiveComponentRaisesTheSameClassWideLists)
{
    Platform::GameObject::Create("One")->AddComponent<TouchInput>();
    Platform::GameObject::Create("Two")->AddComponent<TouchInput>();
    Play("0.125 touch begin A 5 5\n");
    RunFrames(1);
    EXPECT_EQ(log, (std::vector<std::string> { "1 OnTouchStart 0 (5,5)", "1 OnTouchDown 0 (5,5)",
                       "1 OnTouchStart 0 (5,5)", "1 OnTouchDown 0 (5,5)" }));
}

TEST_F(TouchInputTest, HandlersAddedAndRemovedFromOtherThreadsWhileEventsAreRaised)
{
    Platform::GameObject::Create("Input")->AddComponent<TouchInput>();
    std::atomic<int> running { 2 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            const auto down = Basalt::TouchHandler::Lambda([](int32_t, Platform::Vector2) {});
            const auto swipe = Basalt::SwipeHandler::Lambda(
                [](int32_t, Platform::Vector2, Platform::Vector2, Basalt::SwipeType, float, Platform::Vector2) {});
            for (int i = 0; i < 500; ++i) {
                TouchInput::OnTouchDown += down;
                TouchInput::OnSwipe += swipe;
                TouchInput::OnTouchDown -= down;
                TouchInput::OnSwipe -= swipe;
            }
            running.fetch_sub(1);
        });
    Play("0.125 touch begin A 0 0\n0.25 drag A 0 0 500 0 1000\n");
    int frames = 0;
    while (running.load() > 0 || frames < 20) {
        Frame(dt);
        ++frames;
    }
    for (auto& t : threads)
        t.join();
    // The fixture's own handlers saw every frame whatever the others did meanwhile.
    int downs = 0;
    for (const auto& line : log)
        downs += line.find(" OnTouchDown 0 ") != std::string::npos;
    EXPECT_EQ(downs, frames);
    EXPECT_EQ(TouchInput::OnTouchDown.Count(), 1u);
    EXPECT_EQ(TouchInput::OnSwipe.Count(), 1u);
}

} // namespace
