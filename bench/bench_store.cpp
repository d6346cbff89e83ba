// The settings store: JSON text of a document of ~20 profiles both ways,
// the encrypted file bytes both ways, and one save and load of the settings
// file.  The key comes from test values in the environment and every file
// lives in a temporary directory, so no real key file or settings file is
// read or written.
#include "bench_support.h"

#include "store/settings_crypto.h"
#include "store/settings_json.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

using namespace varek;
using json = nlohmann::ordered_json;

namespace {

constexpr int kProfiles = 20;

// Test key and a temporary home, set up once before the first store call.
struct StoreEnv {
    QTemporaryDir home;
    bool ok = false;
    StoreEnv() {
        if (!home.isValid())
            return;
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("VAREK_SETTINGS_PASSPHRASE", "bench-passphrase-0000000001");
        qputenv("VAREK_SETTINGS_SALT", "bench-salt-000001");
        // Derives the key once, outside every timed loop.
        ok = settings_fernet().has_value();
    }
};

StoreEnv& storeEnv() {
    static StoreEnv env;
    return env;
}

const json& document() {
    static const json doc = bench::realistic_document(kProfiles);
    return doc;
}

} // namespace

static void BM_DumpSettingsJson(benchmark::State& state) {
    const json& doc = document();
    qsizetype size = 0;
    for (auto _ : state) {
        QByteArray text = dump_settings_json(doc);
        size = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["profiles"] = double(doc.size());
    state.SetBytesProcessed(state.iterations() * int64_t(size));
}
BENCHMARK(BM_DumpSettingsJson);

static void BM_ParseJsonText(benchmark::State& state) {
    const QByteArray text = dump_settings_json(document());
    const auto check = parse_json_text(text);
    if (!check || *check != document()) {
        state.SkipWithError("the settings text does not parse back to the document");
        return;
    }
    for (auto _ : state) {
        auto doc = parse_json_text(text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_ParseJsonText);

// The file bytes without the file: JSON text, Fernet token, magic.
static void BM_EncodeSettingsBytes(benchmark::State& state) {
    if (!storeEnv().ok) {
        state.SkipWithError("no settings key");
        return;
    }
    const json& doc = document();
    for (auto _ : state) {
        QByteArray out = encode_settings_bytes(doc);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_EncodeSettingsBytes);

static void BM_DecodeSettingsBytes(benchmark::State& state) {
    if (!storeEnv().ok) {
        state.SkipWithError("no settings key");
        return;
    }
    const QByteArray file = encode_settings_bytes(document());
    const auto check = decode_settings_bytes(file);
    if (file.isEmpty() || !check || *check != document()) {
        state.SkipWithError("the settings bytes do not decode to the document");
        return;
    }
    for (auto _ : state) {
        auto doc = decode_settings_bytes(file);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(file.size()));
}
BENCHMARK(BM_DecodeSettingsBytes);

// The token alone, on the document's JSON text.
static void BM_FernetEncrypt(benchmark::State& state) {
    const auto fernet = storeEnv().ok ? settings_fernet() : std::nullopt;
    if (!fernet) {
        state.SkipWithError("no settings key");
        return;
    }
    const QByteArray text = dump_settings_json(document());
    for (auto _ : state) {
        QByteArray token = fernet->encrypt(text);
        benchmark::DoNotOptimize(token);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_FernetEncrypt);

static void BM_FernetDecrypt(benchmark::State& state) {
    const auto fernet = storeEnv().ok ? settings_fernet() : std::nullopt;
    if (!fernet) {
        state.SkipWithError("no settings key");
        return;
    }
    const QByteArray text = dump_settings_json(document());
    const QByteArray token = fernet->encrypt(text);
    if (fernet->decrypt(token) != text) {
        state.SkipWithError("the token does not decrypt to the text");
        return;
    }
    for (auto _ : state) {
        auto plain = fernet->decrypt(token);
        benchmark::DoNotOptimize(plain);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(token.size()));
}
BENCHMARK(BM_FernetDecrypt);

// One save (which first checks that the file it replaces still reads, then
// writes a temporary file and renames it) and one load of the settings file.
static void BM_SettingsFileSaveLoad(benchmark::State& state) {
    if (!storeEnv().ok) {
        state.SkipWithError("no settings key");
        return;
    }
    QTemporaryDir dir;
    if (!dir.isValid()) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    const json& doc = document();
    bench::QuietLog quiet;
    if (!save_settings_json(doc, path) || load_settings_json(path) != doc) {
        state.SkipWithError("the settings file does not read back");
        return;
    }
    for (auto _ : state) {
        if (!save_settings_json(doc, path)) {
            state.SkipWithError("save failed");
            break;
        }
        json back = load_settings_json(path);
        benchmark::DoNotOptimize(back);
    }
    if (QDir(dir.path()).entryList(QDir::Files).size() != 1)
        state.SkipWithError("the saves left extra files beside the settings file");
}
BENCHMARK(BM_SettingsFileSaveLoad)->Unit(benchmark::kMillisecond);
