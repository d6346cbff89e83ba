/*
 * Constructing an Env redirects the environment of the whole process, so it has to exist before
 * the code under test looks up its home, config or key variables. The free functions read and
 * write whole files as raw bytes.
 */
#pragma once
// Puts the store's per-user locations into a temporary directory and gives
// the settings key test-only values, so tests never touch a real home.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace storetest {

inline constexpr const char* TEST_PASSPHRASE = "unit-test-passphrase-000001";
inline constexpr const char* TEST_SALT = "unit-test-salt-01";

class Env {
public:
    // A failed QVERIFY returns from the constructor at once, so the environment stays as it was
    // while the caller still gets an Env.
    Env() {
        QVERIFY(home.isValid());
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
        setTestKey();
    }
    static void setTestKey() {
        qputenv("VAREK_SETTINGS_PASSPHRASE", TEST_PASSPHRASE);
        qputenv("VAREK_SETTINGS_SALT", TEST_SALT);
    }
    static void clearKey() {
        qunsetenv("VAREK_SETTINGS_PASSPHRASE");
        qunsetenv("VAREK_SETTINGS_SALT");
    }
    QString path(const QString& rel) const { return home.filePath(rel); }

    QTemporaryDir home;
};

// An empty result means either an empty file or one that could not be opened.
inline QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(bytes) == bytes.size();
}

} // namespace storetest
