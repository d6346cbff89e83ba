// Catalogue lookups run once per gesture notification and once per slot when
// a profile is compiled or decoded; they should stay a single hash lookup.
#include "protocol/gestures.h"

#include <benchmark/benchmark.h>

using namespace varek;

static void BM_KeyForCode(benchmark::State& state) {
    uint8_t code = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gesture_key_for_code(code));
        code = uint8_t(code + 1);
    }
}
BENCHMARK(BM_KeyForCode);

static void BM_CodeForKey(benchmark::State& state) {
    const QStringList keys = gesture_map().values();
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gesture_code_for_key(keys.at(i)));
        i = (i + 1) % keys.size();
    }
}
BENCHMARK(BM_CodeForKey);

static void BM_TitleAndGroup(benchmark::State& state) {
    const QStringList keys = lstCursor() + lstAir();
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gesture_title(keys.at(i)));
        benchmark::DoNotOptimize(gesture_mode_group(keys.at(i)));
        benchmark::DoNotOptimize(gesture_is_fixed(keys.at(i)));
        i = (i + 1) % keys.size();
    }
}
BENCHMARK(BM_TitleAndGroup);
