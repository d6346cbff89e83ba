#pragma once
// The app's link stack (ring link, router, device commands) on the
// QtBluetooth central, with recording host-action interfaces and short time
// values, for tests run under virtual-bluez.

#include "link/bluetooth/qtblecentral.h"
#include "link/linkfixture.h"
#include "vbluez_control.h"

#include <QCoroTask>

namespace varek::testing {

inline QtBleTimings bluezTestTimings() {
    using namespace std::chrono_literals;
    QtBleTimings t;
    t.scan = 1200ms;
    t.addressScan = 1500ms;
    t.connect = 4000ms;
    t.operation = 2000ms;
    return t;
}

inline LinkTimings bluezLinkTimings() {
    LinkTimings t;
    t.exchangeTimeout = 2.0;
    t.getInfoPause = 0.0;
    return t;
}

struct BluezFixture {
    IsolatedPreferences prefs;
    QtBleCentral central{bluezTestTimings()};
    RecordingRunner runner;
    RecordingPointer pointer;
    RecordingMouse mouse;
    RingLink link{central, &mouse};
    NotificationRouter router{link, &runner, &pointer};
    DeviceCommands commands{link};

    BluezFixture() { link.setTimings(bluezLinkTimings()); }

    ConnectResult connect(const QString& address = QString::fromLatin1(vbluez_test::RING)) {
        return QCoro::waitFor(link.handleConnectDevice(address));
    }
    void disconnect() { (void)QCoro::waitFor(link.handleRemoveDevice()); }
};

} // namespace varek::testing
