#pragma once
// A virtual ring wired to the link, router and device commands, with
// recording host-action interfaces and short time values.

#include "actions/interfaces.h"
#include "link/devicecommands.h"
#include "link/notificationrouter.h"
#include "link/ringlink.h"
#include "link/virtualcentral.h"
#include "protocol/opcodes.h"
#include "waits.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <stdexcept>
#include <string>

namespace varek::testing {

inline QByteArray bytes(std::initializer_list<int> list) {
    QByteArray out;
    for (int b : list)
        out.append(char(b));
    return out;
}

// Packets written to the ring since the last clearWrites(), as text.
inline QStringList packets(VirtualRingFirmware& ring) {
    QStringList out;
    for (const QByteArray& p : ring.commandPackets()) {
        QStringList b;
        for (char c : p)
            b << QString::number(uchar(c));
        out << b.join(QLatin1Char(','));
    }
    return out;
}

struct RecordingRunner : GestureActionRunner {
    QStringList keys;
    std::optional<QString> failWith;
    std::optional<std::string> throwWith; // throws std::runtime_error
    Result<void> runGesture(const QString& key) override {
        keys.append(key);
        if (throwWith)
            throw std::runtime_error(*throwWith);
        return failWith ? Result<void>::failure(*failWith) : Result<void>::success();
    }
};

struct RecordingPointer : PointerReportHandler {
    QList<QByteArray> reports;
    bool throwUnknown = false; // throws something that is no std::exception
    Result<void> handlePointerReport(const QByteArray& r) override {
        reports.append(r);
        if (throwUnknown)
            throw 42;
        return Result<void>::success();
    }
};

struct RecordingMouse : MouseButtonReleaser {
    int releases = 0;
    void releaseAllButtons() override { ++releases; }
};

// Keeps the preferences of a test run in a temporary folder.
struct IsolatedPreferences {
    QTemporaryDir dir;
    IsolatedPreferences() {
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    }
};

// The notifications a ring has sent that the router has not handled yet.
// The virtual central delivers them one per turn of the event loop; a test
// that needs the link quiet (every reply to what it sent handled, and the
// write-backs that handling makes already in the ring's write log) waits
// with allRouted().
class UnroutedNotifications {
public:
    UnroutedNotifications(VirtualRingFirmware& ring, NotificationRouter& router) {
        QObject::connect(&ring, &VirtualRingFirmware::notification, &m_context,
                         [this](const QByteArray& data) { m_sent.append(data); });
        // A dropped link delivers nothing more of what was sent.
        QObject::connect(&ring, &VirtualRingFirmware::linkDropped, &m_context, [this] { m_sent.clear(); });
        QObject::connect(&router, &NotificationRouter::routed, &m_context,
                         [this](NotificationRouter::Route route, const QByteArray& data) {
                             // A gesture or pointer report whose action fails is
                             // routed twice: as itself, then as the error.
                             const bool secondReport =
                                 route == NotificationRouter::Route::Error && m_ranAction && data == m_lastRouted;
                             m_ranAction = route == NotificationRouter::Route::Gesture ||
                                           route == NotificationRouter::Route::Pointer;
                             m_lastRouted = data;
                             if (!secondReport)
                                 m_sent.removeOne(data);
                         });
    }
    [[nodiscard]] bool allRouted(int timeoutMs = 5000) {
        return QTest::qWaitFor([this] { return m_sent.isEmpty(); }, timeoutMs);
    }

private:
    QObject m_context; // ends the connections with this object
    QList<QByteArray> m_sent;
    QByteArray m_lastRouted;
    bool m_ranAction = false;
};

inline LinkTimings fastTimings() {
    LinkTimings t;
    t.exchangeTimeout = 0.3;
    t.exchangeDelay = 0.0;
    t.darwinExchangeDelay = 0.0;
    t.getInfoPause = 0.0;
    return t;
}

struct LinkFixture {
    VirtualBleCentral central;
    RecordingRunner runner;
    RecordingPointer pointer;
    RecordingMouse mouse;
    RingLink link{central, &mouse};
    NotificationRouter router{link, &runner, &pointer};
    DeviceCommands commands{link};

    UnroutedNotifications unrouted{*central.ring(), router};

    LinkFixture() { link.setTimings(fastTimings()); }

    VirtualRingFirmware& ring() { return *central.ring(); }

    bool connect() { return QCoro::waitFor(link.handleConnectDevice(ring().address())).connected(); }
    // Waits until the router has handled every notification the ring sent.
    [[nodiscard]] bool allRouted() { return unrouted.allRouted(); }
};

} // namespace varek::testing
