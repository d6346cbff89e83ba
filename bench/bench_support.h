#pragma once
// Shared pieces of the benchmarks: a quiet log sink, realistic profiles and
// settings documents, and a main() that runs the benchmarks inside a
// QCoreApplication (the ring link owns a timer).

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace varek::bench {

// Swallows every diagnostic line while alive and counts them, so a
// benchmark prints nothing and can still tell whether anything was logged.
class QuietLog {
public:
    QuietLog();
    ~QuietLog();
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;

    long long lines() const { return m_state->count; }
    // The first line since the last reset (for error messages).
    std::string first() const { return m_state->first.toStdString(); }
    void reset() { *m_state = {}; }

private:
    struct State {
        long long count = 0;
        QString first;
    };
    std::shared_ptr<State> m_state;
    std::function<void(const QString&)> m_previous;
};

QByteArray bytes(std::initializer_list<int> list);

// The value at fraction `p` (0.5: the median) of the samples.
double percentile(std::vector<double> samples, double p);

// A profile as the editor stores it: one record for every gesture the ring
// reports (ascending code order), rotating through shortcut, mouse, media
// and macro records; every fourth record carries a gesture alias.  `variant`
// shifts the rotation and the values, so the profiles of a document differ.
nlohmann::ordered_json realisticProfile(int variant = 0);

// A settings document: "Default", `profiles - 2` named profiles and
// "Ring Snapshot", each from realisticProfile().
nlohmann::ordered_json realisticDocument(int profiles);

} // namespace varek::bench
