// The settings key derived ahead of the first load is the key of the current
// key material, and a pair changed after the head start is not served the
// old key.  On a first run the head start also creates the per-user key file.

#include "store/key_material.h"
#include "store/settings_crypto.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace varek;

class TestKeyPrewarm : public QObject {
    Q_OBJECT
private slots:
    void prewarmCreatesTheUserKeyOnFirstRun();
    void prewarmedKeyReadsAndWrites();
};

void TestKeyPrewarm::prewarmCreatesTheUserKeyOnFirstRun() {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qunsetenv("VAREK_SETTINGS_PASSPHRASE");
    qunsetenv("VAREK_SETTINGS_SALT");
    QVERIFY(!QFile::exists(userSettingsKeyPath()));

    prewarmSettingsKey();
    const auto fernet = settingsFernet(); // waits for the worker
    QVERIFY(fernet);
    const auto material = readSettingsKeyFile(userSettingsKeyPath());
    QVERIFY(material);
    const auto direct = Fernet::fromRawKey(Fernet::deriveKey(material->passphrase, material->salt));
    QVERIFY(direct);
    const QByteArray token = fernet->encrypt("first run");
    QCOMPARE(direct->decrypt(token).value_or(QByteArray()), QByteArray("first run"));
}

void TestKeyPrewarm::prewarmedKeyReadsAndWrites() {
    qputenv("VAREK_SETTINGS_PASSPHRASE", "prewarm-test-passphrase-1234");
    qputenv("VAREK_SETTINGS_SALT", "prewarm-test-salt");
    const QByteArray expected = Fernet::deriveKey("prewarm-test-passphrase-1234", "prewarm-test-salt");
    prewarmSettingsKey();
    prewarmSettingsKey(); // a second call changes nothing

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    const nlohmann::ordered_json doc = {{"Default", {{"actionSwipeUp", {{"selected", "radioDisable"}}}}}};
    QVERIFY(saveSettingsJson(doc, path));
    QVERIFY(loadSettingsJson(path) == doc);
    // The token opens with the key derived the usual way.
    const auto direct = Fernet::fromRawKey(expected);
    QVERIFY(direct);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(direct->decrypt(f.readAll().mid(SETTINGS_MAGIC.size())).has_value());

    // Another pair: the file no longer reads, the new pair is derived afresh.
    qputenv("VAREK_SETTINGS_PASSPHRASE", "another-passphrase-567890123");
    QVERIFY(loadSettingsJson(path) == nlohmann::ordered_json::object());
}

QTEST_GUILESS_MAIN(TestKeyPrewarm)
#include "test_key_prewarm.moc"
