// bundletool — builds bundles and the manifest bundle, and lists what a bundle holds.
//
//   bundletool build <description.json> <source folder> <output folder>
//       Builds every bundle of the description (see platform/bundle/BundleBuilder.h for its
//       format) from the files below the source folder into the output folder, with the
//       manifest bundle "<platform>.bundle" beside them, and prints one line per file written.
//   bundletool list <bundle file>
//       Prints the bundle's name and one line per asset: name, type, and "ok" when its data
//       reads back and makes an object of its type (else the failure's result name).
//
// Exit codes: 0 done; 64 wrong usage; otherwise the BundleResult of the failure (1 NotFound,
// 2 NotAZip, ... as platform/bundle/BundleResult.h numbers them), with its name and the reason
// on standard error.
#include "platform/bundle/AssetBundle.h"
#include "platform/bundle/BundleBuilder.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr int EXIT_USAGE = 64;

int Usage()
{
    std::fputs("usage: bundletool build <description.json> <source folder> <output folder>\n"
               "       bundletool list <bundle file>\n",
               stderr);
    return EXIT_USAGE;
}

int Failure(Platform::BundleResult result, const std::string& error)
{
    std::fprintf(stderr, "bundletool: %s: %s\n", Platform::BundleResultName(result), error.c_str());
    return static_cast<int>(result);
}

int Build(const std::string& description, const std::string& source, const std::string& output)
{
    Platform::BundleBuildReport report;
    Platform::BundleResult result = Platform::BundleBuilder::BuildFromDescription(description, source, output, &report);
    if (result != Platform::BundleResult::Ok)
        return Failure(result, report.error);
    for (const auto& info : report.bundles)
        std::printf("%s  %s\n", info.hash.c_str(), info.name.c_str());
    if (!report.manifestName.empty())
        std::printf("manifest  %s\n", report.manifestName.c_str());
    return 0;
}

int List(const std::string& path)
{
    Platform::BundleOpen open = Platform::AssetBundle::LoadFromFile(path);
    if (!open)
        return Failure(open.result, open.error);
    std::printf("%s\n", open.bundle->BundleName().c_str());
    for (const std::string& name : open.bundle->GetAllAssetNames()) {
        Platform::BundleResult result = Platform::BundleResult::Ok;
        std::string error;
        Platform::Object* asset = open.bundle->LoadAsset(name, {}, &result, &error);
        std::printf("  %s\t%s\t%s\n", name.c_str(), open.bundle->GetAssetType(name).c_str(),
                    asset ? "ok" : Platform::BundleResultName(result));
    }
    open.bundle->Unload(true);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string_view command = argv[1];
    if (command == "build" && argc == 5)
        return Build(argv[2], argv[3], argv[4]);
    if (command == "list" && argc == 3)
        return List(argv[2]);
    return Usage();
}
