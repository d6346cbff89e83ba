#include "store/key_material.h"

#include "store/resource_path.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <openssl/rand.h>

namespace varek {

namespace {

constexpr int GENERATED_PASSPHRASE_LEN = 27;
constexpr int GENERATED_SALT_LEN = 17;

// `count` characters drawn uniformly from an alphanumeric alphabet with a
// cryptographic random source.  Empty on failure.
QByteArray randomText(int count) {
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr unsigned alphabetSize = sizeof alphabet - 1;     // 62
    constexpr unsigned limit = 256 - (256 % alphabetSize);      // reject above: no bias
    QByteArray out;
    while (out.size() < count) {
        unsigned char buf[64];
        if (RAND_bytes(buf, sizeof buf) != 1)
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

std::optional<SettingsKeyMaterial> parseKeyText(const QByteArray& text) {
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

// Creates the per-user pair.  The file is written with owner-only
// permissions and only if it does not exist yet, so two processes starting
// together end up with the same pair.
std::optional<SettingsKeyMaterial> createUserKeyFile(const QString& path, bool replace) {
    const QFileInfo info(path);
    QDir dir = info.dir();
    if (!dir.exists()) {
        if (!QDir().mkpath(dir.absolutePath()))
            return std::nullopt;
        QFile::setPermissions(dir.absolutePath(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    SettingsKeyMaterial m;
    m.passphrase = randomText(GENERATED_PASSPHRASE_LEN);
    m.salt = randomText(GENERATED_SALT_LEN);
    m.source = SettingsKeyMaterial::Source::UserFile;
    if (m.passphrase.isEmpty() || m.salt.isEmpty())
        return std::nullopt;
    const QByteArray text = "# Varek Studio settings key (generated; keep private)\n"
                            "passphrase=" + m.passphrase + "\nsalt=" + m.salt + "\n";
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (replace) {
        // An unusable file left over from an interrupted first run.
        QSaveFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return std::nullopt;
        f.setPermissions(ownerOnly);
        if (f.write(text) != text.size() || !f.commit())
            return std::nullopt;
        QFile::setPermissions(path, ownerOnly);
        return m;
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly)) {
        // Somebody else was first: use theirs.
        return read_settings_key_file(path);
    }
    if (f.write(text) != text.size() || !f.flush()) {
        f.close();
        f.remove();
        return std::nullopt;
    }
    f.close();
    return m;
}

} // namespace

std::optional<SettingsKeyMaterial> read_settings_key_file(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parseKeyText(f.readAll());
}

QString user_settings_key_path() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Orbelune/VarekStudio/") + QLatin1String(SETTINGS_KEY_FILE_NAME);
}

std::optional<SettingsKeyMaterial> settings_key_material() {
    const QByteArray envPass = qgetenv(SETTINGS_PASSPHRASE_ENV);
    const QByteArray envSalt = qgetenv(SETTINGS_SALT_ENV);
    if (!envPass.isEmpty() && !envSalt.isEmpty())
        return SettingsKeyMaterial{envPass, envSalt, SettingsKeyMaterial::Source::Environment};

    if (auto m = read_settings_key_file(resource_path(QLatin1String(SETTINGS_KEY_FILE_NAME)))) {
        m->source = SettingsKeyMaterial::Source::DeploymentFile;
        return m;
    }

    const QString userPath = user_settings_key_path();
    if (QFileInfo::exists(userPath)) {
        if (auto m = read_settings_key_file(userPath)) {
            m->source = SettingsKeyMaterial::Source::UserFile;
            return m;
        }
        // Present but unreadable or incomplete.  An empty or half-written
        // file cannot have protected anything; replace it.  An unreadable
        // one (permissions) is left alone.
        QFile probe(userPath);
        if (!probe.open(QIODevice::ReadOnly))
            return std::nullopt;
        if (!probe.readAll().trimmed().isEmpty()) {
            // Content we do not understand: never overwrite a user's key.
            return std::nullopt;
        }
        return createUserKeyFile(userPath, /*replace=*/true);
    }
    return createUserKeyFile(userPath, /*replace=*/false);
}

} // namespace varek
