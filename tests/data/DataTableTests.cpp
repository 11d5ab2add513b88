// Data tables, the tab-separated reader and writer, and the XML form.
#include "DataFixture.h"
#include "framework/core/Culture.h"
#include "framework/core/GeneralUtils.h"
#include "framework/data/DataTable.h"
#include "framework/data/Localization.h"
#include "framework/data/TxtParser.h"
#include "framework/data/XmlParser.h"

#include <gmock/gmock.h>

#include <bit>
#include <optional>
#include <sstream>

using Basalt::DataTable;
using Basalt::DataType;
using Basalt::FieldValue;
using Basalt::Locale;
using Basalt::Record;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Lets a test see what the parsers log. Set-up sends the DataTable log to the console, Errors()
// reads it back from the console's recent messages, and tear-down undoes the language and culture
// a test may have set.
class TableFixture : public BasaltTests::DataFixture {
protected:
    void SetUp() override
    {
        BasaltTests::DataFixture::SetUp();
        // Level debug matters: one XML test looks for progress notes as well as errors. The file
        // must be written before Log::Load reads it, and the console is cleared last so that
        // set-up messages do not count.
        m_dir.Write("persistent/log.config", "[DataTable]\nConsolePrinting = on\nMinLevel = debug\n");
        Basalt::Log::Load();
        Platform::Console::ClearRecent();
    }
    void TearDown() override
    {
        // Culture and locale are process-wide and would otherwise carry over into the next test.
        Basalt::Culture::SetCurrent(nullptr);
        Basalt::Localization::ResetForTests();
        BasaltTests::DataFixture::TearDown();
    }
    // Returns the table as it stands when the load ends, even after a logged error, so tests check
    // the records and Errors() together. Exceptions from the parser pass through.
    static DataTable Read(std::string_view text)
    {
        DataTable table("t");
        Basalt::TxtParser::LoadTable(table, text);
        return table;
    }
    // Picks out the messages of the DataTable log, of whatever level, and cuts off the prefix; 12
    // is the length of "[DataTable] " with its blank. Messages pile up until ClearRecent, so loops
    // clear before each case.
    static std::vector<std::string> Errors()
    {
        std::vector<std::string> found;
        for (const auto& m : Platform::Console::Recent())
            if (m.message.starts_with("[DataTable] "))
                found.push_back(m.message.substr(12));
        return found;
    }
};

// Empty classes that give each group of tests its own suite name. Two of them share their names
// with parsers in Basalt, which is why the tests write Basalt::TxtParser and Basalt::XmlParser in
// full.
class DataTables : public TableFixture { };
class TxtParser : public TableFixture { };
class XmlParser : public TableFixture { };

// Leaves the localization id empty; a test that needs one sets m_locID afterwards.
Basalt::Field MakeField(std::string column, FieldValue value) { return { std::move(column), std::move(value), std::nullopt }; }

// Adds the fields in the order given, which the savers depend on. The result of AddField is not
// looked at, so a column named twice would keep its first value silently.
Record MakeRecord(std::initializer_list<std::pair<std::string, FieldValue>> fields)
{
    Record record;
    for (const auto& [column, value] : fields)
        record.AddField(MakeField(column, value));
    return record;
}

} // namespace

// ---- The model --------------------------------------------------------------------------------

TEST_F(DataTables, FieldsAreFoundByTheirUpperCasedNameAndColumnsIgnoringCase)
{
    // The first line gives the types, the second the names, and records follow. The heading "Id"
    // becomes the field name "ID", while a column keeps its name and is matched ignoring case.
    const DataTable table = Read("Int\tInt\tString\nId\tHP\tName\n7\t30\tSword\n");
    const Record& record = table.Records().at(0);
    EXPECT_EQ(record.GetId(), 7);
    EXPECT_EQ(record.GetInt("ID"), 7);
    EXPECT_FALSE(record.HasField("Id")); // callers name fields in upper case
    EXPECT_EQ(record.GetInt("Id"), 0);
    ASSERT_NE(table.GetColumn("hp"), nullptr);
    EXPECT_EQ(table.GetColumn("hp")->m_name, "HP");
    EXPECT_EQ(table.GetDataType("hp"), DataType::INT);
    // A missing column is reported as INVALID, or as a null pointer from GetColumn, and does not
    // raise an error. The empty name finds no column either.
    EXPECT_EQ(table.GetDataType("missing"), DataType::INVALID);
    EXPECT_EQ(table.GetColumn(""), nullptr);
    EXPECT_EQ(record.GetString("NAME"), "Sword");
}

TEST_F(DataTables, GetIdConvertsAsWrittenAndCachesOnlyNonNegativeIds)
{
    struct Case {
        FieldValue value;
        std::optional<int32_t> id; // none: a conversion error
    };
    // Floats round to the nearest whole number and halves go to the even one: 2.5 gives 2, 3.5
    // gives 4, -2.5 gives -2. Text may have blanks around it but must be a whole number, so "4.5"
    // is an error and is not rounded.
    const Case cases[] = {
        { int32_t { 12 }, 12 }, { 2.5f, 2 }, { 3.5f, 4 }, { -2.5f, -2 }, { true, 1 }, { false, 0 },
        { std::string("42"), 42 }, { std::string(" 42 "), 42 }, { std::string(""), std::nullopt },
        { std::string("abc"), std::nullopt }, { std::string("4.5"), std::nullopt },
    };
    for (const Case& c : cases) {
        // A new record for each case, so that no id worked out earlier can answer for it.
        const Record record = MakeRecord({ { "ID", c.value } });
        if (c.id) {
            EXPECT_EQ(record.GetId(), *c.id) << Basalt::FieldValueText(c.value);
        } else {
            EXPECT_THROW(record.GetId(), Basalt::FieldConversionError) << Basalt::FieldValueText(c.value);
        }
    }
    // With no ID field at all the id is 0, whereas an ID that is present but empty raises the
    // conversion error.
    EXPECT_EQ(Record().GetId(), 0);
}

TEST_F(DataTables, TypedGettersNeverInventValues)
{
    // The second cell of the record is empty: its two tabs stand side by side.
    const DataTable table = Read("Int\tFloat\tString\tInt[]\nID\tSPEED\tNAME\tDROPS\n1\t\tx\t1|2\n");
    const Record& record = table.Records().at(0);
    // Starts at -1 to show that a miss does write to the output: it becomes 0.
    int32_t number = -1;
    EXPECT_FALSE(record.TryGetInt("MISSING", number));
    EXPECT_EQ(number, 0);
    EXPECT_EQ(record.GetFloat("MISSING"), 0.0f);
    // An absent text is nullopt, which keeps it apart from the empty text that SPEED holds below.
    EXPECT_EQ(record.GetString("MISSING"), std::nullopt);
    // An empty cell holds the empty text, whatever its column: reading it as a number is an error.
    float speed = 0;
    EXPECT_THROW(record.TryGetFloat("SPEED", speed), Basalt::FieldTypeError);
    EXPECT_EQ(record.GetString("SPEED"), "");
    // A field of another kind raises an error, while a missing field quietly gives a zero.
    // GetString does not join an array back into text either; it has to be read as a vector.
    EXPECT_THROW(record.GetInt("NAME"), Basalt::FieldTypeError);
    EXPECT_THROW(record.GetString("DROPS"), Basalt::FieldTypeError);
    EXPECT_EQ(record.GetValue<std::vector<int32_t>>("DROPS"), (std::vector<int32_t> { 1, 2 }));
}

TEST_F(DataTables, LookUpsReplaceAndSelectionsKeepTableOrder)
{
    DataTable table("t");
    // NAME is not declared as a column, yet the look-up by NAME below works, because it goes
    // through the fields of the records.
    table.AddColumn({ "ID", DataType::INT, "" });
    for (int32_t id : { 3, 9, 5 })
        table.AddRecord(MakeRecord({ { "ID", id }, { "NAME", std::string("n") + std::to_string(id) } }));

    // The result follows the table and not the request: the records stand as 3, 9, 5, so asking
    // for 5, 3, 5, 77 gives 3 and then 5. A repeated id yields its record once and the unknown 77
    // is skipped.
    const auto picked = table.GetRecords({ 5, 3, 5, 77 });
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[0]->GetId(), 3);
    EXPECT_EQ(picked[1]->GetId(), 5);

    EXPECT_EQ(table.GetRecord("NAME", std::string("n9"))->GetId(), 9);
    EXPECT_EQ(table.GetRecord("ID", 9.0f), nullptr); // same value, another kind
    EXPECT_EQ(table.GetRecord("ID", int32_t { 9 })->GetId(), 9);

    // Id 9 exists, so the new record takes its place at index 1 and the order is kept. Id 11 in
    // the next call does not exist, so that record is added at the end.
    table.RelaceRecord(MakeRecord({ { "ID", int32_t { 9 } }, { "NAME", std::string("new") } }));
    table.RelaceRecord(MakeRecord({ { "ID", int32_t { 11 } } }));
    ASSERT_EQ(table.Records().size(), 4u);
    EXPECT_EQ(table.Records()[1].GetString("NAME"), "new");
    EXPECT_EQ(table.Records()[3].GetId(), 11);
    EXPECT_EQ(table.ToString(), "t");
    EXPECT_EQ(DataTable().ToString(), "UNKNOWN");
}

TEST_F(DataTables, LocalizedTextsInTheCurrentLocaleOrTheMissingTextMarker)
{
    Basalt::LocTexts texts;
    texts.Add({ Locale::enUS, "Sword" });
    texts.Add({ Locale::deDE, "Schwert" });
    texts.Add({ Locale::enUS, "second" }); // kept, never read
    // NOTE is present but holds no value, which gives the same marker as a locale without a text.
    const Record record = MakeRecord({ { "ID", int32_t { 12 } }, { "NAME", texts }, { "NOTE", std::monostate {} } });
    Basalt::Localization::SetLocale(Locale::deDE);
    EXPECT_EQ(record.GetLocString("NAME"), "Schwert");
    EXPECT_EQ(record.GetLocString(Locale::enUS, "NAME"), "Sword");
    // There is no fallback to another language. The marker is built from the record's id and the
    // column, so the gap can be traced from the text on screen.
    EXPECT_EQ(record.GetLocString(Locale::zhCN, "NAME"), "ID=12 COLUMN=NAME");
    EXPECT_EQ(record.GetLocString("NOTE"), "ID=12 COLUMN=NOTE");
    std::string text;
    // The Try form reports the gap through its result, so a caller need not recognise the marker.
    EXPECT_FALSE(record.TryGetLocString(Locale::zhCN, "NAME", text));
    EXPECT_EQ(std::get<Basalt::LocTexts>(record.GetField("NAME")->m_value).Size(), 3u);
}

TEST_F(DataTables, ASecondFieldForOneColumnIsRefused)
{
    // Names are compared in upper case, so "Name" and "NAME" collide. The first value stays and
    // the refusal shows in the return value.
    Record record;
    EXPECT_TRUE(record.AddField(MakeField("Name", std::string("a"))));
    EXPECT_FALSE(record.AddField(MakeField("NAME", std::string("b"))));
    EXPECT_EQ(record.fieldCount(), 1u);
    EXPECT_EQ(record.GetString("NAME"), "a");
}

// ---- Tab-separated ----------------------------------------------------------------------------

TEST_F(TxtParser, CellsReadByTheirColumnsKind)
{
    struct Case {
        const char* type;
        const char* cell;
        std::optional<FieldValue> value; // none: the load stops at this cell
    };
    // Type names are matched ignoring case. Array cells are split at '|' with no trimming of
    // texts, so "a| b|" gives "a", " b" and an empty last element, and the empty element in "1||3"
    // is an error for numbers. An empty cell is stored as empty text, even in a Bool[] column. A
    // LocString cell loses its text, since this format carries no translations.
    const Case cases[] = {
        { "int", "1,000", int32_t { 1000 } }, { "Int", "12.0", int32_t { 12 } }, { "Int", "12.5", std::nullopt },
        { "INT", " (5) ", int32_t { -5 } }, { "Int", "x", std::nullopt }, { "float", "0.5", 0.5f },
        { "Float", "1,234.5", 1234.5f }, { "Float", "-2e3", -2000.0f }, { "Float", "NaN", std::nullopt },
        { "Bool", " ON ", true }, { "Bool", "0", false }, { "Bool", " Yes ", std::nullopt },
        { "Int[]", "1|2|3", std::vector<int32_t> { 1, 2, 3 } }, { "Int[]", "1||3", std::nullopt },
        { "Float[]", "0.5|2", std::vector<float> { 0.5f, 2.0f } }, { "Bool[]", "on|false", std::vector<bool> { true, false } },
        { "String[]", "a| b|", std::vector<std::string> { "a", " b", "" } }, { "String", " as is ", std::string(" as is ") },
        { "AssetPath", "UI/a.png", std::string("UI/a.png") }, { "LocString", "dropped", FieldValue {} },
        { "Int", "", std::string() }, { "Bool[]", "", std::string() },
    };
    for (const Case& c : cases) {
        Platform::Console::ClearRecent();
        // The record "first" has an empty V, which reads under any type, so it survives in every
        // case. The cell under test is in "second", so a failure leaves one record and a success
        // two.
        const DataTable table = Read(std::string("String\t") + c.type + "\nKEY\tV\nfirst\t\nsecond\t" + c.cell + "\n");
        if (c.value) {
            ASSERT_EQ(table.Records().size(), 2u) << c.type << " " << c.cell;
            // The variants are compared whole, so the stored kind must match as well as the value.
            EXPECT_EQ(table.Records()[1].GetField("V")->m_value, *c.value) << c.type << " [" << c.cell << "]";
            EXPECT_TRUE(Errors().empty()) << c.cell;
        } else {
            EXPECT_EQ(table.Records().size(), 1u) << c.type << " " << c.cell; // the record before stays
            ASSERT_EQ(Errors().size(), 1u) << c.cell;
            EXPECT_THAT(Errors()[0], HasSubstr("TxtParser.LoadField() - failed to parse a")) << c.cell;
            EXPECT_THAT(Errors()[0], HasSubstr("for field V"));
        }
    }
}

TEST_F(TxtParser, NumbersReadTheSameInEveryLanguage)
{
    // The text would change meaning if cells followed the language. Where ',' marks decimals,
    // "1,000" would read as 1 and "1.25" as 125.
    const std::string text = "Int\tFloat\tFloat[]\nID\tSPEED\tSTEPS\n1,000\t0.5\t1.25|2,000.5\n";
    for (Locale locale : { Locale::enUS, Locale::deDE, Locale::ruRU, Locale::frFR }) {
        Basalt::Localization::SetLocale(locale); // the formatter's culture follows the language
        const DataTable table = Read(text);
        ASSERT_EQ(table.Records().size(), 1u) << static_cast<int>(locale);
        const Record& record = table.Records()[0];
        EXPECT_EQ(record.GetInt("ID"), 1000);
        EXPECT_EQ(record.GetFloat("SPEED"), 0.5f);
        EXPECT_EQ(record.GetValue<std::vector<float>>("STEPS"), (std::vector<float> { 1.25f, 2000.5f }));
    }
}

TEST_F(TxtParser, LinesEndWithLfCrOrCrLfAndAFinalBreakStartsNoRecord)
{
    // The same lines with each kind of break; the third text also leaves out the final one. CR
    // followed by LF must count as one break, or empty records would appear between the lines.
    const DataTable lf = Read("Int\tString\nID\tNAME\n1\ta\n\n2\tb\n");
    const DataTable cr = Read("Int\tString\rID\tNAME\r1\ta\r\r2\tb\r");
    const DataTable crlf = Read("Int\tString\r\nID\tNAME\r\n1\ta\r\n\r\n2\tb");
    for (const DataTable* table : { &lf, &cr, &crlf }) {
        // The three records are the one with id 1, the empty line, and the one with id 2.
        ASSERT_EQ(table->Records().size(), 3u);
        EXPECT_EQ(table->Records()[0].GetString("NAME"), "a");
        // The empty line is a record of one empty field.
        EXPECT_EQ(table->Records()[1].fieldCount(), 1u);
        EXPECT_EQ(table->Records()[1].GetString("ID"), "");
        EXPECT_EQ(table->Records()[2].GetId(), 2);
    }
}

TEST_F(TxtParser, ShortAndOverlongLines)
{
    const DataTable table = Read("Int\tString\tInt\nID\tNAME\tHP\n1\ta\n2\tb\t3\t4\n5\tc\t6\n");
    ASSERT_EQ(table.Records().size(), 1u); // the overlong line ends the load
    EXPECT_EQ(table.Records()[0].fieldCount(), 2u);
    EXPECT_FALSE(table.Records()[0].HasField("HP"));
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_THAT(Errors()[0], HasSubstr("line 4"));
}

TEST_F(TxtParser, HeaderProblemsEndTheLoadCleanly)
{
    // The headings are empty, without names, followed by an empty names line, or of unequal length
    // with three types for two names. Each case logs one error and leaves no columns behind.
    for (const char* text : { "", "Int\tString", "Int\tString\n", "Int\tString\tBool\nID\tNAME\n1\ta\n" }) {
        Platform::Console::ClearRecent();
        const DataTable table = Read(text);
        EXPECT_TRUE(table.Columns().empty()) << text;
        EXPECT_TRUE(table.Records().empty()) << text;
        EXPECT_EQ(Errors().size(), 1u) << text;
    }
    DataTable table("t");
    // An unknown type name is thrown to the caller instead of being logged, unlike the heading
    // problems above.
    try {
        Basalt::TxtParser::LoadTable(table, "Int\tNumber\tString\nID\tN\tS\n1\t2\t3\n");
        FAIL() << "an unknown type name raises";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "GetEnum() - \"Number\" has no matching value in enum Basalt.DataType");
    }
    EXPECT_EQ(table.Columns().size(), 1u); // the columns before it stay
}

TEST_F(TxtParser, SaveThenLoadGivesTheSameTable)
{
    DataTable table("t");
    // One column for each kind the format can write, so the round trip covers all their type
    // names.
    const std::vector<std::pair<std::string, DataType>> columns = { { "ID", DataType::INT }, { "SPEED", DataType::FLOAT },
        { "OK", DataType::BOOL }, { "NAME", DataType::STRING }, { "ICON", DataType::ASSET_PATH }, { "TITLE", DataType::LOC_STRING },
        { "DROPS", DataType::INT_ARRAY }, { "RATES", DataType::FLOAT_ARRAY }, { "FLAGS", DataType::BOOL_ARRAY },
        { "TAGS", DataType::STRING_ARRAY } };
    for (const auto& [name, type] : columns)
        table.AddColumn({ name, type, "" });
    // 0.1f and 1e-7f have to come back as exactly the same floats, and the name holds letters
    // outside ASCII. The array in TAGS ends with an empty text, which must survive as a trailing
    // '|'.
    table.AddRecord(MakeRecord({ { "ID", int32_t { -7 } }, { "SPEED", 0.1f }, { "OK", true }, { "NAME", std::string("Süß") },
        { "ICON", std::string("UI/a.png") }, { "TITLE", std::monostate {} }, { "DROPS", std::vector<int32_t> { 1, 2 } },
        { "RATES", std::vector<float> { 1e-7f, 3.25f } }, { "FLAGS", std::vector<bool> { false, true } },
        { "TAGS", std::vector<std::string> { "a b", "" } } }));
    // This record stops after its second field, which is allowed because nothing follows the gap.
    // It also shows that empty text may stand in a Float column.
    table.AddRecord(MakeRecord({ { "ID", int32_t { 8 } }, { "SPEED", std::string() } }));
    const std::string path = m_dir / "out/t.txt";
    // Save does not create folders, so the target folder has to exist first.
    std::filesystem::create_directories(m_dir / "out");
    ASSERT_TRUE(table.Save(path));
    // The types are written in a fixed spelling and in column order, whatever casing a reader
    // would accept.
    EXPECT_THAT(m_dir.Read("out/t.txt"), ::testing::StartsWith("Int\tFloat\tBool\tString\tAssetPath\tLocString\tInt[]\tFloat[]\tBool[]\tString[]\n"));

    const DataTable back = Read(m_dir.Read("out/t.txt"));
    ASSERT_EQ(back.Columns().size(), columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
        EXPECT_EQ(back.Columns()[i].m_name, columns[i].first);
        EXPECT_EQ(back.Columns()[i].m_dataType, columns[i].second);
    }
    ASSERT_EQ(back.Records().size(), 2u);
    for (size_t r = 0; r < 2; ++r)
        for (const Basalt::Field& field : table.Records()[r].Fields()) {
            const FieldValue expected = std::holds_alternative<std::monostate>(field.m_value) ? FieldValue(std::string()) : field.m_value;
            if (field.m_columnName == "TITLE")
                continue; // localized cells keep no value
            EXPECT_EQ(back.Records()[r].GetField(field.m_columnName)->m_value, expected) << field.m_columnName;
        }
}

TEST_F(TxtParser, ATableItCouldNotReadBackIsRefusedAndTheOldFileStays)
{
    const std::string path = m_dir / "t.txt";
    // The old content makes a refused save visible: the file must still hold it afterwards.
    m_dir.Write("t.txt", "old");
    struct Case {
        DataType type;
        FieldValue value;
    };
    // The format has no escapes, so a text must not contain its separators. A tab would start a
    // new cell, a CR or LF a new record, and "a|b" in an array would come back as two elements.
    const Case cases[] = {
        { DataType::STRING, std::string("a\tb") }, { DataType::STRING, std::string("line\nbreak") },
        { DataType::ASSET_PATH, std::string("a\rb") }, { DataType::STRING_ARRAY, std::vector<std::string> { "a|b" } },
    };
    for (const Case& c : cases) {
        Platform::Console::ClearRecent();
        DataTable table("t");
        table.AddColumn({ "ID", DataType::INT, "" });
        table.AddColumn({ "V", c.type, "" });
        // The first record lacks V at its end and is valid. The error must therefore name the
        // second one, with records counted from one.
        table.AddRecord(MakeRecord({ { "ID", int32_t { 1 } } }));
        table.AddRecord(MakeRecord({ { "ID", int32_t { 2 } }, { "V", c.value } }));
        EXPECT_FALSE(table.Save(path));
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_THAT(Errors()[0], HasSubstr("record 2, column V"));
        EXPECT_EQ(m_dir.Read("t.txt"), "old");
    }
    // A record without the field of a middle column would shift every later cell on reading.
    DataTable gap("t");
    gap.AddColumn({ "ID", DataType::INT, "" });
    gap.AddColumn({ "NAME", DataType::STRING, "" });
    gap.AddColumn({ "HP", DataType::INT, "" });
    // HP is the second field here, in the place of NAME. Written like that, 5 would be read back
    // as the name, so the save is refused even though the values themselves are fine.
    gap.AddRecord(MakeRecord({ { "ID", int32_t { 1 } }, { "HP", int32_t { 5 } } }));
    Platform::Console::ClearRecent();
    EXPECT_FALSE(gap.Save(path));
    EXPECT_THAT(Errors(), ElementsAre(HasSubstr("record 1, column HP: the field does not stand in its column's place")));
    EXPECT_EQ(m_dir.Read("t.txt"), "old");

    DataTable unwritable("t");
    unwritable.AddColumn({ "ID", DataType::INT, "" });
    EXPECT_FALSE(unwritable.Save(m_dir / "no/such/folder/t.txt"));
}

// ---- XML ---------------------------------------------------------------------------------------

TEST_F(XmlParser, LocalizedFieldsTakeTheirTextsByLocaleNameAndDecodeEscapesInGameMode)
{
    // Inside the raw string, \n and \t are a backslash and a letter, not a real break or tab. That
    // is how the format writes them.
    const std::string xml = R"(<Dbf>
  <Column name="ID" type="Int"/>
  <Column name="NAME" type="LocString" comment="shop"/>
  <Record>
    <Field column="ID">12</Field>
    <Field column="NAME" loc_ID="7"><zhCN>剑</zhCN><klingon>x</klingon><enUS>Sword\nof\tnorth</enUS></Field>
  </Record>
</Dbf>)";
    m_dir.Write("t.xml", xml);
    // The last argument of Load selects editor mode. The editor keeps the escapes as written and
    // the column comments; the game decodes the escapes and drops the comments.
    for (bool editor : { false, true }) {
        DataTable table("t");
        ASSERT_TRUE(Basalt::XmlParser::Load(table, m_dir / "t.xml", editor));
        const Basalt::Field* name = table.Records().at(0).GetField("NAME");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->m_locID, 7u);
        const auto& texts = std::get<Basalt::LocTexts>(name->m_value).Values();
        // "klingon" is not a known locale name, so that element is skipped without ending the
        // load. The other two stay in document order.
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0].m_locale, Locale::zhCN);
        EXPECT_EQ(texts[1].m_locale, Locale::enUS);
        EXPECT_EQ(texts[1].m_value, editor ? "Sword\\nof\\tnorth" : "Sword\nof\tnorth");
        EXPECT_EQ(table.Columns()[1].m_comment, editor ? "shop" : "");
    }
    // These are progress notes, which reach the console because the fixture sets the level to
    // debug. Contains is used because the notes of both loads are in the list.
    EXPECT_THAT(Errors(), ::testing::Contains("Xml Load Field.LocalizedString NAME"));
    EXPECT_THAT(Errors(), ::testing::Contains("Xml Finished Localized String 2"));
}

TEST_F(XmlParser, FieldsThatDoNotReadAreSkippedWithTheirError)
{
    struct Case {
        const char* field;
        std::optional<std::string> error; // none: the field is read
        std::optional<uint32_t> locId = std::nullopt;
    };
    // A loc_ID of blanks counts as absent, and the full unsigned 32-bit range is accepted up to
    // 4294967295. Words and negative numbers are refused, each with its own message, and the whole
    // field is dropped with them.
    const Case cases[] = {
        { R"(<Field column="NAME"><enUS>a</enUS></Field>)", std::nullopt },
        { R"(<Field column="NAME" loc_ID="  "><enUS>a</enUS></Field>)", std::nullopt },
        { R"(<Field column="NAME" loc_ID="4294967295"><enUS>a</enUS></Field>)", std::nullopt, 4294967295u },
        { R"(<Field column="NAME" loc_ID="abc"/>)", "XML.loadField() - failed to parse loc_ID as int for field NAME" },
        { R"(<Field column="NAME" loc_ID="-1"/>)", "XML.loadField() - negative number found when parsing loc_ID for field NAME" },
        { R"(<Field>3</Field>)", "DbfXml.LoadField() - failed to load field, has no column specified" },
        { R"(<Field column="HP">x</Field>)", "DbfXml.LoadField() - failed to parse an int for field HP" },
        { R"(<Field column="OK">yes</Field>)", "DbfXml.LoadField() - failed to parse a bool for field OK" },
        { R"(<Field column="ID">2</Field>)", "DbfXml.LoadField() - failed to load field, duplicate column definition for ID" },
    };
    for (const Case& c : cases) {
        Platform::Console::ClearRecent();
        DataTable table("t");
        // The record begins with a valid ID field. It gives the duplicate case something to
        // collide with, and it is the one field that must remain when the tested field is skipped.
        const std::string xml = std::string(R"(<Dbf><Column name="ID" type="Int"/><Column name="HP" type="Int"/><Column name="OK" type="Bool"/>)")
            + R"(<Column name="NAME" type="LocString"/><Record><Field column="ID">1</Field>)" + c.field + "</Record></Dbf>";
        // With two arguments Load takes the document itself; with three it takes a path. A bad
        // field does not make it return false, so the log is the only sign of the loss.
        ASSERT_TRUE(Basalt::XmlParser::Load(table, xml)) << c.field;
        const Record& record = table.Records().at(0);
        // Leaves out the progress notes, which start with "Xml ", so that the exact comparison
        // below sees just the errors.
        const std::vector<std::string> errors = [&] {
            std::vector<std::string> e;
            for (const std::string& line : Errors())
                if (!line.starts_with("Xml "))
                    e.push_back(line);
            return e;
        }();
        if (c.error) {
            EXPECT_THAT(errors, ElementsAre(*c.error)) << c.field;
            EXPECT_EQ(record.fieldCount(), 1u) << c.field;
        } else {
            EXPECT_TRUE(errors.empty()) << c.field;
            EXPECT_EQ(record.GetField("NAME")->m_locID, c.locId) << c.field;
        }
    }
}

TEST_F(XmlParser, StructuralErrorsEndTheLoadAndKeepWhatWasRead)
{
    struct Case {
        const char* xml;
        size_t records;
    };
    // The first document breaks off inside a closing tag after two complete fields, and both
    // records stay in the table. The others fail before a record is read: "int" in lower case,
    // which the tab-separated reader would accept, a column without a type, and a field outside a
    // record.
    const Case cases[] = {
        { R"(<Dbf><Column name="ID" type="Int"/><Record><Field column="ID">1</Field></Record><Record><Field column="ID">2</Field></Rec)", 2 },
        { R"(<Dbf><Column name="ID" type="int"/></Dbf>)", 0 },
        { R"(<Dbf><Column name="ID"/></Dbf>)", 0 },
        { R"(<Dbf><Column name="ID" type="Int"/><Field column="ID">1</Field></Dbf>)", 0 },
    };
    for (const Case& c : cases) {
        Platform::Console::ClearRecent();
        DataTable table("t");
        EXPECT_FALSE(Basalt::XmlParser::Load(table, c.xml)) << c.xml;
        EXPECT_EQ(table.Records().size(), c.records) << c.xml;
        ASSERT_FALSE(Errors().empty()) << c.xml;
        // The failure is logged last, after any notes about the parts that were read.
        EXPECT_THAT(Errors().back(), ::testing::StartsWith("XmlParser.LoadDbf() - failed to load. Exception=\"")) << c.xml;
    }
    DataTable table("t");
    // A file that cannot be opened ends in false and a log entry, like a malformed document, and
    // not in an exception.
    EXPECT_FALSE(Basalt::XmlParser::Load(table, m_dir / "missing.xml", false));
    EXPECT_THAT(Errors().back(), HasSubstr("\"\n")); // the file form adds where it failed
}

TEST_F(XmlParser, SaveWritesTheDocumentByteForByte)
{
    DataTable table("t");
    table.AddColumn({ "ID", DataType::INT, "" });
    table.AddColumn({ "SPEED", DataType::FLOAT, "per second" });
    table.AddColumn({ "OK", DataType::BOOL, "" });
    table.AddColumn({ "NAME", DataType::LOC_STRING, "" });
    table.AddColumn({ "TAGS", DataType::STRING_ARRAY, "" });
    Basalt::LocTexts texts;
    texts.Add({ Locale::zhCN, "剑\tA" });
    // Two kinds of escaping meet here: the line break is written as backslash and n, while '<' and
    // '>' become XML entities. The tab in the text above becomes backslash and t.
    texts.Add({ Locale::enUS, "a<b>\nc" });
    // TAGS is a String[] column but gets plain text, which is written as it stands.
    Record record = MakeRecord({ { "ID", int32_t { 3 } }, { "SPEED", 0.5f }, { "OK", false }, { "TAGS", std::string("x|y") } });
    Basalt::Field name = MakeField("NAME", texts);
    // The id belongs to the field and not to its texts, and is written as the loc_ID attribute.
    name.m_locID = 9;
    record.AddField(name);
    record.AddField(MakeField("EXTRA", int32_t { 1 })); // no such column: INVALID, the number does not fit
    table.AddRecord(record);
    const std::string path = m_dir / "t.xml";
    ASSERT_TRUE(Basalt::XmlParser::Save(table, path));
    // Fields follow the order of the record, so NAME comes after TAGS although its column stands
    // before it. An empty comment is left out, booleans are written as "False", and the localized
    // texts keep the order in which they were added.
    const std::string expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<Dbf>\n"
                                 "\t<Column name=\"ID\" type=\"Int\" />\n"
                                 "\t<Column name=\"SPEED\" type=\"Float\" comment=\"per second\" />\n"
                                 "\t<Column name=\"OK\" type=\"Bool\" />\n"
                                 "\t<Column name=\"NAME\" type=\"LocString\" />\n"
                                 "\t<Column name=\"TAGS\" type=\"String[]\" />\n"
                                 "\t<Record>\n"
                                 "\t\t<Field column=\"ID\">3</Field>\n"
                                 "\t\t<Field column=\"SPEED\">0.5</Field>\n"
                                 "\t\t<Field column=\"OK\">False</Field>\n"
                                 "\t\t<Field column=\"TAGS\">x|y</Field>\n"
                                 "\t\t<Field column=\"NAME\" loc_ID=\"9\">\n"
                                 "\t\t\t<zhCN>剑\\tA</zhCN>\n"
                                 "\t\t\t<enUS>a&lt;b&gt;\\nc</enUS>\n"
                                 "\t\t</Field>\n"
                                 "\t\t<Field column=\"EXTRA\" />\n"
                                 "\t</Record>\n"
                                 "</Dbf>\n";
    EXPECT_EQ(m_dir.Read("t.xml"), expected);

    DataTable back("t");
    // Game mode is needed here: it turns the written escapes back into a real tab and line break,
    // so the texts equal the originals.
    ASSERT_TRUE(Basalt::XmlParser::Load(back, path, false));
    EXPECT_EQ(std::get<Basalt::LocTexts>(back.Records()[0].GetField("NAME")->m_value), texts);
    EXPECT_EQ(back.Records()[0].GetFloat("SPEED"), 0.5f);
    // A missing folder gives false and a logged error. The folder is not created.
    EXPECT_FALSE(Basalt::XmlParser::Save(table, m_dir / "no/such/t.xml"));
    EXPECT_THAT(Errors().back(), ::testing::StartsWith("DbfXml.SaveDbf() - failed to save "));
}

// The readers take plain decimals straight to the converter and everything else through the
// lenient rules; both must give the same answer and the same bits for every text.
TEST(TableCells, PlainNumbersReadAsTheLenientRulesReadThem)
{
    const Basalt::ICulture& invariant = *Basalt::Culture::Invariant();
    // Hand-picked edges: both sides of the 32-bit limits, numbers of fifteen and sixteen digits,
    // and forms such as "1,000" and "(1)" that need the lenient rules. 16777217 is 2^24 + 1, which
    // a float cannot hold, so both ways must round it alike.
    std::vector<std::string> texts { "", "-", "0", "-0", "007", "-007", "999999999", "-999999999", "1000000000", "2147483647",
        "2147483648", "-2147483648", "-2147483649", "12.0", "12.5", "1,000", " 1", "1 ", "+1", "1-", "(1)", "1e3", ".5", "5.", "-.5",
        "0.1", "0.30000001", "16777217", "3.4028235e38", "340282350000000000000000000000000000000", "1.17549435e-38", "0.000000000000001",
        "123456789012345", "1234567890123456", "-0.0", "00000000000000.1", "1.", "abc", "1|2" };
    // Decimals of every length up to the fast path's limit and past it, digits spread by a
    // fixed generator, the point anywhere.
    uint64_t seed = 12345;
    // The product wraps around at 2^64, which is well defined for unsigned numbers.
    auto next = [&] { return seed = seed * 6364136223846793005u + 1442695040888963407u; };
    for (int n = 0; n < 4000; ++n) {
        const size_t length = 1 + next() % 17;
        std::string text = next() % 4 == 0 ? "-" : "";
        // The digits use the upper bits of each number, because the low bits of such a generator
        // repeat after a short cycle.
        for (size_t i = 0; i < length; ++i)
            text += static_cast<char>('0' + (next() >> 33) % 10);
        // Counting back from the end by at most the number of digits keeps the point behind a
        // minus sign. For "-123" it can land anywhere from "-.123" to "-123.".
        if (next() % 3 != 0)
            text.insert(text.size() - next() % (length + 1), ".");
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        int32_t fast = -1, lenient = -1;
        const bool fastRead = Basalt::Detail::ParseIntCell(text, fast);
        ASSERT_EQ(fastRead, Basalt::GeneralUtils::TryParseInt(text, invariant, lenient)) << text;
        // The values are compared only when the text was read; after a failure the outputs are not
        // checked.
        if (fastRead) {
            EXPECT_EQ(fast, lenient) << text;
        }
        float fastFloat = -1, lenientFloat = -1;
        const bool fastFloatRead = Basalt::Detail::ParseFloatCell(text, fastFloat);
        ASSERT_EQ(fastFloatRead, Basalt::GeneralUtils::TryParseFloat(text, invariant, lenientFloat)) << text;
        if (fastFloatRead) {
            // Comparing the bits tells -0.0 from 0.0, which == treats as equal, and shows a
            // difference in the last place.
            EXPECT_EQ(std::bit_cast<uint32_t>(fastFloat), std::bit_cast<uint32_t>(lenientFloat)) << text;
        }
    }
}

// A name is a pooled pointer, or past the pool's cap its own copy; both kinds compare, copy and
// print alike, and a copy outlives its original.
TEST(ColumnNames, PooledAndOwnedNamesBehaveAlike)
{
    const Basalt::ColumnName hp("HP");
    EXPECT_EQ(hp, "HP");
    EXPECT_EQ(hp, std::string("HP"));
    // A name built from a view equals one built from a literal. Comparison is by text and minds
    // case: "hp" is another name, as no upper-casing happens here.
    EXPECT_EQ(hp, Basalt::ColumnName(std::string_view("HP")));
    EXPECT_NE(hp, Basalt::ColumnName("hp"));
    EXPECT_EQ(std::string(hp.c_str()), "HP");
    EXPECT_TRUE(Basalt::ColumnName().empty());
    // An empty text and a default name are the same, and c_str() gives an empty string for them,
    // not a null pointer.
    EXPECT_EQ(Basalt::ColumnName(""), Basalt::ColumnName());
    EXPECT_STREQ(Basalt::ColumnName().c_str(), "");

    // Fill the pool with distinct names until a name comes back owned.
    std::vector<Basalt::ColumnName> filler;
    std::string text;
    // The bound only stops the test from running forever if the pool has no cap; the loop normally
    // leaves at the first name that is not pooled.
    for (int i = 0; i < 100000; ++i) {
        text = "filler-name-" + std::to_string(i) + std::string(40, 'x');
        Basalt::ColumnName name(text);
        // Two pooled names with the same text share one pointer, while owned names each have their
        // own. Equal addresses therefore mean the text is in the pool.
        const bool pooled = Basalt::ColumnName(text).c_str() == name.c_str();
        filler.push_back(std::move(name));
        if (!pooled)
            break;
    }
    // Both temporaries live until the end of the statement, so two owned copies cannot happen to
    // share an address.
    ASSERT_NE(Basalt::ColumnName(text).c_str(), Basalt::ColumnName(text).c_str()) << "the pool never filled";
    const std::string lastText = text;
    // Held in an optional so that the original can be destroyed on purpose while its copies are
    // still in use.
    std::optional<Basalt::ColumnName> owned { Basalt::ColumnName(lastText) };
    Basalt::ColumnName copy = *owned;
    // Starts as a pooled name, so the assignment below also covers the change from pooled to
    // owned.
    Basalt::ColumnName assigned("HP");
    assigned = *owned;
    owned.reset(); // the copies hold their own texts
    EXPECT_EQ(copy, lastText);
    EXPECT_EQ(assigned, copy);
    EXPECT_EQ(copy, Basalt::ColumnName(lastText));
    // A full pool still serves the names it already holds.
    EXPECT_EQ(Basalt::ColumnName("HP"), hp); // pooled names stay pooled
    Basalt::ColumnName moved = std::move(copy);
    EXPECT_EQ(moved, lastText);
    std::ostringstream printed;
    printed << moved << "|" << hp;
    EXPECT_EQ(printed.str(), lastText + "|HP");
    // A field built directly keeps its name as given: the lower-case text is printed unchanged.
    Basalt::Field field { lastText, 5, std::nullopt };
    EXPECT_EQ(field.ToString(), "columnName=" + lastText + " value=5");
}
