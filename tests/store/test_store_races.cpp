// Several varekctl processes saving settings files at the same moment, as
// the app and varekctl do when a user's login starts them together.  Each
// case runs a bounded number of rounds; every round must end with every
// saved document recoverable and every save that reported success true.

#include "store/fernet.h"
#include "store/key_material.h"
#include "store/settings_crypto.h"
#include "store/settings_json.h"

#include "store_test_env.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

using Json = nlohmann::ordered_json;
using namespace varek;

namespace {

struct Save {
    QString file;
    QByteArray document;         // JSON text on standard input
    QByteArray passphrase, salt; // empty: no key in the environment
};

struct Outcome {
    int status = -1;
    QString err;
};

// Starts one `varekctl settings save --file F` per entry, all before any is
// waited for, and collects their exit statuses.
std::vector<Outcome> saveTogether(const QString& home, const std::vector<Save>& saves) {
    std::vector<std::unique_ptr<QProcess>> procs;
    QTemporaryDir inputs; // each process reads its document from a file, so none waits for another
    int n = 0;
    for (const Save& s : saves) {
        const QString input = inputs.filePath(QString::number(n++));
        storetest::writeAll(input, s.document);
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/config");
        env.insert("XDG_DATA_HOME", home + "/data");
        env.remove("VAREK_SETTINGS_PASSPHRASE");
        env.remove("VAREK_SETTINGS_SALT");
        if (!s.passphrase.isEmpty()) {
            env.insert("VAREK_SETTINGS_PASSPHRASE", QString::fromLatin1(s.passphrase));
            env.insert("VAREK_SETTINGS_SALT", QString::fromLatin1(s.salt));
        }
        p->setProcessEnvironment(env);
        p->setStandardInputFile(input);
        p->start(QStringLiteral(VAREKCTL), {"settings", "save", "--file", s.file});
        procs.push_back(std::move(p));
    }
    std::vector<Outcome> out;
    for (auto& p : procs) {
        Outcome o;
        if (p->waitForFinished(60000) && p->exitStatus() == QProcess::NormalExit)
            o.status = p->exitCode();
        o.err = QString::fromUtf8(p->readAllStandardError());
        out.push_back(o);
    }
    return out;
}

// The document a settings file holds under a pair, if it reads.
std::optional<Json> readUnder(const QString& file, const QByteArray& passphrase, const QByteArray& salt) {
    qputenv("VAREK_SETTINGS_PASSPHRASE", passphrase);
    qputenv("VAREK_SETTINGS_SALT", salt);
    auto doc = decodeSettingsBytes(storetest::readAll(file));
    storetest::Env::setTestKey();
    return doc;
}

QString failures(const std::vector<Outcome>& outcomes) {
    QString text;
    for (const Outcome& o : outcomes)
        if (o.status != 0)
            text += QStringLiteral("status %1: %2").arg(o.status).arg(o.err);
    return text;
}

const QByteArray PASS_A = "race-test-passphrase-key-A1";
const QByteArray SALT_A = "race-test-salt-A1";
const QByteArray PASS_B = "race-test-passphrase-key-B2";
const QByteArray SALT_B = "race-test-salt-B2";

} // namespace

class TestStoreRaces : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { m_env = std::make_unique<storetest::Env>(); }
    void firstRunsShareOneKey();
    void backupNamesDoNotCollide();
    void savesUnderTwoKeysKeepBoth();

private:
    std::unique_ptr<storetest::Env> m_env;
};

// Eight first runs at once, no key in the environment and no key file yet:
// all must save, and all files must read under the one key file left behind.
void TestStoreRaces::firstRunsShareOneKey() {
    constexpr int ROUNDS = 50, PROCESSES = 8;
    for (int round = 0; round < ROUNDS; ++round) {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        std::vector<Save> saves;
        for (int i = 0; i < PROCESSES; ++i)
            saves.push_back({home.filePath(QStringLiteral("s%1.json").arg(i)),
                             QByteArray("{\"process\": ") + QByteArray::number(i) + "}",
                             {},
                             {}});
        const auto outcomes = saveTogether(home.path(), saves);
        QVERIFY2(failures(outcomes).isEmpty(), qPrintable(QString("round %1: %2").arg(round).arg(failures(outcomes))));
        const auto key = readSettingsKeyFile(home.filePath("config/Orbelune/VarekStudio/settings-key.conf"));
        QVERIFY2(key, qPrintable(QString("round %1: no usable key file").arg(round)));
        for (int i = 0; i < PROCESSES; ++i) {
            const auto doc = readUnder(saves[size_t(i)].file, key->passphrase, key->salt);
            QVERIFY2(doc && *doc == (Json{{"process", i}}),
                     qPrintable(QString("round %1: s%2.json does not read under the key file").arg(round).arg(i)));
        }
        // Nothing but the key file (and its directory's lock, if any) is left.
        const QStringList keyDir = QDir(home.filePath("config/Orbelune/VarekStudio")).entryList(QDir::Files);
        QCOMPARE(keyDir, QStringList{"settings-key.conf"});
    }
}

// Six saves at once over a file written under another key: each may need to
// keep a copy of the file; none may fail because another took the same
// backup name, and the old file's bytes must be kept.
void TestStoreRaces::backupNamesDoNotCollide() {
    constexpr int ROUNDS = 15, PROCESSES = 6;
    const auto other = Fernet::fromRawKey(QByteArray(32, 'o'));
    for (int round = 0; round < ROUNDS; ++round) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath("settings.json");
        const QByteArray old = SETTINGS_MAGIC + other->encrypt("{\"Old\": {}}");
        QVERIFY(storetest::writeAll(file, old));
        std::vector<Save> saves;
        for (int i = 0; i < PROCESSES; ++i)
            saves.push_back({file, QByteArray("{\"n\": ") + QByteArray::number(i) + "}", PASS_A, SALT_A});
        const auto outcomes = saveTogether(dir.path(), saves);
        QVERIFY2(failures(outcomes).isEmpty(), qPrintable(QString("round %1: %2").arg(round).arg(failures(outcomes))));
        bool kept = false;
        for (const QString& name : QDir(dir.path()).entryList({"settings.json.unreadable-*"}, QDir::Files))
            kept |= storetest::readAll(dir.filePath(name)) == old;
        QVERIFY2(kept, qPrintable(QString("round %1: the old file was not kept").arg(round)));
        const auto doc = readUnder(file, PASS_A, SALT_A);
        QVERIFY(doc && doc->contains("n"));
    }
}

// Two saves at once, one under each of two keys, over a file written under
// the first: both saved documents must survive, one as the file and the
// other in it or in a kept copy.
void TestStoreRaces::savesUnderTwoKeysKeepBoth() {
    constexpr int ROUNDS = 60;
    for (int round = 0; round < ROUNDS; ++round) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath("settings.json");
        const auto first = saveTogether(dir.path(), {{file, "{\"A0\": {}}", PASS_A, SALT_A}});
        QCOMPARE(first.front().status, 0);
        const auto outcomes =
            saveTogether(dir.path(), {{file, "{\"A1\": {}}", PASS_A, SALT_A}, {file, "{\"B1\": {}}", PASS_B, SALT_B}});
        QVERIFY2(failures(outcomes).isEmpty(), qPrintable(QString("round %1: %2").arg(round).arg(failures(outcomes))));
        QStringList places{file};
        for (const QString& name : QDir(dir.path()).entryList({"settings.json.unreadable-*"}, QDir::Files))
            places << dir.filePath(name);
        bool haveA = false, haveB = false;
        for (const QString& place : places) {
            haveA |= readUnder(place, PASS_A, SALT_A) == std::optional<Json>(Json{{"A1", Json::object()}});
            haveB |= readUnder(place, PASS_B, SALT_B) == std::optional<Json>(Json{{"B1", Json::object()}});
        }
        QVERIFY2(haveA && haveB, qPrintable(QString("round %1: lost %2").arg(round).arg(haveA ? "B1" : "A1")));
    }
}

QTEST_GUILESS_MAIN(TestStoreRaces)
#include "test_store_races.moc"
