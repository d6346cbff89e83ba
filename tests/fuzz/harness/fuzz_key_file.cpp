// The key-file parser on arbitrary text, and the per-user key file holding
// that text.  A pair that parses has non-empty values without line breaks
// and reads back from the file as generated; a per-user file with content
// that is not a pair is never replaced.

#include "store/key_material.h"

#include "fuzz_env.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzenv::init();
    // The per-user key is the one under test.
    qunsetenv("VAREK_SETTINGS_PASSPHRASE");
    qunsetenv("VAREK_SETTINGS_SALT");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto parsed = varek::parseSettingsKeyText(text);
    if (parsed) {
        if (parsed->passphrase.isEmpty() || parsed->salt.isEmpty() || parsed->passphrase.contains('\n') ||
            parsed->salt.contains('\n'))
            fuzzenv::fail("a parsed pair has an empty value or a line break");
        if (!parsed->passphrase.endsWith('\r') && !parsed->salt.endsWith('\r')) {
            const auto again =
                varek::parseSettingsKeyText("passphrase=" + parsed->passphrase + "\nsalt=" + parsed->salt + "\n");
            if (!again || again->passphrase != parsed->passphrase || again->salt != parsed->salt)
                fuzzenv::fail("a parsed pair does not read back");
        }
    }

    // An empty file is waited for (another process may be writing it).
    if (text.trimmed().isEmpty())
        return 0;
    const QString path = varek::userSettingsKeyPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
            std::abort();
    }
    const auto material = varek::settingsKeyMaterial();
    if (parsed) {
        if (!material || material->passphrase != parsed->passphrase || material->salt != parsed->salt)
            fuzzenv::fail("the per-user key file was not read as parsed");
    } else {
        if (material)
            fuzzenv::fail("a per-user key file without a pair gave a key");
        if (readAll(path) != text)
            fuzzenv::fail("a per-user key file without a pair was replaced");
    }
    return 0;
}
