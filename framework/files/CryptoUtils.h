#pragma once
// CryptoUtils — the framework's digests and ciphers over text and bytes.
//
// What it is for
//   - Verifying downloaded files: MD5Encrypt / SHA1Encrypt of a stream, of bytes or of a file
//     (MD5File, SHA1File), as lowercase hexadecimal text.
//   - Talking to servers that expect the classic text-in, Base64-out ciphers: single DES, triple
//     DES and AES over UTF-8 text, and RC4 over text or bytes.
//   - RC4 as the two halves of its one-shot form (RC4Initalize, RC4Output); the continuing key
//     stream of a connection is RC4Crypto (framework/files/RC4Crypto.h).
//
// How to use it
//     std::string sum = CryptoUtils::MD5Encrypt(text);              // 32 lowercase hex digits
//     std::optional<std::string> fileSum = CryptoUtils::MD5File(path);
//     std::string sealed = CryptoUtils::DESEncrypt(data, "8charkey");
//     std::optional<std::string> opened = CryptoUtils::DESDecrypt(sealed, "8charkey");
//
// Rules that hold everywhere
//   - Text is converted to bytes as UTF-8, that is: the bytes of the std::string as they stand.
//     Decrypted and decoded results are those bytes again, returned as std::string (they are not
//     checked to be well-formed UTF-8).
//   - Every operation is thread-safe. The two vector settings below are read once per call.
//   - MD5, SHA-1, DES, triple DES and AES come from the system's cryptographic library; RC4 is the
//     published ARCFOUR algorithm, implemented here.
//
// Failures
//   - Argument errors raise std::invalid_argument: a DES key or IV with fewer than 8 characters
//     (or whose first 8 characters are not 8 bytes), a triple-DES key of other than 16 or 24 bytes,
//     an AES key of other than 16, 24 or 32 bytes, an empty RC4 key. The message names the call.
//   - Everything else is reported on Log::System() and answered with a neutral result, as each
//     call below says: undecodable Base64, a wrong key or damaged cipher text, an unreadable
//     stream or file, a cipher the cryptographic library cannot provide.
//
// What it will not do
//   - No authenticated encryption, no key derivation, no random IVs: these ciphers exist to talk to
//     the other side exactly as it expects, not to protect new data.
//   - Weak and semi-weak DES keys are accepted as they are.
#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Basalt {

class CryptoUtils {
public:
    CryptoUtils() = delete;

    // ---- Digests: lowercase hexadecimal, no separators ------------------------------------------

    // MD5 of the UTF-8 text, of the bytes, or of the stream read from its current position to its
    // end in blocks of STREAM_BLOCK_SIZE (never the whole content in memory). 32 characters.
    // A stream whose buffer fails is reported on System and gives "".
    static std::string MD5Encrypt(std::string_view input);
    static std::string MD5Encrypt(std::span<const uint8_t> buff);
    static std::string MD5Encrypt(std::istream& stream);

    // The middle 8 bytes (bytes 4 to 11) of the MD5 of the UTF-8 text: 16 characters, the same as
    // MD5Encrypt(input).substr(8, 16).
    static std::string MD5Encrypt16(std::string_view input);

    // SHA-1, same forms and rules as MD5Encrypt. 40 characters.
    static std::string SHA1Encrypt(std::string_view input);
    static std::string SHA1Encrypt(std::span<const uint8_t> buff);
    static std::string SHA1Encrypt(std::istream& stream);

    // MD5 / SHA-1 of a whole file given by path: the fast path for verifying downloads (reads the
    // file descriptor directly in large blocks, telling the system the reading is sequential).
    // A file that cannot be opened or read is reported on System and gives none.
    static std::optional<std::string> MD5File(const std::string& path);
    static std::optional<std::string> SHA1File(const std::string& path);

    // MD5 over bytes that come in pieces (a download hashed as it arrives, so that checking it
    // costs no second pass over the file): the same text as MD5Encrypt of the pieces joined.
    // One thread at a time; after Finish it starts again from nothing. A failure of the
    // cryptographic library is reported on System and gives "".
    class MD5Hasher {
    public:
        MD5Hasher();
        ~MD5Hasher();
        MD5Hasher(const MD5Hasher&) = delete;
        MD5Hasher& operator=(const MD5Hasher&) = delete;
        void Update(std::span<const uint8_t> bytes);
        void Update(std::string_view bytes);
        std::string Finish();

    private:
        struct Impl;
        std::unique_ptr<Impl> m_impl;
    };

    // Two uppercase hexadecimal digits per byte, no separators: {0x0A, 0xFF} gives "0AFF".
    static std::string ByteArrayToHexString(std::span<const uint8_t> data);

    // ---- Base64 (RFC 4648, standard alphabet, with padding) ------------------------------------

    static std::string Base64Encrypt(std::string_view input);

    // The text of the decoded bytes. ASCII blanks (space, tab, CR, LF) are skipped, so wrapped
    // text decodes. Anything else outside the alphabet, a length that is not a multiple of 4 or
    // padding anywhere but at the end is invalid: reported through System().Exception, giving none.
    static std::optional<std::string> Base64Decrypt(std::string_view input);

    // ---- Single DES: CBC mode, PKCS#7 padding, cipher text as Base64 ---------------------------

    // The key is the first 8 characters of `key`, the IV the first 8 characters of `iv`, or
    // DesDefaultIV() when `iv` is none. Characters are UTF-8 characters (a byte that does not start
    // a well-formed sequence counts as one); those 8 characters must be 8 bytes.
    // Raises std::invalid_argument on a short or multi-byte key or IV.
    // A failure of the cipher itself is reported on System and gives "".
    static std::string DESEncrypt(std::string_view data, std::string_view key,
                                  std::optional<std::string_view> iv = std::nullopt);

    // The inverse of DESEncrypt, with the same key and IV rules (and raises). Data that is not
    // valid Base64, or that does not decrypt with this key and IV (bad padding), is reported
    // through System().Exception and gives none.
    static std::optional<std::string> DESDecrypt(std::string_view data, std::string_view key,
                                                 std::optional<std::string_view> iv = std::nullopt);

    // ---- Triple DES: CBC mode, PKCS#7 padding, IV Des3IV(), cipher text as Base64 ---------------

    // The key is the UTF-8 bytes of `key`: 24 bytes (three keys) or 16 bytes (two keys, the first
    // used again as the third). Raises std::invalid_argument on any other length.
    // A failure of the cipher itself is reported on System and gives "".
    static std::string DES3Encrypt(std::string_view data, std::string_view key);

    // The inverse of DES3Encrypt. Any error — a key of the wrong length included — is reported
    // through System().Exception and gives "" (this call never raises).
    static std::string DES3Decrypt(std::string_view data, std::string_view key);

    // ---- AES: ECB mode, PKCS#7 padding, cipher text as Base64 -----------------------------------

    // The key is the UTF-8 bytes of `hexKey` as they stand (the text is not hex-decoded): 16, 24
    // or 32 bytes for AES-128, -192 or -256. Raises std::invalid_argument on any other length.
    // PKCS#7 always pads, so a whole number of blocks gains one block. There is no decrypting
    // counterpart. A failure of the cipher itself is reported on System and gives "".
    static std::string AesEncrypt(std::string_view toEncrypt, std::string_view hexKey);

    // ---- RC4 (ARCFOUR) --------------------------------------------------------------------------
    // Every form raises std::invalid_argument on an empty key.

    // Base64 of RC4(UTF-8 key, UTF-8 data).
    static std::string RC4Encrypt(std::string_view key, std::string_view data);
    // Text of RC4(UTF-8 key, Base64-decoded data); data that is not valid Base64 is reported
    // through System().Exception and gives none.
    static std::optional<std::string> RC4Decrypt(std::string_view key, std::string_view data);

    // RC4 over bytes; encrypting and decrypting are the same operation. `data` is transformed in
    // place and the same buffer is returned.
    static std::vector<uint8_t>& RC4Encrypt(std::span<const uint8_t> key, std::vector<uint8_t>& data);
    static std::vector<uint8_t>& RC4Decrypt(std::span<const uint8_t> key, std::vector<uint8_t>& data);

    // The RC4 key schedule: the 256-byte permutation made from the key (key index modulo its length).
    static std::array<uint8_t, 256> RC4Initalize(std::span<const uint8_t> key);
    // XORs `data` in place, from its first byte, with the key stream of a permutation made by
    // RC4Initalize (taken by value: the caller's permutation is left as it was, so two calls with
    // the same permutation use the same key stream). Returns `data`.
    static std::vector<uint8_t>& RC4Output(std::array<uint8_t, 256> key, std::vector<uint8_t>& data);
    // Exchanges s[i] and s[j]; both must be indices of s.
    static void Swap(std::span<uint8_t> s, std::size_t i, std::size_t j);

    // ---- Settings -------------------------------------------------------------------------------
    // Process-wide and replaceable at any time from any thread; a call in progress keeps the value
    // it read when it started.

    // The built-in default IV of single DES (DES_Keys): 12 34 56 78 90 AB CD EF.
    static constexpr std::array<uint8_t, 8> DES_KEYS = {0x12, 0x34, 0x56, 0x78, 0x90, 0xAB, 0xCD, 0xEF};
    // The built-in IV of triple DES: 8 zero bytes. Both sides of a triple-DES exchange must use the
    // same IV; replace it with SetDes3IV to match a peer that uses another.
    static constexpr std::array<uint8_t, 8> DES3_DEFAULT_IV = {0, 0, 0, 0, 0, 0, 0, 0};

    // The IV DESEncrypt / DESDecrypt use when the caller gives none (starts as DES_KEYS).
    static std::array<uint8_t, 8> DesDefaultIV();
    static void SetDesDefaultIV(const std::array<uint8_t, 8>& iv);

    // The IV of DES3Encrypt / DES3Decrypt (starts as DES3_DEFAULT_IV).
    static std::array<uint8_t, 8> Des3IV();
    static void SetDes3IV(const std::array<uint8_t, 8>& iv);

    // Size of one read when digesting a stream or a file.
    static constexpr std::size_t STREAM_BLOCK_SIZE = std::size_t{1} << 20;
};

} // namespace Basalt
