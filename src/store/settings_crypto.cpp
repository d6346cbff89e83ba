#include "store/settings_crypto.h"

#include "store/key_material.h"
#include "store/resource_path.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <future>

namespace varek {

namespace {

using Json = nlohmann::ordered_json;

// How long a save waits for another process's save of the same file.
constexpr int SAVE_LOCK_WAIT_MS = 10000;

bool& saveFault() {
    static bool fail = false;
    return fail;
}

// The derived key of the last pair seen.  Deriving costs 100,000 HMAC
// rounds, so it is done once per run for a given pair; the pair itself is
// only kept as a digest.
struct KeyCache {
    QByteArray pairDigest;
    QByteArray key;
};

KeyCache& keyCache() {
    static KeyCache cache;
    return cache;
}

// A derivation started ahead of the first load (see prewarmSettingsKey).
// The worker also finds (or, on the first run, creates) the key material,
// so that neither the key file nor the derivation is on the start-up path.
struct DerivedKey {
    QByteArray pairDigest;
    QByteArray key;
};

struct PendingKey {
    std::future<DerivedKey> key;
};

PendingKey& pendingKey() {
    static PendingKey pending;
    return pending;
}

QByteArray pairDigest(const SettingsKeyMaterial& m) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(QByteArray::number(m.passphrase.size()));
    h.addData(":");
    h.addData(m.passphrase);
    h.addData(m.salt);
    return h.result();
}

QString effectivePath(const QString& path) {
    return path.isEmpty() ? getSettingsPath() : path;
}

// A file that is there but does not read as a document under the current
// key (written under another key, hand-edited into broken JSON, damaged) is
// loaded as an empty document, and the next save would replace it for good.
// Keep its bytes beside it first.  A file that cannot be read at all is not
// replaced either: what it holds is unknown.  False (with the reason) when
// the save must not go on.
Result<void> keepUnreadableFile(const QString& file) {
    const QFileInfo info(file);
    if (!info.exists())
        return Result<void>::success();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return Result<void>::failure(
            QStringLiteral("the file exists but cannot be read (%1), so it was not replaced").arg(f.errorString()));
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return Result<void>::failure(
            QStringLiteral("the file exists but cannot be read (%1), so it was not replaced").arg(f.errorString()));
    f.close();
    if (bytes.isEmpty() || decodeSettingsBytes(bytes))
        return Result<void>::success();
    // Claim the copy's name by creating it (never over an existing file):
    // two saves in the same second each get their own name.
    const QString base = file + QStringLiteral(".unreadable-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n < 1000; ++n) {
        const QString target = n == 1 ? base : base + QLatin1Char('-') + QString::number(n);
        QFile copy(target);
        if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly, info.permissions())) {
            if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
                continue; // taken: try the next name
            break;
        }
        if (copy.write(bytes) == bytes.size() && copy.flush()) {
            copy.close();
            if (copy.error() == QFileDevice::NoError)
                return Result<void>::success();
        }
        copy.close();
        copy.remove();
        break;
    }
    return Result<void>::failure(QStringLiteral("the file does not read under the current settings key and no "
                                                "copy of it could be kept"));
}

} // namespace

void setSettingsSaveFaultForTests(bool fail) {
    saveFault() = fail;
}

void prewarmSettingsKey() {
    auto& pending = pendingKey();
    if (pending.key.valid() || !keyCache().key.isEmpty())
        return;
    pending.key = std::async(std::launch::async, []() -> DerivedKey {
        const auto material = settingsKeyMaterial();
        if (!material)
            return {};
        return {pairDigest(*material), Fernet::deriveKey(material->passphrase, material->salt)};
    });
}

std::optional<Fernet> settingsFernet() {
    auto& cache = keyCache();
    // The worker first: it may be the one creating the key file.
    if (auto& pending = pendingKey(); pending.key.valid()) {
        const DerivedKey derived = pending.key.get();
        if (!derived.key.isEmpty()) {
            cache.pairDigest = derived.pairDigest;
            cache.key = derived.key;
        }
    }
    const auto material = settingsKeyMaterial();
    if (!material)
        return std::nullopt;
    const QByteArray digest = pairDigest(*material);
    if (cache.key.isEmpty() || cache.pairDigest != digest) {
        const QByteArray key = Fernet::deriveKey(material->passphrase, material->salt);
        if (key.isEmpty())
            return std::nullopt;
        cache.pairDigest = digest;
        cache.key = key;
    }
    return Fernet::fromRawKey(cache.key);
}

std::optional<Json> decodeSettingsBytes(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return std::nullopt;
    QByteArray text;
    if (bytes.startsWith(SETTINGS_MAGIC)) {
        // The token's bytes need no key: read them first (while a key
        // derivation started ahead may still be running), then decrypt them
        // in place.
        auto raw = Fernet::decodeToken(QByteArrayView(bytes).sliced(SETTINGS_MAGIC.size()));
        if (!raw)
            return std::nullopt;
        const auto fernet = settingsFernet();
        if (!fernet)
            return std::nullopt;
        auto plain = fernet->decryptDecoded(std::move(*raw));
        if (!plain)
            return std::nullopt;
        text = std::move(*plain);
    } else {
        text = bytes;
    }
    auto doc = parseJsonText(text);
    if (!doc || !doc->is_object())
        return std::nullopt;
    return doc;
}

QByteArray encodeSettingsBytes(const Json& doc) {
    if (!doc.is_object())
        return {};
    const QByteArray text = dumpSettingsJson(doc);
    const auto fernet = settingsFernet();
    if (!fernet)
        return {};
    const QByteArray token = fernet->encrypt(text);
    if (token.isEmpty())
        return {};
    return SETTINGS_MAGIC + token;
}

Json loadSettingsJson(const QString& path) {
    const QString file = effectivePath(path);
    if (!QFileInfo(file).isFile())
        return Json::object();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return Json::object();
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return Json::object();
    auto doc = decodeSettingsBytes(bytes);
    return doc ? std::move(*doc) : Json::object();
}

Result<void> saveSettingsJson(const Json& document, const QString& path) {
    if (!document.is_object())
        return Result<void>::failure(QStringLiteral("the settings document is not a JSON object"));
    const QByteArray bytes = encodeSettingsBytes(document);
    if (bytes.isEmpty())
        return Result<void>::failure(QStringLiteral("no settings key is available"));
    // Write a temporary file beside the old one and rename it over it only
    // once everything is on disk: a failed or interrupted save leaves the
    // previous file as it was.
    const QString file = effectivePath(path);
    // Saves of the same file by other processes (the app and varekctl, a
    // second instance) wait here: the check for a file under another key and
    // the rename that replaces it must not interleave with theirs, or a
    // document written between the two would be lost without a copy.  A
    // lock left by a process that died is taken over.
    QLockFile lock(file + QStringLiteral(".lock"));
    if (!lock.tryLock(SAVE_LOCK_WAIT_MS)) {
        return Result<void>::failure(lock.error() == QLockFile::LockFailedError
                                         ? QStringLiteral("another save of the file did not finish in time")
                                         : QStringLiteral("cannot create the lock file %1.lock").arg(file));
    }
    if (auto kept = keepUnreadableFile(file); !kept)
        return kept;
    QSaveFile out(file);
    const auto writeFailed = [&] {
        const QString reason = out.errorString();
        out.cancelWriting();
        return Result<void>::failure(reason.isEmpty() ? QStringLiteral("write error") : reason);
    };
    if (!out.open(QIODevice::WriteOnly))
        return writeFailed();
    if (out.write(bytes) != bytes.size())
        return writeFailed();
    if (!out.flush())
        return writeFailed();
    if (saveFault())
        out.cancelWriting();
    if (!out.commit())
        return Result<void>::failure(QStringLiteral("the file was not replaced (%1)").arg(out.errorString()));
    return Result<void>::success();
}

} // namespace varek
