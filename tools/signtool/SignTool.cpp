// signtool: makes development keys, signs files and checks signatures, the way the launcher
// checks the game module before it runs it (platform/hotcode/CodeSignature.h).
//
//   signtool keygen [--force] <private.pem> <public.pem>
//   signtool sign <private.pem> <file> <file.sig>
//   signtool verify <public key file> <file> <file.sig>
//
// Exit status: 0 done (verify: the signature is good), 1 the signature does not verify,
// 2 wrong usage or a file that cannot be read or written.
// keygen refuses to replace an existing private key unless --force is given; the private key
// file is readable by its owner only. Keys made here are development keys: unencrypted PEM.
#include "platform/hotcode/CodeSignature.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_MISMATCH = 1;
constexpr int EXIT_USAGE = 2;

int Usage()
{
    std::cerr << "usage: signtool keygen [--force] <private.pem> <public.pem>\n"
                 "       signtool sign <private.pem> <file> <file.sig>\n"
                 "       signtool verify <public key file> <file> <file.sig>\n";
    return EXIT_USAGE;
}

std::optional<std::string> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "signtool: cannot read " << path << "\n";
        return std::nullopt;
    }
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Written beside the target and renamed, so a half-written key or signature never has the real name.
bool WriteFile(const std::string& path, std::string_view bytes, bool ownerOnly)
{
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            std::cerr << "signtool: cannot write " << path << "\n";
            return false;
        }
        if (ownerOnly)
            ::chmod(temp.c_str(), S_IRUSR | S_IWUSR);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            std::cerr << "signtool: cannot write " << path << "\n";
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::cerr << "signtool: cannot write " << path << ": " << ec.message() << "\n";
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

std::span<const uint8_t> Bytes(const std::string& s) { return { reinterpret_cast<const uint8_t*>(s.data()), s.size() }; }

int Keygen(const std::vector<std::string>& args)
{
    bool force = false;
    std::vector<std::string> paths;
    for (const std::string& a : args) {
        if (a == "--force")
            force = true;
        else
            paths.push_back(a);
    }
    if (paths.size() != 2)
        return Usage();
    std::error_code ec;
    if (!force && std::filesystem::exists(paths[0], ec)) {
        std::cerr << "signtool: " << paths[0] << " exists; give --force to replace it\n";
        return EXIT_USAGE;
    }
    auto keys = Platform::CodeSignature::GenerateKeyPair();
    if (!keys) {
        std::cerr << "signtool: key generation failed\n";
        return EXIT_USAGE;
    }
    if (!WriteFile(paths[0], keys->privatePem, true) || !WriteFile(paths[1], keys->publicPem, false))
        return EXIT_USAGE;
    return EXIT_OK;
}

int Sign(const std::vector<std::string>& args)
{
    if (args.size() != 3)
        return Usage();
    auto key = ReadFile(args[0]);
    auto file = ReadFile(args[1]);
    if (!key || !file)
        return EXIT_USAGE;
    std::vector<uint8_t> signature;
    Platform::SignatureResult r = Platform::CodeSignature::Sign(Bytes(*file), *key, signature);
    if (r != Platform::SignatureResult::OK) {
        std::cerr << "signtool: cannot sign with " << args[0] << ": " << Platform::SignatureResultName(r) << "\n";
        return EXIT_USAGE;
    }
    return WriteFile(args[2], std::string_view(reinterpret_cast<const char*>(signature.data()), signature.size()), false)
        ? EXIT_OK
        : EXIT_USAGE;
}

int Verify(const std::vector<std::string>& args)
{
    if (args.size() != 3)
        return Usage();
    auto key = ReadFile(args[0]);
    auto file = ReadFile(args[1]);
    auto signature = ReadFile(args[2]);
    if (!key || !file || !signature)
        return EXIT_USAGE;
    Platform::SignatureResult r = Platform::CodeSignature::Verify(Bytes(*file), Bytes(*signature), *key);
    if (r == Platform::SignatureResult::BAD_PUBLIC_KEY) {
        std::cerr << "signtool: " << args[0] << " holds no usable public key\n";
        return EXIT_USAGE;
    }
    std::cout << args[1] << ": " << Platform::SignatureResultName(r) << "\n";
    return r == Platform::SignatureResult::OK ? EXIT_OK : EXIT_MISMATCH;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    if (command == "keygen")
        return Keygen(args);
    if (command == "sign")
        return Sign(args);
    if (command == "verify")
        return Verify(args);
    return Usage();
}
