// Starting and reaching the program: the command line, the channel a
// second start uses to show the running instance's window, the General
// page's "Start at Login" (the autostart entry) and "Keep Running in the
// Background" without a tray.

#include "shell/shellfixture.h"

#include "app/shell/background.h"
#include "app/shell/commandline.h"
#include "app/shell/instancechannel.h"
#include "store/startup.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <future>
#include <sys/stat.h>

using namespace varek;
using namespace varek::testing;

// Works with real sockets and files, but in a temporary directory that initTestCase puts in place
// of the user's own; it has to run before any test asks for a path. The tests that open a channel
// use separate keys, so their sockets do not meet. The channel lives on the test's thread and
// answers only while the event loop turns, which is why results are awaited with the QTRY macros.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void commandLine_data();
    void commandLine();
    void earlyExit_data();
    void earlyExit();
    void channelAcceptsOnlyItsMessage_data();
    void channelAcceptsOnlyItsMessage();
    void channelsOfDemoAndNormalStayApart();
    void channelSocketIsTheUsersAlone();
    void channelKeepsClientsApart();
    void requestShow_data();
    void requestShow();
    void startAtLogin();
    void keepRunningWithoutTrayStillCloses();

private:
    // Holds the runtime and config directories for all tests and is deleted along with this
    // object.
    QTemporaryDir m_dir;
};

void TestStartup::initTestCase() {
    QVERIFY(m_dir.isValid());
    const QString runtime = m_dir.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtime));
    // The XDG standard demands that the runtime directory be open to its owner alone, and Qt
    // checks this. A directory made under an ordinary umask would be too open.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
    // Proves that the redirection took hold; otherwise the later tests would work on the user's
    // own directory.
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), runtime);
}

// The arguments come without the program name. An option read before the deciding one still
// counts: "--background --help" gives Help with background set.
void TestStartup::commandLine_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("background");
    QTest::addColumn<QString>("unknown");
    using O = CommandLine::Outcome;
    QTest::newRow("nothing") << QStringList() << int(O::Run) << false << QString();
    QTest::newRow("--background") << QStringList{"--background"} << int(O::Run) << true << QString();
    QTest::newRow("plain argument ignored") << QStringList{"file.json"} << int(O::Run) << false << QString();
    QTest::newRow("--help") << QStringList{"--background", "--help"} << int(O::Help) << true << QString();
    QTest::newRow("--version") << QStringList{"--version"} << int(O::Version) << false << QString();
    // The first option that is not known is reported by name, while --background before it keeps
    // its effect.
    QTest::newRow("unknown") << QStringList{"--background", "--tray"} << int(O::Usage) << true
                             << QStringLiteral("--tray");
    QTest::newRow("single dash") << QStringList{"-x"} << int(O::Usage) << false << QStringLiteral("-x");
    QTest::newRow("lone dash is no option") << QStringList{"-"} << int(O::Run) << false << QString();
}

void TestStartup::commandLine() {
    QFETCH(QStringList, args);
    QFETCH(int, outcome);
    QFETCH(bool, background);
    QFETCH(QString, unknown);
    const CommandLine cmd = CommandLine::parse(args);
    QCOMPARE(int(cmd.outcome), outcome);
    QCOMPARE(cmd.background, background);
    QCOMPARE(cmd.unknownOption, unknown);
}

// These rows hold the full argv, program name included, since earlyExit looks at it before an
// application object exists.
void TestStartup::earlyExit_data() {
    QTest::addColumn<QByteArrayList>("argv");
    QTest::addColumn<int>("outcome");
    using O = CommandLine::Outcome;
    QTest::newRow("none") << QByteArrayList{"varek-studio", "--background"} << int(O::Run);
    // "-platform" is Qt's own option. parse would call it unknown, so the early look has to pass
    // over it and still find --help.
    QTest::newRow("help after a Qt option")
        << QByteArrayList{"varek-studio", "-platform", "xcb", "--help"} << int(O::Help);
    QTest::newRow("version") << QByteArrayList{"varek-studio", "--version"} << int(O::Version);
    // Unknown options wait for the application object, which takes Qt's own.
    QTest::newRow("unknown later") << QByteArrayList{"varek-studio", "--nope"} << int(O::Run);
}

// Checks the early look at argv and, since they do not depend on the row, the usage and version
// texts.
void TestStartup::earlyExit() {
    QFETCH(QByteArrayList, argv);
    QFETCH(int, outcome);
    // Pointers into the row's own byte arrays. The loop takes each element by reference, because
    // data() of a copy would point to memory that is gone after that turn.
    std::vector<char*> raw;
    for (QByteArray& a : argv)
        raw.push_back(a.data());
    QCOMPARE(int(CommandLine::earlyExit(int(raw.size()), raw.data()).outcome), outcome);
    QVERIFY(CommandLine::usage().contains(QStringLiteral("--background")));
    QCOMPARE(CommandLine::version(), QStringLiteral("varek-studio %1\n").arg(QString::fromLatin1(APP_VERSION)));
}

// The message must match exactly, however it is split on the way. Rows that are cut short are not
// wrong yet, only incomplete, so they end by the channel's timeout.
void TestStartup::channelAcceptsOnlyItsMessage_data() {
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<bool>("accepted");
    const QByteArray message = InstanceChannel::showMessage();
    QTest::newRow("the message") << QByteArrayList{message} << true;
    QTest::newRow("the message in two parts") << QByteArrayList{message.left(5), message.mid(5)} << true;
    QByteArrayList bytes;
    for (char c : message)
        bytes << QByteArray(1, c);
    QTest::newRow("the message byte by byte") << bytes << true;
    QTest::newRow("wrong after a right beginning") << QByteArrayList{message.left(10), "X"} << false;
    QTest::newRow("wrong in its last byte") << QByteArrayList{message.chopped(1) + "X"} << false;
    // The length is given explicitly: 2 raw bytes, a space, 7 letters and the newline make 11.
    QTest::newRow("garbage") << QByteArrayList{QByteArray("\x01\xff garbage\n", 11)} << false;
    QTest::newRow("message and more") << QByteArrayList{message + "quit\n"} << false;
    QTest::newRow("half a message") << QByteArrayList{message.left(8)} << false;
    // The newline is part of the message, so without it the channel keeps waiting.
    QTest::newRow("without its newline") << QByteArrayList{message.chopped(1)} << false;
    QTest::newRow("empty") << QByteArrayList{} << false;
}

// Sends the parts one by one and then waits for the instance to close the connection, which it
// does in every case. Only the accepted message raises showRequested and gets "ok" back.
void TestStartup::channelAcceptsOnlyItsMessage() {
    QFETCH(QByteArrayList, chunks);
    QFETCH(bool, accepted);
    InstanceChannel channel(QStringLiteral("VarekStudioTest"));
    QVERIFY(channel.listen());
    QSignalSpy shows(&channel, &InstanceChannel::showRequested);
    QLocalSocket client;
    QSignalSpy gone(&client, &QLocalSocket::disconnected);
    client.connectToServer(InstanceChannel::socketPath(QStringLiteral("VarekStudioTest")));
    QVERIFY(client.waitForConnected(2000));
    // What the instance's side of the connection has read so far.
    const auto readByInstance = [&channel] {
        qsizetype most = 0;
        // Each connection keeps its bytes in a property named "received" on a child of the
        // channel. Children without it yield an empty array, so they do not affect the maximum.
        for (QObject* s : channel.findChildren<QObject*>())
            most = std::max(most, s->property("received").toByteArray().size());
        return most;
    };
    qsizetype sent = 0;
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        client.write(chunks[i]);
        client.flush();
        sent += chunks[i].size();
        // Waiting for the running total keeps the system from joining two parts into one read,
        // which would leave the split untested. After the last part there is no such wait, as the
        // instance may already have closed the connection and dropped its count.
        if (i + 1 < chunks.size()) // each part arrives on its own
            QTRY_COMPARE(readByInstance(), sent);
    }
    // Every connection ends: answered, dropped, or timed out.
    QTRY_COMPARE_WITH_TIMEOUT(gone.size(), 1, InstanceChannel::MESSAGE_TIMEOUT_MS + 2000);
    QCOMPARE(shows.size(), accepted ? 1 : 0);
    QCOMPARE(client.readAll(), accepted ? QByteArray("ok\n") : QByteArray());
}

void TestStartup::channelsOfDemoAndNormalStayApart() {
    QVERIFY(InstanceChannel::socketPath(QStringLiteral("VarekStudio")) !=
            InstanceChannel::socketPath(QStringLiteral("VarekStudio-demo")));
    // A socket file left behind by an instance that died is taken over.
    const QString path = InstanceChannel::socketPath(QStringLiteral("VarekStudioStale"));
    // An ordinary file takes the place of the leftover socket; either would block listening on
    // that path unless it is removed first.
    QFile stale(path);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    InstanceChannel channel(QStringLiteral("VarekStudioStale"));
    QVERIFY(channel.listen());
    // Masks out the bits that must be clear: an empty result means none of the three is set.
    QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup),
             QFileDevice::Permissions());
}

void TestStartup::channelSocketIsTheUsersAlone() {
    // Even under a umask that would let everyone in.
    const mode_t umask = ::umask(0);
    InstanceChannel channel(QStringLiteral("VarekStudioMode"));
    // The result is kept and checked after the umask is restored. A failing QVERIFY leaves the
    // function at once, and the whole process would go on with a umask of 0.
    const bool listening = channel.listen();
    ::umask(umask);
    QVERIFY(listening);
    const QFileInfo socket(InstanceChannel::socketPath(QStringLiteral("VarekStudioMode")));
    const auto others =
        QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(socket.permissions() & others, QFileDevice::Permissions());
    // On Linux, connecting to a socket file needs write permission, so the owner must still have
    // it.
    QVERIFY(socket.permissions() & QFile::WriteOwner);
}

// Several clients at once: each connection keeps its own bytes, and one that
// closes at once is let go without waiting for the timeout.
void TestStartup::channelKeepsClientsApart() {
    const QString key = QStringLiteral("VarekStudioClients");
    InstanceChannel channel(key);
    QVERIFY(channel.listen());
    QSignalSpy shows(&channel, &InstanceChannel::showRequested);
    const auto openOnInstance = [&channel] {
        int open = 0;
        // Counts children that have the property at all, so a connection that has sent nothing yet
        // is counted too.
        for (QObject* s : channel.findChildren<QObject*>())
            open += s->property("received").isValid() ? 1 : 0;
        return open;
    };
    const QByteArray message = InstanceChannel::showMessage();
    QLocalSocket slow;
    QLocalSocket quitter;
    QLocalSocket quick;
    // All three are connected before any of them writes, so the instance has them open at the same
    // time.
    for (QLocalSocket* client : {&slow, &quitter, &quick}) {
        client->connectToServer(InstanceChannel::socketPath(key));
        QVERIFY(client->waitForConnected(2000));
    }
    // Leaves 12 bytes waiting while the quick client sends the full message. With a shared buffer
    // the two would mix, and neither would match.
    slow.write(message.left(12));
    slow.flush();
    quitter.abort();
    quick.write(message);
    quick.flush();
    QTRY_COMPARE(quick.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(quick.readAll(), QByteArray("ok\n"));
    QCOMPARE(shows.size(), 1);
    // Only the slow client is left. Waiting no longer than half the timeout shows that the aborted
    // connection was let go because it closed, not because its time ran out.
    QTRY_COMPARE_WITH_TIMEOUT(openOnInstance(), 1, InstanceChannel::MESSAGE_TIMEOUT_MS / 2);
    // The rest completes the 12 bytes sent before, which must have survived the other clients
    // coming and going.
    slow.write(message.mid(12));
    slow.flush();
    QTRY_COMPARE(slow.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(slow.readAll(), QByteArray("ok\n"));
    QCOMPARE(shows.size(), 2);
}

// The long timeout lets the test tell an immediate answer from one that waited. Only the silent
// listener runs to its limit, so its row uses 300 ms.
void TestStartup::requestShow_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("atPath"); // what the socket path holds
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("shown");
    const QString key = QStringLiteral("VarekStudioRequest");
    QTest::newRow("the instance") << key << "channel" << 20000 << true;
    QTest::newRow("nothing") << key << "nothing" << 20000 << false;
    QTest::newRow("a file, no socket") << key << "file" << 20000 << false;
    QTest::newRow("a listener that never answers") << key << "silent" << 300 << false;
    // A Unix socket path holds about 108 bytes on Linux, and the key alone has 120. Listening and
    // asking must both fail, without waiting.
    QTest::newRow("a path too long for a socket") << QString(120, QLatin1Char('k')) << "channel" << 20000 << false;
}

// Plays both sides: the second start asks from a thread of its own, while this thread holds
// whatever the row puts at the socket path.
void TestStartup::requestShow() {
    QFETCH(QString, key);
    QFETCH(QString, atPath);
    QFETCH(int, timeoutMs);
    QFETCH(bool, shown);
    const QString path = InstanceChannel::socketPath(key);
    InstanceChannel channel(key);
    QSignalSpy shows(&channel, &InstanceChannel::showRequested);
    // Listens but has no handler, so a client can connect and gets no reply.
    QLocalServer silent;
    QFile file(path);
    if (atPath == QLatin1String("channel"))
        QCOMPARE(channel.listen(), shown); // a path too long fails cleanly
    else if (atPath == QLatin1String("silent"))
        QVERIFY(silent.listen(path));
    else if (atPath == QLatin1String("file"))
        QVERIFY(file.open(QIODevice::WriteOnly));
    QElapsedTimer elapsed;
    elapsed.start();
    // The second start blocks; the instance answers on this thread's loop.
    std::future<bool> request =
        std::async(std::launch::async, [key, timeoutMs] { return InstanceChannel::requestShow(key, timeoutMs); });
    // Polls without blocking, because the channel needs this thread's event loop to answer.
    // Waiting on the future directly would hold up the very answer it waits for.
    QTRY_VERIFY_WITH_TIMEOUT(request.wait_for(std::chrono::seconds(0)) == std::future_status::ready, timeoutMs + 2000);
    QCOMPARE(request.get(), shown);
    QCOMPARE(shows.size(), shown ? 1 : 0);
    // Nobody to wait for: the answer comes at once, not at the timeout.
    if (atPath != QLatin1String("silent"))
        QVERIFY2(elapsed.elapsed() < timeoutMs / 2, qPrintable(QString::number(elapsed.elapsed())));
    // The rows share a path, and a file left there would keep the silent listener of the next row
    // from starting.
    file.remove();
}

// Follows the check box and the autostart file in both directions: the box creates and removes the
// file, and a file changed elsewhere shows up in the box.
void TestStartup::startAtLogin() {
    ShellFixture f;
    const QString path = startup::autostartPath();
    QCOMPARE(path, m_dir.filePath(QStringLiteral("config/autostart/io.github.orbelune.VarekStudio.desktop")));
    // Starts from a known state, since the box shows whether this file exists.
    QFile::remove(path);
    f.settings().show();
    f.sui().tabGeneral->click();
    QCheckBox* box = f.generalUi().chkStartAtLogin;
    QVERIFY(box->isVisible());
    QCOMPARE(box->accessibleName(), QStringLiteral("Start at Login"));
    QVERIFY(box->focusPolicy() & Qt::TabFocus);
    QVERIFY(!box->isChecked());

    // Checked by keyboard: the entry appears and is valid.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    QVERIFY(box->isChecked());
    QVERIFY(QFileInfo::exists(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The line breaks on both sides make this match the whole line, so further arguments or a
    // longer key name would fail.
    QVERIFY(file.readAll().contains("\nExec=varek-studio --background\n"));
    QProcess validate;
    // Needs the desktop-file-validate tool on the machine; if it cannot be started, the wait below
    // fails. The entry has to pass with exit code 0 and no output.
    validate.start(QStringLiteral("desktop-file-validate"), {path});
    QVERIFY(validate.waitForFinished(20000));
    QCOMPARE(validate.exitCode(), 0);
    QCOMPARE(validate.readAll(), QByteArray());

    // Unchecked: gone.
    QTest::keyClick(box, Qt::Key_Space);
    QVERIFY(!box->isChecked());
    QVERIFY(!QFileInfo::exists(path));

    // The box reflects the file whenever the page is shown.
    QVERIFY(startup::setStartsAtLogin(true));
    // The file was changed without going through the box, so the page must be left and shown again
    // before the box can follow.
    f.sui().tabAbout->click();
    f.sui().tabGeneral->click();
    QVERIFY(box->isChecked());
    QVERIFY(startup::setStartsAtLogin(false));
    f.settings().hide();
}

// Without a tray a hidden window could not be brought back from there, so the setting must not
// turn closing into hiding.
void TestStartup::keepRunningWithoutTrayStillCloses() {
    ShellFixture f;
    QVERIFY(!startup::keepRunningInBackground()); // off by default
    QCheckBox* box = f.generalUi().chkKeepInBackground;
    QCOMPARE(box->accessibleName(), QStringLiteral("Keep Running in the Background"));
    QVERIFY(!box->isChecked());
    box->click();
    // The click stores the setting at once, with no separate step to apply it.
    QVERIFY(startup::keepRunningInBackground());
    // The offscreen platform has no tray: closing ends as it always did.
    QVERIFY(!f.window->background().tray());
    f.window->show();
    QVERIFY(f.window->close());
    QVERIFY(!f.window->isVisible());
    // A closed window and one hidden for the background both report that they are not visible.
    // This check tells the two apart.
    QVERIFY(!f.window->background().windowsHidden());
}

// The check boxes and windows are widgets, so this test needs a full QApplication.
QTEST_MAIN(TestStartup)
#include "test_startup.moc"
