#include "store/key_material.h"

#include "store/libcrypto.h"
#include "store/resource_path.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace varek {

namespace {

constexpr int GENERATED_PASSPHRASE_LEN = 27;
constexpr int GENERATED_SALT_LEN = 17;
// How long a process waits for another one creating the per-user key.
constexpr int USER_KEY_LOCK_WAIT_MS = 10000;
// An empty per-user key file younger than this may still be being written.
constexpr qint64 USER_KEY_STALE_MS = 2000;

// `count` characters drawn uniformly from an alphanumeric alphabet with a
// cryptographic random source.  Empty on failure.
QByteArray randomText(int count) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr unsigned alphabetSize = sizeof alphabet - 1; // 62
    constexpr unsigned limit = 256 - (256 % alphabetSize); // reject above: no bias
    const LibCrypto* crypto = libCrypto();
    if (!crypto)
        return {};
    QByteArray out;
    while (out.size() < count) {
        unsigned char buf[64];
        if (crypto->randBytes(buf, sizeof buf) != 1)
            return {};
        for (unsigned char b : buf) {
            if (b >= limit)
                continue;
            out.append(alphabet[b % alphabetSize]);
            if (out.size() == count)
                break;
        }
    }
    return out;
}

} // namespace

std::optional<SettingsKeyMaterial> parseSettingsKeyText(const QByteArray& text) {
    SettingsKeyMaterial m;
    bool havePass = false, haveSalt = false;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.trimmed().startsWith('#'))
            continue;
        const auto eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray name = line.left(eq).trimmed();
        const QByteArray value = line.mid(eq + 1);
        if (name == "passphrase") {
            m.passphrase = value;
            havePass = true;
        } else if (name == "salt") {
            m.salt = value;
            haveSalt = true;
        }
    }
    if (!havePass || !haveSalt || m.passphrase.isEmpty() || m.salt.isEmpty())
        return std::nullopt;
    return m;
}

namespace {

// Puts `text` at `path` in one step: written and synced to a temporary file
// beside it (owner-only), then linked to the name, so no reader ever sees a
// partial key file.  Without `replace`, an existing file is never replaced
// (false then).
bool writeKeyFileAtomically(const QString& path, const QByteArray& text, bool replace) {
    QTemporaryFile tmp(path + QStringLiteral(".XXXXXX"));
    if (!tmp.open())
        return false;
    tmp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (tmp.write(text) != text.size() || !tmp.flush())
        return false;
#ifdef Q_OS_UNIX
    if (::fsync(tmp.handle()) != 0)
        return false;
    const QByteArray from = QFile::encodeName(tmp.fileName());
    const QByteArray to = QFile::encodeName(path);
    // link() fails when the name exists: the no-replace step is atomic.
    // The temporary name is removed with `tmp`.
    return replace ? ::rename(from.constData(), to.constData()) == 0 : ::link(from.constData(), to.constData()) == 0;
#else
    tmp.close();
    if (replace)
        QFile::remove(path);
    if (!tmp.rename(path))
        return false;
    tmp.setAutoRemove(false);
    return true;
#endif
}

// A new per-user pair, written to `path`; nothing when that fails.
std::optional<SettingsKeyMaterial> createUserKeyFile(const QString& path, bool replace) {
    SettingsKeyMaterial m;
    m.passphrase = randomText(GENERATED_PASSPHRASE_LEN);
    m.salt = randomText(GENERATED_SALT_LEN);
    m.source = SettingsKeyMaterial::Source::UserFile;
    if (m.passphrase.isEmpty() || m.salt.isEmpty())
        return std::nullopt;
    const QByteArray text = "# Varek Studio settings key (generated; keep private)\n"
                            "passphrase=" +
                            m.passphrase + "\nsalt=" + m.salt + "\n";
    if (!writeKeyFileAtomically(path, text, replace))
        return std::nullopt;
    return m;
}

std::optional<SettingsKeyMaterial> readUserKeyFile(const QString& path) {
    auto m = readSettingsKeyFile(path);
    if (m)
        m->source = SettingsKeyMaterial::Source::UserFile;
    return m;
}

// The per-user pair when the key file is missing or not usable as read.
// Creating it is serialised between processes by a lock file beside it, and
// every process started together ends up with the pair of the first.  An
// empty key file can only come from an interrupted or still running writer
// of an earlier version: while it is fresh it is reread until it is filled;
// one that stays empty for USER_KEY_STALE_MS cannot have protected anything
// and is replaced.  A file with content that is not a pair is never
// overwritten.
std::optional<SettingsKeyMaterial> obtainUserKeyFile(const QString& path) {
    const QDir dir = QFileInfo(path).dir();
    if (!dir.exists()) {
        if (!QDir().mkpath(dir.absolutePath()))
            return std::nullopt;
        QFile::setPermissions(dir.absolutePath(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(USER_KEY_LOCK_WAIT_MS))
        return std::nullopt;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink()) {
            if (auto m = createUserKeyFile(path, /*replace=*/false))
                return m;
            if (!QFileInfo::exists(path) || waited.elapsed() >= USER_KEY_STALE_MS)
                return std::nullopt;
            continue; // a writer that takes no lock (an earlier version) was first
        }
        if (auto m = readUserKeyFile(path))
            return m;
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly))
            return std::nullopt; // unreadable (permissions): left alone
        if (!probe.readAll().trimmed().isEmpty())
            return std::nullopt; // content we do not understand: never overwrite a user's key
        const qint64 age = info.lastModified().msecsTo(QDateTime::currentDateTime());
        if (age >= USER_KEY_STALE_MS || waited.elapsed() >= USER_KEY_STALE_MS)
            return createUserKeyFile(path, /*replace=*/true);
        QThread::msleep(20);
    }
}

} // namespace

std::optional<SettingsKeyMaterial> readSettingsKeyFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parseSettingsKeyText(f.readAll());
}

QString userSettingsKeyPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Orbelune/VarekStudio/") + QLatin1String(SETTINGS_KEY_FILE_NAME);
}

std::optional<SettingsKeyMaterial> settingsKeyMaterial() {
    const QByteArray envPass = qgetenv(SETTINGS_PASSPHRASE_ENV);
    const QByteArray envSalt = qgetenv(SETTINGS_SALT_ENV);
    if (!envPass.isEmpty() && !envSalt.isEmpty())
        return SettingsKeyMaterial{envPass, envSalt, SettingsKeyMaterial::Source::Environment};

    if (auto m = readSettingsKeyFile(resourcePath(QLatin1String(SETTINGS_KEY_FILE_NAME)))) {
        m->source = SettingsKeyMaterial::Source::DeploymentFile;
        return m;
    }

    const QString userPath = userSettingsKeyPath();
    if (auto m = readUserKeyFile(userPath))
        return m;
    return obtainUserKeyFile(userPath);
}

} // namespace varek
