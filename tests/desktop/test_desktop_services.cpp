// The app's core against fake-desktop: logind's PrepareForSleep closes the
// link (held buttons released, delay lock let go) and the wake-up brings it
// back; the low-battery notice reaches the notification server once per
// crossing and replaces its previous notice; without the services, one
// WARNING: line and nothing else.

#include "protocol/log.h"
#include "shell/shellfixture.h"
#include "store/linkpreferences.h"

#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QSignalSpy>
#include <QTest>

using namespace varek;
using namespace varek::testing;

using NotifyCalls = QList<QVariantMap>;

namespace {

// The app's core objects on the virtual ring, with a registered ring.
struct CoreFixture {
    // Declared first and so destroyed last: the isolated preferences are in place before the core
    // is built and outlive it.
    IsolatedPreferences prefs;
    // Both pointers are filled in by virtualRingOptions(); the fixture never deletes them.
    VirtualBleCentral* central = nullptr;
    RecordingHostInput* input = nullptr;
    std::unique_ptr<AppCore> core;

    // The device name and address are stored before AppCore is built, so the core starts with a
    // registered ring.
    CoreFixture() {
        prefs::setDeviceName(QStringLiteral("Varek App Ring"));
        prefs::setDeviceAddress(QString::fromLatin1(VirtualRingFirmware::DEFAULT_ADDRESS));
        AppCoreOptions options = virtualRingOptions(&central, &input);
        options.settingsPath = prefs.dir.filePath(QStringLiteral("settings.json"));
        core = std::make_unique<AppCore>(std::move(options));
        core->link.setTimings(fastTimings());
        ReconnectTimings t;
        // Retry pauses of 20, 40 and 60 ms let a reconnection finish well inside the few seconds
        // that the QTRY checks allow.
        t.backoffMs = {20, 40};
        t.steadyMs = 60;
        core->reconnector.setTimings(t);
    }
    // Lets a running reconnection attempt end, then closes an open link, all before `core` is
    // destroyed. Otherwise a coroutine could still be at work on objects that are going away.
    ~CoreFixture() {
        QTRY_VERIFY_WITH_TIMEOUT(!core->reconnector.isAttempting(), 3000);
        if (core->link.client())
            (void)QCoro::waitFor(core->link.handleRemoveDevice());
    }
    VirtualRingFirmware& ring() { return *central->ring(); }
    // Connected, with the settings read done.
    bool connect() {
        // waitFor() runs an event loop until the coroutine has finished. The link may stay busy
        // with reading settings after that, so the second wait is needed before a test acts on it.
        const bool ok = QCoro::waitFor(core->link.handleReconnect()).connected();
        return ok && QTest::qWaitFor([this] { return !core->link.isBusy(); }, 3000);
    }
};

// A QObject cannot be copied. Returning the interface works only because the temporary is built
// directly in the caller; a named local variable would not compile here.
QDBusInterface logindControl() {
    return QDBusInterface(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/varek/FakeLogind"),
                          QStringLiteral("org.varek.FakeLogind1"), QDBusConnection::systemBus());
}

// 9999 marks a failed call, so that it is not mistaken for "no locks held" when a test compares
// with 0.
uint delayLocks() {
    QDBusInterface control = logindControl();
    const QDBusReply<uint> r = control.call(QStringLiteral("DelayLocks"));
    return r.isValid() ? r.value() : 9999;
}

// Needs the type registration in initTestCase(). A failed call gives an empty list, which looks
// the same as no notices.
NotifyCalls notifyCalls() {
    QDBusInterface control(QStringLiteral("org.freedesktop.Notifications"),
                           QStringLiteral("/org/varek/FakeNotifications"),
                           QStringLiteral("org.varek.FakeNotifications1"), QDBusConnection::sessionBus());
    const QDBusReply<NotifyCalls> r = control.call(QStringLiteral("Calls"));
    return r.isValid() ? r.value() : NotifyCalls{};
}

void clearNotifyCalls() {
    QDBusInterface control(QStringLiteral("org.freedesktop.Notifications"),
                           QStringLiteral("/org/varek/FakeNotifications"),
                           QStringLiteral("org.varek.FakeNotifications1"), QDBusConnection::sessionBus());
    control.call(QStringLiteral("Clear"));
}

int warningLines(const LogCapture& log) {
    int n = 0;
    for (const QString& line : log.lines())
        n += line.startsWith(QLatin1String("WARNING:")) ? 1 : 0;
    return n;
}

} // namespace

class TestDesktopServices : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void prepareForSleepClosesAndResumeReconnects();
    void suspendRoundTrip();
    void lowBatteryNotice();
    void withoutServicesOneWarning();
};

// NotifyCalls must be known to QtDBus before the first notifyCalls(). Without both buses the later
// checks would fail in misleading ways, so the message names the command to run under.
void TestDesktopServices::initTestCase() {
    qDBusRegisterMetaType<NotifyCalls>();
    QVERIFY2(QDBusConnection::systemBus().isConnected() && QDBusConnection::sessionBus().isConnected(),
             "run under fake-desktop --private-buses");
}

// Follows the delay lock through a whole cycle: 0 before start(), 1 while awake, 0 once the link
// is closed, and 1 again after the resume.
void TestDesktopServices::prepareForSleepClosesAndResumeReconnects() {
    CoreFixture f;
    SleepWatcher& watcher = f.core->sleepWatcher;
    QVERIFY(!watcher.isAvailable()); // the program starts it after its first frame
    QCOMPARE(delayLocks(), 0u);
    watcher.start();
    watcher.start(); // once only
    QVERIFY(watcher.isAvailable());
    QVERIFY(watcher.holdsSleepDelay());
    QTRY_COMPARE(delayLocks(), 1u);
    QVERIFY(f.connect());
    // Drops the input events of the connecting phase, so that the button release checked below
    // comes from the closing.
    f.input->clear();

    QDBusInterface control = logindControl();
    control.call(QStringLiteral("EmitPrepareForSleep"), true);
    QTRY_VERIFY(!f.core->link.isConnected());
    QVERIFY(!f.core->link.client()); // closed cleanly
    QVERIFY(!f.core->link.batTimer().isActive());
    QVERIFY2(f.input->events().contains(QStringLiteral("button-up left")), qPrintable(f.input->events().join(", ")));
    // Done: the system may sleep.
    QTRY_COMPARE(delayLocks(), 0u);
    // Closing for sleep is deliberate and must not set off the automatic reconnection, which would
    // work against the suspend.
    QVERIFY(!f.core->reconnector.isReconnecting());

    control.call(QStringLiteral("EmitPrepareForSleep"), false);
    QTRY_VERIFY(f.core->link.isConnected());
    QVERIFY(f.core->link.batTimer().isActive());
    QTRY_COMPARE(delayLocks(), 1u); // ready for the next sleep
}

// Goes through the Manager interface with a real Suspend call instead of emitting the signal by
// hand. Each signal has to arrive exactly once, and the link must be up again afterwards.
void TestDesktopServices::suspendRoundTrip() {
    CoreFixture f;
    f.core->sleepWatcher.start();
    QVERIFY(f.connect());
    QSignalSpy sleeping(&f.core->sleepWatcher, &SleepWatcher::aboutToSleep);
    QSignalSpy resumed(&f.core->sleepWatcher, &SleepWatcher::resumed);
    QDBusInterface manager(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                           QStringLiteral("org.freedesktop.login1.Manager"), QDBusConnection::systemBus());
    const QDBusMessage reply = manager.call(QStringLiteral("Suspend"), false);
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(sleeping.size(), 1);
    QTRY_COMPARE(resumed.size(), 1);
    QTRY_VERIFY(f.core->link.isConnected());
}

void TestDesktopServices::lowBatteryNotice() {
    CoreFixture f;
    clearNotifyCalls();
    QCOMPARE(f.core->batteryNotice.threshold(), prefs::DEFAULT_BATTERY_NOTICE_THRESHOLD);
    // Starts well above the threshold, so that the first report of 15 is a true crossing and not
    // the level met on connecting.
    f.ring().setBattery(40);
    QVERIFY(f.connect());
    const auto report = [&f](int level) {
        f.ring().setBattery(uint8_t(level));
        QSignalSpy reported(&f.core->router, &NotificationRouter::batteryLevelReported);
        QCoro::waitFor(f.core->link.handlePingKeepAlive());
        // wait() counts only emissions that come after it is called. The level must therefore be
        // reported after the ping coroutine has finished, not during it.
        QVERIFY(reported.wait(2000));
    };
    report(15); // crossing: one notice
    QTRY_COMPARE(notifyCalls().size(), 1);
    report(12); // still low: nothing more
    report(10);
    report(19); // not yet 5 above
    report(13);
    QVERIFY(nothingHappensWithin(100, [] { return notifyCalls().size() != 1; }));
    // A notice at 15 or below disarms further ones until the level is 5 higher. 19 left it
    // disarmed and 13 raised nothing, 20 arms it, and 14 then gives the second notice.
    report(20); // charged: armed again
    report(14);
    QTRY_COMPARE(notifyCalls().size(), 2);
    // Connecting and disconnecting raise nothing.
    (void)QCoro::waitFor(f.core->link.handleRemoveDevice());
    QVERIFY(f.connect());
    QVERIFY(nothingHappensWithin(100, [] { return notifyCalls().size() != 2; }));

    const NotifyCalls calls = notifyCalls();
    QCOMPARE(calls.size(), 2);
    const QVariantMap first = calls.at(0);
    QCOMPARE(first.value("app_name").toString(), QStringLiteral("Varek Studio"));
    QCOMPARE(first.value("app_icon").toString(), QStringLiteral("io.github.orbelune.VarekStudio"));
    QCOMPARE(first.value("summary").toString(), QStringLiteral("Varek Ring battery low"));
    QVERIFY(first.value("body").toString().contains(QStringLiteral("15 %")));
    // An id of 0 asks the server for a new notice. The second call passes the first one's id and
    // gets the same id back, so the user sees one notice updated and not two.
    QCOMPARE(first.value("replaces_id").toUInt(), 0u);
    const QVariantMap second = calls.at(1);
    QVERIFY(second.value("body").toString().contains(QStringLiteral("14 %")));
    QCOMPARE(second.value("replaces_id").toUInt(), first.value("id").toUInt());
    QCOMPARE(second.value("id").toUInt(), first.value("id").toUInt());
}

// Each client is given the bus on which its service does not run, so the absence is tested while
// fake-desktop is up.
void TestDesktopServices::withoutServicesOneWarning() {
    LogCapture log;
    // No notification server on the system bus, no logind on the session bus.
    DesktopNotifier notifier(QDBusConnection::systemBus());
    notifier.notify(QStringLiteral("a"), QStringLiteral("b"));
    notifier.notify(QStringLiteral("a"), QStringLiteral("c"));
    // The failed call is answered asynchronously, hence the polling. The quiet 100 ms afterwards
    // show that the second notify() adds no second warning.
    QTRY_COMPARE(warningLines(log), 1);
    QVERIFY(nothingHappensWithin(100, [&] { return warningLines(log) != 1; }));
    QCOMPARE(notifier.lastId(), 0u);

    // Empties the log so that the next count covers the sleep watcher alone.
    log.clear();
    SleepWatcher watcher(QDBusConnection::sessionBus());
    QVERIFY(!watcher.isAvailable());
    QCOMPARE(warningLines(log), 1);
}

QTEST_MAIN(TestDesktopServices)
#include "test_desktop_services.moc"
