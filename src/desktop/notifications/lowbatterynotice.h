#pragma once
// The low-battery notice: when the level the ring reports falls to or below
// the threshold, one notice; nothing more until the level has risen 5
// points above the threshold (the ring was charged), then the next fall
// raises a new notice.  A threshold of 0 turns it off.

#include <QObject>
#include <QString>

#include <functional>

namespace varek {

class LowBatteryNotice : public QObject {
    Q_OBJECT
public:
    static constexpr int REARM_MARGIN = 5;

    // `show` receives the summary and the body of each notice.
    using Show = std::function<void(const QString& summary, const QString& body)>;
    explicit LowBatteryNotice(Show show, QObject* parent = nullptr);

    void setThreshold(int percent);
    int threshold() const { return m_threshold; }

    // A level the ring reported, in percent.
    void onBatteryLevel(int percent);

    static QString summary();
    static QString body(int percent);

private:
    Show m_show;
    int m_threshold = 0;
    bool m_armed = true;
};

} // namespace varek
