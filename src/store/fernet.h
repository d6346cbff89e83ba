#pragma once
// Fernet tokens (version 0x80): a 64-bit big-endian timestamp, a 16-byte IV,
// AES-128-CBC with PKCS#7 padding and an HMAC-SHA256 over everything before
// it, written as URL-safe base64 with padding.

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace varek {

class Fernet {
public:
    // `key` is the 32 raw key bytes: the first 16 sign, the last 16 encrypt.
    // Returns nothing when the key has the wrong length.
    [[nodiscard]] static std::optional<Fernet> fromRawKey(const QByteArray& key);
    // `key` in the text form of Fernet keys (URL-safe base64 of 32 bytes).
    [[nodiscard]] static std::optional<Fernet> fromKeyText(const QByteArray& keyText);

    // PBKDF2-HMAC-SHA256, 100,000 iterations, 32 bytes.  Empty on failure.
    [[nodiscard]] static QByteArray deriveKey(const QByteArray& passphrase, const QByteArray& salt);

    // The token text for `plaintext`, with a fresh random IV and the current
    // time.  Empty when the cipher fails.
    [[nodiscard]] QByteArray encrypt(const QByteArray& plaintext) const;
    // The same with a given timestamp and IV (16 bytes), for tests.
    [[nodiscard]] QByteArray encryptAt(const QByteArray& plaintext, quint64 timestamp, const QByteArray& iv) const;

    // Verifies the HMAC (in constant time) and decrypts.  No age limit.
    // Returns nothing for a malformed, forged or altered token.  White space
    // around the token is ignored.
    [[nodiscard]] std::optional<QByteArray> decrypt(QByteArrayView token) const;

    // The two steps of decrypt(): the token's bytes from its text (needs no
    // key, so it can run while the key is being derived), then the check and
    // the decryption, in place in `raw`.
    [[nodiscard]] static std::optional<QByteArray> decodeToken(QByteArrayView token);
    [[nodiscard]] std::optional<QByteArray> decryptDecoded(QByteArray raw) const;

    QByteArray keyText() const; // URL-safe base64 of the 32 key bytes

private:
    Fernet() = default;
    QByteArray m_signingKey;
    QByteArray m_encryptionKey;
};

} // namespace varek
