#pragma once
// DevServerConfig — what the development server answers, from a JSON file and the command line.
//
// The development server stands in for the two kinds of outside servers the update paths talk to:
// the version server (POST "server/checkVersion", answered from this description) and a content
// server (a folder served as static files). Every value has a default, so an empty description is
// a working server: retcode 0, resource version 1, the content of the current folder.
//
//     Morrow::Tools::DevServerConfig config;
//     std::string error;
//     if (Morrow::Tools::LoadConfigFile("devserver.json", config, &error) != Morrow::Tools::ConfigResult::Ok)
//     ... Morrow::Tools::ApplyArguments({ "--answer", "maintenance" }, config, &error);   // options win
//
// The file
// --------
//     {
//       "port": 0,                         // 0: a port the system picks
//       "content": "content",              // served folder; relative to the file's own folder
//       "bytesPerSecond": 0,               // > 0: every file is sent at about this rate
//       "checkVersion": {
//         "answer": "reply",               // reply | http-error | maintenance | app-update | garbage
//         "status": 500,                   // http-error: the status sent
//         "delaySeconds": 0,               // answer that much later (a slow server)
//         "reply": { "retcode": 0, "resVer": 3, "resURL": "{self}", "resDesc": "80M|12M" },
//         "notice": { "zhCN": "...", "zhTW": "...", "enUS": "...", "reward": "" },   // maintenance
//         "update": { "enUS": "A new version is out", "reward": "" },              // app-update
//         "updateURL": "{self}/app/morrow.apk",                                    // app-update
//         "garbage": "<html>not json</html>"                                       // garbage
//       },
//       "files": [                          // per-file behaviour; "path" "*" matches every file
//         { "path": "3.zip", "cutAfter": 1000, "cutRequests": 1 },   // first request cut after 1000 bytes
//         { "path": "big.bin", "stallAfter": 10, "stallSeconds": 5 }, // 5 s of silence after 10 bytes
//         { "path": "2.zip", "resetAfter": 0 },              // headers, then a TCP reset
//         { "path": "4.zip", "emptyChunked": true },         // the right headers, a 0-byte chunked body
//         { "path": "5.zip", "lie416": 100 },                // a 416 announcing 100 bytes, sending none
//         { "path": "6.zip", "overrunBytes": 5000 },         // chunked, no length, 5000 bytes too many
//         { "path": "7.zip", "ignoreRange": true },          // 200 and the whole body, always
//         { "path": "*", "bytesPerSecond": 20000 }
//       ]
// cutRequests limits every fault of its rule but the stall and ignoreRange (cut, reset, empty
// body, lying 416, overrun) to the first K requests of the file.
//     }
// "reply" members override the defaults of the reply (retCheckVersion: retcode 0, desc "", ip
// "127.0.0.1", update "", updateURL "", resURL "{self}", resDesc "0M|0M", resVer 1, isFource 0,
// isTest 0). In every text of the reply "{self}" becomes the server's own address
// ("http://127.0.0.1:PORT"), so packages are found on the same server. A retcode other than 0
// with answer "reply" is how an error code is answered. The answers:
//   reply        200 with the reply
//   http-error   the status above with a short text body
//   maintenance  200, retcode 5206, desc = the notice as a language record (JSON text)
//   app-update   200, updateURL set, update = the update notice as a language record
//   garbage      200 with a body that is not JSON
// Unknown keys, and values of the wrong type, are refused: a typo must not silently give a
// server that behaves differently from what its file says.
//
// The command line (each option overrides the file; --config is read where it stands)
// ----------------------------------------------------------------------------------
//     --config FILE          read a file as above
//     --content DIR          served folder
//     --port N               0: a port the system picks
//     --answer NAME          reply | http-error | maintenance | app-update | garbage
//     --status N             status of http-error
//     --retcode N            retcode of the reply
//     --res-ver N            resVer of the reply
//     --res-url URL          resURL of the reply
//     --res-desc TEXT        resDesc of the reply
//     --update-url URL       updateURL of app-update
//     --force                isFource 1
//     --delay SECONDS        checkVersion answered that much later
//     --cut PATH:N[:K]       cut PATH after N body bytes; only for its first K requests when given
//     --stall PATH:N[:S]     after N body bytes of PATH send nothing for S seconds (none: until stopped)
//     --reset PATH:N[:K]     reset the connection after N body bytes of PATH; only its first K requests
//     --slow BYTES_PER_SECOND  every file at about this rate
//     --ignore-range PATH    answer every request for PATH ("*": any file) 200 with the whole body
//     --quiet                no request log on stderr
//     --help
#include <cstdint>
#include <string>
#include <vector>

namespace Morrow::Tools {

enum class VersionAnswer : int32_t { Reply = 0, HttpError = 1, Maintenance = 2, AppUpdate = 3, Garbage = 4 };

// "reply", "http-error", ...; and back (false for an unknown name).
const char* VersionAnswerName(VersionAnswer answer);
bool ParseVersionAnswer(const std::string& name, VersionAnswer& answer);

// The version server's reply, member for member.
struct VersionReply {
    int32_t retcode = 0;
    std::string desc;
    std::string ip = "127.0.0.1";
    std::string update;
    std::string updateURL;
    std::string resURL = "{self}";
    std::string resDesc = "0M|0M";
    int32_t resVer = 1;
    int32_t isFource = 0;
    int32_t isTest = 0;
};

// A notice in three languages with an optional bonus text, sent as JSON text inside the reply.
struct LanguageRecord {
    std::string zhCN = "服务器维护中";
    std::string zhTW = "伺服器維護中";
    std::string enUS = "The server is under maintenance";
    std::string reward;
};

struct VersionConfig {
    VersionAnswer answer = VersionAnswer::Reply;
    VersionReply reply;
    int httpStatus = 500;
    double delaySeconds = 0;
    LanguageRecord notice;
    LanguageRecord update { "有新版本", "有新版本", "A new version is available", "" };
    std::string updateURL = "{self}/app/morrow.apk";
    std::string garbage = "<html><body>Bad Gateway</body></html>";
};

// How the server sends one file (or every file, for path "*"). -1 and 0 mean "not asked for".
struct FileRule {
    std::string path; // below the content folder, '/' separated, no leading '/'
    int64_t cutAfter = -1; // >= 0: close the connection after this many body bytes
    int cutRequests = 0; // > 0: cut only the first this many requests of the file
    int64_t stallAfter = -1; // >= 0: fall silent after this many body bytes ...
    double stallSeconds = 0; // ... for this long; 0: until the server stops
    int64_t bytesPerSecond = 0; // > 0: send at about this rate
    int64_t resetAfter = -1; // >= 0: reset the connection (TCP RST) after this many body bytes
    bool emptyChunked = false; // status and headers as always, then a chunked body of 0 bytes
    int64_t lie416 = 0; // > 0: a 416 announces this many body bytes and the connection closes
    int64_t overrunBytes = 0; // > 0: the body goes chunked, without a length, and runs this far past it
    bool ignoreRange = false; // answer every request 200 with the whole body, as a server that knows no ranges
};

struct DevServerConfig {
    int port = 0;
    std::string contentFolder = ".";
    // Where POST /submit/ stores the issue reports it receives (created on the first one).
    std::string reportFolder = "reports";
    int64_t bytesPerSecond = 0;
    bool quiet = false;
    VersionConfig version;
    std::vector<FileRule> files;
};

enum class ConfigResult : int32_t {
    Ok = 0,
    Help = 1, // --help was given: print Usage() and stop
    FileUnreadable = 2, // the file could not be read
    NotJson = 3, // the file is not JSON
    BadValue = 4, // an unknown key, a value of the wrong type or out of range
    BadOption = 5, // an unknown option or a missing or malformed option value
};

// Reads a description file into config (members it names replace what config holds).
ConfigResult LoadConfigFile(const std::string& path, DevServerConfig& config, std::string* error = nullptr);
// The same from a JSON text; relative folders are taken relative to baseFolder.
ConfigResult LoadConfigText(const std::string& text, const std::string& baseFolder, DevServerConfig& config,
    std::string* error = nullptr);
// Applies command-line arguments (without the program name), in order.
ConfigResult ApplyArguments(
    const std::vector<std::string>& args, DevServerConfig& config, std::string* error = nullptr);
// The option list above, for --help.
const char* Usage();

} // namespace Morrow::Tools
