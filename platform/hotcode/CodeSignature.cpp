/*
 * Signs byte messages with Ed25519 and checks such signatures through OpenSSL's EVP interface.
 * Each public operation parses its key text afresh into an owning handle, so nothing is kept
 * between calls. The two key readers return null for text they cannot use, and the callers turn
 * that null into a result code or an empty optional. Generated pairs leave as PEM text that the
 * same readers accept, so a pair can go straight into Sign and Verify.
 */
#include "platform/hotcode/CodeSignature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace Platform {

namespace {

// OpenSSL objects must go back through their own free functions; these deleters let unique_ptr do
// so on every early return.
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Bio = std::unique_ptr<BIO, BioFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Length in bytes of a raw Ed25519 public key; its hexadecimal form is twice as long.
constexpr size_t RAW_KEY_SIZE = 32;

// Returns a view into the caller's text, not a copy. For " ab\n" the first kept index is 1 and the
// last is 2, so the length is 2 - 1 + 1 = 2. Text of blanks alone gives an empty view.
std::string_view Trim(std::string_view s)
{
    const char* blanks = " \t\r\n\v\f";
    size_t b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos)
        return {};
    size_t e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // No digit has a negative value, so -1 marks a bad character without clashing with 0.
    return -1;
}

// Accepts null, so the result of a failed PEM parse can be passed in directly.
bool IsEd25519(const EVP_PKEY* key) { return key && EVP_PKEY_get_id(key) == EVP_PKEY_ED25519; }

Pkey ReadPublicKey(std::string_view text)
{
    text = Trim(text);
    if (text.empty())
        return nullptr;
    // Length alone picks the format: exactly 64 characters after trimming are read as hexadecimal,
    // and one bad digit refuses the key without trying PEM. An Ed25519 PEM block is longer than
    // that, so the two forms do not collide.
    if (text.size() == 2 * RAW_KEY_SIZE) {
        unsigned char raw[RAW_KEY_SIZE];
        for (size_t i = 0; i < RAW_KEY_SIZE; ++i) {
            int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
            if (hi < 0 || lo < 0)
                return nullptr;
            // The first digit is the high half: "a7" gives 10 * 16 + 7 = 167.
            raw[i] = static_cast<unsigned char>(hi * 16 + lo);
        }
        return Pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw, RAW_KEY_SIZE));
    }
    // The BIO reads the caller's memory in place, so the text has to outlive it; here both last
    // until the return.
    Bio bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    if (!bio)
        return nullptr;
    Pkey key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    // PEM can carry other key types, such as RSA; those parse but are dropped here.
    return IsEd25519(key.get()) ? std::move(key) : nullptr;
}

Pkey ReadPrivateKey(std::string_view text)
{
    text = Trim(text);
    if (text.empty())
        return nullptr;
    Bio bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    if (!bio)
        return nullptr;
    // An empty pass phrase callback: an encrypted key is refused rather than prompting.
    Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, [](char*, int, int, void*) { return 0; }, nullptr));
    return IsEd25519(key.get()) ? std::move(key) : nullptr;
}

// Copies the bytes out because the pointer belongs to the BIO and dies with it.
std::string BioText(BIO* bio)
{
    char* data = nullptr;
    long n = BIO_get_mem_data(bio, &data);
    return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
}

} // namespace

const char* SignatureResultName(SignatureResult result)
{
    switch (result) {
    case SignatureResult::OK: return "OK";
    case SignatureResult::MISSING_SIGNATURE: return "MISSING_SIGNATURE";
    case SignatureResult::BAD_SIGNATURE_SIZE: return "BAD_SIGNATURE_SIZE";
    case SignatureResult::BAD_PUBLIC_KEY: return "BAD_PUBLIC_KEY";
    case SignatureResult::SIGNATURE_MISMATCH: return "SIGNATURE_MISMATCH";
    case SignatureResult::BAD_PRIVATE_KEY: return "BAD_PRIVATE_KEY";
    case SignatureResult::CRYPTO_ERROR: return "CRYPTO_ERROR";
    }
    // Reached only by a value outside the enumeration, for instance one cast from an integer.
    return "UNKNOWN";
}

SignatureResult CodeSignature::CheckPublicKey(std::string_view publicKey)
{
    return ReadPublicKey(publicKey) ? SignatureResult::OK : SignatureResult::BAD_PUBLIC_KEY;
}

SignatureResult CodeSignature::Verify(std::span<const uint8_t> message, std::span<const uint8_t> signature, std::string_view publicKey)
{
    // Signature shape is checked before the key is parsed, so a missing signature is reported as
    // such even when the key is bad too.
    if (signature.empty())
        return SignatureResult::MISSING_SIGNATURE;
    if (signature.size() != SIGNATURE_SIZE)
        return SignatureResult::BAD_SIGNATURE_SIZE;
    Pkey key = ReadPublicKey(publicKey);
    if (!key)
        return SignatureResult::BAD_PUBLIC_KEY;
    MdCtx ctx(EVP_MD_CTX_new());
    // The digest argument stays null because Ed25519 does its own hashing and OpenSSL rejects a
    // separate digest for it.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return SignatureResult::CRYPTO_ERROR;
    // Ed25519 is one-shot: the whole message in one call.
    int rc = EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size());
    return rc == 1 ? SignatureResult::OK : SignatureResult::SIGNATURE_MISMATCH;
}

std::optional<SigningKeyPair> CodeSignature::GenerateKeyPair()
{
    Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key)
        return std::nullopt;
    Bio priv(BIO_new(BIO_s_mem())), pub(BIO_new(BIO_s_mem()));
    if (!priv || !pub)
        return std::nullopt;
    // The null cipher writes the private key unencrypted, the only form ReadPrivateKey can load.
    if (PEM_write_bio_PrivateKey(priv.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1
        || PEM_write_bio_PUBKEY(pub.get(), key.get()) != 1)
        return std::nullopt;
    return SigningKeyPair { BioText(priv.get()), BioText(pub.get()) };
}

SignatureResult CodeSignature::Sign(std::span<const uint8_t> message, std::string_view privateKeyPem, std::vector<uint8_t>& signature)
{
    // Cleared first so that a failure never leaves an earlier signature in the caller's vector.
    signature.clear();
    Pkey key = ReadPrivateKey(privateKeyPem);
    if (!key)
        return SignatureResult::BAD_PRIVATE_KEY;
    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return SignatureResult::CRYPTO_ERROR;
    // Goes in as the room available and comes back as the bytes written, hence the second
    // comparison after the call.
    size_t size = SIGNATURE_SIZE;
    signature.resize(size);
    if (EVP_DigestSign(ctx.get(), signature.data(), &size, message.data(), message.size()) != 1 || size != SIGNATURE_SIZE) {
        signature.clear();
        return SignatureResult::CRYPTO_ERROR;
    }
    return SignatureResult::OK;
}

std::optional<std::string> CodeSignature::PublicKeyHex(std::string_view publicKey)
{
    // Either accepted form works as input, so PEM and hexadecimal texts of one key give the same
    // output and can be compared.
    Pkey key = ReadPublicKey(publicKey);
    if (!key)
        return std::nullopt;
    unsigned char raw[RAW_KEY_SIZE];
    size_t size = sizeof(raw);
    if (EVP_PKEY_get_raw_public_key(key.get(), raw, &size) != 1 || size != RAW_KEY_SIZE)
        return std::nullopt;
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : raw) {
        // High half first, matching ReadPublicKey: 167 gives index 10, 'a', then index 7, '7'.
        hex += DIGITS[b >> 4];
        hex += DIGITS[b & 15];
    }
    return hex;
}

} // namespace Platform
