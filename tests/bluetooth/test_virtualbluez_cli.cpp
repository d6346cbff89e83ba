// virtual-bluez as the test plumbing uses it: the version answer, exit
// statuses passed through, the time limit, and nothing left behind.

#include <QDir>
#include <QProcess>
#include <QTest>

namespace {

// The two failures stay apart: -1 is a timeout or a failed start, -2 a crash. Neither is a status
// that a row expects.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Waits up to `waitMs` for the service and its command to end. On a timeout the process is killed
// and reaped, and the caller gets the default Run with empty texts.
Run runVirtualBluez(const QStringList& args, int waitMs = 20000) {
    QProcess p;
    p.start(QStringLiteral(VIRTUAL_BLUEZ), args);
    Run r;
    if (!p.waitForFinished(waitMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

class TestVirtualBluezCli : public QObject {
    Q_OBJECT
private slots:
    void exitStatus_data();
    void exitStatus();
    void commandGetsThePrivateBus();
    void timeLimitStopsTheCommand();
};

// Standard output is compared whole, so the error rows also require that nothing is printed there.
// Wrong usage gives 2, a command that cannot be started gives 127 as in a shell, and otherwise the
// command's own status comes through, such as 7.
void TestVirtualBluezCli::exitStatus_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stdoutText");
    QTest::newRow("version, as the daemon answers it") << QStringList{QStringLiteral("--version")} << 0 << "5.66\n";
    QTest::newRow("command status passes through")
        << QStringList{QStringLiteral("--private-bus"), QStringLiteral("--"), QStringLiteral("sh"),
                       QStringLiteral("-c"), QStringLiteral("exit 7")}
        << 7 << "";
    QTest::newRow("missing command") << QStringList{QStringLiteral("--private-bus"), QStringLiteral("--")} << 2 << "";
    QTest::newRow("bad ring") << QStringList{QStringLiteral("--ring"), QStringLiteral("nonsense")} << 2 << "";
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--frobnicate")} << 2 << "";
    QTest::newRow("command that cannot start")
        << QStringList{QStringLiteral("--private-bus"), QStringLiteral("--"), QStringLiteral("/nonexistent/program")}
        << 127 << "";
}

void TestVirtualBluezCli::exitStatus() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, stdoutText);
    const Run r = runVirtualBluez(args);
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(r.out, stdoutText);
}

// QProcess starts programs without a shell, so "$DBUS_SYSTEM_BUS_ADDRESS" reaches `sh` unexpanded.
// The address printed is therefore the one in the command's environment, not the test's.
void TestVirtualBluezCli::commandGetsThePrivateBus() {
    const Run r =
        runVirtualBluez({QStringLiteral("--private-bus"), QStringLiteral("--ring"),
                         QStringLiteral("C4:5A:00:00:05:09,,1.0.5"), QStringLiteral("--"), QStringLiteral("sh"),
                         QStringLiteral("-c"), QStringLiteral("echo \"$DBUS_SYSTEM_BUS_ADDRESS\"")});
    QCOMPARE(r.exitCode, 0);
    const QString address = r.out.trimmed();
    QVERIFY2(address.startsWith(QStringLiteral("unix:path=")), qPrintable(address));
    // Two rings: the default one and the one added with --ring, whose name field between the
    // commas is empty.
    QVERIFY(r.err.contains(QStringLiteral("with 2 ring(s)")));
    // The bus went with the service: its socket and folder are gone.
    const QString socket = address.mid(10).section(QLatin1Char(','), 0, 0);
    // mid(10) above cut off "unix:path=", which has 10 characters, and section() dropped anything
    // after the first comma, such as a guid. What remains is the plain socket path.
    QVERIFY(!QFileInfo::exists(socket));
    QVERIFY(!QFileInfo::exists(QFileInfo(socket).path()));
}

// The command would sleep for 30 seconds and the test waits 15, so only the 1 second limit can end
// it in time. Status 124 is the one the timeout utility uses as well.
void TestVirtualBluezCli::timeLimitStopsTheCommand() {
    const Run r = runVirtualBluez({QStringLiteral("--private-bus"), QStringLiteral("--timeout"), QStringLiteral("1"),
                                   QStringLiteral("--"), QStringLiteral("sleep"), QStringLiteral("30")},
                                  15000);
    QCOMPARE(r.exitCode, 124);
}

QTEST_GUILESS_MAIN(TestVirtualBluezCli)
#include "test_virtualbluez_cli.moc"
