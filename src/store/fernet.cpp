/*
 * Builds and checks Fernet tokens on top of the function table from libCrypto(). A token is
 * assembled as header, ciphertext and then an HMAC over both. Decryption goes the other way: the
 * text is decoded, the HMAC is compared, and only then are the blocks decrypted and the padding
 * stripped. The helpers hold no state of their own, and each asks libCrypto() for the table. When
 * the library is not loaded they report failure, which the public methods pass on as an empty
 * array or nothing.
 */
#include "store/fernet.h"

#include <QDateTime>
#include <QtEndian>

#include "store/libcrypto.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace varek {

namespace {

constexpr unsigned char VERSION = 0x80;
constexpr int HEADER_LEN = 1 + 8 + 16; // version, timestamp, IV
constexpr int HMAC_LEN = 32;
constexpr int BLOCK = 16;
// Part of the key's definition: another count derives another key from the same passphrase and
// salt, and tokens made under the old key would then fail the HMAC check.
constexpr int PBKDF2_ITERATIONS = 100000;

constexpr auto B64_URL = QByteArray::Base64UrlEncoding;

// Made only once the library is loaded.
struct CipherCtxFree {
    // Uses the table without a null check. unique_ptr calls this for non-null contexts only, and
    // such a context can only have come from a loaded table.
    void operator()(EVP_CIPHER_CTX* c) const { libCrypto()->cipherCtxFree(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// The pointer is valid only while `b` lives and is not modified.
const unsigned char* u(const QByteArray& b) {
    return reinterpret_cast<const unsigned char*>(b.constData());
}

// The array reference fixes the output size at compile time. The result is true only when the
// library is loaded, the call succeeds and exactly 32 bytes were written, so a caller that gets
// true may use libCrypto() without checking it again.
bool hmacSha256(const QByteArray& key, const unsigned char* data, size_t size, unsigned char (&out)[HMAC_LEN]) {
    const LibCrypto* crypto = libCrypto();
    unsigned int outLen = 0;
    return crypto &&
           crypto->hmac(crypto->sha256(), key.constData(), static_cast<int>(key.size()), data, size, out, &outLen) &&
           outLen == HMAC_LEN;
}

std::optional<QByteArray> hmacSha256(const QByteArray& key, const QByteArray& data) {
    unsigned char out[HMAC_LEN];
    if (!hmacSha256(key, u(data), static_cast<size_t>(data.size()), out))
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(out), HMAC_LEN);
}

// AES-128-CBC decryption of whole blocks in place, without padding.
bool aesCbcDecryptInPlace(const QByteArray& key, const unsigned char* iv, unsigned char* data, int len) {
    const LibCrypto* crypto = libCrypto();
    if (!crypto)
        return false;
    // The context is freed on every return path by its deleter.
    CipherCtx ctx(crypto->cipherCtxNew());
    if (!ctx || crypto->cipherInit(ctx.get(), crypto->aes128Cbc(), nullptr, u(key), iv, 0) != 1 ||
        crypto->cipherCtxSetPadding(ctx.get(), 0) != 1)
        return false;
    int len1 = 0, len2 = 0;
    // Input and output are the same pointer, which OpenSSL allows for an exact overlap. With
    // padding off, the length must be a multiple of 16 or the final call fails. The sum check
    // confirms that every byte was written.
    return crypto->cipherUpdate(ctx.get(), data, &len1, data, len) == 1 &&
           crypto->cipherFinal(ctx.get(), data + len1, &len2) == 1 && len1 + len2 == len;
}

// URL-safe base64 as QByteArray::fromBase64Encoding reads it with
// Base64UrlEncoding | AbortOnBase64DecodingErrors (padding optional; one or
// two '=' only at the end of a text whose length is a multiple of four; bits
// left over at the end ignored), decoded straight into one buffer, four
// characters at a time.
std::optional<QByteArray> decodeUrlBase64(QByteArrayView text) {
    // Computed at compile time. Valid characters map to 0..63, which leaves bit 7 clear, and
    // everything else maps to 0xFF. ORing several entries and testing 0x80 therefore finds a bad
    // character anywhere in a group.
    static constexpr auto table = [] {
        std::array<unsigned char, 256> t{};
        t.fill(0xFF);
        for (int i = 0; i < 26; ++i) {
            t['A' + i] = static_cast<unsigned char>(i);
            t['a' + i] = static_cast<unsigned char>(26 + i);
        }
        for (int i = 0; i < 10; ++i)
            t['0' + i] = static_cast<unsigned char>(52 + i);
        t['-'] = 62;
        t['_'] = 63;
        return t;
    }();
    // Unsigned, so that bytes from 0x80 up index the table from 128 and not with a negative
    // number.
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    qsizetype n = text.size();
    if (n > 0 && in[n - 1] == '=') {
        if (n % 4 != 0)
            return std::nullopt;
        // From here on `n` counts data characters only, so an '=' further in is looked up in the
        // table and rejected. "QQ==" leaves n = 2.
        n -= (n >= 2 && in[n - 2] == '=') ? 2 : 1;
    }
    // Three bytes per full group plus three spare. The spare bytes take the tail's output and the
    // overhang of the last 8-byte store: n = 8 gives 9 bytes, of which the store touches 8.
    QByteArray out(n / 4 * 3 + 3, Qt::Uninitialized);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    qsizetype i = 0;
    // Eight characters to six bytes at a time, written as one 8-byte store
    // (the buffer has room for the two extra bytes).
    for (; i + 8 <= n; i += 8) {
        std::uint64_t v = 0;
        unsigned bad = 0;
        for (int k = 0; k < 8; ++k) {
            const unsigned d = table[in[i + k]];
            bad |= d;
            v = v << 6 | d;
        }
        if (bad & 0x80)
            return std::nullopt;
        // The 48 decoded bits move to the top of the word, so in big-endian order the six data
        // bytes come first and two zero bytes last. `o` advances by six only, and the next write
        // covers the zeros or the final truncate drops them.
        const std::uint64_t bytes = qToBigEndian(v << 16);
        std::memcpy(o, &bytes, sizeof bytes);
        o += 6;
    }
    for (; i + 4 <= n; i += 4) {
        const unsigned a = table[in[i]], b = table[in[i + 1]], c = table[in[i + 2]], d = table[in[i + 3]];
        if ((a | b | c | d) & 0x80)
            return std::nullopt;
        const unsigned v = a << 18 | b << 12 | c << 6 | d;
        o[0] = static_cast<unsigned char>(v >> 16);
        o[1] = static_cast<unsigned char>(v >> 8);
        o[2] = static_cast<unsigned char>(v);
        o += 3;
    }
    // The last one to three characters. For "QQ" both values are 16: after the second, buf = 1040
    // and bits = 12, so 1040 >> 4 = 65 is written as 'A' and the four remaining bits are dropped.
    unsigned buf = 0;
    int bits = 0;
    for (; i < n; ++i) {
        const unsigned d = table[in[i]];
        if (d & 0x80)
            return std::nullopt;
        buf = buf << 6 | d;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *o++ = static_cast<unsigned char>(buf >> bits);
            buf &= (1u << bits) - 1;
        }
    }
    out.truncate(o - reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

// AES-128-CBC with PKCS#7 padding.
std::optional<QByteArray> aesCbc(bool encrypt, const QByteArray& key, const QByteArray& iv, const QByteArray& in) {
    const LibCrypto* crypto = libCrypto();
    if (!crypto)
        return std::nullopt;
    CipherCtx ctx(crypto->cipherCtxNew());
    if (!ctx)
        return std::nullopt;
    if (crypto->cipherInit(ctx.get(), crypto->aes128Cbc(), nullptr, u(key), u(iv), encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // Padding adds 1 to 16 bytes: 16 bytes of plaintext become 32 of ciphertext. One extra block
    // is therefore always enough, and the resize below cuts the array to what was written.
    QByteArray out(in.size() + BLOCK, Qt::Uninitialized);
    int len1 = 0, len2 = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (crypto->cipherUpdate(ctx.get(), o, &len1, u(in), static_cast<int>(in.size())) != 1)
        return std::nullopt;
    if (crypto->cipherFinal(ctx.get(), o + len1, &len2) != 1)
        return std::nullopt;
    out.resize(len1 + len2);
    return out;
}

} // namespace

// The default constructor is private, so outside code gets a new key object only through this
// length check. The cipher relies on the 16-byte halves.
std::optional<Fernet> Fernet::fromRawKey(const QByteArray& key) {
    if (key.size() != 32)
        return std::nullopt;
    Fernet f;
    f.m_signingKey = key.left(16);
    f.m_encryptionKey = key.mid(16);
    return f;
}

// Tolerates white space around the key, such as a trailing newline, but no invalid character
// inside it. The length is checked by fromRawKey(). Reads back what keyText() writes.
std::optional<Fernet> Fernet::fromKeyText(const QByteArray& keyText) {
    auto decoded = QByteArray::fromBase64Encoding(keyText.trimmed(), B64_URL | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return fromRawKey(*decoded);
}

// The result has the length fromRawKey() expects. An empty result from a failure is refused there,
// so it cannot turn into a key.
QByteArray Fernet::deriveKey(const QByteArray& passphrase, const QByteArray& salt) {
    const LibCrypto* crypto = libCrypto();
    if (!crypto)
        return {};
    QByteArray key(32, Qt::Uninitialized);
    if (crypto->pbkdf2Hmac(passphrase.constData(), static_cast<int>(passphrase.size()), u(salt),
                           static_cast<int>(salt.size()), PBKDF2_ITERATIONS, crypto->sha256(),
                           static_cast<int>(key.size()), reinterpret_cast<unsigned char*>(key.data())) != 1)
        return {};
    return key;
}

QByteArray Fernet::keyText() const {
    return (m_signingKey + m_encryptionKey).toBase64(B64_URL);
}

QByteArray Fernet::encrypt(const QByteArray& plaintext) const {
    const LibCrypto* crypto = libCrypto();
    QByteArray iv(BLOCK, Qt::Uninitialized);
    if (!crypto || crypto->randBytes(reinterpret_cast<unsigned char*>(iv.data()), BLOCK) != 1)
        return {};
    // A clock set before 1970 counts as 0, since a negative value would turn into a huge unsigned
    // timestamp.
    const auto now = QDateTime::currentSecsSinceEpoch();
    return encryptAt(plaintext, static_cast<quint64>(now < 0 ? 0 : now), iv);
}

QByteArray Fernet::encryptAt(const QByteArray& plaintext, quint64 timestamp, const QByteArray& iv) const {
    if (iv.size() != BLOCK)
        return {};
    const auto ciphertext = aesCbc(true, m_encryptionKey, iv, plaintext);
    if (!ciphertext)
        return {};
    QByteArray body;
    body.reserve(HEADER_LEN + ciphertext->size() + HMAC_LEN);
    body.append(static_cast<char>(VERSION));
    // Most significant byte first: a timestamp of 258 is written as six zero bytes, then 1 and 2.
    for (int shift = 56; shift >= 0; shift -= 8)
        body.append(static_cast<char>((timestamp >> shift) & 0xFF));
    body.append(iv);
    body.append(*ciphertext);
    // Computed before the MAC is appended, so it covers version, timestamp, IV and ciphertext, the
    // same range decryptDecoded() checks.
    const auto mac = hmacSha256(m_signingKey, body);
    if (!mac)
        return {};
    body.append(*mac);
    return body.toBase64(B64_URL);
}

std::optional<QByteArray> Fernet::decodeToken(QByteArrayView token) {
    return decodeUrlBase64(token.trimmed());
}

// Takes the bytes by value and reuses their buffer for the result. An array the caller still
// shares is detached by data() and stays unchanged.
std::optional<QByteArray> Fernet::decryptDecoded(QByteArray raw) const {
    const qsizetype size = raw.size();
    // The shortest token has one cipher block, because padding is present even for empty
    // plaintext: 25 + 16 + 32 = 73 bytes.
    if (size < HEADER_LEN + BLOCK + HMAC_LEN)
        return std::nullopt;
    if (static_cast<unsigned char>(raw[0]) != VERSION)
        return std::nullopt;
    const qsizetype cipherLen = size - HEADER_LEN - HMAC_LEN;
    if (cipherLen % BLOCK != 0)
        return std::nullopt;
    auto* data = reinterpret_cast<unsigned char*>(raw.data());
    unsigned char mac[HMAC_LEN];
    if (!hmacSha256(m_signingKey, data, static_cast<size_t>(size - HMAC_LEN), mac))
        return std::nullopt;
    if (libCrypto()->constantTimeCompare(mac, data + size - HMAC_LEN, HMAC_LEN) != 0)
        return std::nullopt;
    // Decrypt the blocks in place, then strip and check the padding by hand
    // (the signature already holds, so this is no padding oracle).
    unsigned char* text = data + HEADER_LEN;
    // The IV starts at offset 9, after the version byte and the 8-byte timestamp.
    if (!aesCbcDecryptInPlace(m_encryptionKey, data + 9, text, static_cast<int>(cipherLen)))
        return std::nullopt;
    // The last byte gives the padding length, and that many bytes must all hold it. For "abc" the
    // block ends in thirteen bytes of value 13, leaving 16 - 13 = 3 bytes of text.
    const unsigned pad = text[cipherLen - 1];
    if (pad == 0 || pad > BLOCK)
        return std::nullopt;
    for (unsigned k = 1; k <= pad; ++k)
        if (text[cipherLen - k] != pad)
            return std::nullopt;
    const qsizetype textLen = cipherLen - static_cast<qsizetype>(pad);
    // Source and target can overlap, as the text starts only 25 bytes into the same buffer, so
    // memcpy would not do.
    std::memmove(data, text, static_cast<size_t>(textLen));
    raw.truncate(textLen);
    return raw;
}

// An empty token decodes to an empty array and is then refused by the minimum length check.
std::optional<QByteArray> Fernet::decrypt(QByteArrayView token) const {
    auto raw = decodeToken(token);
    if (!raw)
        return std::nullopt;
    return decryptDecoded(std::move(*raw));
}

} // namespace varek
