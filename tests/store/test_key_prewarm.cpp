// The settings key derived ahead of the first load is the key of the current
// key material, and a pair changed after the head start is not served the
// old key.

#include "store/settings_crypto.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace varek;

class TestKeyPrewarm : public QObject {
    Q_OBJECT
private slots:
    void prewarmedKeyReadsAndWrites();
};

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
