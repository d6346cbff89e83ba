// Automatic connection in the real windows: the start-up connection, the
// "Reconnecting…" state in the status row and on the Device Management
// page, the user's Disconnect, and the General page's host-side controls.

#include "shellfixture.h"

#include "link/reconnector.h"
#include "settingsui/generalpage.h"
#include "store/linkpreferences.h"

#include <QSignalSpy>

using namespace varek;
using namespace varek::testing;

namespace {

const QString RECONNECTING = QStringLiteral("Reconnecting\u2026");

// Has to run as the fixture's beforeWindow callback: the isolated store has by then cleared the
// device and turned AutoReconnect off, and the window is not yet built, so the core starts with
// the values set here.
void registerAndChoose(bool autoReconnect) {
    prefs::setDeviceName(QStringLiteral("Varek App Ring"));
    prefs::setDeviceAddress(QString::fromLatin1(VirtualRingFirmware::DEFAULT_ADDRESS));
    prefs::setAutoReconnect(autoReconnect);
}

// With waits of 20, 40 and 60 ms, retries fit easily into the QTRY timeouts, and a reconnector
// still trying would show itself within a 200 ms quiet check. It needs the finished core, so it
// runs after the fixture is built.
void shortenBackoff(ShellFixture& f) {
    ReconnectTimings t;
    t.backoffMs = {20, 40};
    t.steadyMs = 60;
    f.window->core().reconnector.setTimings(t);
}

// Lets a connection that is still reading the ring's settings finish.
void settleLink(ShellFixture& f) {
    QTRY_VERIFY_WITH_TIMEOUT(!f.window->core().link.isBusy() && !f.window->core().reconnector.isAttempting(), 5000);
}

} // namespace

// Every test builds its own ShellFixture and so begins with fresh preferences and a new virtual
// ring. The status row is read after a direct call to handleBluetoothStatus(), which spares the
// tests waiting for a refresh.
class TestAutoConnect : public QObject {
    Q_OBJECT
private slots:
    void startup_data();
    void startup();
    void reconnectingShownWhileTrying();
    void disconnectButtonStopsAttempts();
    void generalPageControls();
};

// Qt Test pairs this with startup() by name and runs that test once per row; the column name must
// match the one given to QFETCH.
void TestAutoConnect::startup_data() {
    QTest::addColumn<bool>("autoReconnect");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void TestAutoConnect::startup() {
    QFETCH(bool, autoReconnect);
    ShellFixture f([&] { registerAndChoose(autoReconnect); });
    f.window->show();
    if (autoReconnect) {
        QTRY_VERIFY(f.window->core().link.isConnected());
        settleLink(f);
        f.registration().handleBluetoothStatus();
        QCOMPARE(f.ui().labelRingStatus->text(), QStringLiteral("Connected"));
        QVERIFY(!f.ring().commandPackets().isEmpty()); // the settings read
    } else {
        // Off: nothing connects, however long the window stays.
        QVERIFY(nothingHappensWithin(
            200, [&] { return f.window->core().link.client() || !f.ring().commandPackets().isEmpty(); }));
        QCOMPARE(f.ui().labelRingStatus->text(), QStringLiteral("Disconnected"));
    }
}

void TestAutoConnect::reconnectingShownWhileTrying() {
    ShellFixture f([] { registerAndChoose(true); });
    shortenBackoff(f);
    QTRY_VERIFY(f.window->core().link.isConnected());
    settleLink(f);
    f.ring().setInRange(false);
    // Checked without waiting, so the loss of the ring must already have put the reconnector into
    // this state when setInRange(false) returns.
    QVERIFY(f.window->core().reconnector.isReconnecting());
    f.registration().handleBluetoothStatus();
    QCOMPARE(f.ui().labelRingStatus->text(), RECONNECTING);
    // The match takes in the trailing space and the closing bold tag, so a change to the page's
    // markup fails here too.
    QVERIFY(f.deviceUi().labelRegisteredDevice->text().contains(RECONNECTING + QStringLiteral(" </b>")));
    // Reloading the settings into the controls must not overwrite the reconnecting status.
    f.settings().loadSettingToUi();
    QCOMPARE(f.ui().labelRingStatus->text(), RECONNECTING);

    f.ring().setInRange(true);
    QTRY_VERIFY(f.window->core().link.isConnected());
    settleLink(f);
    f.registration().handleBluetoothStatus();
    QCOMPARE(f.ui().labelRingStatus->text(), QStringLiteral("Connected"));
}

void TestAutoConnect::disconnectButtonStopsAttempts() {
    ShellFixture f([] { registerAndChoose(true); });
    shortenBackoff(f);
    QTRY_VERIFY(f.window->core().link.isConnected());
    settleLink(f);
    QCoro::waitFor(f.registration().handleDisconnect());
    QVERIFY(!f.window->core().link.isConnected());
    // Created after the disconnect has finished, so the start-up attempt is not counted.
    QSignalSpy started(&f.window->core().reconnector, &Reconnector::attemptStarted);
    QVERIFY(nothingHappensWithin(200, [&] { return !started.isEmpty(); }));
    f.registration().handleBluetoothStatus();
    QCOMPARE(f.ui().labelRingStatus->text(), QStringLiteral("Disconnected"));

    // Reconnect allows it again: a later drop is taken up.
    QCoro::waitFor(f.registration().handleReconnect());
    QVERIFY(f.window->core().link.isConnected());
    settleLink(f);
    f.ring().dropLink();
    QTRY_VERIFY(f.window->core().link.isConnected());
    settleLink(f);
}

void TestAutoConnect::generalPageControls() {
    ShellFixture f;
    auto& sui = f.generalUi();
    f.registration().handleBluetoothStatus();
    // Host-side: shown and usable without a ring.
    QVERIFY(!sui.widgetAutoReconnect->isHidden());
    QVERIFY(sui.chkAutoReconnect->isEnabled());
    QVERIFY(!sui.chkAutoReconnect->isChecked()); // the fixture turned it off
    QVERIFY(!sui.sliderTracepad->isEnabled());
    QCOMPARE(sui.chkAutoReconnect->accessibleName(), QStringLiteral("Auto Reconnect on Startup"));
    // A bit test, because a policy such as Qt::StrongFocus contains TabFocus along with other
    // flags.
    QVERIFY(sui.chkAutoReconnect->focusPolicy() & Qt::TabFocus);

    // One click must change both the stored preference and the running reconnector, so the choice
    // applies without a restart.
    sui.chkAutoReconnect->click();
    QVERIFY(prefs::autoReconnect());
    QVERIFY(f.window->core().reconnector.isEnabled());
    sui.chkAutoReconnect->click();
    QVERIFY(!prefs::autoReconnect());
    QVERIFY(!f.window->core().reconnector.isEnabled());

    QSpinBox* spin = sui.spinBatteryNotice;
    QVERIFY(!sui.widgetBatteryNotice->isHidden());
    QVERIFY(spin->isEnabled());
    QCOMPARE(spin->accessibleName(), QStringLiteral("Low Battery Notice at"));
    QCOMPARE(spin->value(), prefs::DEFAULT_BATTERY_NOTICE_THRESHOLD);
    spin->setValue(30);
    QCOMPARE(prefs::batteryNoticeThreshold(), 30);
    QCOMPARE(f.window->core().batteryNotice.threshold(), 30);
    // Going from 30 to 3 ends at 5, in the box and in the stored preference alike.
    spin->setValue(3); // between off and 5
    QCOMPARE(spin->value(), 5);
    QCOMPARE(prefs::batteryNoticeThreshold(), 5);
    // Zero stays zero instead of being raised to 5, and the box shows a word in its place.
    spin->setValue(0);
    QCOMPARE(spin->text(), QStringLiteral("Off"));
    QCOMPARE(prefs::batteryNoticeThreshold(), 0);
    QCOMPARE(f.window->core().batteryNotice.threshold(), 0);
}

// The class is declared in a .cpp file, so its moc output has to be included below it.
QTEST_MAIN(TestAutoConnect)
#include "test_autoconnect.moc"
