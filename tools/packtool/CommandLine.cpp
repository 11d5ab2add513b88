/*
 * Turns the words of a packtool command line into BuildOptions, runs the build and reports the
 * outcome as text and an exit status. RunCommandLine deals with help and the command name, then
 * gives the words after "build" to ParseBuildArguments, which fills the options or stops at the
 * first mistake with one message. Build is reached only with options that parsed; progress and the
 * closing summary go to out, errors to err.
 */
#include "tools/packtool/PackTool.h"

#include <charconv>
#include <ostream>

namespace Morrow::PackTool {

namespace {

constexpr const char* USAGE =
    "usage: packtool build --versions <dir>/1 <dir>/2 ... --out <folder>\n"
    "                      [--res-url <url>] [--reply <file>] [--patch-format bsdiff|zstd]\n"
    "                      [--threads <n>] [--level <0..9>] [--zstd-level <1..19>]\n"
    "\n"
    "Writes below <folder>: <v>.zip (full package of every version), <v>/<old>.zip (incremental\n"
    "package from every older version), <v>/<name> (every file of v, whole). With --reply, also\n"
    "the version server's reply naming the newest version and --res-url as its resource address.\n"
    "A version folder's name is its version number.\n";

// Succeeds only if from_chars consumes the whole text: "12" gives 12, while "12x" stops early,
// "99999999999" is out of range and "+4" does not start. A minus sign is accepted, so ranges are
// left to Build.
bool ParseInt(const std::string& text, int& value)
{
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

} // namespace

PackResult ParseBuildArguments(const std::vector<std::string>& args, BuildOptions& options, std::string& error)
{
    auto fail = [&](std::string why) {
        error = std::move(why);
        return PackResult::UsageError;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (option == "--versions") {
            size_t first = i + 1;
            // Folders are taken up to the next word that begins with "--". For --versions a/1 a/2
            // --out d, first is 1 and i ends at 2; with no folder i + 1 still equals first. A
            // second --versions adds to the list.
            while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0)
                options.versionFolders.push_back(args[++i]);
            if (i + 1 == first)
                return fail("--versions needs at least one folder");
            continue;
        }
        const bool takesValue = option == "--out" || option == "--res-url" || option == "--reply" ||
                                option == "--patch-format" || option == "--threads" || option == "--level" ||
                                option == "--zstd-level";
        if (!takesValue)
            return fail("unknown option '" + option + "'");
        // A following word that begins with "--" counts as the next option, so --out --level 5 is
        // reported as --out without a value. A single dash passes, and --threads -1 gets as far as
        // Build's range checks.
        if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0)
            return fail(option + " needs a value");
        const std::string& value = args[++i];
        if (option == "--out") {
            options.outFolder = value;
        } else if (option == "--res-url") {
            options.resURL = value;
        } else if (option == "--reply") {
            options.replyFile = value;
        } else if (option == "--patch-format") {
            if (value == "bsdiff")
                options.patchFormat = PatchFormat::Bsdiff;
            else if (value == "zstd")
                options.patchFormat = PatchFormat::Zstd;
            else
                return fail("--patch-format is bsdiff or zstd, not '" + value + "'");
        } else {
            int number = 0;
            if (!ParseInt(value, number))
                return fail(option + " needs a number, not '" + value + "'");
            (option == "--threads" ? options.threads : option == "--level" ? options.zipLevel : options.zstdLevel) =
                number;
        }
    }
    if (options.versionFolders.empty())
        return fail("--versions is missing");
    if (options.outFolder.empty())
        return fail("--out is missing");
    if (!options.replyFile.empty() && options.resURL.empty())
        return fail("--reply needs --res-url");
    return PackResult::Ok;
}

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (!args.empty() && (args[0] == "help" || args[0] == "--help" || args[0] == "-h")) {
        out << USAGE;
        return 0;
    }
    if (args.empty() || args[0] != "build") {
        err << "packtool: " << (args.empty() ? "no command given" : "unknown command '" + args[0] + "'") << "\n"
            << USAGE;
        return static_cast<int>(PackResult::UsageError);
    }
    BuildOptions options;
    std::string error;
    if (ParseBuildArguments(std::vector<std::string>(args.begin() + 1, args.end()), options, error) != PackResult::Ok) {
        err << "packtool: " << error << "\n" << USAGE;
        return static_cast<int>(PackResult::UsageError);
    }
    // Build calls this on the thread that called Build, even for lines that come from its workers,
    // so out needs no lock. The flush shows each line while the build is still running.
    options.progress = [&out](const std::string& line) { out << line << "\n" << std::flush; };
    BuildResult result = Build(options);
    if (result.code != PackResult::Ok) {
        err << "packtool: " << result.error << " (" << PackResultName(result.code) << ")\n";
        return static_cast<int>(result.code);
    }
    out << "done: " << result.packages.size() << " packages, newest version " << result.newestVersion << ", in "
        << options.outFolder << "\n";
    return 0;
}

} // namespace Morrow::PackTool
