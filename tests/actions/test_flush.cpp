// Every action hands its events to the host with flush(): a backend that
// queues events (X11) must never keep one back past the end of an action or
// past the start of a pause.  Checked with the recording input, which counts
// the flushes and the events recorded since the last one.  Also: the
// blocking sleep of the actions never sleeps less than asked.
#include "actions/host_actions.h"
#include "actions/recording/recording_host_input.h"
#include "protocol/log.h"
#include "protocol/platform.h"

#include <QtTest>

#include <chrono>

using namespace varek;
using json = nlohmann::ordered_json;

namespace {

struct NoOpener final : DesktopOpener {
    bool openPath(const QString&) override { return false; }
};

// The host actions on the recording input; every wait checks that nothing
// is left unflushed when it starts.
struct Rig {
    json profile = json::object();
    RecordingHostInput* input = nullptr;
    std::unique_ptr<HostActions> actions;
    QStringList unflushedAtWait; // "wait N with K unflushed"

    Rig() {
        auto recording = std::make_unique<RecordingHostInput>();
        input = recording.get();
        HostActionsOptions options;
        options.sleep = [this](int ms) {
            if (input->unflushed() != 0)
                unflushedAtWait << QStringLiteral("wait %1 with %2 unflushed").arg(ms).arg(input->unflushed());
            input->note(QStringLiteral("wait %1").arg(ms));
        };
        options.opener = std::make_unique<NoOpener>();
        options.virtualKeys = input;
        options.input = std::move(recording);
        actions = std::make_unique<HostActions>([this]() -> const json* { return &profile; }, std::move(options));
        input->clear();
    }
};

} // namespace

class TestFlush : public QObject {
    Q_OBJECT
    ScopedPlatform m_platform{QStringLiteral("Linux")};

private slots:
    // A gesture setting record (or a pointer report, as hex) run once: how
    // many flushes it makes, and whether it fails.
    void everyActionEndsFlushed_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("report");
        QTest::addColumn<int>("flushes");
        QTest::addColumn<bool>("fails");
        const QString none;
        QTest::newRow("shortcut") << R"J({"selected":"radioKeyboard","keySequence":"Ctrl+C"})J" << none << 1 << false;
        QTest::newRow("three-key shortcut")
            << R"J({"selected":"radioKeyboard","keySequence":"ctrl+shift+page up"})J" << none << 1 << false;
        QTest::newRow("single-tap modifier")
            << R"J({"selected":"radioKeyboard","keySequence":"Alt"})J" << none << 1 << false;
        QTest::newRow("key the host cannot send")
            << R"J({"selected":"radioKeyboard","keySequence":"Ctrl+F13"})J" << none << 0 << true;
        QTest::newRow("mouse move") << R"J({"selected":"radioMouse","mouseAction":"Mouse Move","x":3,"y":4})J" << none
                                    << 1 << false;
        QTest::newRow("click") << R"J({"selected":"radioMouse","mouseAction":"Mouse Left Click","x":0,"y":0})J" << none
                               << 1 << false;
        QTest::newRow("latched press")
            << R"J({"selected":"radioMouse","mouseAction":"Left Button Down (Hold)","x":0,"y":0})J" << none << 1
            << false;
        QTest::newRow("release all")
            << R"J({"selected":"radioMouse","mouseAction":"Release All Mouse Buttons","x":0,"y":0})J" << none << 1
            << false;
        QTest::newRow("snap: a flush per move")
            << R"J({"selected":"radioMouse","mouseAction":"Snap Cursor - Left Edge","x":0,"y":0})J" << none << 3
            << false;
        QTest::newRow("macro: a flush per input step")
            << R"J({"selected":"radioMacro","macros":[{"type":"Key Input","keySequence":"Ctrl+C"},
                   {"type":"Delay","delay":20},{"type":"Mouse Move","x":5,"y":5},
                   {"type":"Mouse Right Click"},{"type":"Key Input","keySequence":"Ctrl+V"}]})J"
            << none << 4 << false;
        QTest::newRow("move report") << none << "0300f60a0000" << 1 << false;
        QTest::newRow("two-button click report") << none << "010300000000" << 1 << false;
        QTest::newRow("release report") << none << "020000000000" << 1 << false;
        QTest::newRow("scroll report") << none << "04000000fd00" << 1 << false;
        QTest::newRow("pan report") << none << "050000000002" << 1 << false;
    }
    void everyActionEndsFlushed() {
        QFETCH(QString, record);
        QFETCH(QString, report);
        QFETCH(int, flushes);
        QFETCH(bool, fails);
        Rig rig;
        Result<void> result;
        if (!record.isEmpty())
            result = rig.actions->runner().runRecord(json::parse(record.toStdString()));
        else
            result = rig.actions->mouse().handleReport(QByteArray::fromHex(report.toLatin1()));
        QCOMPARE(!result.ok(), fails);
        QCOMPARE(rig.input->unflushed(), 0);
        QCOMPARE(rig.input->flushes(), flushes);
        QCOMPARE(rig.unflushedAtWait, QStringList{});
    }

    // A shortcut that fails half-way releases what it pressed and sends
    // the releases too.
    void unwoundShortcutIsFlushed() {
        Rig rig;
        rig.input->failOn(QStringLiteral("press 'V'"), QStringLiteral("boom"));
        const Result<void> unwound = runKeyEvent(*rig.input, QStringLiteral("Ctrl+Shift+V"));
        QVERIFY(!unwound.ok());
        QCOMPARE(unwound.error(), QStringLiteral("boom"));
        QCOMPARE(rig.input->events(),
                 (QStringList{"press Control", "press Shift", "release Shift", "release Control"}));
        QCOMPARE(rig.input->unflushed(), 0);
    }

    // An error the host reports when the events are handed over is the
    // action's error (a release-all ignores it, as it ignores every
    // failure of a release).
    void flushFailureIsReported_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("shortcut: no settle pause after a failure")
            << R"J({"selected":"radioKeyboard","keySequence":"Ctrl+C"})J"
            << QStringList{"press Control", "press 'C'", "release 'C'", "release Control"};
        QTest::newRow("mouse move") << R"J({"selected":"radioMouse","mouseAction":"Mouse Move","x":1,"y":2})J"
                                    << QStringList{"move 1,2"};
        QTest::newRow("snap stops at the first failed move")
            << R"J({"selected":"radioMouse","mouseAction":"Snap Cursor - Right Edge","x":0,"y":0})J"
            << QStringList{"move 2047,0"};
    }
    void flushFailureIsReported() {
        QFETCH(QString, record);
        QFETCH(QStringList, events);
        Rig rig;
        rig.input->failOn(QStringLiteral("flush"), QStringLiteral("The X server refused an input request"));
        const auto result = rig.actions->runner().runRecord(json::parse(record.toStdString()));
        QVERIFY(!result.ok());
        QCOMPARE(result.error(), QStringLiteral("The X server refused an input request"));
        QCOMPARE(rig.input->events(), events);

        rig.input->clear();
        rig.actions->mouse().releaseAllMouseButtons();
        QCOMPARE(rig.input->events(), (QStringList{"button-up left", "button-up right", "button-up middle"}));
    }

    void sleepIsNeverShorter_data() {
        QTest::addColumn<int>("milliseconds");
        for (int d : {1, 2, 5, 20, 50})
            QTest::addRow("%d ms", d) << d;
    }
    void sleepIsNeverShorter() {
        QFETCH(int, milliseconds);
        for (int round = 0; round < 5; ++round) {
            const auto start = std::chrono::steady_clock::now();
            sleepMilliseconds(milliseconds);
            const auto waited = std::chrono::steady_clock::now() - start;
            QVERIFY2(waited >= std::chrono::milliseconds(milliseconds),
                     qPrintable(QStringLiteral("waited %1 us")
                                    .arg(std::chrono::duration_cast<std::chrono::microseconds>(waited).count())));
        }
    }
};

QTEST_GUILESS_MAIN(TestFlush)
#include "test_flush.moc"
