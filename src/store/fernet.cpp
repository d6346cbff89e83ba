#include "store/fernet.h"

#include <QDateTime>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>

namespace varek {

namespace {

constexpr unsigned char VERSION = 0x80;
constexpr int HEADER_LEN = 1 + 8 + 16;  // version, timestamp, IV
constexpr int HMAC_LEN = 32;
constexpr int BLOCK = 16;
constexpr int PBKDF2_ITERATIONS = 100000;

constexpr auto B64_URL = QByteArray::Base64UrlEncoding;

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

const unsigned char* u(const QByteArray& b) {
    return reinterpret_cast<const unsigned char*>(b.constData());
}

std::optional<QByteArray> hmacSha256(const QByteArray& key, const QByteArray& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int outLen = 0;
    if (!HMAC(EVP_sha256(), key.constData(), static_cast<int>(key.size()), u(data),
              static_cast<size_t>(data.size()), out, &outLen) ||
        outLen != HMAC_LEN)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(outLen));
}

// AES-128-CBC with PKCS#7 padding.
std::optional<QByteArray> aesCbc(bool encrypt, const QByteArray& key, const QByteArray& iv,
                                 const QByteArray& in) {
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return std::nullopt;
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, u(key), u(iv), encrypt ? 1 : 0) != 1)
        return std::nullopt;
    QByteArray out(in.size() + BLOCK, Qt::Uninitialized);
    int len1 = 0, len2 = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), o, &len1, u(in), static_cast<int>(in.size())) != 1)
        return std::nullopt;
    if (EVP_CipherFinal_ex(ctx.get(), o + len1, &len2) != 1)
        return std::nullopt;
    out.resize(len1 + len2);
    return out;
}

} // namespace

std::optional<Fernet> Fernet::fromRawKey(const QByteArray& key) {
    if (key.size() != 32)
        return std::nullopt;
    Fernet f;
    f.m_signingKey = key.left(16);
    f.m_encryptionKey = key.mid(16);
    return f;
}

std::optional<Fernet> Fernet::fromKeyText(const QByteArray& keyText) {
    auto decoded = QByteArray::fromBase64Encoding(keyText.trimmed(),
                                                  B64_URL | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return fromRawKey(*decoded);
}

QByteArray Fernet::deriveKey(const QByteArray& passphrase, const QByteArray& salt) {
    QByteArray key(32, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(passphrase.constData(), static_cast<int>(passphrase.size()), u(salt),
                          static_cast<int>(salt.size()), PBKDF2_ITERATIONS, EVP_sha256(),
                          static_cast<int>(key.size()),
                          reinterpret_cast<unsigned char*>(key.data())) != 1)
        return {};
    return key;
}

QByteArray Fernet::keyText() const {
    return (m_signingKey + m_encryptionKey).toBase64(B64_URL);
}

QByteArray Fernet::encrypt(const QByteArray& plaintext) const {
    QByteArray iv(BLOCK, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), BLOCK) != 1)
        return {};
    const auto now = QDateTime::currentSecsSinceEpoch();
    return encryptAt(plaintext, static_cast<quint64>(now < 0 ? 0 : now), iv);
}

QByteArray Fernet::encryptAt(const QByteArray& plaintext, quint64 timestamp,
                             const QByteArray& iv) const {
    if (iv.size() != BLOCK)
        return {};
    const auto ciphertext = aesCbc(true, m_encryptionKey, iv, plaintext);
    if (!ciphertext)
        return {};
    QByteArray body;
    body.reserve(HEADER_LEN + ciphertext->size() + HMAC_LEN);
    body.append(static_cast<char>(VERSION));
    for (int shift = 56; shift >= 0; shift -= 8)
        body.append(static_cast<char>((timestamp >> shift) & 0xFF));
    body.append(iv);
    body.append(*ciphertext);
    const auto mac = hmacSha256(m_signingKey, body);
    if (!mac)
        return {};
    body.append(*mac);
    return body.toBase64(B64_URL);
}

std::optional<QByteArray> Fernet::decrypt(const QByteArray& token) const {
    auto decoded = QByteArray::fromBase64Encoding(token.trimmed(),
                                                  B64_URL | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QByteArray& data = *decoded;
    if (data.size() < HEADER_LEN + BLOCK + HMAC_LEN)
        return std::nullopt;
    if (static_cast<unsigned char>(data[0]) != VERSION)
        return std::nullopt;
    if ((data.size() - HEADER_LEN - HMAC_LEN) % BLOCK != 0)
        return std::nullopt;
    const QByteArray signedPart = data.left(data.size() - HMAC_LEN);
    const auto expected = hmacSha256(m_signingKey, signedPart);
    if (!expected)
        return std::nullopt;
    if (CRYPTO_memcmp(expected->constData(), data.constData() + signedPart.size(), HMAC_LEN) != 0)
        return std::nullopt;
    const QByteArray iv = data.mid(9, BLOCK);
    const QByteArray ciphertext = data.mid(HEADER_LEN, signedPart.size() - HEADER_LEN);
    return aesCbc(false, m_encryptionKey, iv, ciphertext);
}

} // namespace varek
