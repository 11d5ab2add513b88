// Data tables loaded from text assets through the asset loader, frames after the request.
#include "AssetsFixture.h"

#include "framework/data/DataTable.h"
#include "framework/data/TxtParser.h"

using namespace AssetTests;

namespace {

class DataTableLoad : public AssetsFixture {
protected:
    void SetUp() override
    {
        AssetsFixture::SetUp();
        // The setting has to be on disk before Log::Load() runs, as the second test looks for a
        // DataTable message in the log.
        dir.Write("persistent/log.config", "[DataTable]\nConsolePrinting = on\n");
        Basalt::Log::Load();
        // Each text has a row of column types, a row of column names and then the records, split
        // by tabs. Broken starts with a valid Int and goes on with Number, so its parse gets one
        // column in before it fails.
        Build({ Bundle("data.bundle",
            { Text("Items", "Int\tString\tFloat\nID\tNAME\tWEIGHT\n1\tSword\t2.5\n2\tShield\t4\n"),
                Text("Broken", "Int\tNumber\nID\tN\n1\t2\n") }) });
        StartLoader();
        // Comes last, so that console lines from the setup do not mix with those a test causes.
        Platform::Console::ClearRecent();
    }
};

} // namespace

TEST_F(DataTableLoad, TheTableComesBackAtOnceAndFillsWhenTheTextArrives)
{
    std::shared_ptr<Basalt::DataTable> items = Basalt::DataTable::Load("data.bundle", "Items");
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->ToString(), "Items");
    EXPECT_TRUE(items->Records().empty()); // the bundle opens on a worker thread
    ASSERT_TRUE(FramesUntil([&] { return !items->Records().empty(); }));
    ASSERT_EQ(items->Records().size(), 2u);
    // The argument matches the ID column: 1 gives Sword, and 2 gives Shield, whose weight text "4"
    // reads as 4.0.
    EXPECT_EQ(items->GetRecord(1)->GetString("NAME"), "Sword");
    EXPECT_EQ(items->GetRecord(2)->GetFloat("WEIGHT"), 4.0f);
}

TEST_F(DataTableLoad, AMissingAssetLeavesTheTableEmptyAndAReaderErrorStaysInsideTheLoad)
{
    std::shared_ptr<Basalt::DataTable> missing = Basalt::DataTable::Load("data.bundle", "Nope");
    std::shared_ptr<Basalt::DataTable> broken = Basalt::DataTable::Load("data.bundle", "Broken");
    std::shared_ptr<Basalt::DataTable> dropped = Basalt::DataTable::Load("data.bundle", "Items");
    // Has to happen before the first frame, while the load is still under way.
    dropped.reset(); // a table nobody holds any more is not filled
    ASSERT_TRUE(FramesUntilIdle());
    Frame();
    EXPECT_TRUE(missing->Columns().empty());
    EXPECT_TRUE(missing->Records().empty());
    ASSERT_EQ(broken->Columns().size(), 1u); // the column before the unknown type stays
    EXPECT_TRUE(broken->Records().empty());
    EXPECT_EQ(Logged("DataTable",
                  "TxtParser.Load() - failed to load Broken. Exception=GetEnum() - \"Number\" has no matching value in enum Basalt.DataType"),
        1);
}
