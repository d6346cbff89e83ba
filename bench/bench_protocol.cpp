// Catalogue lookups run once per gesture notification and once per slot when
// a profile is compiled or decoded; they should stay a single hash lookup.
#include "protocol/gestures.h"

#include <benchmark/benchmark.h>

using namespace varek;

static void BM_KeyForCode(benchmark::State& state) {
    uint8_t code = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gestureKeyForCode(code));
        code = uint8_t(code + 1);
    }
}
BENCHMARK(BM_KeyForCode);

static void BM_CodeForKey(benchmark::State& state) {
    const QStringList keys = gestureMap().values();
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gestureCodeForKey(keys.at(i)));
        i = (i + 1) % keys.size();
    }
}
BENCHMARK(BM_CodeForKey);

static void BM_TitleAndGroup(benchmark::State& state) {
    const QStringList keys = lstCursor() + lstAir();
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gestureTitle(keys.at(i)));
        benchmark::DoNotOptimize(gestureModeGroup(keys.at(i)));
        benchmark::DoNotOptimize(gestureIsFixed(keys.at(i)));
        i = (i + 1) % keys.size();
    }
}
BENCHMARK(BM_TitleAndGroup);
