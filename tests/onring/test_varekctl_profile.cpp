// varekctl profile compile/decode/dump on the command line: output streams
// and exit codes.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Runs the real command-line tool as a child process and checks its standard output byte for byte,
// its standard error for an expected fragment, and its exit code. The tool's path comes from the
// VAREKCTL environment variable. initTestCase runs once before the rows and fills a temporary
// directory with input files; every row then starts the tool in that directory, so file names in
// the arguments are relative to it. The rows only read those files and don't depend on their
// order. The directory is removed together with the test object.
class TestVarekctlProfile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void run_data();
    void run();

private:
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }
};

void TestVarekctlProfile::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY2(!qEnvironmentVariableIsEmpty("VAREKCTL"), "VAREKCTL names the tool");
    // A failed QVERIFY in here returns from the lambda only, so the remaining files are still
    // written, but the failure is recorded. The file is flushed and closed when f goes out of
    // scope.
    auto write = [this](const QString& name, const QByteArray& bytes) {
        QFile f(path(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write("profile.json", R"({"actionSwipeUp": {"selected": "radioKeyboard", "keySequence": "Ctrl+Shift+A"},
                              "actionBogus": {"selected": "radioKeyboard", "keySequence": "A"}})");
    write("exchange.json", R"({"settings": {"actionSwipeUp": {"selected": "radioMediaControls", "action": "Home"}}})");
    write("document.json", R"({"Default": {}, "Work": {"actionSwipeUp": {"selected": "radioMouse",
                               "mouseAction": "Snap Cursor - Bottom-Right Corner", "x": 0, "y": 0}}})");
    write("empty.json", R"({"actionSwipeUp": {"selected": "radioDisable"}})");
    write("array.json", "[1, 2]");
    write("broken.json", "{\"actionSwipeUp\": ");
    // The same 11 bytes that compiling profile.json gives: a 4-byte header, a 4-byte entry header
    // and the key step 01 03 04.
    write("image.bin", QByteArray::fromHex("0100010015010300010304"));
}

void TestVarekctlProfile::run_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QString>("errContains");

    // An unknown action costs a warning, not the exit code. The hex goes to standard output and
    // the messages to standard error, so the output can be piped on.
    QTest::newRow("compile profile")
        << QStringList{"compile", "profile.json"} << 0 << QByteArray("0100010015010300010304\n")
        << "WARNING: Unknown action actionBogus, skipping\nConverted 1 entries to binary profile (11 bytes)\n";
    // The profile is found under the "settings" key of an exchange file without any option,
    // whereas a document with several named profiles needs --profile, as the next rows show.
    QTest::newRow("compile exchange file") << QStringList{"compile", "exchange.json"} << 0
                                           << QByteArray("0100010015010300020001\n") << "Converted 1 entries";
    // The entry's payload is two bytes, 06 05: the snap target takes a single byte.
    QTest::newRow("compile document member") << QStringList{"compile", "document.json", "--profile", "Work"} << 0
                                             << QByteArray("010001001501020006"
                                                           "05\n")
                                             << "";
    QTest::newRow("document without --profile")
        << QStringList{"compile", "document.json"} << 2 << QByteArray() << "--profile NAME";
    QTest::newRow("absent member") << QStringList{"compile", "document.json", "--profile", "Home"} << 2 << QByteArray()
                                   << "no profile 'Home'";
    // Valid input that gives no entries is exit code 1, with an empty hex line still printed. Bad
    // arguments and unreadable input give 2 and print nothing to standard output.
    QTest::newRow("empty image") << QStringList{"compile", "empty.json"} << 1 << QByteArray("\n")
                                 << "WARNING: Profile has no valid entries";
    QTest::newRow("not an object") << QStringList{"compile", "array.json"} << 2 << QByteArray() << "JSON object";
    QTest::newRow("not JSON") << QStringList{"compile", "broken.json"} << 2 << QByteArray() << "not valid JSON";
    QTest::newRow("missing file") << QStringList{"compile", "nope.json"} << 2 << QByteArray() << "cannot read";
    QTest::newRow("decode hex with spaces")
        << QStringList{"decode", "01 00 01 00  15 01 03 00  01 03 04"} << 0
        << QByteArray("{\n    \"actionSwipeUp\": {\n        \"selected\": \"radioKeyboard\",\n"
                      "        \"keySequence\": \"Ctrl+Shift+A\"\n    }\n}\n")
        << "Processing actionSwipeUp (opcode 21)";
    QTest::newRow("decode file") << QStringList{"decode", "--file", "image.bin"} << 0
                                 << QByteArray("{\n    \"actionSwipeUp\": {\n        \"selected\": \"radioKeyboard\",\n"
                                               "        \"keySequence\": \"Ctrl+Shift+A\"\n    }\n}\n")
                                 << "Entry count: 1";
    // 0100 is proper hexadecimal, so the input is accepted and it is the decoder that refuses two
    // bytes: code 1, where bad hex in the next rows gives 2.
    QTest::newRow("decode too short") << QStringList{"decode", "0100"} << 1 << QByteArray()
                                      << "Profile too short to update settings";
    QTest::newRow("decode not hex") << QStringList{"decode", "01 0g"} << 2 << QByteArray() << "not hexadecimal";
    QTest::newRow("decode odd digits") << QStringList{"decode", "010"} << 2 << QByteArray() << "not hexadecimal";
    // For dump the printed structure is the result, so it goes to standard output. For decode the
    // log lines are only side information and go to standard error.
    QTest::newRow("dump") << QStringList{"dump", "0100010015010300010304"} << 0
                          << QByteArray("\n=== Profile Structure ===\nVersion: 1\nFlags: 0x00\nEntry Count: 1\n"
                                        "Reserved: 0x00\n=== Gesture Entries ===\nEntry 1:\n"
                                        "  Gesture Opcode: 21 (0x15)\n  Step Count: 1\n  Payload Length: 3\n"
                                        "    Step 0: KEY mod=0x03 key=0x04\n=== End of Profile ===\n"
                                        "Total entries parsed: 1/1\nTotal bytes: 11\n")
                          << "";
    // Hex text and --file are two ways to name the same input, so giving both is a usage error.
    QTest::newRow("dump both inputs") << QStringList{"dump", "01", "--file", "image.bin"} << 2 << QByteArray()
                                      << "usage:";
    QTest::newRow("unknown subcommand") << QStringList{"flash"} << 2 << QByteArray() << "unknown subcommand";
}

void TestVarekctlProfile::run() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QString, errContains);
    QProcess p;
    p.setWorkingDirectory(m_dir.path());
    p.start(qEnvironmentVariable("VAREKCTL"), QStringList{"profile"} + args);
    // Also fails when the tool could not be started. The limit of 30 seconds keeps a hanging tool
    // from blocking the whole run.
    QVERIFY(p.waitForFinished(30000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // The exit code has a meaning only after a normal exit, so a crash is ruled out first.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.readAllStandardOutput(), out);
    // The fragment need not be the whole text. An empty one is contained in any output, so rows
    // with "" make no demand on standard error; on failure the full text is shown.
    QVERIFY2(err.contains(errContains), qPrintable(err));
    QCOMPARE(p.exitCode(), exitCode);
}

QTEST_GUILESS_MAIN(TestVarekctlProfile)
#include "test_varekctl_profile.moc"
