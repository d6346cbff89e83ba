#include "store/settings_crypto.h"

#include "store/key_material.h"
#include "store/resource_path.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <future>

namespace varek {

namespace {

using Json = nlohmann::ordered_json;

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

// A derivation started ahead of the first load (see prewarm_settings_key).
struct PendingKey {
    QByteArray pairDigest;
    std::future<QByteArray> key;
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
    return path.isEmpty() ? get_settings_path() : path;
}

// A file that is there but does not read as a document under the current
// key (written under another key, hand-edited into broken JSON, damaged) is
// loaded as an empty document, and the next save would replace it for good.
// Keep its bytes beside it first.  False when such a file cannot be kept.
bool keepUnreadableFile(const QString& file) {
    const QFileInfo info(file);
    if (!info.isFile())
        return true;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return true; // the save cannot replace what it cannot read either
    const QByteArray bytes = f.readAll();
    f.close();
    if (bytes.isEmpty() || decode_settings_bytes(bytes))
        return true;
    const QString base = file + QStringLiteral(".unreadable-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = base;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    return QFile::copy(file, target);
}

} // namespace

void set_settings_save_fault_for_tests(bool fail) { saveFault() = fail; }

void prewarm_settings_key() {
    auto& pending = pendingKey();
    if (pending.key.valid() || !keyCache().key.isEmpty())
        return;
    const auto material = settings_key_material();
    if (!material)
        return;
    pending.pairDigest = pairDigest(*material);
    pending.key = std::async(std::launch::async, [passphrase = material->passphrase, salt = material->salt] {
        return Fernet::deriveKey(passphrase, salt);
    });
}

std::optional<Fernet> settings_fernet() {
    const auto material = settings_key_material();
    if (!material)
        return std::nullopt;
    const QByteArray digest = pairDigest(*material);
    auto& cache = keyCache();
    if (auto& pending = pendingKey(); pending.key.valid()) {
        const QByteArray key = pending.key.get();
        if (!key.isEmpty()) {
            cache.pairDigest = pending.pairDigest;
            cache.key = key;
        }
    }
    if (cache.key.isEmpty() || cache.pairDigest != digest) {
        const QByteArray key = Fernet::deriveKey(material->passphrase, material->salt);
        if (key.isEmpty())
            return std::nullopt;
        cache.pairDigest = digest;
        cache.key = key;
    }
    return Fernet::fromRawKey(cache.key);
}

std::optional<Json> decode_settings_bytes(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return std::nullopt;
    QByteArray text;
    if (bytes.startsWith(SETTINGS_MAGIC)) {
        const auto fernet = settings_fernet();
        if (!fernet)
            return std::nullopt;
        auto plain = fernet->decrypt(bytes.mid(SETTINGS_MAGIC.size()));
        if (!plain)
            return std::nullopt;
        text = std::move(*plain);
    } else {
        text = bytes;
    }
    auto doc = parse_json_text(text);
    if (!doc || !doc->is_object())
        return std::nullopt;
    return doc;
}

QByteArray encode_settings_bytes(const Json& doc) {
    if (!doc.is_object())
        return {};
    const QByteArray text = dump_settings_json(doc);
    const auto fernet = settings_fernet();
    if (!fernet)
        return {};
    const QByteArray token = fernet->encrypt(text);
    if (token.isEmpty())
        return {};
    return SETTINGS_MAGIC + token;
}

Json load_settings_json(const QString& path) {
    const QString file = effectivePath(path);
    if (!QFileInfo(file).isFile())
        return Json::object();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return Json::object();
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return Json::object();
    auto doc = decode_settings_bytes(bytes);
    return doc ? std::move(*doc) : Json::object();
}

bool save_settings_json(const Json& document, const QString& path) {
    if (!document.is_object())
        return false;
    const QByteArray bytes = encode_settings_bytes(document);
    if (bytes.isEmpty())
        return false;
    // Write a temporary file beside the old one and rename it over it only
    // once everything is on disk: a failed or interrupted save leaves the
    // previous file as it was.
    const QString file = effectivePath(path);
    if (!keepUnreadableFile(file))
        return false;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    if (!out.flush()) {
        out.cancelWriting();
        return false;
    }
    if (saveFault())
        out.cancelWriting();
    return out.commit();
}

} // namespace varek
