// The session D-Bus interface that desktop helpers call with the focused
// application, on a private bus started by the test.
#include "focus/dbus/dbusfocustracker.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace varek;

// Drives a DBusFocusTracker over a real bus: initTestCase() starts a dbus-daemon, reads its
// address and opens two named connections to it, "app" for the tracker and "caller" for the
// requests. The tests send their requests through call() and then check both the reply and the
// tracker's current() state. One tracker serves the whole run and its focus carries over between
// tests, so a test that depends on a starting focus sets it first. The daemon has to outlive both
// connections, which the order in cleanupTestCase() keeps.
class TestFocusDBus : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void validCallSwitches();
    void junkIsRefused_data();
    void junkIsRefused();
    void stalePidIsHarmless();

private:
    QDBusMessage call(const QVariantList& args);

    QProcess m_daemon;
    QString m_address;
    std::unique_ptr<DBusFocusTracker> m_tracker;
};

void TestFocusDBus::initTestCase() {
    m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                   QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
    QVERIFY2(m_daemon.waitForStarted(5000), qPrintable(m_daemon.errorString()));
    // The address ends with a line break and may arrive in pieces, so output is collected until
    // the break shows up. A failed wait, by timeout or because the daemon exited, ends the loop
    // too; an address that is still empty then fails the check below.
    QByteArray line;
    while (!line.contains('\n') && m_daemon.waitForReadyRead(5000))
        line += m_daemon.readAllStandardOutput();
    m_address = QString::fromUtf8(line).trimmed();
    QVERIFY(!m_address.isEmpty());
    QDBusConnection app = QDBusConnection::connectToBus(m_address, QStringLiteral("app"));
    QVERIFY(app.isConnected());
    m_tracker = std::make_unique<DBusFocusTracker>(app);
    QVERIFY(m_tracker->isRegistered());
    QDBusConnection caller = QDBusConnection::connectToBus(m_address, QStringLiteral("caller"));
    QVERIFY(caller.isConnected());
    // Asks the bus itself, over the second connection, whether the name is owned; isRegistered()
    // above is only the tracker's own answer.
    QVERIFY(caller.interface()->isServiceRegistered(QString::fromLatin1(DBusFocusTracker::SERVICE)));
}

void TestFocusDBus::cleanupTestCase() {
    // The tracker goes while its connection is still open, then the two connections are dropped by
    // name, and the daemon they talk to is stopped last.
    m_tracker.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("app"));
    QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
    m_daemon.kill();
    m_daemon.waitForFinished(2000);
}

// From another connection, as a desktop helper calls; the answer needs this
// thread's event loop, where the tracker lives.
QDBusMessage TestFocusDBus::call(const QVariantList& args) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        QString::fromLatin1(DBusFocusTracker::SERVICE), QString::fromLatin1(DBusFocusTracker::PATH),
        QString::fromLatin1(DBusFocusTracker::INTERFACE), QString::fromLatin1(DBusFocusTracker::METHOD));
    message.setArguments(args);
    // QDBus::Block would not run the event loop, so the request would wait unhandled until the
    // 5000 ms were over and come back as an error message.
    return QDBusConnection(QStringLiteral("caller")).call(message, QDBus::BlockWithGui, 5000);
}

void TestFocusDBus::validCallSwitches() {
    // One spy counts across the three calls below: firefox, konsole and the empty identifier
    // change the focus once each, hence 1 after the first call and 3 at the end.
    QSignalSpy changed(m_tracker.get(), &FocusTracker::focusChanged);
    QDBusMessage reply = call({QStringLiteral("org.mozilla.firefox"), QVariant::fromValue(uint(0))});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(m_tracker->current().names, QStringList{"org.mozilla.firefox"});
    QCOMPARE(changed.count(), 1);

    // A live process adds its executable's name; a script's plain int is a
    // number too.
    const qint64 self = QCoreApplication::applicationPid();
    reply = call({QStringLiteral("konsole"), QVariant::fromValue(int(self))});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(m_tracker->current().names,
             (QStringList{"konsole", QFileInfo(QCoreApplication::applicationFilePath()).baseName()}));
    QCOMPARE(m_tracker->current().pid, self);

    // No focused window.
    reply = call({QString(), QVariant::fromValue(uint(0))});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QVERIFY(m_tracker->current().isEmpty());
    QCOMPARE(changed.count(), 3);
}

void TestFocusDBus::junkIsRefused_data() {
    QTest::addColumn<QVariantList>("args");
    const QVariant pid = QVariant::fromValue(uint(0));
    QTest::newRow("too long") << QVariantList{QString(129, QLatin1Char('a')), pid};
    QTest::newRow("line break") << QVariantList{QStringLiteral("fire\nfox"), pid};
    QTest::newRow("control character") << QVariantList{QStringLiteral("fire\x1b[2Jfox"), pid};
    QTest::newRow("a path") << QVariantList{QStringLiteral("/usr/bin/firefox"), pid};
    QTest::newRow("identifier not a string") << QVariantList{QVariant::fromValue(uint(5)), pid};
    // The digits inside the string do not help: it is the argument's type that has to be a number.
    QTest::newRow("pid a string") << QVariantList{QStringLiteral("firefox"), QStringLiteral("12")};
    QTest::newRow("negative pid") << QVariantList{QStringLiteral("firefox"), QVariant::fromValue(int(-1))};
    QTest::newRow("fractional pid") << QVariantList{QStringLiteral("firefox"), QVariant::fromValue(1.5)};
    QTest::newRow("pid missing") << QVariantList{QStringLiteral("firefox")};
    QTest::newRow("one argument too many") << QVariantList{QStringLiteral("firefox"), pid, pid};
    // A QDBusVariant travels with the D-Bus type "v" instead of "s", so the same text arrives
    // under another signature.
    QTest::newRow("wrapped in a variant")
        << QVariantList{QVariant::fromValue(QDBusVariant(QStringLiteral("firefox"))), pid};
}

void TestFocusDBus::junkIsRefused() {
    QFETCH(QVariantList, args);
    // A valid call first puts the focus on "gimp", so each row starts from the same state. The spy
    // is created after it and therefore does not count that change; a refused call must leave the
    // count at 0 and "gimp" in place.
    QCOMPARE(call({QStringLiteral("gimp"), QVariant::fromValue(uint(0))}).type(), QDBusMessage::ReplyMessage);
    QSignalSpy changed(m_tracker.get(), &FocusTracker::focusChanged);
    const QDBusMessage reply = call(args);
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(m_tracker->current().names, QStringList{"gimp"});
}

void TestFocusDBus::stalePidIsHarmless() {
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    QVERIFY(gone.waitForStarted());
    // The pid has to be read before waitForFinished(), because processId() returns 0 once the
    // process has ended.
    const qint64 pid = gone.processId();
    QVERIFY(gone.waitForFinished());
    const QDBusMessage reply = call({QStringLiteral("slides"), QVariant::fromValue(uint(pid))});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // Only the identifier is left: no executable name is added for a process that is gone, and the
    // call still succeeds.
    QCOMPARE(m_tracker->current().names, QStringList{"slides"});
    // The interface goes on answering.
    QCOMPARE(call({QStringLiteral("browser"), QVariant::fromValue(uint(0))}).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(m_tracker->current().names, QStringList{"browser"});
}

QTEST_GUILESS_MAIN(TestFocusDBus)
#include "test_focus_dbus.moc"
