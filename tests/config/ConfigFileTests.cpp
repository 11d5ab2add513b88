// Config files: the line model, loading, look-ups, edits and saving.
#include "data/DataFixture.h"
#include "framework/config/ConfigFile.h"
#include "platform/Engine.h"

#include <chrono>
#include <filesystem>
#include <gmock/gmock.h>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::StartsWith;

class ConfigFile : public BasaltTests::DataFixture {
protected:
    static Basalt::ConfigFile Parse(const std::string& text, bool light = false)
    {
        Basalt::ConfigFile file;
        file.LoadFromText(text, light);
        return file;
    }
    static std::vector<Basalt::LineType> Types(const Basalt::ConfigFile& file)
    {
        std::vector<Basalt::LineType> types;
        for (const auto& line : file.GetLines())
            types.push_back(line.m_type);
        return types;
    }
};

using Basalt::LineType;

TEST_F(ConfigFile, EntryValuesAndTheirQuotationMarks)
{
    struct Case {
        const char* line;
        const char* value;
        bool quoted;
    };
    const Case cases[] = {
        { "Title = \u201CHello\u201D", "Hello", true }, // typographic pair
        { "Title = \u201DHello\u201C", "Hello", true }, // typographic, either way round
        { "Title = \"Hello\u201D", "Hello", true }, // mixed
        { "Title = \"Hello\"", "Hello", true },
        { "Title = \"\"\"", "\"", true }, // three marks: one remains
        { "Title = \"\"", "\"\"", false }, // exactly two marks stay
        { "Title = \u201C\u201D", "\u201C\u201D", false }, // two typographic marks stay too
        { "Title = \"Hello", "\"Hello", false },
        { "Title =   two  words  ", "two  words", false },
        { "  Title=a=b  ", "a=b", false },
        { "Title =", "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto file = Parse(c.line);
        ASSERT_EQ(1u, file.GetLines().size());
        const Basalt::Line& line = file.GetLines()[0];
        EXPECT_EQ(LineType::ENTRY, line.m_type);
        EXPECT_EQ("Title", line.m_lineKey);
        EXPECT_EQ(".Title", line.m_fullKey);
        EXPECT_EQ(c.value, line.m_value);
        EXPECT_EQ(c.quoted, line.m_quoteValue);
        EXPECT_EQ(c.line, line.m_raw);
    }
}

TEST_F(ConfigFile, QuotedValuesAreWrittenBackBetweenStraightMarks)
{
    EXPECT_EQ("[A]\nTitle = \"Hello\"\nEmpty = \"\"\n",
        Parse("[A]\nTitle = \u201CHello\u201D\nEmpty = \"\"\n").GenerateText());
}

TEST_F(ConfigFile, SectionsIncludingTheOneWithTheEmptyName)
{
    const auto file = Parse("top = 1\n[]\nk = 2\n[Audio]\nk = 3\n");
    EXPECT_THAT(Types(file),
        ElementsAre(LineType::ENTRY, LineType::SECTION, LineType::ENTRY, LineType::SECTION, LineType::ENTRY));
    EXPECT_EQ(".top", file.GetLines()[0].m_fullKey);
    EXPECT_EQ("", file.GetLines()[1].m_sectionName);
    EXPECT_EQ(".k", file.GetLines()[2].m_fullKey);
    EXPECT_EQ("Audio", file.GetLines()[3].m_sectionName);
    EXPECT_EQ("Audio.k", file.GetLines()[4].m_fullKey);
    EXPECT_EQ("1", file.Get(".top", "-"));
    EXPECT_EQ("2", file.Get(".k", "-"));
    EXPECT_EQ("3", file.Get("audio.K", "-"));
}

TEST_F(ConfigFile, InvalidLinesAreReportedAndKeptOnlyByAFullLoad)
{
    m_dir.Write("bad.config", "[Open\n  garbage here  \n  ; comment\n\n[Ok]\nk = v\n");
    const std::string path = m_dir / "bad.config";
    const std::string sectionWarning
        = "[Config] ConfigFile.Load() - invalid section \"[Open\" on line 1 in file " + path;
    const std::string entryWarning
        = "[Config] ConfigFile.Load() - invalid entry \"  garbage here  \" on line 2 in file " + path;

    Basalt::ConfigFile full;
    ASSERT_TRUE(full.FullLoad(path));
    EXPECT_THAT(Types(full),
        ElementsAre(LineType::UNKNOWN, LineType::UNKNOWN, LineType::COMMENT, LineType::UNKNOWN,
            LineType::SECTION, LineType::ENTRY));
    EXPECT_THAT(ConsoleTexts(), Contains(sectionWarning));
    EXPECT_THAT(ConsoleTexts(), Contains(entryWarning));
    EXPECT_EQ(
        Platform::LogType::Warning, ConsoleStartingWith("[Config] ConfigFile.Load() - invalid")[0].type);

    Platform::Console::ClearRecent();
    Basalt::ConfigFile light;
    ASSERT_TRUE(light.LightLoad(path));
    EXPECT_THAT(Types(light), ElementsAre(LineType::SECTION, LineType::ENTRY));
    EXPECT_THAT(ConsoleTexts(), Contains(sectionWarning));
    EXPECT_THAT(ConsoleTexts(), Contains(entryWarning));
}

TEST_F(ConfigFile, LinesEndWithLfCrOrCrLfAndAreCountedPhysically)
{
    const auto file = Parse("a = 1\r\nb = 2\rc = 3\nd = 4");
    EXPECT_EQ("1", file.Get(".a", ""));
    EXPECT_EQ("2", file.Get(".b", ""));
    EXPECT_EQ("3", file.Get(".c", ""));
    EXPECT_EQ("4", file.Get(".d", ""));
    EXPECT_EQ(4u, file.GetLines().size());

    Parse("x = 1\r\n\r\nbad\n", true);
    EXPECT_THAT(
        ConsoleTexts(), Contains("[Config] ConfigFile.Load() - invalid entry \"bad\" on line 3 in file "));
}

TEST_F(ConfigFile, SectionsAndKeysIgnoreCase)
{
    const auto file = Parse("[Logging]\nMinLevel = Warning\n");
    EXPECT_EQ("Warning", file.Get("logging.minlevel", "none"));
    EXPECT_TRUE(file.Has("LOGGING.MINLEVEL"));
    EXPECT_FALSE(file.Has("Logging.Min"));
    EXPECT_FALSE(file.Has("MinLevel"));
}

TEST_F(ConfigFile, TypedReadsFallBackSilently)
{
    const auto file = Parse("[T]\non = on\nupper = \" TRUE \"\nyes = yes\nint = 42\nneg = \" (1,000) \"\n"
                            "half = 12.5\nword = abc\nfloat = 2.5\n");
    EXPECT_TRUE(file.Get("T.on", false));
    EXPECT_TRUE(file.Get("T.upper", false));
    EXPECT_FALSE(file.Get("T.yes", true));
    EXPECT_TRUE(file.Get("T.missing", true));
    EXPECT_EQ(42, file.Get("T.int", 7));
    EXPECT_EQ(-1000, file.Get("T.neg", 7));
    EXPECT_EQ(0, file.Get("T.half", 7));
    EXPECT_EQ(0, file.Get("T.word", 7));
    EXPECT_EQ(7, file.Get("T.missing", 7));
    EXPECT_FLOAT_EQ(2.5f, file.Get("T.float", 1.0f));
    EXPECT_FLOAT_EQ(0.0f, file.Get("T.word", 1.0f));
    EXPECT_FLOAT_EQ(1.0f, file.Get("T.missing", 1.0f));
    EXPECT_EQ("abc", file.Get("T.word", "x"));
    EXPECT_EQ("x", file.Get("T.missing", std::string("x")));
}

TEST_F(ConfigFile, SetPlacesNewEntries)
{
    struct Case {
        const char* name;
        const char* before;
        const char* key;
        const char* after;
    };
    const Case cases[] = {
        { "missing section: header and entry at the end", "[Video]\nWidth = 1\n", "Audio.Volume",
            "[Video]\nWidth = 1\n[Audio]\nVolume = 0.8\n" },
        { "present section: at its end, before the next header", "[Audio]\nMusic = 1\n\n[Video]\nWidth = 1\n",
            "audio.Volume", "[Audio]\nMusic = 1\n\nVolume = 0.8\n[Video]\nWidth = 1\n" },
        { "last section: at the end of the file", "[Video]\n[Audio]\nMusic = 1\n", "Audio.Volume",
            "[Video]\n[Audio]\nMusic = 1\nVolume = 0.8\n" },
        { "existing entry in any case: reused", "[Audio]\nVolume = 1\n", "AUDIO.volume",
            "[Audio]\nVolume = 0.8\n" },
        { "quoted entry stays quoted", "[Audio]\nVolume = \"1\"\n", "Audio.Volume",
            "[Audio]\nVolume = \"0.8\"\n" },
        { "empty section without header: above the first header", "top = 1\n[A]\nk = 2\n", ".Volume",
            "top = 1\nVolume = 0.8\n[A]\nk = 2\n" },
        { "nothing after the point: the empty key", "[Audio]\n", "Audio.", "[Audio]\n = 0.8\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = Parse(c.before);
        ASSERT_TRUE(file.Set(c.key, "0.8"));
        EXPECT_EQ(c.after, file.GenerateText());
        EXPECT_EQ("0.8", file.Get(c.key, "-"));
        EXPECT_EQ("0.8", Parse(file.GenerateText()).Get(c.key, "-")); // and it reads back
    }
}

TEST_F(ConfigFile, SetRefusesKeysAndValuesThatWouldNotReadBack)
{
    struct Case {
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        { "", "v" },
        { "NoPoint", "v" },
        { "A.b\nc", "v" },
        { "A\r.b", "v" },
        { "A.k", "two\nlines" },
        { "A.k", "carriage\rreturn" },
        { "A.k=v", "v" },
        { "A.[k", "v" },
        { "A. ;k", "v" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto file = Parse("[A]\nk = 1\n");
        EXPECT_FALSE(file.Set(c.key, c.value));
        EXPECT_EQ("[A]\nk = 1\n", file.GenerateText());
    }
}

TEST_F(ConfigFile, SetWritesBooleansAndOtherValuesAsText)
{
    auto file = Parse("");
    ASSERT_TRUE(file.Set("A.on", true));
    ASSERT_TRUE(file.Set("A.off", false));
    ASSERT_TRUE(file.Set("A.count", 42));
    ASSERT_TRUE(file.Set("A.ratio", 1.5f));
    ASSERT_TRUE(file.Set("A.none", std::nullopt));
    ASSERT_TRUE(file.Set("A.text", std::string("words")));
    EXPECT_EQ(
        "[A]\non = true\noff = false\ncount = 42\nratio = 1.5\nnone = \ntext = words\n", file.GenerateText());
    EXPECT_TRUE(file.Get("A.on", false));
}

TEST_F(ConfigFile, ValuesThatWouldChangeOnReadingAreWrittenInQuotes)
{
    auto file = Parse("");
    const std::string values[] = { "  padded ", "\"already quoted\"", "\u201Ctypographic\u201D", "tab\t" };
    for (size_t i = 0; i < std::size(values); ++i)
        ASSERT_TRUE(file.Set("A.k" + std::to_string(i), values[i]));
    const auto reread = Parse(file.GenerateText());
    for (size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(values[i], reread.Get("A.k" + std::to_string(i), "-"));
}

TEST_F(ConfigFile, DeleteRemovesTheEntryAndEmptySections)
{
    struct Case {
        const char* name;
        const char* before;
        const char* key;
        bool removeEmptySections;
        const char* after;
    };
    const Case cases[] = {
        { "empty section goes with its blank lines", "[A]\nk = 1\n\n[B]\nj = 2\n", "a.K", true,
            "[B]\nj = 2\n" },
        { "without removal the header stays", "[A]\nk = 1\n\n[B]\nj = 2\n", "A.k", false,
            "[A]\n\n[B]\nj = 2\n" },
        { "a comment keeps the section", "[A]\n; note\nk = 1\n[B]\n", "A.k", true, "[A]\n; note\n[B]\n" },
        { "another entry keeps the section", "[A]\nk = 1\nj = 2\n", "A.k", true, "[A]\nj = 2\n" },
        { "an unreadable line keeps the section", "[A]\nk = 1\ngarbage\n", "A.k", true, "[A]\ngarbage\n" },
        { "an entry above every header removes nothing more", "top = 1\n\n[A]\nk = 1\n", ".top", true,
            "\n[A]\nk = 1\n" },
        { "the last section of the file", "[A]\nk = 1\n[B]\nj = 2\n", "B.j", true, "[A]\nk = 1\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = Parse(c.before);
        EXPECT_TRUE(file.Delete(c.key, c.removeEmptySections));
        EXPECT_EQ(c.after, file.GenerateText());
        EXPECT_FALSE(file.Has(c.key));
    }
    auto file = Parse("[A]\nk = 1\n");
    EXPECT_FALSE(file.Delete("A.missing", true));
    EXPECT_EQ("[A]\nk = 1\n", file.GenerateText());
}

TEST_F(ConfigFile, AFullLoadSavedUnchangedKeepsItsLayout)
{
    const std::string canonical = "; settings\n\n[]\ntop = 1\n[Audio]\nVolume = 0.8\n  ; indented comment\n"
                                  "Title = \"Hello World\"\n   \nnot an entry\n[broken\n[ spaced ]\nk = \n";
    m_dir.Write("keep.config", canonical);
    Basalt::ConfigFile file;
    ASSERT_TRUE(file.FullLoad(m_dir / "keep.config"));
    ASSERT_TRUE(file.Save());
    EXPECT_EQ(canonical, m_dir.Read("keep.config"));

    // Entries and headers come back in their canonical forms; everything else as it was.
    m_dir.Write(
        "loose.config", "  [Audio]  \r\nVolume=0.8\r\n\t; tabbed\r\n  \r\nTitle   =   \u201CHi\u201D  \r\n");
    ASSERT_TRUE(file.FullLoad(m_dir / "loose.config"));
    ASSERT_TRUE(file.Save());
    EXPECT_EQ("[Audio]\nVolume = 0.8\n\t; tabbed\n  \nTitle = \"Hi\"\n", m_dir.Read("loose.config"));
}

TEST_F(ConfigFile, ALightLoadLosesCommentsAndBlankLines)
{
    m_dir.Write("light.config", "; c\n\n[A]\n; c\nk = 1\n\n");
    Basalt::ConfigFile file;
    ASSERT_TRUE(file.LightLoad(m_dir / "light.config"));
    ASSERT_TRUE(file.Save());
    EXPECT_EQ("[A]\nk = 1\n", m_dir.Read("light.config"));
}

TEST_F(ConfigFile, SaveNeedsAPath)
{
    Basalt::ConfigFile file;
    file.Set("A.k", "v");
    EXPECT_FALSE(file.Save());
    const auto errors = ConsoleStartingWith("[Config] ConfigFile.Save() - no path given");
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(Platform::LogType::Error, errors[0].type);

    const std::string path = m_dir / "new.config";
    ASSERT_TRUE(file.Save(path));
    EXPECT_EQ(path, file.GetPath());
    file.Set("A.k", "w");
    ASSERT_TRUE(file.Save()); // to the path it last wrote
    EXPECT_EQ("[A]\nk = w\n", m_dir.Read("new.config"));
}

TEST_F(ConfigFile, ReadsPastAByteOrderMarkAndWritesNone)
{
    m_dir.Write("bom.config", "\xEF\xBB\xBF[A]\nk = \xC3\xA9\n");
    Basalt::ConfigFile file;
    ASSERT_TRUE(file.FullLoad(m_dir / "bom.config"));
    EXPECT_EQ(LineType::SECTION, file.GetLines()[0].m_type);
    EXPECT_EQ("\xC3\xA9", file.Get("A.k", ""));
    ASSERT_TRUE(file.Save());
    EXPECT_EQ("[A]\nk = \xC3\xA9\n", m_dir.Read("bom.config"));
}

TEST_F(ConfigFile, AFailedSaveLeavesTheOldFileIntact)
{
    const std::string original = "[A]\nk = 1\n";
    m_dir.Write("atomic/target.config", original);
    const std::string path = m_dir / "atomic/target.config";
    Basalt::ConfigFile file;
    ASSERT_TRUE(file.FullLoad(path));
    file.Set("A.k", "2");

    std::string seenTemporary;
    std::string temporaryContent;
    Basalt::ConfigFile::SetBeforeReplaceHookForTests([&](const std::string& temporary) {
        seenTemporary = temporary;
        temporaryContent = m_dir.Read(std::filesystem::relative(temporary, m_dir.Path()).string());
        throw std::runtime_error("injected");
    });
    const bool saved = file.Save();
    Basalt::ConfigFile::SetBeforeReplaceHookForTests(nullptr);

    EXPECT_FALSE(saved);
    EXPECT_EQ(original, m_dir.Read("atomic/target.config"));
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(seenTemporary).parent_path());
    EXPECT_EQ("[A]\nk = 2\n", temporaryContent); // the whole text was there before the swap
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir / "atomic")) {
        ++files;
        EXPECT_EQ("target.config", entry.path().filename());
    }
    EXPECT_EQ(1u, files);
    EXPECT_THAT(ConsoleTexts(),
        Contains("[Config] ConfigFile.Save() - Failed to write file at " + path + ". Exception=injected"));

    ASSERT_TRUE(file.Save());
    EXPECT_EQ("[A]\nk = 2\n", m_dir.Read("atomic/target.config"));
}

TEST_F(ConfigFile, SaveIntoAMissingFolderFails)
{
    auto file = Parse("[A]\nk = 1\n");
    const std::string path = m_dir / "no/such/folder/x.config";
    EXPECT_FALSE(file.Save(path));
    EXPECT_FALSE(file.GetPath().has_value());
    EXPECT_FALSE(
        ConsoleStartingWith("[Config] ConfigFile.Save() - Failed to write file at " + path + ". Exception=")
            .empty());
}

TEST_F(ConfigFile, SaveMakesTheTargetWritable)
{
    m_dir.Write("ro.config", "[A]\n");
    const std::string path = m_dir / "ro.config";
    ASSERT_EQ(0, ::chmod(path.c_str(), 0444));
    auto file = Parse("[A]\nk = 1\n");
    ASSERT_TRUE(file.Save(path));
    struct stat st { };
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    EXPECT_NE(0u, st.st_mode & S_IWUSR);
    EXPECT_EQ("[A]\nk = 1\n", m_dir.Read("ro.config"));
}

TEST_F(ConfigFile, LoadReportsAFileThatIsNowhere)
{
    Basalt::ConfigFile file;
    file.LoadFromText("[A]\nk = 1\n", false);
    EXPECT_FALSE(file.FullLoad("missing.config"));
    EXPECT_TRUE(file.GetLines().empty());
    EXPECT_FALSE(file.GetPath().has_value());
    EXPECT_THAT(ConsoleTexts(), Contains("[Config] path:missing.config LoadText"));
    const auto warnings = ConsoleStartingWith(
        "[Config] ConfigFile.Load() - Failed to read \"missing.config\".\n\nException: ");
    ASSERT_EQ(1u, warnings.size());
    EXPECT_EQ(Platform::LogType::Warning, warnings[0].type);
}

TEST_F(ConfigFile, LoadReadsAFileAtThePathElseTheApplicationsOwnCopy)
{
    m_dir.Write("streaming/app.config", "[App]\nk = shipped\n");
    Basalt::ConfigFile file;
    ASSERT_TRUE(file.LightLoad("app.config"));
    EXPECT_EQ("shipped", file.Get("App.k", ""));
    EXPECT_EQ("app.config", file.GetPath());
    EXPECT_THAT(ConsoleTexts(), Contains("[Config] path:app.config LoadText"));

    m_dir.Write("plain.config", "[App]\nk = plain\n");
    const std::string path = m_dir / "plain.config";
    ASSERT_TRUE(file.LightLoad(path));
    EXPECT_EQ("plain", file.Get("App.k", ""));
    EXPECT_THAT(ConsoleTexts(), Contains("[Config] path:" + path + " OpenText"));
}

namespace {
// Steps frames until done() or about five seconds of real time have passed.
template <class Done> void StepUntil(Platform::Engine& engine, Platform::ManualClock& clock, Done done)
{
    for (int i = 0; i < 500 && !done(); ++i) {
        clock.Advance(0.016);
        engine.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
} // namespace

TEST_F(ConfigFile, OnTheWebPlayerTheTextArrivesInALaterFrame)
{
    m_dir.Write("streaming/web.config", "; c\n[A]\nk = 1\n");
    Platform::ManualClock clock;
    Platform::Engine engine({ .clock = &clock });
    Platform::Application::SetRuntimePlatform(Platform::RuntimePlatform::WebGLPlayer);

    Basalt::ConfigFile file;
    int calls = 0;
    const Basalt::ConfigFile* received = nullptr;
    EXPECT_FALSE(file.LightLoad("web.config", [&](Basalt::ConfigFile& arrived) {
        ++calls;
        received = &arrived;
    }));
    EXPECT_EQ(0, calls); // never before Load has returned, even when the text is there at once
    EXPECT_TRUE(file.GetLines().empty());
    EXPECT_THAT(ConsoleTexts(), Contains("[Config] path:web.config LoadTextByWebRequest"));

    StepUntil(engine, clock, [&] { return calls > 0; });
    EXPECT_EQ(1, calls);
    EXPECT_EQ(&file, received);
    EXPECT_EQ("web.config", file.GetPath());
    EXPECT_THAT(Types(file), ElementsAre(LineType::SECTION, LineType::ENTRY)); // light: comment dropped
    EXPECT_EQ("1", file.Get("A.k", ""));
    EXPECT_THAT(ConsoleTexts(), Contains("[Config] path:web.config LoadTextByWebRequest Start"));
    EXPECT_THAT(ConsoleTexts(), Contains("[Config] path:web.config LoadTextByWebRequest End"));
}

TEST_F(ConfigFile, AFileGoneBeforeItsWebTextArrivesDropsIt)
{
    m_dir.Write("streaming/web.config", "[A]\nk = 1\n");
    Platform::ManualClock clock;
    Platform::Engine engine({ .clock = &clock });
    Platform::Application::SetRuntimePlatform(Platform::RuntimePlatform::WebGLPlayer);

    int calls = 0;
    auto file = std::make_unique<Basalt::ConfigFile>();
    file->LightLoad("web.config", [&](Basalt::ConfigFile&) { ++calls; });
    file.reset();
    Basalt::ConfigFile reloaded; // a second load replaces the first one's fetch
    reloaded.LightLoad("web.config", [&](Basalt::ConfigFile&) { calls += 10; });
    reloaded.LightLoad("web.config", [&](Basalt::ConfigFile&) { calls += 100; });

    StepUntil(engine, clock, [&] { return calls >= 100; });
    for (int i = 0; i < 20; ++i) { // time for any stray fetch to land
        clock.Advance(0.016);
        engine.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(100, calls);
}

TEST_F(ConfigFile, OnTheWebPlayerWithoutAnEngineLoadFails)
{
    Platform::Application::SetRuntimePlatform(Platform::RuntimePlatform::WebGLPlayer);
    Basalt::ConfigFile file;
    EXPECT_FALSE(file.LightLoad("web.config"));
    EXPECT_FALSE(ConsoleStartingWith("[Config] ConfigFile.Load() - Failed to read \"web.config\".").empty());
}
