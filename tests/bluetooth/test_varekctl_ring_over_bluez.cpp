// varekctl ring readback and flags set against the virtual BlueZ, with the
// ring's stored image and firmware faults set through the control
// interface: the exit status must tell a damaged image or a flag word the
// ring did not keep from success.

#include "vbluez_control.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A status of -1 stands for a run that timed out, could not start or crashed. No row expects -1,
// so such a run fails the status checks instead of passing for an ordinary error exit.
struct Run {
    int status = -1;
    QString out;
    QString err;
};

} // namespace

class TestVarekctlRingOverBluez : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void readbackStatus_data();
    void readbackStatus();
    void flagsSetStatus_data();
    void flagsSetStatus();
    void listenKeepsListeningAcrossADrop();

private:
    Run varekctl(const QStringList& args);
    vbluez_test::Control m_control;
    // One home folder serves the whole class, while init() resets only the virtual service. Files
    // varekctl writes there last from one test to the next.
    QTemporaryDir m_home;
};

void TestVarekctlRingOverBluez::initTestCase() {
    QVERIFY(m_control.available());
    QVERIFY(m_home.isValid());
}

// Runs before each data row as well as each plain test, so a stored image, an injected fault or a
// changed flag word cannot leak into the next row.
void TestVarekctlRingOverBluez::init() {
    QVERIFY(m_control.reset());
}

// Runs varekctl to its end and collects both output streams; `args` follow the fixed "ring
// --address" part. HOME and XDG_CONFIG_HOME point into the temporary folder, which keeps the
// user's own settings out of the result.
Run TestVarekctlRingOverBluez::varekctl(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", m_home.path());
    env.insert("XDG_CONFIG_HOME", m_home.filePath(".config"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VAREKCTL), QStringList{"ring", "--address", vbluez_test::RING} + args);
    Run r;
    // waitForFinished() is also false when the program could not be started. The second wait after
    // kill() reaps the process before QProcess is destroyed, and the untouched Run with status -1
    // goes back.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// One Touch > Swipe Up entry (code 21) with one key step.
static const QByteArray ONE_ENTRY = QByteArray::fromHex("01000100"
                                                        "15010300"
                                                        "010106");

void TestVarekctlRingOverBluez::readbackStatus_data() {
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::newRow("whole image") << ONE_ENTRY << 0 << QString();
    // The third byte is the announced entry count: 2 here, with one complete entry behind it. The
    // readable entry is still counted, hence "1 could be read".
    QTest::newRow("header promises two, one there") << QByteArray::fromHex("01000200"
                                                                           "15010300"
                                                                           "010106")
                                                    << 1 << "the image's header announces 2 entries; 1 could be read";
    QTest::newRow("header promises three, none there")
        << QByteArray::fromHex("01000300") << 1 << "the image's header announces 3 entries; 0 could be read";
    // The entry's third byte announces a payload of 5 bytes but only 3 follow, so the entry is not
    // counted at all: 1 announced, 0 read.
    QTest::newRow("payload cut off") << QByteArray::fromHex("01000100"
                                                            "15010500"
                                                            "010106")
                                     << 1 << "the image's header announces 1 entries; 0 could be read";
    // Only the entry's second byte differs from ONE_ENTRY: 0x11, or 17 steps, in place of 1. The
    // payload length still fits, so the step count alone makes the entry unreadable.
    QTest::newRow("invalid step count") << QByteArray::fromHex("01000100"
                                                               "15110300"
                                                               "010106")
                                        << 1 << "the image's header announces 1 entries; 0 could be read";
    QTest::newRow("shorter than the header")
        << QByteArray::fromHex("0100") << 1 << "the image read back is shorter than its header";
}

void TestVarekctlRingOverBluez::readbackStatus() {
    QFETCH(QByteArray, image);
    QFETCH(int, status);
    QFETCH(QString, error);
    QVERIFY(m_control.ok(m_control.call("SetStoredImage", QString::fromLatin1(vbluez_test::RING), image)));
    const Run r = varekctl({"readback"});
    QVERIFY2(r.status == status, qPrintable(QString("status %1\n%2%3").arg(r.status).arg(r.out, r.err)));
    // The image is printed whatever its state.
    QVERIFY2(r.out.startsWith(QString::fromLatin1(image.toHex()) + "\n"), qPrintable(r.out));
    // A good image must also be decoded into named gestures: code 21 comes out as actionSwipeUp.
    // For a damaged one the exact error line is required, up to its line break.
    if (status == 0)
        QVERIFY(r.out.contains("\"actionSwipeUp\""));
    else
        QVERIFY2(r.err.contains("varekctl ring: " + error + "\n"), qPrintable(r.err));
}

void TestVarekctlRingOverBluez::flagsSetStatus_data() {
    QTest::addColumn<bool>("keepsOldWord");
    QTest::addColumn<int>("status");
    QTest::newRow("ring keeps the word") << false << 0;
    QTest::newRow("ring acknowledges and keeps the old word") << true << 1;
}

// Reads the nav word first and then sets a different one. The expected output depends on the word
// found, so the test holds for whatever value the ring starts with.
void TestVarekctlRingOverBluez::flagsSetStatus() {
    QFETCH(bool, keepsOldWord);
    QFETCH(int, status);
    const Run before = varekctl({"flags", "get"});
    QCOMPARE(before.status, 0);
    const QRegularExpression navLine("flags\\.nav: (0x[0-9A-F]{4})\n");
    const auto oldWord = navLine.match(before.out);
    QVERIFY2(oldWord.hasMatch(), qPrintable(before.out));
    // The new word must differ from the old one, or a set that was ignored would look like one
    // that was kept. With 0x0005 stored, 0x0006 is asked for; with anything else, 0x0005.
    const QString wanted = oldWord.captured(1) == "0x0005" ? "0x0006" : "0x0005";
    if (keepsOldWord) // the SET is answered OK but not carried out
        QVERIFY(m_control.injectFault("reply-status", 117, 0, 0, 0));
    const Run r = varekctl({"flags", "set", "nav", wanted});
    QVERIFY2(r.status == status, qPrintable(QString("status %1\n%2%3").arg(r.status).arg(r.out, r.err)));
    // The printed word is the one the ring really holds after the set. With the fault active that
    // is the old word, although the ring answered OK.
    QCOMPARE(r.out, "flags.nav: " + (keepsOldWord ? oldWord.captured(1) : wanted) + "\n");
    if (keepsOldWord)
        QVERIFY2(r.err.contains("varekctl ring: the ring acknowledged flag group 2 but kept " + oldWord.captured(1) +
                                " instead of " + wanted + "\n"),
                 qPrintable(r.err));
}

void TestVarekctlRingOverBluez::listenKeepsListeningAcrossADrop() {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", m_home.path());
    env.insert("XDG_CONFIG_HOME", m_home.filePath(".config"));
    env.insert("VAREKCTL_RECONNECT_MS", "100");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VAREKCTL), QStringList{"ring", "--address", vbluez_test::RING, "listen", "--seconds", "10"});
    QString out;
    // readAllStandardOutput() hands out each piece once, so the pieces are gathered in `out`. This
    // also finds a text that arrives split over two reads. Text already gathered matches at once,
    // so each wait below needs a text that has not appeared before.
    const auto seen = [&](const QString& text) {
        out += QString::fromUtf8(p.readAllStandardOutput());
        return out.contains(text);
    };
    QTRY_VERIFY_WITH_TIMEOUT(seen(QStringLiteral("notification: keepalive")), 15000);
    QVERIFY(m_control.dropLink());
    QTRY_VERIFY_WITH_TIMEOUT(seen(QStringLiteral("link: lost")), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(seen(QStringLiteral("link: connected")), 10000);
    // "link: connected" can come before notifications are switched on again. A gesture sent in
    // that gap would not reach the listener, so the ring's own Notifying state is awaited first.
    QTRY_VERIFY_WITH_TIMEOUT(m_control.ringState().value(QStringLiteral("Notifying")).toBool(), 5000);
    // Gesture 21 is 0x15, and the tool prints the code in hex, hence "gesture 15" in the next
    // check.
    QVERIFY(m_control.sendGesture(21));
    QTRY_VERIFY_WITH_TIMEOUT(seen(QStringLiteral("notification: gesture 15")), 5000);
    // The tool ends by itself after its 10 seconds; 20 seconds leave room for that. What it wrote
    // after the last poll is read afterwards.
    QVERIFY(p.waitForFinished(20000));
    out += QString::fromUtf8(p.readAllStandardOutput());
    QCOMPARE(p.exitCode(), 0);
    // "link: lost" was seen above, so its index is 0 or more. A missing reconnect line gives -1
    // and fails the comparison too.
    QVERIFY(out.indexOf(QStringLiteral("link: lost")) < out.indexOf(QStringLiteral("link: reconnecting (attempt 1)")));
}

QTEST_GUILESS_MAIN(TestVarekctlRingOverBluez)
#include "test_varekctl_ring_over_bluez.moc"
