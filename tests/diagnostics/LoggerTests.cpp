// One logger's outputs: the file line, the console channels, exceptions, threads.
#include "LogFixture.h"
#include "platform/TypeRegistry.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <gmock/gmock.h>
#include <set>
#include <stdexcept>
#include <thread>

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Drives the loggers through the fixture's temporary folder and checks what reaches the log file,
// the console and the screen sink. Most of the tests load a small "log.config" text, log a few
// lines, then compare LogLines, ConsoleStartingWith or Screen with the expected text. LoadConfig
// also clears the collected console and screen output, so results have to be read before the next
// load. The time in a file line is tested through a fixed clock that the fixture's TearDown takes
// out again. The last two tests log from several threads and look for torn or lost lines.
class Logger : public BasaltTests::LogFixture { };

namespace {

// The time FixedNow reports. It has no lock, so set it only from the thread that logs.
std::chrono::system_clock::time_point s_now;
std::chrono::system_clock::time_point FixedNow()
{
    return s_now;
}

// Builds the expected time with the C library in the machine's own time zone, so the test does not
// depend on where it runs.
std::string LocalTimeOfDay(std::chrono::system_clock::time_point t)
{
    // Floored first because to_time_t may round or truncate: with a fraction of .9999999 rounding
    // would give the next second.
    const std::time_t seconds
        = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
    std::tm local {};
    localtime_r(&seconds, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

// Counts how often it is formatted. The counter sits behind a pointer so that the const ToString
// can raise it and copies share it; the int must outlive them.
struct Counted {
    int* calls;
    std::string ToString() const
    {
        ++*calls;
        return "formatted";
    }
};

// An error with a fixed trace, which lets a test compare the whole printed message instead of just
// its start.
class TracedError : public std::runtime_error, public Basalt::IStackTraceCarrier {
public:
    TracedError()
        : std::runtime_error("traced")
    { }
    const std::string& StackTrace() const noexcept override { return m_trace; }

private:
    std::string m_trace = "at Raiser.Raise()";
};

} // namespace

TEST_F(Logger, BracesWithoutArgumentsArePrintedAsWritten)
{
    // Without the time a line is only the prefix and the message, so it can be compared exactly.
    LoadConfig("[System]\nShowDate = off\n");
    // With no arguments even the doubled braces stay doubled; the next call has arguments, so
    // there {0} and {1} are replaced.
    Basalt::Log::System().Info("100% {done} {0} {{x}}");
    Basalt::Log::System().Info("{0} of {1}", 3, "five");
    EXPECT_THAT(LogLines("System"), ElementsAre("I 100% {done} {0} {{x}}", "I 3 of five"));
}

TEST_F(Logger, FileLineCarriesThePrefixAndTheTimeOfDay)
{
    using namespace std::chrono;
    const system_clock::time_point base = system_clock::from_time_t(1700000000); // a whole second
    struct Case {
        nanoseconds offset;
        const char* fraction;
    };
    // The fraction counts units of 100 ns, padded to seven digits: 123456700 ns is 1234567 units,
    // and 100 ns is one unit, printed as .0000001. A zero fraction leaves out the point as well.
    const Case cases[] = {
        { nanoseconds(0), "" }, { nanoseconds(123456700), ".1234567" }, { nanoseconds(100), ".0000001" },
        { nanoseconds(999999900), ".9999999" },
        { nanoseconds(50), "" }, // below 100 ns: the fraction in 100 ns units is zero
    };
    Basalt::Log::SetClockForTests(&FixedNow);
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        // Must be set before the call below, since the logger asks the clock while logging. The
        // sum is in nanoseconds, so the assignment needs a system_clock that fine.
        s_now = base + c.offset;
        Basalt::Log::System().Info("at {0}", c.fraction);
        // For an empty fraction the message is "at " and the expected line keeps that trailing
        // space.
        expected.push_back("I " + LocalTimeOfDay(s_now) + c.fraction + " at " + c.fraction);
    }
    EXPECT_EQ(expected, LogLines("System"));
}

TEST_F(Logger, EachLevelHasItsPrefixAndConsoleChannel)
{
    LoadConfig("[System]\nShowDate = off\n");
    Basalt::Log::System().Debug("d");
    Basalt::Log::System().Info("i");
    Basalt::Log::System().Warning("w");
    Basalt::Log::System().Error("e");
    EXPECT_THAT(LogLines("System"), ElementsAre("D d", "I i", "W w", "E e"));

    // On the console the level shows only as the message type, and Debug and Info share Log; the
    // text has the logger's name where the file has the level letter.
    const auto console = ConsoleStartingWith("[System]");
    // Fatal on a mismatch, because the loop below indexes four entries.
    ASSERT_EQ(4u, console.size());
    const std::pair<const char*, Platform::LogType> expected[] = {
        { "[System] d", Platform::LogType::Log },
        { "[System] i", Platform::LogType::Log },
        { "[System] w", Platform::LogType::Warning },
        { "[System] e", Platform::LogType::Error },
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i].first, console[i].message);
        EXPECT_EQ(expected[i].second, console[i].type);
    }
    EXPECT_THAT(Screen(), ElementsAre("[System] d", "[System] i", "[System] w", "[System] e"));
}

TEST_F(Logger, ExceptionPrintsTypeMessageAndStackTraceAtWarning)
{
    Basalt::Log::System().Exception(std::logic_error("broken"));
    const auto console = ConsoleStartingWith("[System]");
    ASSERT_EQ(1u, console.size());
    EXPECT_EQ(Platform::LogType::Warning, console[0].type);
    // The type is printed without its namespace: std::logic_error becomes "logic_error".
    EXPECT_THAT(console[0].message, StartsWith("[System] logic_error: broken\n"));
    // A plain standard exception carries no trace, so the text after the first line comes from the
    // logger and only its presence is checked.
    EXPECT_GT(console[0].message.size(), std::string("[System] logic_error: broken\n").size()); // the trace
    EXPECT_THAT(LogText("System"), StartsWith("W "));
}

TEST_F(Logger, ExceptionUnwrapsAReflectiveInvocationWrapper)
{
    const Platform::TargetInvocationException wrapper(std::make_exception_ptr(std::out_of_range("index 7")));
    Basalt::Log::System().Exception(wrapper);
    // Here the pointer holds the wrapper, which in turn holds the out_of_range, so both ways of
    // passing an exception must unwrap to the same inner error.
    Basalt::Log::System().Exception(std::make_exception_ptr(wrapper));
    const auto console = ConsoleStartingWith("[System]");
    ASSERT_EQ(2u, console.size());
    for (const auto& m : console) {
        EXPECT_THAT(m.message, StartsWith("[System] out_of_range: index 7\n"));
        EXPECT_THAT(m.message, Not(HasSubstr("TargetInvocationException")));
        EXPECT_EQ(Platform::LogType::Warning, m.type);
    }

    // Printed at Warning, not Error: a logger that only lets errors through drops it.
    LoadConfig("[System]\nMinLevel = Error\n");
    // LoadConfig has emptied the console, so the two messages checked above cannot show up in this
    // result.
    Basalt::Log::System().Exception(wrapper);
    EXPECT_TRUE(ConsoleStartingWith("[System]").empty());
}

TEST_F(Logger, ExceptionPrintsTheTraceTheErrorCarries)
{
    Basalt::Log::System().Exception(TracedError());
    const auto console = ConsoleStartingWith("[System]");
    ASSERT_EQ(1u, console.size());
    // The carried trace follows the message after one line break and ends the text, with nothing
    // added behind it.
    EXPECT_EQ("[System] TracedError: traced\nat Raiser.Raise()", console[0].message);
}

TEST_F(Logger, DroppedMessagesAreNotFormatted)
{
    int calls = 0;
    const Counted counted { &calls };
    Basalt::Log::Net().Error("{0}", counted); // no entry at all
    LoadConfig("[System]\nMinLevel = Warning\n[Input]\n"); // Input: known, every output off
    Basalt::Log::System().Debug("{0}", counted);
    Basalt::Log::System().Info("{0}", counted);
    Basalt::Log::Input().Error("{0}", counted);
    // Covers all four calls above: one without a section, two below the minimum level and one with
    // no output to go to.
    EXPECT_EQ(0, calls);
    EXPECT_FALSE(Basalt::Log::System().IsEnabled(Basalt::LogLevel::Info));
    EXPECT_TRUE(Basalt::Log::System().IsEnabled(Basalt::LogLevel::Warning));

    Basalt::Log::System().Warning("{0}", counted);
    // One call, although a [System] section without output keys writes to more than one output:
    // the text is made once and shared.
    EXPECT_EQ(1, calls);
}

TEST_F(Logger, LoggersOfOtherCodeFollowTheirSection)
{
    Basalt::Logger launcher("Launcher");
    EXPECT_EQ("Launcher", launcher.Name());
    // Launcher has no section yet, so this line is dropped and not even an empty file appears.
    launcher.Error("before");
    EXPECT_FALSE(HasLog("Launcher"));

    LoadConfig("[Launcher]\nFilePrinting = on\nShowDate = off\n");
    // The same Logger object obeys the section loaded after its construction; it need not be
    // created again.
    launcher.Info("after");
    EXPECT_THAT(LogLines("Launcher"), ElementsAre("I after"));
}

TEST_F(Logger, TheFileOfAnEarlierRunIsReplaced)
{
    // Has to come before the test's first log line, which is what replaces the old content.
    m_dir.Write("persistent/Logs/System.log", "line of the last run\n");
    Basalt::Log::System().Info("this run");
    EXPECT_THAT(LogText("System"), Not(HasSubstr("last run")));
    EXPECT_THAT(LogText("System"), EndsWith(" this run\n"));
}

TEST_F(Logger, AFolderThatCannotBeCreatedIsReportedOnceAndTheOtherOutputsGoOn)
{
    // A regular file at this path makes it impossible to create the "Logs" folder below it.
    m_dir.Write("blocker", "a file where the folder should be");
    Platform::Application::SetPersistentDataPath(m_dir / "blocker");
    // Makes the logger open its file again, now under the blocked path. The settings are not
    // reloaded, so console and screen output stay as they were.
    Basalt::Log::ResetFilesForTests();

    Basalt::Log::System().Info("first");
    Basalt::Log::System().Info("second");
    size_t exceptions = 0;
    for (const auto& m : Platform::Console::Recent())
        exceptions += m.type == Platform::LogType::Exception ? 1 : 0;
    // The second line neither reports the failure again nor loses its other outputs.
    EXPECT_EQ(1u, exceptions);
    EXPECT_TRUE(ConsoleContains("[System] first"));
    EXPECT_TRUE(ConsoleContains("[System] second"));
    EXPECT_THAT(Screen(), ElementsAre("[System] first", "[System] second"));
}

TEST_F(Logger, LinesFromManyThreadsReachTheFileWholeAndNoneIsLost)
{
    LoadConfig("[Threads]\nFilePrinting = on\n");
    Basalt::Logger logger("Threads");
    constexpr int THREADS = 8;
    constexpr int LINES = 2000;
    // Long enough that a line mixed with another thread's text would fail the comparison below.
    const std::string payload(120, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < LINES; ++i)
                logger.Info("t{0} n{1} {2}", t, i, payload);
        });
    for (auto& thread : threads)
        thread.join();

    const auto lines = LogLines("Threads");
    ASSERT_EQ(static_cast<size_t>(THREADS * LINES), lines.size());
    std::set<std::pair<int, int>> seen;
    for (const std::string& line : lines) {
        // "I HH:MM:SS[.fffffff] t{t} n{i} xxx..."
        ASSERT_THAT(line, StartsWith("I "));
        // The time of day contains no " t", so the first match is the start of the message.
        const size_t t = line.find(" t");
        ASSERT_NE(std::string::npos, t) << line;
        int thread = -1, index = -1;
        char rest[256] = {};
        // %255s leaves room for the terminator in the 256 bytes of rest.
        ASSERT_EQ(3, std::sscanf(line.c_str() + t, " t%d n%d %255s", &thread, &index, rest)) << line;
        ASSERT_EQ(payload, rest) << line;
        seen.emplace(thread, index);
    }
    // 16000 lines and 16000 different pairs together mean that no line is missing and none is
    // doubled.
    EXPECT_EQ(static_cast<size_t>(THREADS * LINES), seen.size());
}

TEST_F(Logger, LoadWhileOtherThreadsLogKeepsEveryLineWhole)
{
    LoadConfig("[Threads]\nFilePrinting = on\nConsolePrinting = off\nShowDate = off\n");
    Basalt::Logger logger("Threads");
    std::atomic<bool> stop { false };
    std::atomic<int> logged { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; !stop.load(); ++i) {
                logger.Info("t{0} n{1} end", t, i);
                // Raised only after Info has returned, so the loading loop counts finished calls.
                logged.fetch_add(1);
            }
        });
    // Every load overlaps lines being written: the next one starts only once more have been.
    for (int i = 0; i < 20; ++i) {
        const int before = logged.load();
        Basalt::Log::Load();
        // Any mix of threads may supply the four further calls; one thread alone can do it.
        while (logged.load() < before + 4)
            std::this_thread::yield();
    }
    stop = true;
    for (auto& thread : threads)
        thread.join();

    // Only the shape of the lines is checked here; their number is not compared with the calls
    // counted.
    const auto lines = LogLines("Threads");
    EXPECT_FALSE(lines.empty());
    for (const std::string& line : lines) {
        ASSERT_THAT(line, StartsWith("I t"));
        ASSERT_THAT(line, EndsWith(" end"));
    }
}
