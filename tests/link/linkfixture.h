#pragma once
// A virtual ring wired to the link, router and device commands, with
// recording host-action interfaces and short time values.

#include "actions/interfaces.h"
#include "link/devicecommands.h"
#include "link/notificationrouter.h"
#include "link/ringlink.h"
#include "link/virtualcentral.h"
#include "protocol/opcodes.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QSettings>
#include <QTemporaryDir>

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

    LinkFixture() { link.setTimings(fastTimings()); }

    VirtualRingFirmware& ring() { return *central.ring(); }

    bool connect() { return QCoro::waitFor(link.handleConnectDevice(ring().address())).connected(); }
    // Lets queued notifications and timers run for a while.
    static void settle(int ms = 30) { QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(ms))); }
};

} // namespace varek::testing
