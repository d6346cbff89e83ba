// The binary profile codec: compiling a full profile before a flash, and
// decoding the image read back from the ring into the snapshot profile.
#include "bench_support.h"

#include "onring/profile_compiler.h"
#include "onring/profile_decoder.h"

#include <benchmark/benchmark.h>

using namespace varek;
using json = nlohmann::ordered_json;

static void BM_CompileProfile(benchmark::State& state) {
    const json profile = bench::realisticProfile();
    bench::QuietLog quiet;
    const QByteArray check = jsonToBinaryProfile(profile);
    if (check.size() < 4 || uint8_t(check.at(2)) != profile.size()) {
        state.SkipWithError("the profile does not compile to one entry per record");
        return;
    }
    // Only the closing "Converted N entries" line, no warning before it.
    if (quiet.lines() != 1) {
        state.SkipWithError(("compiling the profile printed: " + quiet.first()).c_str());
        return;
    }
    for (auto _ : state) {
        QByteArray image = jsonToBinaryProfile(profile);
        benchmark::DoNotOptimize(image);
    }
    state.counters["records"] = double(profile.size());
    state.counters["image_bytes"] = double(check.size());
    state.SetItemsProcessed(state.iterations() * int64_t(profile.size()));
}
BENCHMARK(BM_CompileProfile);

// Readback after a flash: the previous snapshot is the profile itself, so
// the gesture aliases are carried over as in the app.
static void BM_DecodeProfile(benchmark::State& state) {
    const json profile = bench::realisticProfile();
    bench::QuietLog quiet;
    const QByteArray image = jsonToBinaryProfile(profile);
    const auto check = updateSettingsFromProfile(image, profile);
    if (!check || check->size() != profile.size()) {
        state.SkipWithError("the image does not decode to one record per entry");
        return;
    }
    quiet.reset();
    for (auto _ : state) {
        auto decoded = updateSettingsFromProfile(image, profile);
        benchmark::DoNotOptimize(decoded);
    }
    state.counters["log_lines"] = benchmark::Counter(double(quiet.lines()), benchmark::Counter::kAvgIterations);
    state.counters["image_bytes"] = double(image.size());
    state.SetItemsProcessed(state.iterations() * int64_t(profile.size()));
}
BENCHMARK(BM_DecodeProfile);

// Compile, then decode the image: the full round trip of a flash and its
// readback, without the transfer.
static void BM_CompileDecodeRoundTrip(benchmark::State& state) {
    const json profile = bench::realisticProfile(1);
    bench::QuietLog quiet;
    for (auto _ : state) {
        auto decoded = updateSettingsFromProfile(jsonToBinaryProfile(profile), profile);
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(BM_CompileDecodeRoundTrip);
