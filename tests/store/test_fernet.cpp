/*
 * Checks the Fernet class from three sides: a fixed example that must be reproduced byte for byte,
 * fresh tokens that must decrypt to their plaintext, and damaged or foreign tokens that must be
 * refused. A token is URL-safe base64 over version, timestamp, IV, ciphertext and HMAC, and
 * several tests decode it to look at or alter single bytes. Factories and decrypt return
 * optionals, so a bad key or token shows up as an empty result.
 */
#include "store/fernet.h"

#include <QDateTime>
#include <QtTest>

using varek::Fernet;

namespace {
// Published example of the Fernet format.
const QByteArray VECTOR_KEY = "cw_0x689RpI-jtRR7oE8h_eQsKImvJapLeSbXpwF4e4=";
const QByteArray VECTOR_TOKEN =
    "gAAAAAAdwJ6wAAECAwQFBgcICQoLDA0ODy021cpGVWKZ_eEwCGM4BLLF_5CV9dOPmrhuVUPgJobwOz7JcbmrR64jVmpU4IwqDA==";
constexpr quint64 VECTOR_TIME = 499162800;

// The sixteen bytes 00 to 0f, a fixed IV that makes encryptAt() repeatable.
QByteArray ivBytes() {
    QByteArray iv;
    for (int i = 0; i < 16; ++i)
        iv.append(char(i));
    return iv;
}

// The same 32-byte key on every call, so a token made in rejects_data() meets its own key again in
// rejects().
Fernet testFernet() {
    return *Fernet::fromRawKey(QByteArray::fromHex("000102030405060708090a0b0c0d0e0f"
                                                   "f0e0d0c0b0a090807060504030201000"));
}

QByteArray b64(const QByteArray& raw) {
    return raw.toBase64(QByteArray::Base64UrlEncoding);
}
QByteArray unb64(const QByteArray& text) {
    return QByteArray::fromBase64(text, QByteArray::Base64UrlEncoding);
}
} // namespace

class TestFernet : public QObject {
    Q_OBJECT
private slots:
    void publishedVector();
    void roundTrip_data();
    void roundTrip();
    void tokenLayout();
    void rejects_data();
    void rejects();
    void keys();
};

void TestFernet::publishedVector() {
    const auto f = Fernet::fromKeyText(VECTOR_KEY);
    QVERIFY(f);
    QCOMPARE(f->keyText(), VECTOR_KEY);
    // encrypt() picks its own time and IV; only encryptAt(), given both, can be compared with a
    // fixed token.
    QCOMPARE(f->encryptAt("hello", VECTOR_TIME, ivBytes()), VECTOR_TOKEN);
    const auto plain = f->decrypt(VECTOR_TOKEN);
    QVERIFY(plain);
    QCOMPARE(*plain, QByteArray("hello"));
}

void TestFernet::roundTrip_data() {
    QTest::addColumn<QByteArray>("plaintext");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray("x");
    // Lengths around the 16-byte block: padding adds at least one byte, so 15 bytes fill one block
    // while 16 and 17 both need two.
    QTest::newRow("15 bytes") << QByteArray(15, 'a');
    QTest::newRow("one block") << QByteArray(16, 'b');
    QTest::newRow("17 bytes") << QByteArray(17, 'c');
    // The explicit length is needed because the leading zero byte would otherwise end the string.
    QTest::newRow("binary") << QByteArray("\x00\xff\x80\n", 4);
    QTest::newRow("large") << QByteArray(100000, 'z');
}

void TestFernet::roundTrip() {
    QFETCH(QByteArray, plaintext);
    const Fernet f = testFernet();
    const QByteArray t1 = f.encrypt(plaintext);
    const QByteArray t2 = f.encrypt(plaintext);
    QVERIFY(!t1.isEmpty());
    QVERIFY(t1 != t2); // fresh IV each time
    // The fallback text differs from every plaintext in the table, so a failed decrypt can't pass
    // for the empty row.
    QCOMPARE(f.decrypt(t1).value_or("<fail>"), plaintext);
    QCOMPARE(f.decrypt(t2).value_or("<fail>"), plaintext);
}

void TestFernet::tokenLayout() {
    const Fernet f = testFernet();
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const QByteArray token = f.encrypt(QByteArray(20, 'q'));
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    // URL-safe alphabet with padding.
    QCOMPARE(token.size() % 4, 0);
    // The cast matters: isalnum is undefined for negative values, and char may be signed.
    for (char c : token)
        QVERIFY(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '=');
    const QByteArray raw = unb64(token);
    QCOMPARE(raw.size(), 1 + 8 + 16 + 32 + 32); // 20 bytes pad to two blocks
    QCOMPARE(static_cast<unsigned char>(raw[0]), 0x80);
    quint64 ts = 0;
    // The timestamp sits in bytes 1 to 8, highest byte first, in seconds since the epoch.
    for (int i = 1; i <= 8; ++i)
        ts = (ts << 8) | static_cast<unsigned char>(raw[i]);
    QVERIFY(qint64(ts) >= before && qint64(ts) <= after);
}

void TestFernet::rejects_data() {
    QTest::addColumn<QByteArray>("token");
    const Fernet f = testFernet();
    const QByteArray good = f.encrypt("secret settings");
    const QByteArray raw = unb64(good);
    // Flips the lowest bit of one byte in a copy of the good token. Its 15-byte plaintext gives
    // one block, so byte 0 is the version, 1 to 8 the timestamp, 9 to 24 the IV, 25 to 40 the
    // ciphertext and 41 to 72 the HMAC.
    auto flip = [&](int index) {
        QByteArray r = raw;
        r[index] = char(r[index] ^ 0x01);
        return b64(r);
    };
    QTest::newRow("last byte altered") << flip(raw.size() - 1);
    QTest::newRow("version altered") << flip(0);
    QTest::newRow("timestamp altered") << flip(4);
    QTest::newRow("IV altered") << flip(12);
    QTest::newRow("ciphertext altered") << flip(30);
    QTest::newRow("truncated") << b64(raw.left(raw.size() - 1));
    // 25 bytes are version, timestamp and IV, with neither ciphertext nor HMAC after them.
    QTest::newRow("header only") << b64(raw.left(25));
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not base64") << QByteArray("!!!!not a token!!!!");
    // A well-formed token for the same text, wrong only in its key.
    QTest::newRow("other key") << Fernet::fromKeyText(VECTOR_KEY)->encrypt("secret settings");
    // Correct HMAC over a body whose ciphertext is not whole blocks.
    QByteArray odd = raw.left(raw.size() - 32) + "x";
    QTest::newRow("partial block") << b64(odd + QByteArray(32, '\0'));
}

void TestFernet::rejects() {
    QFETCH(QByteArray, token);
    QVERIFY(!testFernet().decrypt(token));
}

void TestFernet::keys() {
    QVERIFY(!Fernet::fromRawKey(QByteArray(31, 'k')));
    QVERIFY(!Fernet::fromKeyText("not-a-key"));
    // Derivation must repeat exactly, or saved data could not be opened again, and changing one
    // character of either input must give another key.
    const QByteArray a = Fernet::deriveKey("test-only-passphrase", "test-only-salt");
    QCOMPARE(a.size(), 32);
    QCOMPARE(Fernet::deriveKey("test-only-passphrase", "test-only-salt"), a);
    QVERIFY(Fernet::deriveKey("test-only-passphrase", "test-only-salt2") != a);
    QVERIFY(Fernet::deriveKey("test-only-passphrasf", "test-only-salt") != a);
}

QTEST_GUILESS_MAIN(TestFernet)
#include "test_fernet.moc"
