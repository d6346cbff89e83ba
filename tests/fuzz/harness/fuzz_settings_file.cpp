// The settings file reader.  The first byte picks what the rest is:
//   0: the bytes of a file as they are (plain, or magic and anything);
//   1: the plaintext of a valid token under the current key (bad JSON inside
//      a file that decrypts) -- must read exactly as the JSON reader reads it;
//   2: changes to a valid settings file (offset, byte pairs) -- a file that
//      still reads must give a JSON object.
// The file is also loaded from disk once per input, as the app loads it.

#include "store/settings_crypto.h"
#include "store/settings_json.h"

#include "fuzz_env.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

using Json = nlohmann::ordered_json;

namespace {

const QByteArray& validFile() {
    static const QByteArray bytes = varek::encodeSettingsBytes(
        Json{{"Work", {{"actionSwipeUp", {{"selected", "radioKeyboard"}, {"keySequence", "Ctrl+C"}}}}},
             {"Ring Snapshot", Json::object()}});
    return bytes;
}

void checkLoad(const QByteArray& bytes) {
    static QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            std::abort();
    }
    const Json loaded = varek::loadSettingsJson(path);
    const auto decoded = varek::decodeSettingsBytes(bytes);
    if (!loaded.is_object())
        fuzzenv::fail("load gave something other than an object");
    if (decoded ? loaded != *decoded : !loaded.empty())
        fuzzenv::fail("load and decode disagree");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzenv::init();
    if (validFile().isEmpty() || !varek::decodeSettingsBytes(validFile()))
        fuzzenv::fail("the reference file does not read");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QByteArray file;
    switch (data[0] % 3) {
    case 0:
        file = rest;
        break;
    case 1: {
        const auto fernet = varek::settingsFernet();
        if (!fernet)
            std::abort();
        file = varek::SETTINGS_MAGIC + fernet->encrypt(rest);
        const auto decoded = varek::decodeSettingsBytes(file);
        const auto parsed = varek::parseJsonText(rest);
        const bool object = parsed && parsed->is_object();
        if (bool(decoded) != object || (decoded && *decoded != *parsed))
            fuzzenv::fail("a decrypted document reads otherwise than its JSON text");
        break;
    }
    default: {
        file = validFile();
        for (qsizetype i = 0; i + 1 < rest.size(); i += 2) {
            const qsizetype at = static_cast<unsigned char>(rest[i]) % file.size();
            file[at] = rest[i + 1];
        }
        break;
    }
    }
    checkLoad(file);
    return 0;
}
