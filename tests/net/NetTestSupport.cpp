/*
 * Prepares the log output that the network tests read back, and builds and prints wire bytes for
 * them. Constructing a NetTest routes the Net logger to the console once per process and then
 * empties the console, so a test finds only what was printed since. The lookups walk the recent
 * console messages afresh on every call and match by plain substring.
 */
#include "NetTestSupport.h"

#include "framework/diagnostics/Log.h"
#include "platform/Application.h"
#include "support/TempDir.h"

#include <cstdio>

namespace NetTests {

namespace {

// Once per process: Net switched on for the console, from a log.config of our own.
void RouteNetToConsole()
{
    // A static local is initialised once, however many fixtures are built. The file and the data
    // path have to be in place before Log::Load runs. The folder is not deleted, so it stays valid
    // until the process ends.
    static TestSupport::TempDir* folder = [] {
        auto* dir = new TestSupport::TempDir();
        dir->Write("log.config", "[Net]\nConsolePrinting = on\nMinLevel = debug\n");
        Platform::Application::SetPersistentDataPath(dir->Str());
        Basalt::Log::Load();
        return dir;
    }();
    (void)folder;
}

} // namespace

NetTest::NetTest()
{
    RouteNetToConsole();
    Platform::Console::ClearRecent();
}

int NetTest::CountLogged(std::string_view fragment) const
{
    int count = 0;
    // Counts messages, not occurrences: a message that holds the fragment twice adds one.
    for (const auto& m : Platform::Console::Recent())
        if (m.message.find(fragment) != std::string::npos)
            ++count;
    return count;
}

bool NetTest::LoggedAs(std::string_view fragment, Platform::LogType type) const
{
    for (const auto& m : Platform::Console::Recent())
        if (m.type == type && m.message.find(fragment) != std::string::npos)
            return true;
    return false;
}

std::string NetTest::ConsoleText() const
{
    std::string out;
    for (const auto& m : Platform::Console::Recent())
        out += m.message + "\n";
    return out;
}

std::vector<uint8_t> Bytes(std::string_view text)
{
    return { text.begin(), text.end() };
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::string Hex(std::span<const uint8_t> bytes)
{
    std::string out;
    // Two digits, a space and the terminating zero.
    char buf[4];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof(buf), "%02x ", b);
        out += buf;
    }
    // Drops the last space; the check is needed because pop_back on an empty string is undefined.
    if (!out.empty())
        out.pop_back();
    return out;
}

} // namespace NetTests
