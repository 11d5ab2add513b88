/*
 * Tests asset bundles from file to object: small bundles are written to a test directory, opened
 * from disk, from memory or by a request, and their assets are loaded and unloaded. Open bundles
 * are listed by name for the whole process, and assets that outlive their bundle are counted in a
 * detached set, so many checks look at this shared state after an unload. Requests complete over
 * time and have to be waited for before their results are read. The later tests feed in damaged
 * files and expect a definite result from both ways of opening.
 */
#include "BundleTestSupport.h"

#include "platform/Application.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/ObjectTemplate.h"
#include "platform/bundle/BundleIndex.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

using namespace BundleTests;
using Platform::BundleResult;
using ::testing::ElementsAre;

namespace {

// Writes one bundle with a mix of assets before each test. Inside these tests the plain name
// AssetBundle means this fixture, so the class under test has to be written as
// Platform::AssetBundle.
class AssetBundle : public BundleTest {
protected:
    std::string uiPath;
    void SetUp() override
    {
        // The order here is the index order that the listing test expects. The last asset gives
        // its length explicitly because its data contains a zero byte, which would otherwise end
        // the string after two bytes.
        uiPath = WriteBundle(dir, "ui.bundle",
                             { Text("Strings", "hello"), Template("Panel", "PanelRoot"), Text("ui/icons/Icon.png", "png-bytes"),
                               Template("Arena", "ArenaRoot", "Scene"), { "Click", "VideoClip", std::string("\x01\x02\x00\x03", 4) } });
    }
    // Uses EXPECT because the ASSERT macros can't be used in a function that returns a value. A
    // failed open is reported here and then answered as null.
    Platform::AssetBundle* OpenUi()
    {
        Platform::BundleOpen open = Platform::AssetBundle::LoadFromFile(uiPath);
        EXPECT_TRUE(open) << open.error;
        return open.bundle;
    }
};

// Binary mode keeps the bytes from being translated on platforms that convert line ends. A file
// that can't be opened reads as an empty string.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held. The stream closes on return, so the bytes are written out
// before a caller opens the file as a bundle.
void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

} // namespace

TEST_F(AssetBundle, OpensAndListsItsAssetsInIndexOrder)
{
    Platform::AssetBundle* ui = OpenUi();
    ASSERT_NE(ui, nullptr);
    EXPECT_EQ(ui->BundleName(), "ui.bundle");
    EXPECT_THAT(ui->GetAllAssetNames(), ElementsAre("Strings", "Panel", "ui/icons/Icon.png", "Arena", "Click"));
    // Arena also stands in the full list above; this call picks out the assets of type Scene.
    EXPECT_THAT(ui->GetAllScenePaths(), ElementsAre("Arena"));
    EXPECT_TRUE(ui->Contains("Panel"));
    EXPECT_FALSE(ui->Contains("panel")); // names are exact
    EXPECT_EQ(Platform::AssetBundle::FindLoaded("ui.bundle"), ui);
    EXPECT_THAT(Platform::AssetBundle::GetAllLoadedAssetBundles(), ElementsAre(ui));
}

TEST_F(AssetBundle, AssetsBecomeObjectsOfTheirType)
{
    Platform::AssetBundle* ui = OpenUi();
    auto* strings = ui->LoadAsset<Platform::TextAsset>("Strings");
    ASSERT_NE(strings, nullptr);
    EXPECT_EQ(strings->Text(), "hello");
    EXPECT_EQ(strings->Name(), "Strings");
    auto* panel = ui->LoadAsset<Platform::ObjectTemplate>("Panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->ObjectCount(), 2u);
    auto* click = ui->LoadAsset<Platform::BinaryAsset>("Click");
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->TypeName(), "VideoClip"); // a type without a factory of its own
    EXPECT_EQ(click->Data(), std::string("\x01\x02\x00\x03", 4));
    EXPECT_NE(ui->LoadAsset<Platform::ObjectTemplate>("Arena"), nullptr); // a scene is a template
}

TEST_F(AssetBundle, LoadingTwiceAnswersTheSameObject)
{
    Platform::AssetBundle* ui = OpenUi();
    Platform::Object* first = ui->LoadAsset("Strings");
    EXPECT_EQ(ui->LoadAsset("Strings"), first);
    // The typed and the untyped call share one object per asset, so the type asked for makes no
    // second copy.
    EXPECT_EQ(ui->LoadAsset<Platform::TextAsset>("Strings"), first);
}

TEST_F(AssetBundle, ShortNameFindsAPathLikeAsset)
{
    Platform::AssetBundle* ui = OpenUi();
    // The short name is the last part of ui/icons/Icon.png without its extension.
    EXPECT_TRUE(ui->Contains("Icon"));
    auto* icon = ui->LoadAsset<Platform::TextAsset>("Icon");
    ASSERT_NE(icon, nullptr);
    // The short name is only another way to the same asset, so both names lead to one object.
    EXPECT_EQ(icon, ui->LoadAsset("ui/icons/Icon.png"));
}

TEST_F(AssetBundle, ExactNameWinsOverAnotherAssetsShortName)
{
    // The path-like asset comes first in the index, so a search that took the first match of
    // either kind would answer "long".
    const std::string path = WriteBundle(dir, "names.bundle", { Text("a/Icon.txt", "long"), Text("Icon", "exact") });
    Platform::AssetBundle* b = Platform::AssetBundle::LoadFromFile(path).bundle;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->LoadAsset<Platform::TextAsset>("Icon")->Text(), "exact");
}

TEST_F(AssetBundle, FailedLoadsSayWhy)
{
    Platform::AssetBundle* ui = OpenUi();
    struct Case {
        const char* name;
        const char* type;
        BundleResult expected;
    };
    for (const Case& c : { Case { "Missing", "", BundleResult::UnknownAsset }, Case { "Strings", "ObjectTemplate", BundleResult::WrongType } }) {
        // Starts as Ok, so a failing load that forgot to report would be noticed.
        BundleResult result = BundleResult::Ok;
        std::string error;
        EXPECT_EQ(ui->LoadAsset(c.name, c.type, &result, &error), nullptr) << c.name;
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    BundleResult result = BundleResult::Ok;
    // The typed call takes the wanted type from its template argument and fails in the same way as
    // the type name given above.
    EXPECT_EQ(ui->LoadAsset<Platform::ObjectTemplate>("Strings", &result), nullptr);
    EXPECT_EQ(result, BundleResult::WrongType);
}

TEST_F(AssetBundle, UnloadWithObjectsDestroysWhatWasTakenOut)
{
    Platform::AssetBundle* ui = OpenUi();
    // A Ref turns empty when its object is destroyed, which lets the test see the destruction
    // without touching the dead object.
    Platform::Ref<Platform::Object> strings(ui->LoadAsset("Strings"));
    Platform::Ref<Platform::Object> panel(ui->LoadAsset("Panel"));
    Platform::Ref<Platform::AssetBundle> bundle(ui);
    ui->Unload(true);
    EXPECT_FALSE(strings);
    EXPECT_FALSE(panel);
    EXPECT_FALSE(bundle);
    EXPECT_EQ(Platform::AssetBundle::FindLoaded("ui.bundle"), nullptr);
    // Everything was destroyed with the bundle, so nothing moved to the detached set.
    EXPECT_EQ(Platform::AssetBundle::DetachedAssetCount(), 0u);
}

TEST_F(AssetBundle, UnloadWithoutObjectsKeepsThemUntilNothingRefersToThem)
{
    Platform::AssetBundle* ui = OpenUi();
    Platform::Ref<Platform::Object> kept(ui->LoadAsset("Strings"));
    Platform::Ref<Platform::Object> dropped(ui->LoadAsset("Panel"));
    // A plain pointer does not count as a reference: the object is collected below although this
    // still holds its address.
    Platform::Object* droppedRaw = dropped.Get();
    ui->Unload(false);
    ASSERT_TRUE(kept);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(static_cast<Platform::TextAsset*>(kept.Get())->Text(), "hello");
    EXPECT_EQ(Platform::AssetBundle::DetachedAssetCount(), 2u);

    dropped.Reset();
    // Answers how many objects it destroyed. Only Panel has lost its last Ref; Strings is still
    // held by kept.
    EXPECT_EQ(Platform::AssetBundle::UnloadUnusedAssets(), 1u);
    EXPECT_TRUE(kept);
    EXPECT_EQ(Platform::AssetBundle::DetachedAssetCount(), 1u);
    // The pointer dangles by now, so the refusal can't depend on reading the object it pointed to.
    EXPECT_FALSE(Platform::AssetBundle::UnloadAsset(droppedRaw)); // already gone

    // An explicit unload does not ask who still refers to the asset: it is destroyed although kept
    // holds it, and kept turns empty.
    EXPECT_TRUE(Platform::AssetBundle::UnloadAsset(kept.Get()));
    EXPECT_FALSE(kept);
    EXPECT_EQ(Platform::AssetBundle::DetachedAssetCount(), 0u);
}

TEST_F(AssetBundle, ReopenedBundleMakesNewObjects)
{
    // Holding the first object through the unload matters twice: it shows that the object
    // survives, and it keeps its address taken, so the comparison below can't be fooled by reused
    // memory.
    Platform::Ref<Platform::Object> first(OpenUi()->LoadAsset("Strings"));
    Platform::AssetBundle::FindLoaded("ui.bundle")->Unload(false);
    Platform::Object* second = OpenUi()->LoadAsset("Strings");
    ASSERT_TRUE(first);
    EXPECT_NE(second, first.Get());
}

TEST_F(AssetBundle, UnloadAssetOfAnOpenBundleMakesItAgainOnRequest)
{
    Platform::AssetBundle* ui = OpenUi();
    Platform::Ref<Platform::Object> first(ui->LoadAsset("Strings"));
    // The bundle stays open and has to forget the destroyed object, or the next load would answer
    // a dangling pointer.
    EXPECT_TRUE(Platform::AssetBundle::UnloadAsset(first.Get()));
    EXPECT_FALSE(first);
    Platform::Object* again = ui->LoadAsset("Strings");
    ASSERT_NE(again, nullptr);
    // Compares the content and not the address, since the new object may be given the memory of
    // the old one.
    EXPECT_EQ(static_cast<Platform::TextAsset*>(again)->Text(), "hello");
}

TEST_F(AssetBundle, UnloadAssetRefusesObjectsThatAreNoAssets)
{
    // Lives on the stack, so it must be refused: destroying it like a loaded asset would free
    // memory that was never allocated.
    Platform::TextAsset loose("loose", "x");
    EXPECT_FALSE(Platform::AssetBundle::UnloadAsset(&loose));
    EXPECT_FALSE(Platform::AssetBundle::UnloadAsset(nullptr));
}

TEST_F(AssetBundle, ABundleNameIsOpenOnceAtATime)
{
    ASSERT_NE(OpenUi(), nullptr);
    // The file has another name but the same bundle name inside. That inner name decides what
    // counts as already open, and the error text has to mention it.
    std::filesystem::copy_file(uiPath, dir / "copy.bundle");
    Platform::BundleOpen second = Platform::AssetBundle::LoadFromFile(dir / "copy.bundle");
    EXPECT_EQ(second.result, BundleResult::AlreadyLoaded);
    EXPECT_EQ(second.bundle, nullptr);
    EXPECT_THAT(second.error, ::testing::HasSubstr("ui.bundle"));
    Platform::AssetBundle::FindLoaded("ui.bundle")->Unload(true);
    // Once the first bundle is unloaded its name is free, and the copy opens under it.
    EXPECT_TRUE(Platform::AssetBundle::LoadFromFile(dir / "copy.bundle"));
}

TEST_F(AssetBundle, OpensFromMemory)
{
    Platform::BundleOpen open = Platform::AssetBundle::LoadFromMemory(ReadAll(uiPath));
    ASSERT_TRUE(open) << open.error;
    EXPECT_EQ(open.bundle->LoadAsset<Platform::TextAsset>("Strings")->Text(), "hello");
    EXPECT_EQ(Platform::AssetBundle::LoadFromMemory("not a bundle").result, BundleResult::NotAZip);
}

TEST_F(AssetBundle, AsynchronousOpenFinishesOnPoll)
{
    auto request = Platform::AssetBundle::LoadFromFileAsync(uiPath);
    ASSERT_TRUE(WaitDone(*request));
    EXPECT_EQ(request->result(), BundleResult::Ok) << request->error();
    EXPECT_FLOAT_EQ(request->progress(), 1.0f);
    ASSERT_NE(request->assetBundle(), nullptr);
    // A bundle opened by request is listed by name just like one opened directly.
    EXPECT_EQ(request->assetBundle(), Platform::AssetBundle::FindLoaded("ui.bundle"));
    EXPECT_FALSE(request->keepWaiting());
}

TEST_F(AssetBundle, AsynchronousOpenOfAnOpenBundleFailsAlreadyLoaded)
{
    ASSERT_NE(OpenUi(), nullptr);
    // The call still answers a request here; the clash is reported through its result once it is
    // done.
    auto request = Platform::AssetBundle::LoadFromFileAsync(uiPath);
    ASSERT_TRUE(WaitDone(*request));
    EXPECT_EQ(request->result(), BundleResult::AlreadyLoaded);
    EXPECT_EQ(request->assetBundle(), nullptr);
}

TEST_F(AssetBundle, ManyAsynchronousOpensAtOnce)
{
    std::vector<std::shared_ptr<Platform::AssetBundleCreateRequest>> requests;
    for (int i = 0; i < 24; ++i) {
        const std::string name = Cat({ "b", std::to_string(i), ".bundle" });
        // All 24 are started before the first is waited for, so they can overlap. Each bundle's
        // text is its own file name, which would expose results handed to the wrong request.
        requests.push_back(Platform::AssetBundle::LoadFromFileAsync(WriteBundle(dir, name, { Text("t", name) })));
    }
    for (size_t i = 0; i < requests.size(); ++i) {
        ASSERT_TRUE(WaitDone(*requests[i]));
        ASSERT_NE(requests[i]->assetBundle(), nullptr) << requests[i]->error();
        EXPECT_EQ(requests[i]->assetBundle()->LoadAsset<Platform::TextAsset>("t")->Text(), Cat({ "b", std::to_string(i), ".bundle" }));
    }
    EXPECT_EQ(Platform::AssetBundle::GetAllLoadedAssetBundles().size(), 24u);
}

TEST_F(AssetBundle, AsynchronousAssetLoadAnswersTheSameObjectAsASynchronousOne)
{
    Platform::AssetBundle* ui = OpenUi();
    auto request = ui->LoadAssetAsync("Panel");
    ASSERT_TRUE(WaitDone(*request));
    EXPECT_EQ(request->result(), BundleResult::Ok) << request->error();
    ASSERT_NE(request->GetAsset<Platform::ObjectTemplate>(), nullptr);
    // Whichever kind of load comes first makes the object, and the other gets that same one.
    EXPECT_EQ(request->asset(), ui->LoadAsset("Panel"));
    EXPECT_FLOAT_EQ(request->progress(), 1.0f);
}

TEST_F(AssetBundle, AsynchronousAssetLoadFailures)
{
    Platform::AssetBundle* ui = OpenUi();
    auto unknown = ui->LoadAssetAsync("Missing");
    EXPECT_TRUE(unknown->isDone()); // answered at once
    EXPECT_EQ(unknown->result(), BundleResult::UnknownAsset);
    // The asset exists, but it is text and not a scene. That can be told without reading its data,
    // so this request too is done at once.
    auto wrongType = ui->LoadAssetAsync("Strings", "Scene");
    EXPECT_TRUE(wrongType->isDone());
    EXPECT_EQ(wrongType->result(), BundleResult::WrongType);

    auto pending = ui->LoadAssetAsync("Panel");
    // Unloads while the load is still pending. The request must finish all the same, with Unloaded
    // and no asset, and must not leave its waiter hanging. From here on ui may no longer be used.
    ui->Unload(true);
    ASSERT_TRUE(WaitDone(*pending));
    EXPECT_EQ(pending->result(), BundleResult::Unloaded);
    EXPECT_EQ(pending->asset(), nullptr);
}

TEST_F(AssetBundle, RoutineWaitsForAnAsynchronousOpen)
{
    Platform::ManualClock clock;
    Platform::Engine engine({ .clock = &clock });
    struct Host : Platform::Component {};
    auto* host = Platform::GameObject::Create("Host")->AddComponent<Host>();
    Platform::AssetBundle* opened = nullptr;
    auto request = Platform::AssetBundle::LoadFromFileAsync(uiPath);
    // The request and the output pointer are passed as parameters, not captured: a coroutine keeps
    // copies of its parameters in its own frame, while captures stay in the lambda object. The
    // shared pointer keeps the request alive during the wait.
    auto routine = [](std::shared_ptr<Platform::AssetBundleCreateRequest> r, Platform::AssetBundle** out) -> Platform::Routine {
        co_await r;
        *out = r->assetBundle();
    };
    host->StartRoutine(routine(request, &opened));
    // The limit makes a stuck open fail the test and not hang it. With the sleep below, the loop
    // allows at least 2 seconds of real time (10000 times 200 microseconds).
    for (int i = 0; i < 10000 && !opened; ++i) {
        clock.Advance(0.016);
        engine.Step();
        // The manual clock lets no real time pass, so without this pause the loop could run out
        // before the file has been read.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_NE(opened, nullptr);
}

// ---------------------------------------------------------------- damaged files

namespace {

// One way a file can be broken and the result that opening it must give. The maker is a plain
// function pointer, so the lambdas in the table can't capture anything and get all they need as
// arguments.
struct DamagedFile {
    const char* name;
    // Writes the file (from a sound bundle at `good`) and answers its path.
    std::string (*make)(const TestSupport::TempDir& dir, const std::string& good);
    BundleResult expected;
};

// Writes the bytes of an index for the given entries, each with its name, type, place in the zip
// and size. Nothing is compared with a real zip, so a test can declare assets that are absent or
// of another size.
std::string IndexOf(std::vector<Platform::BundleIndexEntry> assets, std::string bundleName = "bad.bundle")
{
    Platform::BundleIndex index;
    index.bundleName = std::move(bundleName);
    index.assets = std::move(assets);
    std::string bytes;
    Platform::WriteBundleIndex(index, bytes);
    return bytes;
}

// The rows go from the file as a whole, through the index, to the entries it names. Each row's
// name also becomes part of a test name.
const DamagedFile DAMAGED_FILES[] = {
    { "Missing", [](const TestSupport::TempDir& d, const std::string&) { return d / "nothing-here.bundle"; }, BundleResult::NotFound },
    { "Empty", [](const TestSupport::TempDir& d, const std::string&) {
         WriteAll(d / "empty.bundle", "");
         return d / "empty.bundle";
     }, BundleResult::NotAZip },
    { "NotAZip", [](const TestSupport::TempDir& d, const std::string&) {
         WriteAll(d / "text.bundle", std::string(4096, 'x'));
         return d / "text.bundle";
     }, BundleResult::NotAZip },
    { "TruncatedToHalf", [](const TestSupport::TempDir& d, const std::string& good) {
         std::string bytes = ReadAll(good);
         // A zip keeps its directory at the end, so cutting off the second half loses it and the
         // file no longer counts as a zip.
         WriteAll(d / "half.bundle", bytes.substr(0, bytes.size() / 2));
         return d / "half.bundle";
     }, BundleResult::NotAZip },
    { "LastByteCut", [](const TestSupport::TempDir& d, const std::string& good) {
         std::string bytes = ReadAll(good);
         // One byte is enough, since it belongs to the record that closes the zip and leads to its
         // directory.
         WriteAll(d / "cut.bundle", bytes.substr(0, bytes.size() - 1));
         return d / "cut.bundle";
     }, BundleResult::NotAZip },
    { "NoIndex", [](const TestSupport::TempDir& d, const std::string&) {
         return WriteZip(d, "noindex.bundle", { { "assets/000000", "x" } });
     }, BundleResult::MissingIndex },
    { "IndexOfAnotherFormat", [](const TestSupport::TempDir& d, const std::string&) {
         return WriteZip(d, "magic.bundle", { { "bundle.index", "{\"assets\": []}" } });
     }, BundleResult::BadMagic },
    { "IndexCut", [](const TestSupport::TempDir& d, const std::string&) {
         // Only the last 3 bytes are missing. The start is intact, so the index is recognized and
         // then found to be too short.
         std::string index = IndexOf({ { "a", "TextAsset", "assets/a", 1 } });
         return WriteZip(d, "indexcut.bundle", { { "bundle.index", index.substr(0, index.size() - 3) }, { "assets/a", "x" } });
     }, BundleResult::Truncated },
    { "IndexNamesAMissingEntry", [](const TestSupport::TempDir& d, const std::string&) {
         // The zip holds the index alone, so the mismatch has to be noticed on opening and not
         // first when asset a is loaded.
         return WriteZip(d, "noentry.bundle", { { "bundle.index", IndexOf({ { "a", "TextAsset", "assets/a", 1 } }) } });
     }, BundleResult::EntryMismatch },
    { "AssetAboveTheSizeLimit", [](const TestSupport::TempDir& d, const std::string&) {
         // Declares 600 MiB (600 times 2 to the 20th) for an entry of one byte. The sizes disagree
         // as well, so InvalidIndex and not EntryMismatch shows that the limit is checked first.
         return WriteZip(d, "huge.bundle", { { "bundle.index", IndexOf({ { "a", "TextAsset", "assets/a", 600ull << 20 } }) }, { "assets/a", "x" } });
     }, BundleResult::InvalidIndex },
    { "IndexSizeDisagrees", [](const TestSupport::TempDir& d, const std::string&) {
         // Declares 5 bytes where the zip holds 1; the size is within the limit, so only the
         // comparison can fail.
         return WriteZip(d, "size.bundle", { { "bundle.index", IndexOf({ { "a", "TextAsset", "assets/a", 5 } }) }, { "assets/a", "x" } });
     }, BundleResult::EntryMismatch },
};

// Adds the parameter through WithParamInterface because BundleTest already brings in the test base
// class, which must not be inherited twice.
class AssetBundleDamaged : public BundleTest, public ::testing::WithParamInterface<DamagedFile> {
protected:
    // Writes a sound bundle first and hands its path to the row's maker. The rows that cut a file
    // start from it, and the others ignore it.
    std::string Make()
    {
        const std::string good = WriteBundle(dir, "good.bundle", { Text("a", std::string(3000, 'a')), Text("b", "bbb") }, 0);
        return GetParam().make(dir, good);
    }
};

} // namespace

TEST_P(AssetBundleDamaged, SynchronousOpenFailsWithItsResult)
{
    Platform::BundleOpen open = Platform::AssetBundle::LoadFromFile(Make());
    EXPECT_EQ(open.result, GetParam().expected) << open.error;
    EXPECT_EQ(open.bundle, nullptr);
    EXPECT_FALSE(open.error.empty());
    // A failed open must leave nothing behind in the list of loaded bundles.
    EXPECT_TRUE(Platform::AssetBundle::GetAllLoadedAssetBundles().empty());
}

TEST_P(AssetBundleDamaged, AsynchronousOpenFailsWithItsResult)
{
    // Uses the same table as the direct open, so both ways have to agree on the result for each
    // kind of damage.
    auto request = Platform::AssetBundle::LoadFromFileAsync(Make());
    ASSERT_TRUE(WaitDone(*request));
    EXPECT_EQ(request->result(), GetParam().expected) << request->error();
    EXPECT_EQ(request->assetBundle(), nullptr);
    EXPECT_FALSE(request->error().empty());
}

// The row's name becomes the end of the test's name, so a new row needs a unique one made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(AssetBundle, AssetBundleDamaged, ::testing::ValuesIn(DAMAGED_FILES),
                         [](const ::testing::TestParamInfo<DamagedFile>& info) { return std::string(info.param.name); });

TEST_F(AssetBundle, DamagedAssetDataFailsThatAssetOnly)
{
    // Stored (level 0) so the asset's bytes lie in the file as they are; flip one of them.
    const std::string path = WriteBundle(dir, "flip.bundle", { Text("a", std::string(2000, 'a')), Text("b", "intact") }, 0);
    std::string bytes = ReadAll(path);
    // Finds the asset by its content, a run of 2000 equal letters, which works only while the data
    // is stored uncompressed.
    const size_t at = bytes.find(std::string(2000, 'a'));
    ASSERT_NE(at, std::string::npos);
    // Changes a byte in the middle of the run, away from the zip's own records. The length stays
    // the same, so the bundle still opens and the damage shows only when the asset is read.
    bytes[at + 1000] = 'Z';
    WriteAll(path, bytes);

    Platform::AssetBundle* b = Platform::AssetBundle::LoadFromFile(path).bundle;
    ASSERT_NE(b, nullptr);
    BundleResult result = BundleResult::Ok;
    std::string error;
    EXPECT_EQ(b->LoadAsset("a", {}, &result, &error), nullptr);
    EXPECT_EQ(result, BundleResult::ReadError) << error;
    EXPECT_EQ(b->LoadAsset<Platform::TextAsset>("b")->Text(), "intact");
    // The request reads the same damaged bytes, so its error is there only after the wait, unlike
    // an unknown name or a wrong type.
    auto request = b->LoadAssetAsync("a");
    ASSERT_TRUE(WaitDone(*request));
    EXPECT_EQ(request->result(), BundleResult::ReadError);
}

TEST_F(AssetBundle, MalformedTemplateFailsAsInvalidAsset)
{
    // Built by hand: the builder itself refuses malformed templates.
    const std::string path = WriteZip(dir, "tmpl.bundle",
                                      { { "bundle.index", IndexOf({ { "T", "ObjectTemplate", "assets/t", 7 } }, "tmpl.bundle") }, { "assets/t", "{broken" } });
    Platform::AssetBundle* b = Platform::AssetBundle::LoadFromFile(path).bundle;
    // Opening succeeds: the declared size of 7 matches the text "{broken", and the template is not
    // parsed until it is loaded.
    ASSERT_NE(b, nullptr);
    BundleResult result = BundleResult::Ok;
    EXPECT_EQ(b->LoadAsset("T", {}, &result), nullptr);
    // The bytes themselves read back correctly, so this is InvalidAsset and not ReadError.
    EXPECT_EQ(result, BundleResult::InvalidAsset);
}

TEST_F(AssetBundle, LargeAssetsReadBackWhole)
{
    std::string big;
    // Adds varied numbers until there are 3 MiB of text, starting with 0, 7919 and 15838. The
    // counter is 64 bits wide because the product passes the 32-bit range: over 449000 rounds are
    // needed, and 449000 times 7919 is about 3.5 billion.
    for (int64_t i = 0; big.size() < (3u << 20); ++i)
        big += std::to_string(i * 7919 % 100003) + (i % 13 == 0 ? "\n" : ",");
    const std::string path = WriteBundle(dir, "big.bundle", { Text("big", big), Text("empty", "") });
    Platform::AssetBundle* b = Platform::AssetBundle::LoadFromFile(path).bundle;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->LoadAsset<Platform::TextAsset>("big")->Text(), big);
    // An asset without any bytes still loads as an object of size 0; emptiness is not treated as a
    // failure.
    EXPECT_EQ(b->LoadAsset<Platform::TextAsset>("empty")->Size(), 0u);
}
