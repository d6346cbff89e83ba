// The settings store: JSON text of a document of ~20 profiles both ways,
// the encrypted file bytes both ways, and one save and load of the settings
// file.  The key comes from test values in the environment and every file
// lives in a temporary directory, so no real key file or settings file is
// read or written.
//
// The load of the settings file in stages, beside the bare key derivation
// (100,000 PBKDF2 rounds) that every first load of a run pays: Fernet
// decrypt, JSON text -> document, file bytes -> document, and the whole
// first load (file read, key derivation, decrypt, parse).  With
// VAREK_BENCH_EXPORT=DIR set, the file and its Fernet key text are written
// to DIR for bench/store/python_load.py, which times the same stages in
// Python's `cryptography` and `json`.
#include "bench_support.h"

#include "store/settings_crypto.h"
#include "store/settings_json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

using namespace varek;
using json = nlohmann::ordered_json;

namespace {

constexpr int PROFILES = 20;

constexpr const char* PASSPHRASE = "bench-passphrase-0000000001";
constexpr const char* SALT = "bench-salt-000001";
// A second pair, so that every whole load below derives its key afresh.
constexpr const char* OTHER_PASSPHRASE = "bench-passphrase-0000000002";
constexpr const char* OTHER_SALT = "bench-salt-000002";

void useKey(const char* passphrase, const char* salt) {
    qputenv("VAREK_SETTINGS_PASSPHRASE", passphrase);
    qputenv("VAREK_SETTINGS_SALT", salt);
}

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
        useKey(PASSPHRASE, SALT);
        // Derives the key once, outside every timed loop.
        ok = settingsFernet().has_value();
    }
};

StoreEnv& storeEnv() {
    static StoreEnv env;
    return env;
}

const json& document() {
    static const json doc = bench::realisticDocument(PROFILES);
    return doc;
}

// The stages below stop the clock before they free the document they
// made: freeing is not part of reading (and the library's recursion-free
// destructor is slow).  BM_FreeDocument times it on its own.
template <typename T> void freeUntimed(benchmark::State& state, T& doc) {
    state.PauseTiming();
    doc = T();
    state.ResumeTiming();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

// Writes the document as a settings file under the current key and checks
// that it loads back; reports the error when not.
bool writeSettingsFile(benchmark::State& state, const QString& path) {
    if (writeFile(path, encodeSettingsBytes(document())) && loadSettingsJson(path) == document())
        return true;
    state.SkipWithError("the settings file does not read back");
    return false;
}

} // namespace

static void BM_DumpSettingsJson(benchmark::State& state) {
    const json& doc = document();
    qsizetype size = 0;
    for (auto _ : state) {
        QByteArray text = dumpSettingsJson(doc);
        size = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["profiles"] = double(doc.size());
    state.SetBytesProcessed(state.iterations() * int64_t(size));
}
BENCHMARK(BM_DumpSettingsJson)->Unit(benchmark::kMicrosecond);

static void BM_ParseJsonText(benchmark::State& state) {
    const QByteArray text = dumpSettingsJson(document());
    const auto check = parseJsonText(text);
    if (!check || *check != document()) {
        state.SkipWithError("the settings text does not parse back to the document");
        return;
    }
    for (auto _ : state) {
        auto doc = parseJsonText(text);
        benchmark::DoNotOptimize(doc);
        freeUntimed(state, doc);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_ParseJsonText)->Unit(benchmark::kMicrosecond);

static void BM_FreeDocument(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        json doc = document();
        state.ResumeTiming();
        doc = json();
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_FreeDocument)->Unit(benchmark::kMicrosecond);

// The file bytes without the file: JSON text, Fernet token, magic.
static void BM_EncodeSettingsBytes(benchmark::State& state) {
    if (!storeEnv().ok) {
        state.SkipWithError("no settings key");
        return;
    }
    const json& doc = document();
    for (auto _ : state) {
        QByteArray out = encodeSettingsBytes(doc);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_EncodeSettingsBytes)->Unit(benchmark::kMicrosecond);

static void BM_DecodeSettingsBytes(benchmark::State& state) {
    if (!storeEnv().ok) {
        state.SkipWithError("no settings key");
        return;
    }
    const QByteArray file = encodeSettingsBytes(document());
    const auto check = decodeSettingsBytes(file);
    if (file.isEmpty() || !check || *check != document()) {
        state.SkipWithError("the settings bytes do not decode to the document");
        return;
    }
    for (auto _ : state) {
        auto doc = decodeSettingsBytes(file);
        benchmark::DoNotOptimize(doc);
        freeUntimed(state, doc);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(file.size()));
}
BENCHMARK(BM_DecodeSettingsBytes)->Unit(benchmark::kMicrosecond);

// The token alone, on the document's JSON text.
static void BM_FernetEncrypt(benchmark::State& state) {
    const auto fernet = storeEnv().ok ? settingsFernet() : std::nullopt;
    if (!fernet) {
        state.SkipWithError("no settings key");
        return;
    }
    const QByteArray text = dumpSettingsJson(document());
    for (auto _ : state) {
        QByteArray token = fernet->encrypt(text);
        benchmark::DoNotOptimize(token);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_FernetEncrypt)->Unit(benchmark::kMicrosecond);

static void BM_FernetDecrypt(benchmark::State& state) {
    const auto fernet = storeEnv().ok ? settingsFernet() : std::nullopt;
    if (!fernet) {
        state.SkipWithError("no settings key");
        return;
    }
    const QByteArray text = dumpSettingsJson(document());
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
BENCHMARK(BM_FernetDecrypt)->Unit(benchmark::kMicrosecond);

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
    if (!saveSettingsJson(doc, path) || loadSettingsJson(path) != doc) {
        state.SkipWithError("the settings file does not read back");
        return;
    }
    for (auto _ : state) {
        if (!saveSettingsJson(doc, path)) {
            state.SkipWithError("save failed");
            break;
        }
        json back = loadSettingsJson(path);
        benchmark::DoNotOptimize(back);
    }
    if (QDir(dir.path()).entryList(QDir::Files).size() != 1)
        state.SkipWithError("the saves left extra files beside the settings file");
}
BENCHMARK(BM_SettingsFileSaveLoad)->Unit(benchmark::kMillisecond);

// The floor of every first load: the key derivation alone.
static void BM_Pbkdf2Floor(benchmark::State& state) {
    for (auto _ : state) {
        QByteArray key = Fernet::deriveKey(PASSPHRASE, SALT);
        benchmark::DoNotOptimize(key);
    }
}
BENCHMARK(BM_Pbkdf2Floor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Two settings files under two keys, so that loading them in turn derives
// the key at every load; the first key is in use again afterwards.
struct TwoKeyedFiles {
    QTemporaryDir dir;
    QString path[2] = {dir.filePath(QStringLiteral("a.json")), dir.filePath(QStringLiteral("b.json"))};
    const char* passphrase[2] = {PASSPHRASE, OTHER_PASSPHRASE};
    const char* salt[2] = {SALT, OTHER_SALT};

    bool write(benchmark::State& state) {
        if (!storeEnv().ok) {
            state.SkipWithError("no settings key");
            return false;
        }
        bool ok = true;
        for (int k = 0; k < 2 && ok; ++k) {
            use(k);
            ok = writeSettingsFile(state, path[k]);
        }
        useKey(PASSPHRASE, SALT);
        return ok;
    }
    void use(int k) const { useKey(passphrase[k], salt[k]); }
};

// The first load of a run: file read, key derivation, decrypt, parse.  Two
// files under two keys are loaded in turn, so each load derives its key.
static void BM_LoadSettingsFileFirst(benchmark::State& state) {
    TwoKeyedFiles files;
    if (!files.write(state))
        return;
    const QString* path = files.path;
    int k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        k = 1 - k;
        files.use(k);
        state.ResumeTiming();
        json back = loadSettingsJson(path[k]);
        benchmark::DoNotOptimize(back);
        freeUntimed(state, back);
    }
    useKey(PASSPHRASE, SALT);
    if (loadSettingsJson(path[0]) != document())
        state.SkipWithError("the last load did not give the document");
    state.counters["file_bytes"] = double(QFileInfo(path[0]).size());
    // The same file and its key text for the Python comparison.
    if (const QByteArray exportDir = qgetenv("VAREK_BENCH_EXPORT"); !exportDir.isEmpty()) {
        const QDir out(QString::fromLocal8Bit(exportDir));
        const auto fernet = settingsFernet();
        QFile::remove(out.filePath(QStringLiteral("settings.json")));
        if (!fernet || !QFile::copy(path[0], out.filePath(QStringLiteral("settings.json"))) ||
            !writeFile(out.filePath(QStringLiteral("key")), fernet->keyText()))
            state.SkipWithError("could not write the export files");
    }
}
BENCHMARK(BM_LoadSettingsFileFirst)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The first load against the bare derivation, taken in turn in every
// iteration, so that both see the same processor speed (on a shared or
// power-managed machine it can change by half between runs).  The counters
// give each one's mean and the ratio of the sums.
static void BM_FirstLoadOverFloor(benchmark::State& state) {
    TwoKeyedFiles files;
    if (!files.write(state))
        return;
    const QString* path = files.path;
    using Clock = std::chrono::steady_clock;
    Clock::duration floor{}, load{};
    int k = 0;
    for (auto _ : state) {
        k = 1 - k;
        const Clock::time_point t0 = Clock::now();
        QByteArray key = Fernet::deriveKey(PASSPHRASE, SALT);
        benchmark::DoNotOptimize(key);
        const Clock::time_point t1 = Clock::now();
        state.PauseTiming();
        files.use(k);
        state.ResumeTiming();
        const Clock::time_point t2 = Clock::now();
        json back = loadSettingsJson(path[k]);
        benchmark::DoNotOptimize(back);
        const Clock::time_point t3 = Clock::now();
        floor += t1 - t0;
        load += t3 - t2;
        if (back.empty())
            state.SkipWithError("a load gave no document");
        freeUntimed(state, back);
    }
    useKey(PASSPHRASE, SALT);
    const double n = double(state.iterations());
    if (n > 0 && floor.count() > 0) {
        state.counters["floor_ms"] = std::chrono::duration<double, std::milli>(floor).count() / n;
        state.counters["load_ms"] = std::chrono::duration<double, std::milli>(load).count() / n;
        state.counters["load_over_floor"] = double(load.count()) / double(floor.count());
    }
}
BENCHMARK(BM_FirstLoadOverFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Any later load of the run: the key is at hand.
static void BM_LoadSettingsFile(benchmark::State& state) {
    if (!storeEnv().ok) {
        state.SkipWithError("no settings key");
        return;
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    if (!writeSettingsFile(state, path))
        return;
    for (auto _ : state) {
        json back = loadSettingsJson(path);
        benchmark::DoNotOptimize(back);
        freeUntimed(state, back);
    }
}
BENCHMARK(BM_LoadSettingsFile)->Unit(benchmark::kMillisecond);
