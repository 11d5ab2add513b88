/*
 * Turns a JSON description and a command line into one DevServerConfig, naming the first mistake
 * it meets. A JSON text is parsed, then read object by object through a helper that checks types
 * and remembers which names were asked for, so leftovers can be refused at the end. Values that
 * are absent keep what the config already held, which lets a file and options be layered in any
 * order. JSON is read into a copy and handed over only when all of it is good, whereas options are
 * written straight into the caller's config, one after another. File rules from both sources pass
 * the same check and are appended to one list.
 */
#include "tools/devserver/DevServerConfig.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace Morrow::Tools {

namespace {

using nlohmann::json;

// Pairs a value with its spelling, so that one table serves both directions of the conversion.
struct Answer {
    VersionAnswer answer;
    const char* name;
};
// A new answer needs its row here, and its name also in the error text of ReadVersion and in
// Usage(), which spell the list out by hand.
constexpr Answer ANSWERS[] = {
    { VersionAnswer::Reply, "reply" },
    { VersionAnswer::HttpError, "http-error" },
    { VersionAnswer::Maintenance, "maintenance" },
    { VersionAnswer::AppUpdate, "app-update" },
    { VersionAnswer::Garbage, "garbage" },
};

// Returns the result it was given, so a caller can set the message and leave in one statement. A
// null error only drops the message.
ConfigResult Fail(ConfigResult result, std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return result;
}

// Reads the members of one JSON object, refusing members nobody asked for once done.
class Members {
public:
    // Only a reference to the object is kept, so the parsed JSON must outlive this reader; the
    // location text is owned and prefixes every message.
    Members(const json& object, std::string where)
        : m_object(object)
        , m_where(std::move(where))
    { }

    // Must be asked before anything is read: find() on a value that is no object reports "not
    // found", so a null would otherwise pass as an object with no members.
    bool IsObject(std::string* error) const
    {
        if (m_object.is_object())
            return true;
        if (error)
            *error = m_where + " must be an object";
        return false;
    }

    // An absent member counts as success and leaves out untouched, which is how defaults and
    // earlier layers survive. The name is noted before the lookup, present or not.
    template <class T> bool Read(const char* name, T& out, std::string* error)
    {
        m_known.insert(name);
        const auto found = m_object.find(name);
        if (found == m_object.end())
            return true;
        bool fits = false;
        // The type is checked first because get() converts between numbers and booleans without
        // complaint: 3.7 would become 3 and true would become 1 in an integer. A floating-point
        // target does take a whole number such as 5.
        if constexpr (std::is_same_v<T, std::string>)
            fits = found->is_string();
        else if constexpr (std::is_same_v<T, bool>)
            fits = found->is_boolean();
        else if constexpr (std::is_floating_point_v<T>)
            fits = found->is_number();
        else
            fits = found->is_number_integer();
        if (!fits) {
            if (error)
                *error = m_where + "." + name + " has the wrong type";
            return false;
        }
        out = found->template get<T>();
        return true;
    }

    // For nested values, which the caller reads itself. The pointer leads into the parsed JSON,
    // and null means the member is absent.
    const json* Child(const char* name)
    {
        m_known.insert(name);
        const auto found = m_object.find(name);
        return found == m_object.end() ? nullptr : &*found;
    }

    // Call it after every Read and Child of the object, since those calls fill the list it
    // compares with; a name asked for later would be refused as unknown. A rule with "cutafter"
    // ends in: files[0] has an unknown member "cutafter".
    bool NoOthers(std::string* error) const
    {
        for (const auto& [key, value] : m_object.items())
            if (!m_known.contains(key)) {
                if (error)
                    *error = m_where + " has an unknown member \"" + key + "\"";
                return false;
            }
        return true;
    }

private:
    const json& m_object;
    std::string m_where;
    // Names asked for so far, whether or not the object has them.
    std::set<std::string> m_known;
};

// The && chain stops at the first failure, so error keeps the message of that one. Members read
// before it have already changed the record, which does no harm because LoadConfigText passes in
// part of a copy.
bool ReadLanguage(const json& node, const std::string& where, LanguageRecord& record, std::string* error)
{
    Members m(node, where);
    return m.IsObject(error) && m.Read("zhCN", record.zhCN, error) && m.Read("zhTW", record.zhTW, error)
        && m.Read("enUS", record.enUS, error) && m.Read("reward", record.reward, error) && m.NoOthers(error);
}

bool ReadReply(const json& node, VersionReply& reply, std::string* error)
{
    Members m(node, "checkVersion.reply");
    return m.IsObject(error) && m.Read("retcode", reply.retcode, error) && m.Read("desc", reply.desc, error)
        && m.Read("ip", reply.ip, error) && m.Read("update", reply.update, error)
        && m.Read("updateURL", reply.updateURL, error) && m.Read("resURL", reply.resURL, error)
        && m.Read("resDesc", reply.resDesc, error) && m.Read("resVer", reply.resVer, error)
        && m.Read("isFource", reply.isFource, error) && m.Read("isTest", reply.isTest, error)
        && m.NoOthers(error);
}

bool ReadVersion(const json& node, VersionConfig& version, std::string* error)
{
    Members m(node, "checkVersion");
    if (!m.IsObject(error))
        return false;
    // Starts from the current answer's name, so a description without "answer" goes through the
    // parse below and comes out with the same value.
    std::string answer = VersionAnswerName(version.answer);
    if (!m.Read("answer", answer, error))
        return false;
    if (!ParseVersionAnswer(answer, version.answer)) {
        if (error)
            *error = "checkVersion.answer \"" + answer
                + "\" is none of reply, http-error, maintenance, app-update, garbage";
        return false;
    }
    if (!m.Read("status", version.httpStatus, error) || !m.Read("delaySeconds", version.delaySeconds, error)
        || !m.Read("updateURL", version.updateURL, error) || !m.Read("garbage", version.garbage, error))
        return false;
    // Checks the merged values, so one inherited from an earlier layer is held to the same limits
    // as one just read.
    if (version.httpStatus < 100 || version.httpStatus > 599 || version.delaySeconds < 0) {
        if (error)
            *error = "checkVersion.status must lie in 100..599 and delaySeconds must not be negative";
        return false;
    }
    // An absent child is skipped and leaves the whole reply as it was; one that is present
    // overrides just the members it names.
    if (const json* reply = m.Child("reply"); reply && !ReadReply(*reply, version.reply, error))
        return false;
    if (const json* notice = m.Child("notice");
        notice && !ReadLanguage(*notice, "checkVersion.notice", version.notice, error))
        return false;
    if (const json* update = m.Child("update");
        update && !ReadLanguage(*update, "checkVersion.update", version.update, error))
        return false;
    // Comes last because the Child calls above also register their names.
    return m.NoOthers(error);
}

// cutAfter, stallAfter and resetAfter are not checked, since a negative value there means the
// fault is not asked for. "*" passes as an ordinary path.
bool ValidRule(const FileRule& rule, std::string* error)
{
    if (rule.path.empty() || rule.path.front() == '/') {
        if (error)
            *error = "a file rule needs a path below the content folder (no leading '/'), or \"*\"";
        return false;
    }
    if (rule.cutRequests < 0 || rule.stallSeconds < 0 || rule.bytesPerSecond < 0 || rule.lie416 < 0
        || rule.overrunBytes < 0) {
        if (error)
            *error = "file rule \"" + rule.path
                + "\": cutRequests, stallSeconds, bytesPerSecond, lie416 and overrunBytes must not be negative";
        return false;
    }
    return true;
}

// The index serves the messages only, as in "files[2].cutAfter has the wrong type". A missing
// "path" leaves the rule's path empty, and ValidRule at the end refuses that, so the path is
// mandatory although Read treats it as optional.
bool ReadRule(const json& node, size_t index, FileRule& rule, std::string* error)
{
    Members m(node, "files[" + std::to_string(index) + "]");
    return m.IsObject(error) && m.Read("path", rule.path, error) && m.Read("cutAfter", rule.cutAfter, error)
        && m.Read("cutRequests", rule.cutRequests, error) && m.Read("stallAfter", rule.stallAfter, error)
        && m.Read("stallSeconds", rule.stallSeconds, error)
        && m.Read("bytesPerSecond", rule.bytesPerSecond, error) && m.Read("resetAfter", rule.resetAfter, error)
        && m.Read("emptyChunked", rule.emptyChunked, error) && m.Read("lie416", rule.lie416, error)
        && m.Read("overrunBytes", rule.overrunBytes, error) && m.Read("ignoreRange", rule.ignoreRange, error)
        && m.NoOthers(error)
        && ValidRule(rule, error);
}

// The whole text must be a number in range for T: "80x" stops before the end and fails, as do a
// leading blank or '+' and an overflow. Use out only after true, because "80x" has already stored
// 80 in it.
template <class T> bool ParseNumber(const std::string& text, T& out)
{
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end;
}

// Keeps empty parts, so n separators give n + 1 parts: "a:" becomes "a" and "", and an empty text
// becomes one empty part.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

// "PATH:N[:X]" with PATH itself free of ':'.
bool ParseRuleOption(const std::string& value, FileRule& rule, bool stall, bool reset = false)
{
    // For a cut, "3.zip:1000:1" gives path "3.zip", cutAfter 1000 and cutRequests 1. "3.zip:1000:"
    // also has three parts, and its empty last one fails as a number.
    const auto parts = Split(value, ':');
    if (parts.size() < 2 || parts.size() > 3 || parts[0].empty())
        return false;
    rule.path = parts[0];
    int64_t bytes = 0;
    // A negative count is refused here because in the rule it would read as "not asked for" and
    // the option would silently do nothing.
    if (!ParseNumber(parts[1], bytes) || bytes < 0)
        return false;
    // The optional third part is a duration for a stall but a number of requests for a cut or
    // reset. Without it the field stays 0: silent until the server stops, or no limit on requests.
    if (stall) {
        rule.stallAfter = bytes;
        return parts.size() == 2 || (ParseNumber(parts[2], rule.stallSeconds) && rule.stallSeconds >= 0);
    }
    (reset ? rule.resetAfter : rule.cutAfter) = bytes;
    return parts.size() == 2 || (ParseNumber(parts[2], rule.cutRequests) && rule.cutRequests >= 0);
}

} // namespace

const char* VersionAnswerName(VersionAnswer answer)
{
    for (const auto& a : ANSWERS)
        if (a.answer == answer)
            return a.name;
    // Reached only by a value outside the table; callers therefore never get a null pointer.
    return "reply";
}

// The match is exact, capitals included, and answer keeps its value when the name is unknown.
bool ParseVersionAnswer(const std::string& name, VersionAnswer& answer)
{
    for (const auto& a : ANSWERS)
        if (name == a.name) {
            answer = a.answer;
            return true;
        }
    return false;
}

ConfigResult LoadConfigText(
    const std::string& text, const std::string& baseFolder, DevServerConfig& config, std::string* error)
{
    // The false turns exceptions off, so malformed text comes back as a discarded value to be
    // tested.
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded())
        return Fail(ConfigResult::NotJson, error, "the description is not JSON");
    // All reading goes into this copy, so a mistake anywhere in the text leaves the caller's
    // config exactly as it was.
    DevServerConfig next = config;
    Members m(root, "the description");
    if (!m.IsObject(error))
        return ConfigResult::BadValue;
    std::string content;
    std::string reports;
    if (!m.Read("port", next.port, error) || !m.Read("content", content, error) || !m.Read("reports", reports, error)
        || !m.Read("bytesPerSecond", next.bytesPerSecond, error))
        return ConfigResult::BadValue;
    if (next.port < 0 || next.port > 65535 || next.bytesPerSecond < 0)
        return Fail(ConfigResult::BadValue, error,
            "port must lie in 0..65535 and bytesPerSecond must not be negative");
    // A relative folder is joined to baseFolder: "content" with base "demo" becomes
    // "demo/content". Whether the folder exists is not checked here.
    if (!content.empty()) {
        const std::filesystem::path folder(content);
        next.contentFolder
            = (folder.is_absolute() ? folder : std::filesystem::path(baseFolder) / folder).generic_string();
    }
    if (!reports.empty()) {
        const std::filesystem::path folder(reports);
        next.reportFolder
            = (folder.is_absolute() ? folder : std::filesystem::path(baseFolder) / folder).generic_string();
    }
    if (const json* version = m.Child("checkVersion"); version && !ReadVersion(*version, next.version, error))
        return ConfigResult::BadValue;
    // Rules are added behind those already in the config, so a second description extends the list
    // instead of replacing it.
    if (const json* files = m.Child("files")) {
        if (!files->is_array())
            return Fail(ConfigResult::BadValue, error, "files must be an array");
        for (size_t i = 0; i < files->size(); ++i) {
            // A fresh rule per entry, so nothing carries over from the one before.
            FileRule rule;
            if (!ReadRule((*files)[i], i, rule, error))
                return ConfigResult::BadValue;
            next.files.push_back(rule);
        }
    }
    if (!m.NoOthers(error))
        return ConfigResult::BadValue;
    config = std::move(next);
    return ConfigResult::Ok;
}

ConfigResult LoadConfigFile(const std::string& path, DevServerConfig& config, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Fail(ConfigResult::FileUnreadable, error, "cannot read \"" + path + "\"");
    // An empty file leaves this text empty, which then fails as NotJson rather than
    // FileUnreadable.
    std::ostringstream text;
    text << in.rdbuf();
    // A bare "devserver.json" has no parent path, so "." stands in and its folders are taken from
    // the current one.
    const std::string base = std::filesystem::path(path).parent_path().generic_string();
    const ConfigResult result = LoadConfigText(text.str(), base.empty() ? "." : base, config, error);
    // Adds the file's name, which LoadConfigText does not know; the unreadable case above already
    // carries it.
    if (result != ConfigResult::Ok && error)
        *error = path + ": " + *error;
    return result;
}

// Goes from left to right, so a later option overrides an earlier one. When one fails, those
// before it stay applied, so the config should not be used after any result but Ok.
ConfigResult ApplyArguments(const std::vector<std::string>& args, DevServerConfig& config, std::string* error)
{
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        // Ends the pass at once: arguments after it are not even checked.
        if (option == "--help" || option == "-h")
            return ConfigResult::Help;
        if (option == "--quiet") {
            config.quiet = true;
            continue;
        }
        if (option == "--force") {
            config.version.reply.isFource = 1;
            continue;
        }
        // Must agree with the chain of branches below. A name only in this set would swallow its
        // value without effect, and one only in the chain would be refused as unknown.
        static const std::set<std::string> WITH_VALUE { "--config", "--content", "--reports", "--port", "--answer",
            "--status", "--retcode", "--res-ver", "--res-url", "--res-desc", "--update-url", "--delay",
            "--cut", "--stall", "--reset", "--slow", "--ignore-range" };
        if (!WITH_VALUE.contains(option))
            return Fail(ConfigResult::BadOption, error,
                option.starts_with("-") ? "unknown option \"" + option + "\""
                                        : "unknown argument \"" + option + "\"");
        if (i + 1 >= args.size())
            return Fail(ConfigResult::BadOption, error, option + " needs a value");
        // Takes the next argument whatever it looks like, so "--content --quiet" names a folder
        // "--quiet". Advancing i keeps the value from being read as an option.
        const std::string& value = args[++i];
        const auto bad = [&] {
            return Fail(ConfigResult::BadOption, error, "bad value \"" + value + "\" for " + option);
        };
        if (option == "--config") {
            // Read on the spot: in "--port 8080 --config f" a port in f wins, in the opposite
            // order 8080 does.
            if (const ConfigResult r = LoadConfigFile(value, config, error); r != ConfigResult::Ok)
                return r;
        } else if (option == "--content") {
            // Stored as given, so a relative folder is not tied to the description's folder as
            // "content" in a file is.
            config.contentFolder = value;
        } else if (option == "--reports") {
            config.reportFolder = value;
        } else if (option == "--port") {
            if (!ParseNumber(value, config.port) || config.port < 0 || config.port > 65535)
                return bad();
        } else if (option == "--answer") {
            if (!ParseVersionAnswer(value, config.version.answer))
                return bad();
        } else if (option == "--status") {
            if (!ParseNumber(value, config.version.httpStatus) || config.version.httpStatus < 100
                || config.version.httpStatus > 599)
                return bad();
        } else if (option == "--retcode") {
            if (!ParseNumber(value, config.version.reply.retcode))
                return bad();
        } else if (option == "--res-ver") {
            if (!ParseNumber(value, config.version.reply.resVer))
                return bad();
        } else if (option == "--res-url") {
            config.version.reply.resURL = value;
        } else if (option == "--res-desc") {
            config.version.reply.resDesc = value;
        } else if (option == "--update-url") {
            config.version.updateURL = value;
        } else if (option == "--delay") {
            // The delay is a floating-point number, so "0.5" is accepted.
            if (!ParseNumber(value, config.version.delaySeconds) || config.version.delaySeconds < 0)
                return bad();
        } else if (option == "--cut" || option == "--stall" || option == "--reset") {
            FileRule rule;
            // ValidRule catches what the split lets through, such as the leading '/' in
            // "/3.zip:10". It gets no error pointer because bad() words the message.
            if (!ParseRuleOption(value, rule, option == "--stall", option == "--reset") || !ValidRule(rule, nullptr))
                return bad();
            // Options for the same path are not merged: "--cut a:10 --stall a:5" adds two rules,
            // in that order.
            config.files.push_back(rule);
        } else if (option == "--ignore-range") {
            // The whole value is the path, so unlike in --cut a ':' may be part of it.
            FileRule rule;
            rule.path = value;
            rule.ignoreRange = true;
            if (!ValidRule(rule, nullptr))
                return bad();
            config.files.push_back(rule);
        } else if (option == "--slow") {
            // Sets the rate of the whole server instead of adding a rule for "*".
            if (!ParseNumber(value, config.bytesPerSecond) || config.bytesPerSecond < 0)
                return bad();
        }
    }
    return ConfigResult::Ok;
}

// Options and defaults are written out by hand here, so a change to ApplyArguments or to a default
// in the config structs has to be repeated in this text.
const char* Usage()
{
    return "usage: morrow-devserver [options]\n"
           "  A development version server (POST /server/checkVersion), issue report receiver\n"
           "  (POST /submit/) and static content server on 127.0.0.1. Prints \"listening on http://127.0.0.1:PORT\" once it accepts connections.\n"
           "  --config FILE            a JSON description (see tools/devserver/DevServerConfig.h)\n"
           "  --content DIR            the served folder (default: the current folder)\n"
           "  --reports DIR            where POST /submit/ stores issue reports (default: reports)\n"
           "  --port N                 the port; 0 (default): one the system picks\n"
           "  --answer NAME            reply | http-error | maintenance | app-update | garbage\n"
           "  --status N               the status of http-error (default 500)\n"
           "  --retcode N              retcode of the reply (5206 is maintenance)\n"
           "  --res-ver N              resVer of the reply (default 1)\n"
           "  --res-url URL            resURL of the reply (default {self}: this server)\n"
           "  --res-desc TEXT          resDesc of the reply (default 0M|0M)\n"
           "  --update-url URL         updateURL of app-update\n"
           "  --force                  isFource 1 (a mandatory application update)\n"
           "  --delay SECONDS          answer checkVersion that much later\n"
           "  --cut PATH:N[:K]         close the connection after N body bytes of PATH (first K requests "
           "only)\n"
           "  --stall PATH:N[:S]       send nothing for S seconds after N body bytes of PATH (no S: until "
           "stopped)\n"
           "  --reset PATH:N[:K]       reset the connection after N body bytes of PATH (first K requests "
           "only)\n"
           "  --slow BYTES_PER_SECOND  send every file at about this rate\n"
           "  --ignore-range PATH      answer every request for PATH (\"*\": any file) 200 with the whole body\n"
           "  --quiet                  no request log on stderr\n";
}

} // namespace Morrow::Tools
