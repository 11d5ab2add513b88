// WWWDownloader on an engine with a manual clock: attempts, fail-over and the remembered base
// address against closed ports and the development server, the game-time time-out, the local
// copies of texts and pictures.
#include "ContentServers.h"

#include "framework/files/WWWDownloader.h"
#include "platform/Console.h"
#include "platform/Preferences.h"
#include "platform/web/WebService.h"
#include "support/TempDir.h"

using Basalt::WWWDownloader;

namespace {

class WWWDownloaderTest : public testing::Test {
protected:
    void SetUp() override
    {
        FilesTests::PrepareDevice(persistent.Str());
        FilesTests::WriteFile(content / "version.txt", "the version file");
        // Starts with the PNG signature, so a look at the first bytes takes it for a picture and
        // only decoding can turn it down.
        FilesTests::WriteFile(content / "garbage.png", "\x89PNG\r\n\x1a\nnot really a picture");
        Platform::Picture picture;
        picture.width = 8;
        picture.height = 4;
        // 8 x 4 gives 32 pixels of four bytes. The first byte climbs from 0 to 248 and the third
        // falls from 255 to 7, while the second stays at 200, which the JPEG test compares at the
        // end. The gentle slope keeps the loss from compression small.
        for (int i = 0; i < 32; ++i)
            picture.pixels.insert(picture.pixels.end(), { std::uint8_t(i * 8), 200, std::uint8_t(255 - i * 8), 255 });
        const std::vector<std::uint8_t> png = picture.EncodePng();
        FilesTests::WriteFile(content / "images/banner.png", std::string(png.begin(), png.end()));
        Morrow::Tools::DevServerConfig config;
        config.contentFolder = content.Str();
        // The rule names one file, so the others are served normally. It has to be in the
        // configuration before the server starts with it.
        Morrow::Tools::FileRule stall;
        stall.path = "stall.txt";
        stall.stallAfter = 0;
        config.files.push_back(stall);
        FilesTests::WriteFile(content / "stall.txt", "never arrives");
        server = FilesTests::StartDevServer(config);
        downloader = rig.object->AddComponent<WWWDownloader>();
        // Game time runs far ahead of real time on the manual clock; only the time-out test
        // means to run out of it.
        downloader->m_timeout = 1000;
        // Warnings() reads the console's recent messages, so those from before the test have to
        // go.
        Platform::Console::ClearRecent();
    }
    void TearDown() override
    {
        // Closes the kept-alive connections, which the server would otherwise wait out when it stops.
        Platform::WebService::Shutdown();
        FilesTests::ResetDevice();
    }

    // Tests that compare addresses keep the returned string in a variable instead of calling this
    // again, since each call asks for a port anew.
    std::string Closed() const { return "http://127.0.0.1:" + std::to_string(FilesTests::ClosedPort()) + "/cdn"; }

    // Runs one download to its callback; the load it got (none after every attempt failed).
    std::shared_ptr<Platform::WebLoad> Run(const std::string& name)
    {
        // Kept apart from the result, because a null load is a proper answer once the attempts
        // have failed and cannot show whether the callback came.
        bool called = false;
        std::shared_ptr<Platform::WebLoad> result;
        downloader->Download(name, [&](std::shared_ptr<Platform::WebLoad> load) {
            called = true;
            result = std::move(load);
        });
        EXPECT_TRUE(rig.RunUntil([&] { return called; })) << "the callback never came";
        return result;
    }

    // One entry for each failed attempt, in order. The fixed prefix is cut off, so an entry begins
    // with the address that was tried. Tests that count attempts over several downloads clear the
    // console in between.
    static std::vector<std::string> Warnings()
    {
        std::vector<std::string> out;
        for (const Platform::LogMessage& m : Platform::Console::Recent()) {
            if (m.type == Platform::LogType::Warning && m.message.starts_with(WWWDownloader::DOWNLOAD_WARNING))
                out.push_back(m.message.substr(WWWDownloader::DOWNLOAD_WARNING.size()));
        }
        return out;
    }

    // The rig is destroyed before the server, and the server before the folders, since members go
    // in reverse order of declaration.
    TestSupport::TempDir persistent, content;
    std::unique_ptr<Morrow::Tools::DevServer> server;
    FilesTests::FrameRig rig;
    WWWDownloader* downloader = nullptr;
};

} // namespace

// The try count is left at its default. Six attempts over two addresses make three for each, and
// the order a, b, a, b, a, b shows that a failure moves on to the other address instead of
// repeating the same one.
TEST_F(WWWDownloaderTest, TwoDeadBaseAddressesGetSixAlternatingAttemptsThenNone)
{
    const std::string a = Closed(), b = Closed();
    downloader->m_remoteUri = { a, b };
    EXPECT_EQ(Run("version.txt"), nullptr);
    const std::vector<std::string> warnings = Warnings();
    ASSERT_EQ(warnings.size(), 6u);
    for (size_t i = 0; i < warnings.size(); ++i)
        EXPECT_TRUE(warnings[i].starts_with((i % 2 == 0 ? a : b) + "/version.txt?t=")) << warnings[i];
    // Leaves out the first letter so that both "Connect" and "connect" match.
    EXPECT_THAT(downloader->m_error, testing::HasSubstr("onnect"));
}

TEST_F(WWWDownloaderTest, TheBaseAddressThatWorkedIsWhereTheNextDownloadStarts)
{
    const std::string dead = Closed();
    downloader->m_remoteUri = { dead, server->Url() };
    auto load = Run("version.txt");
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->Text(), "the version file");
    // The one warning is for the dead address at index 0; the second attempt reached the server,
    // and its index 1 is what gets stored.
    EXPECT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(Platform::Preferences::GetInt(std::string(WWWDownloader::PREFERRED_CDN_INDEX)), 1);

    // The first turn shows that the index is used within the run, the second that it also survives
    // reloading the preferences from their store.
    for (const bool reopen : { false, true }) {
        SCOPED_TRACE(reopen ? "after reopening the preferences store" : "in the same run");
        if (reopen)
            Platform::Preferences::Reload();
        Platform::Console::ClearRecent();
        const size_t before = server->Exchanges().size();
        ASSERT_NE(Run("version.txt"), nullptr);
        EXPECT_TRUE(Warnings().empty()) << "the dead address was tried first";
        // One more exchange means that the server was asked exactly once, with no repeated
        // request.
        EXPECT_EQ(server->Exchanges().size(), before + 1);
        EXPECT_EQ(downloader->m_remoteUriIndex, 1);
    }
}

TEST_F(WWWDownloaderTest, AddressesOfNamesAndFullAddresses)
{
    downloader->m_remoteUri = { "http://cdn.example.org/game/", "http://b" };
    EXPECT_EQ(downloader->AddressOf("https://other.example.org/x.txt"), "https://other.example.org/x.txt");
    EXPECT_EQ(downloader->AddressOf("http://other.example.org/x.txt"), "http://other.example.org/x.txt");
    // Backslashes become slashes, and the leading one does not double the slash that ends the base
    // address. A stamp is added after the name, unlike the full addresses above, which come back
    // unchanged.
    const std::string joined = downloader->AddressOf("\\sub\\version.txt");
    EXPECT_TRUE(joined.starts_with("http://cdn.example.org/game/sub/version.txt?t=")) << joined;
    const std::string stamp = joined.substr(joined.find("?t=") + 3);
    // An empty stamp would pass the digits check below and then make stoll throw.
    ASSERT_FALSE(stamp.empty());
    EXPECT_EQ(stamp.find_first_not_of("0123456789"), std::string::npos) << stamp;
    // A positive 64-bit number above 2^62 has bit 62 set, which a plain count of seconds or
    // milliseconds would not reach.
    EXPECT_GT(std::stoll(stamp), int64_t(1) << 62) << "a UTC binary stamp";

    // A full address needs no base address at all, and is fetched as it stands.
    downloader->m_remoteUri.clear();
    auto load = Run(server->Url() + "/version.txt");
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->Text(), "the version file");
}

TEST_F(WWWDownloaderTest, StallingServerTimesOutAfterTwoSecondsOfGameTime)
{
    // Steps of a quarter second are exact in binary, so the measured time is a whole number of
    // frames. One address and one try keep it to a single wait.
    rig.SetFrameSeconds(0.25);
    WWWDownloader* d = downloader;
    d->m_timeout = 2;
    d->m_remoteUri = { server->Url() };
    d->m_tryCount = 1;
    bool called = false;
    std::shared_ptr<Platform::WebLoad> result;
    const double start = rig.clock.Now();
    double end = 0;
    d->Download("stall.txt", [&](std::shared_ptr<Platform::WebLoad> load) {
        called = true;
        result = std::move(load);
        // Taken inside the callback, so that the time measured is that of the answer and not of a
        // later frame.
        end = rig.clock.Now();
    });
    ASSERT_TRUE(rig.RunUntil([&] { return called; }));
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(d->m_error, "timeout");
    // Eight frames make exactly 2.0 s, which is not yet past the limit; the ninth, at 2.25 s, is.
    // The upper bound of 2.5 s leaves room for one frame more, and 1e-9 for rounding.
    EXPECT_GT(end - start, 2.0);
    EXPECT_LE(end - start, 2.5 + 1e-9) << "given up on the first frame past 2 s";
    EXPECT_EQ(Warnings().size(), 1u);
}

TEST_F(WWWDownloaderTest, NoBaseAddressMakesNoAttempt)
{
    downloader->m_remoteUri.clear();
    bool called = false;
    downloader->Download("version.txt", [&](std::shared_ptr<Platform::WebLoad> load) {
        called = true;
        EXPECT_EQ(load, nullptr);
    });
    // No frame is run between the call and this check, so the callback has to come from within
    // Download itself.
    EXPECT_TRUE(called) << "answered at once";
    EXPECT_TRUE(Warnings().empty());
    EXPECT_TRUE(server->Exchanges().empty());
    EXPECT_THAT(downloader->m_error, testing::HasSubstr("no base address"));
}

TEST_F(WWWDownloaderTest, StoredIndexIsBroughtIntoRange)
{
    const std::string a = Closed(), b = Closed(), c = Closed();
    downloader->m_remoteUri = { a, b, c };
    downloader->m_tryCount = 1;
    // The stored number is taken modulo 3 with a result that is not negative: -1 gives 2 (c), -5
    // gives 1 (b), 7 gives 1 (b) and 3 gives 0 (a). The % operator alone would give -2 for -5,
    // which is no index.
    for (const auto& [stored, first] : std::vector<std::pair<int, std::string>> { { -1, c }, { -5, b }, { 7, b }, { 3, a } }) {
        SCOPED_TRACE(stored);
        Platform::Preferences::SetInt(std::string(WWWDownloader::PREFERRED_CDN_INDEX), stored);
        Platform::Console::ClearRecent();
        EXPECT_EQ(Run("x.txt"), nullptr);
        const auto warnings = Warnings();
        // One try for each of three addresses: a start in the middle of the list still goes round
        // to the ones before it.
        ASSERT_EQ(warnings.size(), 3u);
        EXPECT_TRUE(warnings[0].starts_with(first + "/")) << warnings[0];
    }
}

TEST_F(WWWDownloaderTest, CachedTextAnswersWhenOffline)
{
    downloader->m_remoteUri = { server->Url() };
    // Empty until the callback comes. This tells an answer of "" from no answer, which the last
    // fetch depends on.
    std::optional<std::string> text;
    const auto fetch = [&](const std::string& name) {
        text.reset();
        downloader->DownloadAndCacheText(name, [&](const std::string& t) { text = t; });
        EXPECT_TRUE(rig.RunUntil([&] { return text.has_value(); }));
        return text.value_or("<no answer>");
    };
    EXPECT_EQ(fetch("version.txt"), "the version file");
    // The text is stored under its own name in the persistent folder, where the offline fetch
    // below finds it.
    EXPECT_EQ(FilesTests::ReadFile(persistent / "version.txt"), "the version file");
    downloader->m_remoteUri = { Closed() };
    downloader->m_tryCount = 1;
    EXPECT_EQ(fetch("version.txt"), "the version file") << "the stored text";
    // With neither a server nor a stored copy the callback still comes, with an empty text.
    EXPECT_EQ(fetch("never.txt"), "") << "nothing stored";
}

TEST_F(WWWDownloaderTest, CachedPictureIsAJpegLoadedWhenOffline)
{
    downloader->m_remoteUri = { server->Url() };
    // The outer optional says whether the callback came, the inner one whether it brought a
    // picture. The value_or below folds both into one, so a missing callback is caught by the
    // check on RunUntil.
    std::optional<std::optional<Platform::Picture>> answer;
    const auto fetch = [&](const std::string& name) {
        answer.reset();
        downloader->DownloadAndCacheTexture(name, [&](std::optional<Platform::Picture> p) { answer = std::move(p); });
        EXPECT_TRUE(rig.RunUntil([&] { return answer.has_value(); }));
        return answer.value_or(std::nullopt);
    };
    const auto online = fetch("images/banner.png");
    ASSERT_TRUE(online.has_value());
    EXPECT_EQ(online->width, 8);
    EXPECT_EQ(online->height, 4);
    // The copy drops the folder and changes the ending: images/banner.png is kept as banner.jpg.
    const std::string stored = FilesTests::ReadFile(persistent / "banner.jpg");
    // The format is read from the bytes, since the ending alone would not prove that the picture
    // was encoded anew.
    ASSERT_EQ(Platform::Picture::Detect(std::span(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size())),
        Platform::PictureFormat::Jpeg);

    // Bytes that are no picture never replace the copy; the stored picture answers.
    FilesTests::WriteFile(content / "images/banner.png", "garbage, not a picture");
    const auto garbage = fetch("images/banner.png");
    ASSERT_TRUE(garbage.has_value());
    EXPECT_EQ(garbage->width, 8);
    // Compared byte for byte: even encoding the stored picture again could change it, so the
    // failed download must not write at all.
    EXPECT_EQ(FilesTests::ReadFile(persistent / "banner.jpg"), stored);
    EXPECT_EQ(fetch("garbage.png"), std::nullopt) << "garbage and nothing stored";

    // Now the request itself fails, where before it succeeded with unusable bytes; both end at the
    // same stored copy.
    downloader->m_remoteUri = { Closed() };
    downloader->m_tryCount = 1;
    const auto offline = fetch("images/banner.png");
    ASSERT_TRUE(offline.has_value());
    EXPECT_EQ(offline->width, 8);
    EXPECT_EQ(offline->height, 4);
    // JPEG is lossy, but a smooth picture comes back close.
    EXPECT_NEAR(offline->pixels[1], 200, 12);
}
