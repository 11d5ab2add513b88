#pragma once
// CodeSignature: detached Ed25519 signatures over downloaded code, so that no module runs
// unless the holder of the private key signed exactly its bytes.
//
//     // at build time (tools/signtool):
//     auto keys = Platform::CodeSignature::GenerateKeyPair();            // PEM texts
//     std::vector<uint8_t> sig;
//     Platform::CodeSignature::Sign(moduleBytes, keys->privatePem, sig);  // 64 bytes, shipped beside the module
//     // at hand-over:
//     if (Platform::CodeSignature::Verify(moduleBytes, sig, publicKeyText) != Platform::SignatureResult::OK)
//         refuse the module;
//
// A public key is given as text: a PEM "PUBLIC KEY" block (SubjectPublicKeyInfo), or the raw
// 32-byte key as 64 hexadecimal digits; blanks around either are ignored. Private keys are PEM
// "PRIVATE KEY" blocks (PKCS #8, unencrypted: development keys; a release key belongs in the
// signing machine's keystore, not in this format). Any key that is not an Ed25519 key is refused.
// A signature is the raw 64 bytes of Ed25519 over the whole message, nothing else.
//
// The result tells the reason apart: a missing signature, one of the wrong size, an unusable
// key, and a signature that does not match are each their own code. Thread-safe (no shared
// state); built on OpenSSL.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

enum class SignatureResult : int32_t {
    OK = 0,
    MISSING_SIGNATURE = 1,   // no signature bytes at all
    BAD_SIGNATURE_SIZE = 2,  // not 64 bytes
    BAD_PUBLIC_KEY = 3,      // empty, unreadable, or not an Ed25519 key
    SIGNATURE_MISMATCH = 4,  // well-formed, but not made by this key over these bytes
    BAD_PRIVATE_KEY = 5,     // signing: unreadable, or not an Ed25519 key
    CRYPTO_ERROR = 6,        // the crypto library failed for another reason
};

// "OK", "MISSING_SIGNATURE", ... for log lines.
const char* SignatureResultName(SignatureResult result);

struct SigningKeyPair {
    std::string privatePem;
    std::string publicPem;
};

class CodeSignature {
public:
    static constexpr size_t SIGNATURE_SIZE = 64;
    // A module's signature ships beside it under the module's asset name plus this.
    static constexpr std::string_view SIGNATURE_SUFFIX = ".sig";

    static SignatureResult Verify(std::span<const uint8_t> message, std::span<const uint8_t> signature, std::string_view publicKey);
    // OK when the text is a usable public key.
    static SignatureResult CheckPublicKey(std::string_view publicKey);

    static std::optional<SigningKeyPair> GenerateKeyPair();
    static SignatureResult Sign(std::span<const uint8_t> message, std::string_view privateKeyPem, std::vector<uint8_t>& signature);
    // The raw public key as 64 lowercase hexadecimal digits, or none for an unusable key.
    static std::optional<std::string> PublicKeyHex(std::string_view publicKey);
};

} // namespace Platform
