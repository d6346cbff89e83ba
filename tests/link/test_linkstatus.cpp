// What the windows show of the link and of the ring's settings, with no
// window at all: the status tick and the reloads drive a recording
// indicator; the ring's reports are kept, clamped to the controls' ranges,
// and a changed value is written back as the General page always has.
// The virtual ring's write log is the judge.

#include "link/linkfixture.h"
#include "link/linkstatus.h"
#include "link/ringindicator.h"
#include "link/ringsettings.h"
#include "store/preferences.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace varek;
using namespace varek::testing;

namespace {

// Every call on the indicator, as text.
struct RecordingIndicator : RingIndicator {
    // Order counts, because some tests compare the whole list. The tests empty it just before the
    // step they examine. Booleans are written as 0 or 1.
    QStringList calls;
    void setRingStatus(RingStatus status) override { calls << QStringLiteral("status %1").arg(int(status)); }
    void setStatusLabelsVisible(bool visible) override { calls << QStringLiteral("labels %1").arg(visible); }
    void setCurrentModeText(const QString& text) override { calls << QStringLiteral("mode ") + text; }
    void setLastGestureText(const QString& text) override { calls << QStringLiteral("last ") + text; }
    void setRingName(const QString& text) override { calls << QStringLiteral("name ") + text; }
    void showLocalView() override { calls << QStringLiteral("local view"); }
    void showRingView() override { calls << QStringLiteral("ring view"); }
    void updateToolConnectVisibility() override { calls << QStringLiteral("connect button"); }
};

// Builds the same text as the recorder's setRingStatus, so expected lists name the enum value and
// do not depend on its number.
QString status(RingStatus s) {
    return QStringLiteral("status %1").arg(int(s));
}

struct StatusFixture {
    // Declared first, so the temporary settings folder is set up before the link, status and
    // settings objects are built and is removed after they are gone.
    IsolatedPreferences prefs;
    LinkFixture f;
    LinkStatus status{f.link, &f.router, nullptr};
    RingSettings settings{f.link, &f.router, f.commands};
    RecordingIndicator indicator;

    StatusFixture() {
        // IsolatedPreferences redirects the INI format only. This does the same for native-format
        // settings, on platforms where Qt honours a path for them.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, prefs.dir.path());
        // Starts each fixture without a registered ring; tests that want one say so.
        prefs::clearRegisteredDevice();
        status.setIndicator(&indicator);
    }
    // `userName` as if the ring had reported it.
    void registerAndConnect(const QString& userName = {}) {
        prefs::setDeviceName(QStringLiteral("Varek App Ring"));
        prefs::setDeviceAddress(f.ring().address());
        QVERIFY(f.connect());
        QVERIFY(f.allRouted()); // the settings read and its write-backs
        // Set once the connect traffic has been handled, so this is the name that stands. The
        // write log is emptied last, which leaves only packets caused by the test itself.
        prefs::setUsername(userName);
        f.ring().clearWrites();
    }
};

} // namespace

class TestLinkStatus : public QObject {
    Q_OBJECT
private slots:
    void tickDrivesTheIndicator_data();
    void tickDrivesTheIndicator();
    void startShowsAndTicks();
    void reloadsShowTheNameAndAskTheWindows();
    void reportsAreKeptAndWrittenBack_data();
    void reportsAreKeptAndWrittenBack();
    void unverifiedFirmwareHidesAutoSleep();
};

void TestLinkStatus::tickDrivesTheIndicator_data() {
    QTest::addColumn<bool>("registered");
    QTest::addColumn<bool>("connect");
    QTest::addColumn<QStringList>("calls");
    // The five calls that follow the status when no link is up. Both unconnected rows share them
    // and differ only in the status.
    const QStringList off = {QStringLiteral("labels 0"), QStringLiteral("mode None"), QStringLiteral("last None"),
                             QStringLiteral("local view"), QStringLiteral("connect button")};
    QTest::newRow("no ring") << false << false << (QStringList{status(RingStatus::None)} + off);
    QTest::newRow("registered, not connected")
        << true << false << (QStringList{status(RingStatus::Disconnected)} + off);
    // A connected tick makes three calls only: it leaves the mode and gesture texts and the
    // current view alone.
    QTest::newRow("connected") << true << true
                               << QStringList{status(RingStatus::Connected), QStringLiteral("labels 1"),
                                              QStringLiteral("connect button")};
}

void TestLinkStatus::tickDrivesTheIndicator() {
    QFETCH(bool, registered);
    QFETCH(bool, connect);
    QFETCH(QStringList, calls);
    StatusFixture s;
    if (connect)
        s.registerAndConnect();
    else if (registered)
        prefs::setDeviceName(QStringLiteral("Varek App Ring"));
    QSignalSpy ticked(&s.status, &LinkStatus::ticked);
    // Connecting may already have driven the indicator, so those calls are dropped and the list
    // compared below is the work of one tick.
    s.indicator.calls.clear();
    s.status.tick();
    QCOMPARE(s.indicator.calls, calls);
    QCOMPARE(ticked.size(), 1);
    QCOMPARE(ticked[0][0].toBool(), connect);
    QCOMPARE(s.status.connected(), connect);
    QCOMPARE(s.status.registered(), registered);
    // Takes the link down while the whole fixture still exists.
    if (connect)
        (void)QCoro::waitFor(s.f.link.handleRemoveDevice());
}

void TestLinkStatus::startShowsAndTicks() {
    StatusFixture s;
    QSignalSpy ticked(&s.status, &LinkStatus::ticked);
    QVERIFY(!s.status.timer().isActive());
    s.status.start();
    QVERIFY(s.status.timer().isActive());
    QCOMPARE(s.status.timer().interval(), 1000);
    // The first tick happens inside start(), without waiting a full interval, as no event loop has
    // run yet.
    QCOMPARE(ticked.size(), 1);
    // No ring is registered here, and a tick reports None in that case, so the leading
    // Disconnected is shown by start() itself ahead of its tick.
    QCOMPARE(s.indicator.calls.first(), status(RingStatus::Disconnected));
    QVERIFY(s.indicator.calls.contains(QStringLiteral("name ")));
    // Without an indicator the tick still runs for the windows.
    s.status.setIndicator(nullptr);
    s.indicator.calls.clear();
    s.status.tick();
    // The second tick must still be signalled although there is nothing to draw on, and the
    // detached recorder must stay untouched.
    QCOMPARE(ticked.size(), 2);
    QVERIFY(s.indicator.calls.isEmpty());
}

void TestLinkStatus::reloadsShowTheNameAndAskTheWindows() {
    StatusFixture s;
    s.registerAndConnect(QStringLiteral("Léa"));
    QSignalSpy reload(&s.status, &LinkStatus::reloadRequested);
    s.indicator.calls.clear();
    // Emitted by hand in place of a report from the ring. It must be passed on exactly once and
    // refresh the display at the same time.
    emit s.f.router.settingsReloadRequested();
    QCOMPARE(reload.size(), 1);
    // Unlike a plain tick, a reload also resets the mode text and shows the user name, which is
    // put in parentheses.
    QCOMPARE(s.indicator.calls,
             (QStringList{status(RingStatus::Connected), QStringLiteral("labels 1"), QStringLiteral("mode None"),
                          QStringLiteral("name (Léa)"), QStringLiteral("connect button")}));
    // Disconnecting asks again; the name goes and the local view returns.
    s.indicator.calls.clear();
    (void)QCoro::waitFor(s.f.link.handleRemoveDevice());
    // One request came from the reload above and at least one more must come from the disconnect;
    // how many more is left open. The calls are likewise checked by presence, apart from the last.
    QVERIFY(reload.size() >= 2);
    QVERIFY(s.indicator.calls.contains(status(RingStatus::Disconnected)));
    QVERIFY(s.indicator.calls.contains(QStringLiteral("local view")));
    QVERIFY(s.indicator.calls.contains(QStringLiteral("name ")));
    QCOMPARE(s.indicator.calls.last(), QStringLiteral("connect button"));
}

void TestLinkStatus::reportsAreKeptAndWrittenBack_data() {
    // Each report is an opcode followed by its values. Written packets are in the comma-separated
    // form of packets(), and their opcode is one below the report's: 104 is answered with 103.
    QTest::addColumn<QList<QByteArray>>("reports");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QString>("shown"); // what RingSettings keeps afterwards
    const auto r = [](std::initializer_list<int> b) { return bytes(b); };
    QTest::newRow("speed 100") << QList<QByteArray>{r({104, 100})} << QStringList{"103,100"} << "speed 100";
    // The clamped value is both kept and sent: 10 becomes 25 here and 200 becomes 150 in the next
    // row.
    QTest::newRow("speed 10 clamped") << QList<QByteArray>{r({104, 10})} << QStringList{"103,25"} << "speed 25";
    QTest::newRow("speed 200 clamped") << QList<QByteArray>{r({104, 200})} << QStringList{"103,150"} << "speed 150";
    // The second report equals the value already kept, so it causes no further packet.
    QTest::newRow("speed unchanged") << QList<QByteArray>{r({104, 100}), r({104, 100})} << QStringList{"103,100"}
                                     << "speed 100";
    // 255 stands for never. It switches the box off and hides the slider, but it is not stored as
    // a timeout, which still reads 60.
    QTest::newRow("never sleep, twice") << QList<QByteArray>{r({114, 255}), r({114, 255})} << QStringList{"113,255"}
                                        << "sleep off hidden 60";
    QTest::newRow("sleep 120") << QList<QByteArray>{r({114, 120})} << QStringList{"113,120"} << "sleep on shown 120";
    // A real timeout after never brings the slider back with 120 and is written, yet it does not
    // tick the box again.
    QTest::newRow("never, then 120: the box stays off") << QList<QByteArray>{r({114, 255}), r({114, 120})}
                                                        << QStringList{"113,255", "113,120"} << "sleep off shown 120";
    QTest::newRow("left-handed on") << QList<QByteArray>{r({106, 1})} << QStringList{"105,1"} << "left 1";
    QTest::newRow("extended range on") << QList<QByteArray>{r({108, 1})} << QStringList{"107,1"} << "range 1";
    QTest::newRow("multi-tap on, off") << QList<QByteArray>{r({112, 1}), r({112, 0})} << QStringList{"111,1", "111,0"}
                                       << "multi 0";
    QTest::newRow("LED never written back") << QList<QByteArray>{r({110, 1, 40})} << QStringList{} << "led 1 40";
    // A mode of 7 is cut to 2 and a brightness of 150 to 99, and even the changed values are not
    // sent back.
    QTest::newRow("LED clamped") << QList<QByteArray>{r({110, 7, 150})} << QStringList{} << "led 2 99";
}

void TestLinkStatus::reportsAreKeptAndWrittenBack() {
    QFETCH(QList<QByteArray>, reports);
    QFETCH(QStringList, written);
    QFETCH(QString, shown);
    StatusFixture s;
    s.registerAndConnect();
    // A known starting point: the controls' first values.
    s.settings.setTrackpad(RingSettings::TRACKPAD_DEFAULT);
    // Write-backs depend on a value having changed, so these starting values decide which packets
    // a row expects. Left-handed begins as false, for example, so a report of 1 counts as a
    // change. The log is not cleared afterwards, so the setters themselves must send nothing.
    s.settings.setAutoSleepOn(true, true);
    s.settings.setSleepTimeoutSent(RingSettings::SLEEP_MIN);
    s.settings.setLeftHanded(false);
    s.settings.setExtendedRange(false);
    s.settings.setMultiTap(false);
    s.settings.setLed(0, 0);
    // Created after the setters, so only the reports can account for a signal.
    QSignalSpy changed(&s.settings, &RingSettings::changed);
    for (const QByteArray& report : reports)
        s.f.ring().sendRaw(report);
    // Reports arrive one per turn of the event loop. Without this wait the write log would be read
    // before the router had handled them.
    QVERIFY(s.f.allRouted());
    QCOMPARE(packets(s.f.ring()), written);
    // Applies to the LED rows as well: a report that writes nothing must still announce itself to
    // the windows.
    QVERIFY(!changed.isEmpty());
    const RingSettings& r = s.settings;
    // The first word of the expected text chooses which getters are read. Any word not listed
    // falls through to the LED, so a new kind of row needs its own branch.
    const QString kind = shown.section(QLatin1Char(' '), 0, 0);
    QString actual;
    if (kind == "speed")
        actual = QStringLiteral("speed %1").arg(r.trackpad());
    else if (kind == "sleep")
        actual = QStringLiteral("sleep %1 %2 %3")
                     .arg(r.autoSleepOn() ? "on" : "off", r.sleepSliderShown() ? "shown" : "hidden")
                     .arg(r.sleepTimeout());
    else if (kind == "left")
        actual = QStringLiteral("left %1").arg(r.leftHanded());
    else if (kind == "range")
        actual = QStringLiteral("range %1").arg(r.extendedRange());
    else if (kind == "multi")
        actual = QStringLiteral("multi %1").arg(r.multiTap());
    else
        actual = QStringLiteral("led %1 %2").arg(r.ledMode()).arg(r.ledBrightness());
    QCOMPARE(actual, shown);
    (void)QCoro::waitFor(s.f.link.handleRemoveDevice());
}

void TestLinkStatus::unverifiedFirmwareHidesAutoSleep() {
    StatusFixture s;
    QVERIFY(s.settings.autoSleepAvailable());
    QSignalSpy changed(&s.settings, &RingSettings::changed);
    // The test raises the link's signal itself, so no ring or connection is needed. One signal
    // must give exactly one change notice.
    emit s.f.link.firmwareUnverified();
    QVERIFY(!s.settings.autoSleepAvailable());
    QCOMPARE(changed.size(), 1);
}

// Provides an event loop without any windowing system, which the timer, the queued notifications
// and the coroutine waits rely on.
QTEST_GUILESS_MAIN(TestLinkStatus)
#include "test_linkstatus.moc"
