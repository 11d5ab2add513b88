/*
 * Turns bytes and text into digests, Base64 text and cipher output; OpenSSL does the digests, DES
 * and AES, while RC4, Base64 and hexadecimal are worked out here. A text cipher checks its key,
 * runs RunCipher or the RC4 pair, and Base64-encodes the result; decrypting undoes these steps in
 * reverse. Cipher failures travel as CryptoError to the public method, which logs them and returns
 * an empty text or none, while bad arguments leave as std::invalid_argument, except from
 * DES3Decrypt. Digest failures of the library do not throw: Digester logs the first one and then
 * yields an empty text. The shared state is a table of algorithms built on first use and two IVs
 * held in atomic words, so callers need no lock.
 */
#include "framework/files/CryptoUtils.h"

#include "framework/diagnostics/Log.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <istream>
#include <memory>
#include <numeric>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace Basalt {

namespace {

// What DESDecrypt, DES3Decrypt and friends hand to Logger::Exception: the message names the call.
class CryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Makes a view, not a copy: the text must outlive the span. A temporary passed here lasts only to
// the end of the full expression that uses it.
std::span<const uint8_t> AsBytes(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Copies by pointer and length, so zero bytes inside the data are kept rather than ending the
// text.
std::string AsText(std::span<const uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Drains OpenSSL's per-thread error queue into one line, so a failure never leaks into a later,
// unrelated call on the same thread.
std::string OpenSslError()
{
    std::string text;
    // ERR_get_error removes the oldest entry as it returns it and gives 0 once the queue is empty,
    // which ends the loop and puts the errors in the order they were raised.
    while (unsigned long code = ERR_get_error()) {
        char line[256];
        ERR_error_string_n(code, line, sizeof line);
        if (!text.empty())
            text += "; ";
        text += line;
    }
    return text.empty() ? std::string("no detail from the cryptographic library") : text;
}

// ---- OpenSSL algorithms, fetched once ------------------------------------------------------------

// Single DES lives in OpenSSL 3's "legacy" provider. Loading a provider explicitly switches off the
// implicit loading of "default", so both are loaded, once, before anything is fetched.
struct Algorithms {
    // A pointer stays null when its algorithm could not be fetched. Digester and RunCipher test
    // for that, so one missing algorithm fails only the calls that need it.
    const EVP_MD* md5 = nullptr;
    const EVP_MD* sha1 = nullptr;
    const EVP_CIPHER* desCbc = nullptr;
    const EVP_CIPHER* des2Cbc = nullptr;
    const EVP_CIPHER* des3Cbc = nullptr;
    // Indexed by key size: 0 for 16 bytes, 1 for 24 and 2 for 32, the order AesEncrypt relies on.
    const EVP_CIPHER* aesEcb[3] = {nullptr, nullptr, nullptr};

    Algorithms()
    {
        if (OSSL_PROVIDER_load(nullptr, "default") == nullptr)
            Log::System().Error("CryptoUtils - The cryptographic library's \"default\" provider could not be loaded: {0}",
                                OpenSslError());
        if (OSSL_PROVIDER_load(nullptr, "legacy") == nullptr)
            Log::System().Error("CryptoUtils - The cryptographic library's \"legacy\" provider could not be loaded, "
                                "so single DES is unavailable (DESEncrypt and DESDecrypt will fail): {0}",
                                OpenSslError());
        // Fetching must come after both providers are loaded, since a fetch finds only what the
        // loaded providers offer.
        md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
        sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
        desCbc = EVP_CIPHER_fetch(nullptr, "DES-CBC", nullptr);
        des2Cbc = EVP_CIPHER_fetch(nullptr, "DES-EDE-CBC", nullptr);
        des3Cbc = EVP_CIPHER_fetch(nullptr, "DES-EDE3-CBC", nullptr);
        aesEcb[0] = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
        aesEcb[1] = EVP_CIPHER_fetch(nullptr, "AES-192-ECB", nullptr);
        aesEcb[2] = EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr);
        // A failed fetch leaves entries in this thread's error queue; without clearing them, the
        // next OpenSslError() here would report them as part of another failure.
        ERR_clear_error();
    }
};

// Thread-safe one-time initialisation; the fetched algorithms live as long as the process.
const Algorithms& Algs()
{
    static const Algorithms algorithms;
    return algorithms;
}

// ---- Hexadecimal ---------------------------------------------------------------------------------

std::string Hex(std::span<const uint8_t> data, const char* digits)
{
    // The size is fixed up front and each byte fills two places, high half first: 0xAF writes
    // digits[10] and then digits[15]. `digits` must hold 16 characters.
    std::string text(data.size() * 2, '\0');
    for (std::size_t n = 0; n < data.size(); ++n) {
        text[2 * n] = digits[data[n] >> 4];
        text[2 * n + 1] = digits[data[n] & 0x0F];
    }
    return text;
}

std::string HexLower(std::span<const uint8_t> data) { return Hex(data, "0123456789abcdef"); }

// ---- Digests -------------------------------------------------------------------------------------

struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Incremental digest; every failure is reported on System under the caller's name.
class Digester {
public:
    // Keeps the `origin` pointer without copying the text, so it must outlive the object; the
    // callers here pass string literals. m_ok is already true when the body runs, which lets
    // Fail() log from inside the constructor.
    Digester(const EVP_MD* md, const char* origin) : m_origin(origin)
    {
        if (md == nullptr) {
            Fail("The digest is not available from the cryptographic library.");
            return;
        }
        m_ctx.reset(EVP_MD_CTX_new());
        if (!m_ctx || EVP_DigestInit_ex2(m_ctx.get(), md, nullptr) != 1)
            Fail(OpenSslError());
    }

    // Lets a caller give up before reading a whole stream or file for a digest that could not be
    // started.
    bool Ok() const { return m_ok; }

    void Update(const void* data, std::size_t size)
    {
        // After a failure m_context use stops here, as m_ctx may be null. Empty pieces are skipped
        // too, so the null data pointer of an empty span never reaches the library.
        if (m_ok && size > 0 && EVP_DigestUpdate(m_ctx.get(), data, size) != 1)
            Fail(OpenSslError());
    }

    // The lowercase hexadecimal digest, or "" after a failure.
    std::string Finish()
    {
        // Good for one call per object: finalising ends the context, and further input would need
        // a new initialisation. MD5Hasher::Finish() replaces the whole object for this reason.
        if (!m_ok)
            return {};
        uint8_t digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (EVP_DigestFinal_ex(m_ctx.get(), digest, &size) != 1) {
            Fail(OpenSslError());
            return {};
        }
        // `size` is the length the library reports, 16 bytes for MD5 and 20 for SHA-1, so only
        // that part of the larger buffer becomes text.
        return HexLower({digest, size});
    }

    // Logs only while m_ok is still true, so a digest that fails early and is fed many more blocks
    // leaves one message instead of one per block.
    void Fail(const std::string& reason)
    {
        if (m_ok)
            Log::System().Error("{0} - Digest failed: {1}", m_origin, reason);
        m_ok = false;
    }

private:
    const char* m_origin;
    MdCtx m_ctx;
    bool m_ok = true;
};

// Empty input is valid and gives the digest of zero bytes; an empty result therefore means
// failure.
std::string DigestBytes(const EVP_MD* md, std::span<const uint8_t> data, const char* origin)
{
    Digester digester(md, origin);
    digester.Update(data.data(), data.size());
    return digester.Finish();
}

std::string DigestStream(const EVP_MD* md, std::istream& stream, const char* origin)
{
    // A stream in a failed state (an ifstream that did not open, say) would read as empty and give
    // the digest of nothing: a wrong answer that looks right.
    std::streambuf* buffer = stream.rdbuf();
    if (buffer == nullptr || stream.fail()) {
        Log::System().Error("{0} - The stream cannot be read (no buffer or a failed state).", origin);
        return {};
    }
    Digester digester(md, origin);
    if (!digester.Ok())
        return {};
    // sgetn with a block larger than the stream's own buffer lets a file buffer read straight into
    // ours: one system call per block, no copy.
    std::unique_ptr<char[]> block(new char[CryptoUtils::STREAM_BLOCK_SIZE]);
    try {
        for (;;) {
            // Reading goes to the buffer directly, so the stream's own flags do not change at the
            // end of the data. A short count is not the end; only zero or less stops the loop.
            const std::streamsize got = buffer->sgetn(block.get(), static_cast<std::streamsize>(CryptoUtils::STREAM_BLOCK_SIZE));
            if (got <= 0)
                break;
            digester.Update(block.get(), static_cast<std::size_t>(got));
        }
    } catch (const std::exception& ex) {
        // Since the buffer was called behind the stream's back, the stream has not noted the
        // exception itself; badbit tells the caller that it can no longer be relied on.
        stream.setstate(std::ios::badbit);
        Log::System().Error("{0} - Reading the stream failed: {1}", origin, ex.what());
        return {};
    }
    return digester.Finish();
}

// Owns the descriptor for the scope of DigestFile, so each early return there closes it. A
// negative value, from a failed open, is left alone.
struct FileDescriptor {
    int fd;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// None stands for any failure; an empty file is no failure and gives the digest of zero bytes.
std::optional<std::string> DigestFile(const EVP_MD* md, const std::string& path, const char* origin)
{
    FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        Log::System().Error("{0} - Failed to open \"{1}\": {2}", origin, path, std::strerror(errno));
        return std::nullopt;
    }
    // Read-ahead as far as the system will go: the whole file is read once, front to back.
    (void)::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    Digester digester(md, origin);
    if (!digester.Ok())
        return std::nullopt;
    std::unique_ptr<char[]> block(new char[CryptoUtils::STREAM_BLOCK_SIZE]);
    for (;;) {
        const ssize_t got = ::read(file.fd, block.get(), CryptoUtils::STREAM_BLOCK_SIZE);
        if (got == 0)
            break;
        if (got < 0) {
            // A signal interrupted the read before any byte arrived, so the file position has not
            // moved and the same read is simply tried again.
            if (errno == EINTR)
                continue;
            Log::System().Error("{0} - Failed to read \"{1}\": {2}", origin, path, std::strerror(errno));
            return std::nullopt;
        }
        digester.Update(block.get(), static_cast<std::size_t>(got));
    }
    std::string digest = digester.Finish();
    // A finished digest has at least one byte and so is never empty text; an empty one means a
    // failure that Digester has already logged.
    if (digest.empty())
        return std::nullopt;
    return digest;
}

// ---- Base64 --------------------------------------------------------------------------------------

constexpr char BASE64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64Encode(std::span<const uint8_t> data)
{
    std::string text;
    // Rounds up to whole groups of three bytes, four characters each: 4 bytes give (4 + 2) / 3 * 4
    // = 8 characters, the exact final length.
    text.reserve((data.size() + 2) / 3 * 4);
    std::size_t n = 0;
    for (; n + 3 <= data.size(); n += 3) {
        // Three bytes form a 24-bit number that is cut into four 6-bit indices, highest first: 4D
        // 61 6E gives 19, 22, 5, 46, which is "TWFu".
        const uint32_t v = (uint32_t{data[n]} << 16) | (uint32_t{data[n + 1]} << 8) | data[n + 2];
        text += BASE64_ALPHABET[(v >> 18) & 63];
        text += BASE64_ALPHABET[(v >> 12) & 63];
        text += BASE64_ALPHABET[(v >> 6) & 63];
        text += BASE64_ALPHABET[v & 63];
    }
    const std::size_t rest = data.size() - n;
    if (rest > 0) {
        // One or two bytes are left, and the missing low bits count as zero. One byte gives two
        // characters and "==": 4D becomes indices 19 and 16, so "TQ==". Two bytes give three
        // characters and a single '='.
        uint32_t v = uint32_t{data[n]} << 16;
        if (rest == 2)
            v |= uint32_t{data[n + 1]} << 8;
        text += BASE64_ALPHABET[(v >> 18) & 63];
        text += BASE64_ALPHABET[(v >> 12) & 63];
        text += rest == 2 ? BASE64_ALPHABET[(v >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

// Both markers are negative so that they cannot be mistaken for a real index, 0 to 63.
constexpr int8_t BASE64_BLANK = -2;
constexpr int8_t BASE64_INVALID = -1;

// Every entry starts as invalid and the alphabet and blanks then overwrite theirs. '=' stays
// invalid, which is why the decoder must test for it before it rejects invalid characters.
constexpr std::array<int8_t, 256> MakeBase64Table()
{
    std::array<int8_t, 256> table{};
    for (auto& entry : table)
        entry = BASE64_INVALID;
    for (int n = 0; n < 64; ++n)
        table[static_cast<uint8_t>(BASE64_ALPHABET[n])] = static_cast<int8_t>(n);
    for (char blank : {' ', '\t', '\r', '\n'})
        table[static_cast<uint8_t>(blank)] = BASE64_BLANK;
    return table;
}

constexpr std::array<int8_t, 256> BASE64_TABLE = MakeBase64Table();

// The decoded bytes (as a std::string), or none when the text is not valid Base64.
std::optional<std::string> Base64Decode(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    uint32_t quad = 0;
    int filled = 0;   // sextets in `quad`
    int padding = 0;  // '=' seen; only blanks and more '=' may follow
    for (const char c : text) {
        // The cast matters where char is signed: a byte above 0x7F would otherwise become a
        // negative index.
        const int8_t value = BASE64_TABLE[static_cast<uint8_t>(c)];
        if (value == BASE64_BLANK)
            continue;
        if (c == '=') {
            // Padding completes a quad of which at least two sextets are data.
            if (filled + padding < 2 || ++padding > 2)
                return std::nullopt;
            if (filled + padding == 4) {
                // Two sextets hold 12 bits, of which the top 8 are data: "TQ" is 19 * 64 + 16 =
                // 1232, and 1232 >> 4 is 77, or 4D. Three sextets hold 18 bits and give two bytes.
                // The spare low bits are dropped without being checked.
                if (filled == 2) {
                    bytes += static_cast<char>(quad >> 4);
                } else {
                    bytes += static_cast<char>(quad >> 10);
                    bytes += static_cast<char>(quad >> 2);
                }
                // Marks the quad as complete, while `padding` is kept on purpose: it makes any
                // later data character invalid.
                filled = 0;
            }
            continue;
        }
        if (value == BASE64_INVALID || padding > 0)
            return std::nullopt;
        quad = (quad << 6) | static_cast<uint32_t>(value);
        if (++filled == 4) {
            // Each cast keeps the low 8 bits, so the shifts pick out the three bytes without
            // masks.
            bytes += static_cast<char>(quad >> 16);
            bytes += static_cast<char>(quad >> 8);
            bytes += static_cast<char>(quad);
            quad = 0;
            filled = 0;
        }
    }
    // Catches text that stops inside a quad, such as "TQ" or "TQ=", since unpadded input is not
    // accepted. Empty or all-blank text passes and decodes to an empty string, which differs from
    // none.
    if (filled != 0)
        return std::nullopt;
    return bytes;
}

// ---- Block ciphers -------------------------------------------------------------------------------

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// One whole PKCS#7-padded pass of a block cipher. Throws CryptoError naming `origin`.
std::string RunCipher(const EVP_CIPHER* cipher, bool encrypt, std::span<const uint8_t> key,
                      const uint8_t* iv, std::span<const uint8_t> input, const char* origin)
{
    const std::string prefix = std::string(origin) + " - ";
    if (cipher == nullptr)
        throw CryptoError(prefix + "The cipher is not available from the cryptographic library.");
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    // Only pointers are passed, so the library cannot see how long the key and IV really are:
    // callers must check both lengths first. A null `iv` is for ECB, which uses none.
    if (!ctx || EVP_CipherInit_ex2(ctx.get(), cipher, key.data(), iv, encrypt ? 1 : 0, nullptr) != 1)
        throw CryptoError(prefix + "The cipher could not be set up: " + OpenSslError());

    const std::size_t blockSize = static_cast<std::size_t>(EVP_CIPHER_get_block_size(cipher));
    // Padding adds between one byte and a whole block, so one extra block is room enough: 8 bytes
    // under DES become 16. The surplus is cut off at the end.
    std::string output(input.size() + blockSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    std::size_t written = 0;
    // EVP counts in int; feed very large inputs in slices.
    constexpr std::size_t SLICE = std::size_t{1} << 30;
    for (std::size_t done = 0; done < input.size();) {
        const std::size_t size = std::min(SLICE, input.size() - done);
        int produced = 0;
        if (EVP_CipherUpdate(ctx.get(), out + written, &produced, input.data() + done, static_cast<int>(size)) != 1)
            throw CryptoError(prefix + "The cipher failed: " + OpenSslError());
        // Advances by what was produced, not by what was fed: the cipher holds back incomplete
        // blocks, and when decrypting also the last full one, until the final call.
        written += static_cast<std::size_t>(produced);
        done += size;
    }
    int produced = 0;
    // When decrypting, this is where the padding and the whole number of blocks are checked; empty
    // input fails as well. Padding is the only sign of a wrong key, so by chance a wrong key can
    // pass and return noise.
    if (EVP_CipherFinal_ex(ctx.get(), out + written, &produced) != 1) {
        if (encrypt)
            throw CryptoError(prefix + "The cipher failed: " + OpenSslError());
        throw CryptoError(prefix + "The data does not decrypt with this key and IV (" + OpenSslError() + ").");
    }
    written += static_cast<std::size_t>(produced);
    output.resize(written);
    return output;
}

// Byte length of the first `count` UTF-8 characters of `text`, or none when it has fewer. A byte that
// does not start a well-formed sequence counts as one character, so binary keys keep their length.
std::optional<std::size_t> PrefixBytes(std::string_view text, std::size_t count)
{
    // False beyond the end of the text, so a sequence cut short is not well formed and its lead
    // byte counts alone.
    auto continuation = [&](std::size_t at, uint8_t low, uint8_t high) {
        if (at >= text.size())
            return false;
        const auto byte = static_cast<uint8_t>(text[at]);
        return byte >= low && byte <= high;
    };
    std::size_t at = 0;
    for (std::size_t n = 0; n < count; ++n) {
        if (at >= text.size())
            return std::nullopt;
        const auto lead = static_cast<uint8_t>(text[at]);
        // Stays 1 for ASCII and for every byte that starts no valid sequence. C0 and C1 are left
        // out of the two-byte range below because they could only begin overlong forms.
        std::size_t length = 1;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = continuation(at + 1, 0x80, 0xBF) ? 2 : 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            // The second byte has a narrower range after two leads: E0 needs at least A0, or the
            // form is overlong, and ED at most 9F, or it encodes a surrogate.
            const uint8_t low = lead == 0xE0 ? 0xA0 : 0x80;
            const uint8_t high = lead == 0xED ? 0x9F : 0xBF;
            length = continuation(at + 1, low, high) && continuation(at + 2, 0x80, 0xBF) ? 3 : 1;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            // In the same way F0 needs at least 90 to avoid an overlong form, and F4 at most 8F to
            // stay within U+10FFFF.
            const uint8_t low = lead == 0xF0 ? 0x90 : 0x80;
            const uint8_t high = lead == 0xF4 ? 0x8F : 0xBF;
            length = continuation(at + 1, low, high) && continuation(at + 2, 0x80, 0xBF) && continuation(at + 3, 0x80, 0xBF)
                         ? 4
                         : 1;
        }
        at += length;
    }
    return at;
}

constexpr std::size_t DES_BLOCK = 8;

// The 8 key or IV bytes of single DES: the first 8 characters of `text`.
std::string_view DesEightBytes(std::string_view text, const char* what, const char* origin)
{
    // Counts characters first and bytes second, to tell a short text from a multi-byte one. Eight
    // characters with one two-byte letter among them give 9 and are refused below, while anything
    // after the eighth character is ignored.
    const std::optional<std::size_t> size = PrefixBytes(text, DES_BLOCK);
    if (!size)
        throw std::invalid_argument(std::string(origin) + " - The " + what + " must have at least 8 characters.");
    if (*size != DES_BLOCK)
        throw std::invalid_argument(std::string(origin) + " - The first 8 characters of the " + what +
                                    " must be single-byte characters (8 bytes).");
    // The result is a view into the caller's text, valid only as long as that text.
    return text.substr(0, DES_BLOCK);
}

// The first byte ends up highest: 12 34 56 78 90 AB CD EF becomes 0x1234567890ABCDEF. Unpack must
// keep the same order.
constexpr uint64_t Pack(const std::array<uint8_t, 8>& bytes)
{
    uint64_t value = 0;
    for (const uint8_t byte : bytes)
        value = (value << 8) | byte;
    return value;
}

constexpr std::array<uint8_t, 8> Unpack(uint64_t value)
{
    std::array<uint8_t, 8> bytes{};
    // Fills from index 7 down to 0, taking the lowest byte each time. The test comes before the
    // decrement, so the unsigned counter stops properly at zero.
    for (std::size_t n = 8; n-- > 0; value >>= 8)
        bytes[n] = static_cast<uint8_t>(value);
    return bytes;
}

// Eight bytes fit one atomic word: readers never see half of a replaced IV.
constinit std::atomic<uint64_t> s_desDefaultIV{Pack(CryptoUtils::DES_KEYS)};
// constinit gives both words their values before any run-time initialiser, so a static object
// elsewhere can already encrypt during start-up.
constinit std::atomic<uint64_t> s_des3IV{Pack(CryptoUtils::DES3_DEFAULT_IV)};

// A 16-byte key is the two-key form (K1 K2 K1), a 24-byte key the three-key form.
const EVP_CIPHER* Des3CipherFor(std::size_t keySize, const char* origin)
{
    // Picks the cipher whose key length equals the size given, as RunCipher does not check it. The
    // result can be null when the fetch failed; RunCipher reports that case.
    if (keySize == 24)
        return Algs().des3Cbc;
    if (keySize == 16)
        return Algs().des2Cbc;
    throw std::invalid_argument(std::string(origin) + " - The key must be 16 or 24 bytes, not " +
                                std::to_string(keySize) + ".");
}

void RequireRc4Key(std::span<const uint8_t> key, const char* origin)
{
    // Without this check the key schedule would take an index modulo zero.
    if (key.empty())
        throw std::invalid_argument(std::string(origin) + " - The key is empty; RC4 needs at least one key byte.");
}

} // namespace

// ---- Digests -------------------------------------------------------------------------------------

std::string CryptoUtils::MD5Encrypt(std::string_view input)
{
    return DigestBytes(Algs().md5, AsBytes(input), "CryptoUtils.MD5Encrypt()");
}

std::string CryptoUtils::MD5Encrypt(std::span<const uint8_t> buff)
{
    return DigestBytes(Algs().md5, buff, "CryptoUtils.MD5Encrypt()");
}

std::string CryptoUtils::MD5Encrypt(std::istream& stream)
{
    return DigestStream(Algs().md5, stream, "CryptoUtils.MD5Encrypt()");
}

std::string CryptoUtils::MD5Encrypt16(std::string_view input)
{
    const std::string full = DigestBytes(Algs().md5, AsBytes(input), "CryptoUtils.MD5Encrypt16()");
    // The empty text of a failed digest must be passed through, because substr(8, ...) on it would
    // throw std::out_of_range. Two digits per byte put bytes 4 to 11 at characters 8 to 23.
    return full.empty() ? full : full.substr(8, 16);
}

std::string CryptoUtils::SHA1Encrypt(std::string_view input)
{
    return DigestBytes(Algs().sha1, AsBytes(input), "CryptoUtils.SHA1Encrypt()");
}

std::string CryptoUtils::SHA1Encrypt(std::span<const uint8_t> buff)
{
    return DigestBytes(Algs().sha1, buff, "CryptoUtils.SHA1Encrypt()");
}

std::string CryptoUtils::SHA1Encrypt(std::istream& stream)
{
    return DigestStream(Algs().sha1, stream, "CryptoUtils.SHA1Encrypt()");
}

// Keeps Digester and the OpenSSL types out of the header.
struct CryptoUtils::MD5Hasher::Impl {
    Impl() : digester(Algs().md5, "CryptoUtils.MD5Hasher") { }
    Digester digester;
};

CryptoUtils::MD5Hasher::MD5Hasher() : m_impl(std::make_unique<Impl>()) { }

// Defined here, where Impl is complete; the unique_ptr could not delete it from the header.
CryptoUtils::MD5Hasher::~MD5Hasher() = default;

void CryptoUtils::MD5Hasher::Update(std::span<const uint8_t> bytes) { m_impl->digester.Update(bytes.data(), bytes.size()); }

void CryptoUtils::MD5Hasher::Update(std::string_view bytes) { m_impl->digester.Update(bytes.data(), bytes.size()); }

std::string CryptoUtils::MD5Hasher::Finish()
{
    std::string digest = m_impl->digester.Finish();
    // A finalised digest cannot take more data and a failed one stays failed, so a fresh Impl
    // replaces it either way: a failure does not carry over into the next run.
    m_impl = std::make_unique<Impl>();
    return digest;
}

std::optional<std::string> CryptoUtils::MD5File(const std::string& path)
{
    return DigestFile(Algs().md5, path, "CryptoUtils.MD5File()");
}

std::optional<std::string> CryptoUtils::SHA1File(const std::string& path)
{
    return DigestFile(Algs().sha1, path, "CryptoUtils.SHA1File()");
}

std::string CryptoUtils::ByteArrayToHexString(std::span<const uint8_t> data)
{
    return Hex(data, "0123456789ABCDEF");
}

// ---- Base64 --------------------------------------------------------------------------------------

std::string CryptoUtils::Base64Encrypt(std::string_view input)
{
    return Base64Encode(AsBytes(input));
}

std::optional<std::string> CryptoUtils::Base64Decrypt(std::string_view input)
{
    std::optional<std::string> bytes = Base64Decode(input);
    if (!bytes)
        Log::System().Exception(CryptoError("CryptoUtils.Base64Decrypt() - The input is not valid Base64."));
    return bytes;
}

// ---- Single DES ----------------------------------------------------------------------------------

std::string CryptoUtils::DESEncrypt(std::string_view data, std::string_view key, std::optional<std::string_view> iv)
{
    constexpr const char* ORIGIN = "CryptoUtils.DESEncrypt()";
    // The key and IV checks stand outside the try block so that std::invalid_argument reaches the
    // caller; the handler below takes only CryptoError.
    const std::string_view keyBytes = DesEightBytes(key, "key", ORIGIN);
    // A local copy, read once: ivBytes may point into it, so it must live until RunCipher returns,
    // and a concurrent SetDesDefaultIV cannot alter it halfway.
    const std::array<uint8_t, 8> defaultIV = DesDefaultIV();
    const uint8_t* ivBytes = iv ? AsBytes(DesEightBytes(*iv, "IV", ORIGIN)).data() : defaultIV.data();
    try {
        // The cipher text is a temporary that lives until the whole statement ends, long enough
        // for the span over it. 8 bytes of data give 16 of cipher text and 24 characters of
        // Base64.
        return Base64Encode(AsBytes(RunCipher(Algs().desCbc, true, AsBytes(keyBytes), ivBytes, AsBytes(data), ORIGIN)));
    } catch (const CryptoError& ex) {
        Log::System().Exception(ex);
        return {};
    }
}

std::optional<std::string> CryptoUtils::DESDecrypt(std::string_view data, std::string_view key,
                                                   std::optional<std::string_view> iv)
{
    constexpr const char* ORIGIN = "CryptoUtils.DESDecrypt()";
    const std::string_view keyBytes = DesEightBytes(key, "key", ORIGIN);
    const std::array<uint8_t, 8> defaultIV = DesDefaultIV();
    const uint8_t* ivBytes = iv ? AsBytes(DesEightBytes(*iv, "IV", ORIGIN)).data() : defaultIV.data();
    try {
        const std::optional<std::string> sealed = Base64Decode(data);
        // Thrown rather than logged here, so that bad Base64 and a failed decryption leave through
        // the same handler.
        if (!sealed)
            throw CryptoError(std::string(ORIGIN) + " - The data is not valid Base64.");
        return RunCipher(Algs().desCbc, false, AsBytes(keyBytes), ivBytes, AsBytes(*sealed), ORIGIN);
    } catch (const CryptoError& ex) {
        Log::System().Exception(ex);
        return std::nullopt;
    }
}

// ---- Triple DES ----------------------------------------------------------------------------------

std::string CryptoUtils::DES3Encrypt(std::string_view data, std::string_view key)
{
    constexpr const char* ORIGIN = "CryptoUtils.DES3Encrypt()";
    // Chosen before the try block, so a key of the wrong length raises instead of being logged.
    const EVP_CIPHER* cipher = Des3CipherFor(key.size(), ORIGIN);
    const std::array<uint8_t, 8> iv = Des3IV();
    try {
        return Base64Encode(AsBytes(RunCipher(cipher, true, AsBytes(key), iv.data(), AsBytes(data), ORIGIN)));
    } catch (const CryptoError& ex) {
        Log::System().Exception(ex);
        return {};
    }
}

std::string CryptoUtils::DES3Decrypt(std::string_view data, std::string_view key)
{
    constexpr const char* ORIGIN = "CryptoUtils.DES3Decrypt()";
    // Unlike in DES3Encrypt, the key check is inside the try block and the handler takes
    // std::exception, so a wrong key length is logged as well. An empty result can thus be a
    // failure or an empty plain text.
    try {
        const EVP_CIPHER* cipher = Des3CipherFor(key.size(), ORIGIN);
        const std::array<uint8_t, 8> iv = Des3IV();
        const std::optional<std::string> sealed = Base64Decode(data);
        if (!sealed)
            throw CryptoError(std::string(ORIGIN) + " - The data is not valid Base64.");
        return RunCipher(cipher, false, AsBytes(key), iv.data(), AsBytes(*sealed), ORIGIN);
    } catch (const std::exception& ex) {
        Log::System().Exception(ex);
        return {};
    }
}

// ---- AES -----------------------------------------------------------------------------------------

std::string CryptoUtils::AesEncrypt(std::string_view toEncrypt, std::string_view hexKey)
{
    constexpr const char* ORIGIN = "CryptoUtils.AesEncrypt()";
    const EVP_CIPHER* cipher = nullptr;
    switch (hexKey.size()) {
    case 16: cipher = Algs().aesEcb[0]; break;
    case 24: cipher = Algs().aesEcb[1]; break;
    case 32: cipher = Algs().aesEcb[2]; break;
    default:
        throw std::invalid_argument(std::string(ORIGIN) + " - The key must be 16, 24 or 32 bytes, not " +
                                    std::to_string(hexKey.size()) + ".");
    }
    try {
        // ECB takes no IV, hence the null pointer. 16 bytes of text gain a full block of padding:
        // 32 bytes of cipher text, 44 characters of Base64.
        return Base64Encode(AsBytes(RunCipher(cipher, true, AsBytes(hexKey), nullptr, AsBytes(toEncrypt), ORIGIN)));
    } catch (const CryptoError& ex) {
        Log::System().Exception(ex);
        return {};
    }
}

// ---- RC4 -----------------------------------------------------------------------------------------

std::string CryptoUtils::RC4Encrypt(std::string_view key, std::string_view data)
{
    // RC4Initalize makes the same check under its own name; checking here first makes the message
    // name the method the caller used.
    RequireRc4Key(AsBytes(key), "CryptoUtils.RC4Encrypt()");
    std::vector<uint8_t> bytes(data.begin(), data.end());
    RC4Output(RC4Initalize(AsBytes(key)), bytes);
    return Base64Encode(bytes);
}

std::optional<std::string> CryptoUtils::RC4Decrypt(std::string_view key, std::string_view data)
{
    constexpr const char* ORIGIN = "CryptoUtils.RC4Decrypt()";
    // Comes before the Base64 decoding, so an empty key raises even when the data is invalid too.
    RequireRc4Key(AsBytes(key), ORIGIN);
    const std::optional<std::string> sealed = Base64Decode(data);
    if (!sealed) {
        Log::System().Exception(CryptoError(std::string(ORIGIN) + " - The data is not valid Base64."));
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(sealed->begin(), sealed->end());
    RC4Output(RC4Initalize(AsBytes(key)), bytes);
    return AsText(bytes);
}

std::vector<uint8_t>& CryptoUtils::RC4Encrypt(std::span<const uint8_t> key, std::vector<uint8_t>& data)
{
    RequireRc4Key(key, "CryptoUtils.RC4Encrypt()");
    // The permutation is complete before the first data byte changes, so `key` may even be a view
    // of `data`.
    return RC4Output(RC4Initalize(key), data);
}

std::vector<uint8_t>& CryptoUtils::RC4Decrypt(std::span<const uint8_t> key, std::vector<uint8_t>& data)
{
    RequireRc4Key(key, "CryptoUtils.RC4Decrypt()");
    return RC4Output(RC4Initalize(key), data);
}

std::array<uint8_t, 256> CryptoUtils::RC4Initalize(std::span<const uint8_t> key)
{
    RequireRc4Key(key, "CryptoUtils.RC4Initalize()");
    std::array<uint8_t, 256> s;
    std::iota(s.begin(), s.end(), uint8_t{0});
    uint32_t j = 0;
    for (uint32_t i = 0; i < 256; ++i) {
        // The mask keeps j within 0 to 255 and the modulo repeats a short key. With key bytes 4B
        // 65 79, j is 0 + 0 + 75 = 75 at the first step and 75 + 1 + 101 = 177 at the second.
        j = (j + s[i] + key[i % key.size()]) & 0xFF;
        // Swapping only reorders s, so each value from 0 to 255 stays in it exactly once.
        Swap(s, i, j);
    }
    return s;
}

std::vector<uint8_t>& CryptoUtils::RC4Output(std::array<uint8_t, 256> key, std::vector<uint8_t>& data)
{
    // Both counters start at zero on each call, so data split over two calls with the same
    // permutation does not give the output of one call over the whole.
    uint32_t i = 0;
    uint32_t j = 0;
    for (uint8_t& byte : data) {
        // Advances before use, so the first byte works with key[1]. This order, and the swap
        // before the lookup, define the key stream; changing either would break the exchange with
        // other RC4 implementations.
        i = (i + 1) & 0xFF;
        j = (j + key[i]) & 0xFF;
        Swap(key, i, j);
        byte ^= key[(key[i] + key[j]) & 0xFF];
    }
    return data;
}

void CryptoUtils::Swap(std::span<uint8_t> s, std::size_t i, std::size_t j)
{
    // Holding a copy makes i == j harmless, which both RC4 loops can produce. The indices are not
    // checked.
    const uint8_t held = s[i];
    s[i] = s[j];
    s[j] = held;
}

// ---- Settings ------------------------------------------------------------------------------------

std::array<uint8_t, 8> CryptoUtils::DesDefaultIV()
{
    // Relaxed order is enough because the word is the whole value: no other data depends on having
    // seen it.
    return Unpack(s_desDefaultIV.load(std::memory_order_relaxed));
}

void CryptoUtils::SetDesDefaultIV(const std::array<uint8_t, 8>& iv)
{
    s_desDefaultIV.store(Pack(iv), std::memory_order_relaxed);
}

std::array<uint8_t, 8> CryptoUtils::Des3IV()
{
    return Unpack(s_des3IV.load(std::memory_order_relaxed));
}

void CryptoUtils::SetDes3IV(const std::array<uint8_t, 8>& iv)
{
    // A word of its own, so replacing this IV leaves the default IV of single DES untouched.
    s_des3IV.store(Pack(iv), std::memory_order_relaxed);
}

} // namespace Basalt
