/*
 * Supplies what the benchmarks share: a log silencer, a percentile picker, a byte-array builder,
 * generated JSON settings data and the program's main(). The generated data uses no random source,
 * so the same arguments give the same document on every run. One running index picks the record
 * kind and the values within it, and a document varies that index's start from profile to profile.
 */
#include "bench_support.h"

#include "protocol/gestures.h"
#include "protocol/log.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace varek::bench {

using json = nlohmann::ordered_json;

QuietLog::QuietLog() : m_state(std::make_shared<State>()) {
    // The sink holds its own reference to the state instead of `this`, so the counters outlive
    // this object for as long as the sink is kept.
    auto state = m_state;
    m_previous = setLogSink([state](const QString& line) {
        if (state->count++ == 0)
            state->first = line;
    });
}

// Puts back the sink found at construction, so nested instances must end in reverse order of
// creation.
QuietLog::~QuietLog() {
    setLogSink(m_previous);
}

double percentile(std::vector<double> samples, double p) {
    std::sort(samples.begin(), samples.end());
    // Rounds to the nearest rank without interpolating: 2000 samples at p = 0.99 give 1979.51,
    // hence index 1979. The samples must not be empty, since the unsigned size() - 1 would wrap.
    const std::size_t i = std::min(samples.size() - 1, static_cast<std::size_t>(p * double(samples.size() - 1) + 0.5));
    return samples[i];
}

QByteArray bytes(std::initializer_list<int> list) {
    QByteArray out;
    for (int b : list)
        out.append(char(b));
    return out;
}

namespace {

constexpr std::array SHORTCUTS{"Ctrl+C", "Ctrl+V", "Ctrl+Shift+T", "Alt+Tab", "Meta+D", "Ctrl+Z", "F5", "Ctrl+Alt+T"};
constexpr std::array MEDIA{"Play/Pause", "Next Track", "Previous Track", "Volume Up", "Volume Down", "Toggle Mute"};
constexpr std::array MOUSE{"Mouse Left Click",
                           "Mouse Move",
                           "Snap Cursor - Left Edge",
                           "Mouse Right Click",
                           "Left Button Down (Hold)",
                           "Release All Mouse Buttons",
                           "Snap Cursor - Bottom-Right Corner",
                           "Mouse Middle Click"};

template <typename A> const char* pick(const A& list, int i) {
    // Wraps past the end, so index 8 in SHORTCUTS is "Ctrl+C" again; `i` must not be negative.
    return list[std::size_t(i) % list.size()];
}

json macroSteps(int i) {
    json steps = json::array();
    steps.push_back({{"type", "Key Input"}, {"keySequence", pick(SHORTCUTS, i)}});
    steps.push_back({{"type", "Delay"}, {"delay", 50 + 25 * (i % 8)}});
    steps.push_back({{"type", "Mouse Move"}, {"x", 10 + i % 20}, {"y", -5 - i % 7}});
    steps.push_back({{"type", "Mouse Left Click"}});
    steps.push_back({{"type", "Media Controls"}, {"action", pick(MEDIA, i)}});
    steps.push_back({{"type", "Key Input"}, {"keySequence", pick(SHORTCUTS, i + 3)}});
    return steps;
}

} // namespace

json realisticProfile(int variant) {
    std::vector<uint8_t> codes;
    for (auto it = gestureMap().cbegin(); it != gestureMap().cend(); ++it)
        codes.push_back(it.key());
    // The JSON type keeps insertion order, so sorting here fixes both the key order and which
    // gesture gets which record.
    std::sort(codes.begin(), codes.end());

    json profile = json::object();
    int i = variant;
    for (uint8_t code : codes) {
        json record;
        switch (i % 4) {
        case 0:
            record = {{"selected", "radioKeyboard"}, {"keySequence", pick(SHORTCUTS, i)}};
            break;
        case 1: {
            record = {{"selected", "radioMouse"}, {"mouseAction", pick(MOUSE, i)}, {"x", i % 30}, {"y", -(i % 11)}};
            break;
        }
        case 2:
            record = {{"selected", "radioMediaControls"}, {"action", pick(MEDIA, i)}};
            break;
        default:
            record = {{"selected", "radioMacro"}, {"macros", macroSteps(i)}};
            break;
        }
        // Same remainder as the macro case, so the alias lands on macro records only.
        if (i % 4 == 3)
            record["gestureAlias"] = "Alias " + std::to_string(i);
        profile[gestureMap().value(code).toStdString()] = std::move(record);
        ++i;
    }
    return profile;
}

json realisticDocument(int profiles) {
    json doc = json::object();
    doc["Default"] = realisticProfile(0);
    // With 5 profiles this adds "Profile 1" to "Profile 3"; below 3 it adds none, leaving the two
    // fixed entries.
    for (int p = 1; p + 1 < profiles; ++p)
        doc["Profile " + std::to_string(p)] = realisticProfile(p);
    doc["Ring Snapshot"] = realisticProfile(profiles);
    return doc;
}

} // namespace varek::bench

// The benchmarks run inside a QCoreApplication (timers, QObject signals,
// temporary directories); no event loop is entered.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize() has already removed the flags it knows, so anything left over is a mistake.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QCoreApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
