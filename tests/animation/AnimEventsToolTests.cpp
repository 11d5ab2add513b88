// tools/animevents run in-process on the fixtures beside this file: hash, build then inspect,
// controller, simulate against a stored listing, and refused input.
#include "framework/animation/AnimatorEventAsset.h"
#include "framework/animation/AnimatorState.h"
#include "platform/Animator.h"
#include "support/TempDir.h"
#include "tools/animevents/AnimEventsTool.h"

#include <gmock/gmock.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

using ::testing::HasSubstr;

namespace {

// The tests add "/" and a file name themselves, so the directory needs no slash at its end.
const std::string FIXTURES = ANIMATION_FIXTURES;

struct Result {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs one command without starting a process. args[0] is the command itself, with no program name
// before it, and the two streams are kept apart so that a test can check the listing and the
// warnings separately.
Result RunTool(std::vector<std::string> args)
{
    std::ostringstream out, err;
    Result r;
    r.code = AnimEvents::Run(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// Opened in binary so that line ends reach the exact comparisons unchanged. A file that cannot be
// opened gives an empty string and no error.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(AnimEventsTool, HashAndKeyWrapAround)
{
    // With --variant each line gains a third column, the state key. For Idle it is 1168775091 ×
    // 1000 + 2 = 1168775091002, less 272 × 2^32, which is 543986490.
    const Result r = RunTool({ "hash", "Idle", "Base Layer.Run", "--variant", "2" });
    ASSERT_EQ(r.code, AnimEvents::EXIT_OK) << r.err;
    // -1785057002 × 1000 + 2 wraps around 32 bits.
    EXPECT_EQ(r.out, "Idle  1168775091  543986490\nBase Layer.Run  -1785057002  1649393138\n");
    EXPECT_EQ(Basalt::StateKey(-1785057002, 2), 1649393138);
    // Variant 0 is the hash itself, not the hash times 1000, so a state without variants is found
    // by its plain path hash.
    EXPECT_EQ(Basalt::StateKey(-1785057002, 0), -1785057002);
    EXPECT_EQ(RunTool({ "hash", "Idle" }).out, "Idle  1168775091\n");
}

TEST(AnimEventsTool, BuildThenInspectRoundTrip)
{
    TestSupport::TempDir dir;
    const std::string asset = dir / "hero_events.json";
    const Result built = RunTool({ "build", FIXTURES + "/hero_events_source.json", asset });
    ASSERT_EQ(built.code, AnimEvents::EXIT_OK) << built.err;
    // A kind the tool does not know is reported on the error stream but does not fail the build,
    // so the exit code above is still the one for success.
    EXPECT_THAT(built.err, HasSubstr("the kind \"Tests.Footstep\" is not known to this tool"));

    auto parsed = Basalt::AnimatorEventAsset::Parse("hero_events", ReadFile(asset));
    ASSERT_TRUE(parsed);
    // The asset holds its states as JSON text inside the JSON file, hence this second parse after
    // AnimatorEventAsset::Parse.
    const auto states = nlohmann::json::parse(parsed->stateJson)["states"];
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[0]["stateNameHash"], Platform::Animator::StringToHash("Base Layer.Run"));
    EXPECT_EQ(states[0]["events"][0]["foot"], "left"); // sorted by time
    EXPECT_EQ(parsed->variableJson.find("Owner"), std::string::npos);

    const Result inspected = RunTool({ "inspect", asset, "--controller", FIXTURES + "/hero_controller.json" });
    ASSERT_EQ(inspected.code, AnimEvents::EXIT_OK) << inspected.err;
    // Silence here means that the controller has a state for each key in the asset, as an
    // unmatched key would give a warning.
    EXPECT_EQ(inspected.err, "");
    EXPECT_EQ(inspected.out,
        "state Run variant 0 key -1785057002\n"
        "  0.25  Tests.Footstep  owner UseOwner\n"
        "    foot = \"left\"\n"
        "  0.75  Tests.Footstep  owner UseOwner\n"
        "    foot = \"right\"\n"
        "state Idle variant 0 key -853148385\n"
        "  0.5  Tests.Breath  owner UseOwner\n"
        "    if Speed Float LessThan 0.1\n"
        "state Slash variant 0 key -195767938\n"
        "  0.2  Tests.Swing  critical  owner UseOwner\n"
        "  0.6  Tests.Trail  stop-by-animator  owner UseOwner\n"
        "  1.5  Tests.Echo  owner UseOwner\n"
        "variables\n"
        "  VarFloat stepVolume = 0.8  (shared)\n");
}

// The three states each carry a defect that inspect reports without refusing the asset: Idle has
// 0.5 before 0.2, Idle2 repeats Idle's hash with null for its events, and Ghost has a key that is
// not in the controller.
TEST(AnimEventsTool, InspectWarnsAboutDuplicatesOrderAndUnknownStates)
{
    TestSupport::TempDir dir;
    const int32_t idle = Platform::Animator::StringToHash("Base Layer.Idle");
    nlohmann::json states = { { "states",
        { { { "name", "Idle" }, { "index", 0 }, { "stateNameHash", idle },
            { "events", { { { "$type", "K" }, { "normalizedTime", 0.5 } }, { { "$type", "K" }, { "normalizedTime", 0.2 } } } } },
          { { "name", "Idle2" }, { "index", 0 }, { "stateNameHash", idle }, { "events", nullptr } },
          { { "name", "Ghost" }, { "index", 1 }, { "stateNameHash", 42 }, { "events", nlohmann::json::array() } } } } };
    Basalt::AnimatorEventAsset asset("bad");
    asset.stateJson = states.dump();
    asset.variableJson = R"({"variables":[]})";
    // The asset is written directly instead of through the build command, so the events stay in
    // the wrong order given above.
    dir.Write("bad.json", asset.ToJson());
    const Result r = RunTool({ "inspect", dir / "bad.json", "--controller", FIXTURES + "/hero_controller.json" });
    ASSERT_EQ(r.code, AnimEvents::EXIT_OK);
    EXPECT_THAT(r.err, HasSubstr("state Idle variant 0: events are not sorted by time"));
    EXPECT_THAT(r.err, HasSubstr("bad - Idle2(0) and Idle(0) has same hash!"));
    EXPECT_THAT(r.err, HasSubstr("state Ghost variant 1: key 42 names no state of hero_controller"));
    EXPECT_THAT(r.out, HasSubstr("(no event list)"));
    // One warning each for the order, the shared hash and the unknown key; the missing event list
    // of Idle2 shows in the listing and is not counted.
    EXPECT_THAT(r.out, HasSubstr("3 warnings"));
}

TEST(AnimEventsTool, ControllerListing)
{
    const Result r = RunTool({ "controller", FIXTURES + "/hero_controller.json" });
    ASSERT_EQ(r.code, AnimEvents::EXIT_OK) << r.err;
    // The full hash is the one the hash command prints for "Base Layer.Run", and it is what
    // variant 0 events of this state are keyed by. Leading spaces and the line end are part of the
    // expected text, so a change of layout fails here too.
    EXPECT_THAT(r.out, HasSubstr("  state Run  full -1785057002  short -1923619222  clip Run  speed 1\n"));
    EXPECT_THAT(r.out, HasSubstr("  transition (any) -> Slash  duration 0  offset 0  [Attack Trigger]\n"));
    EXPECT_THAT(r.out, HasSubstr("  transition Slash -> Idle  duration 0.1  offset 0  exit 1\n"));
}

TEST(AnimEventsTool, SimulateMatchesTheStoredListing)
{
    TestSupport::TempDir dir;
    const std::string asset = dir / "hero_events.json";
    ASSERT_EQ(RunTool({ "build", FIXTURES + "/hero_events_source.json", asset }).code, AnimEvents::EXIT_OK);
    // Three seconds at 20 frames a second make 60 frames of 0.05 s. Each --set reads as
    // name=value@seconds, so Speed rises at frame 10, Attack is set at frame 32 and Speed falls
    // back at frame 40. Attack is a trigger in this controller, which is why a value such as x can
    // stand there.
    const Result r = RunTool({ "simulate", asset, FIXTURES + "/hero_controller.json", "--seconds", "3", "--fps", "20", "--set",
                           "Speed=1@0.5", "--set", "Attack=x@1.6", "--set", "Speed=0@2.0" });
    ASSERT_EQ(r.code, AnimEvents::EXIT_OK) << r.err;
    EXPECT_EQ(r.out, ReadFile(FIXTURES + "/hero_simulate.txt"));
}

TEST(AnimEventsTool, RefusedInput)
{
    TestSupport::TempDir dir;
    dir.Write("broken.json", "{");
    dir.Write("nokind.json", R"({"states":[{"layer":"L","state":"S","events":[{"time":1}]}]})");
    // EXIT_USAGE is for a command line that is wrong in itself: no command, an unknown one, a
    // missing argument or an unknown option. EXIT_BAD_INPUT is for files that are missing or do
    // not parse, and also for a simulate without --fps and a timeline speed of 0.
    const std::pair<std::vector<std::string>, int> cases[] = {
        { {}, AnimEvents::EXIT_USAGE },
        { { "frobnicate" }, AnimEvents::EXIT_USAGE },
        { { "hash" }, AnimEvents::EXIT_USAGE },
        { { "build", dir / "broken.json", dir / "out.json" }, AnimEvents::EXIT_BAD_INPUT },
        { { "build", dir / "nokind.json", dir / "out.json" }, AnimEvents::EXIT_BAD_INPUT },
        { { "build", dir / "missing.json", dir / "out.json" }, AnimEvents::EXIT_BAD_INPUT },
        { { "inspect", dir / "broken.json" }, AnimEvents::EXIT_BAD_INPUT },
        { { "controller", dir / "broken.json" }, AnimEvents::EXIT_BAD_INPUT },
        { { "simulate", dir / "broken.json", FIXTURES + "/hero_controller.json", "--seconds", "1", "--fps", "10" }, AnimEvents::EXIT_BAD_INPUT },
        { { "simulate", dir / "x", dir / "y", "--seconds", "1" }, AnimEvents::EXIT_BAD_INPUT },
        { { "simulate", dir / "x", dir / "y", "--bogus", "1" }, AnimEvents::EXIT_USAGE },
        { { "clip", dir / "broken.json" }, AnimEvents::EXIT_BAD_INPUT },
        { { "clip" }, AnimEvents::EXIT_USAGE },
        { { "timeline", dir / "broken.json" }, AnimEvents::EXIT_USAGE },
        { { "timeline", dir / "broken.json", "--module", dir / "missing.so" }, AnimEvents::EXIT_BAD_INPUT },
        { { "timeline", dir / "broken.json", "--module", dir / "broken.json" }, AnimEvents::EXIT_BAD_INPUT }, // not a library
        { { "timeline", dir / "broken.json", "--module", dir / "m.so", "--speed", "0" }, AnimEvents::EXIT_BAD_INPUT },
    };
    for (const auto& [args, code] : cases) {
        const Result r = RunTool(args);
        // The first case has no arguments, so args[0] must not be read for it.
        EXPECT_EQ(r.code, code) << (args.empty() ? std::string("(none)") : args[0]);
        EXPECT_FALSE(r.err.empty());
    }
}

TEST(AnimEventsTool, ClipListsItsEventsAndMarksTheOnesNeverDispatched)
{
    TestSupport::TempDir dir;
    // The events are given as 0.5, 0, 1 and listed by time. Begin and End leave out their
    // parameters, which then show as 0, empty text and no object.
    dir.Write("Walk.json", R"({"name":"Walk","length":1,"loop":true,"events":[
        {"time":0.5,"functionName":"Step","intParameter":2,"floatParameter":0.25,"stringParameter":"L","objectReferenceParameter":"Dust"},
        {"time":0,"functionName":"Begin"},{"time":1,"functionName":"End"}]})");
    const Result r = RunTool({ "clip", dir / "Walk.json" });
    ASSERT_EQ(r.code, AnimEvents::EXIT_OK) << r.err;
    EXPECT_EQ(r.out, "clip Walk  length 1 s  looping\n"
                     "3 events\n"
                     "  0.000  Begin  int 0  float 0  text \"\"  object none  (at 0: never dispatched)\n"
                     "  0.500  Step  int 2  float 0.25  text \"L\"  object Dust\n"
                     "  1.000  End  int 0  float 0  text \"\"  object none  (at the end: never dispatched)\n");
}

} // namespace
