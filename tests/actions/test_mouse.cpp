/*
 * Checks how MouseController turns action labels and raw pointer reports into host input, by
 * comparing text events such as "move 10,-5" kept by a recording input. Each test builds its own
 * recorder and controller, and all but the first then clear the recorder, because construction
 * itself releases the three buttons. Labels go through runMouseEvent and reports through
 * handlePointerReport, which also emits gesture texts. Lists are compared whole, so an extra event
 * or a changed order fails a test. Waits land in the same record through the recorder's sleeper,
 * so pauses are checked in their place among the events.
 */
#include "actions/mouse.h"
#include "actions/recording/recording_host_input.h"
#include "protocol/log.h"

#include <QSignalSpy>
#include <QtTest>

using namespace varek;
using json = nlohmann::ordered_json;

// Takes ints so that a row can write 0xFB directly. Each value keeps its low eight bits, and a
// reader that treats the byte as signed sees 0xFB as 251 - 256 = -5.
static QByteArray bytes(std::initializer_list<int> v) {
    QByteArray out;
    for (int b : v)
        out.append(char(b));
    return out;
}

// Order matters because lists are compared element by element: left, right, then middle.
static const QStringList RELEASE_ALL{"button-up left", "button-up right", "button-up middle"};

// Joins the parts in order, so a click row reads as releases, click, releases. A braced part such
// as {"click left"} becomes a list of one event.
static QStringList concat(std::initializer_list<QStringList> lists) {
    QStringList out;
    for (const auto& l : lists)
        out += l;
    return out;
}

// Qt Test pairs a slot with the slot of the same name plus _data, and runs it once for every row
// added there.
class TestMouse : public QObject {
    Q_OBJECT
private slots:
    // The recorder is not cleared here, since the events under test are the ones the constructor
    // sends.
    void releasesEverythingWhenBuilt() {
        RecordingHostInput input;
        MouseController mouse(input, input.sleeper());
        QCOMPARE(input.events(), RELEASE_ALL);
    }

    // The x and y columns hold JSON text, so a row can tell a number from a string. An empty
    // column means that no value is passed at all, which is a different case from the JSON text
    // null.
    void actions_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("x"); // JSON text
        QTest::addColumn<QString>("y");
        QTest::addColumn<QStringList>("events");
        // A snap is three equal moves with a pause after each, adding up to 3 * 2047 = 6141 units
        // per axis. Negative y points to the top.
        const QStringList snapTR{"move 2047,-2047", "wait 2", "move 2047,-2047", "wait 2", "move 2047,-2047", "wait 2"};
        QTest::newRow("move") << "Mouse Move"
                              << "10"
                              << "-5" << QStringList{"move 10,-5"};
        QTest::newRow("move, spaces and case") << "  mouse move "
                                               << "3"
                                               << "4" << QStringList{"move 3,4"};
        // A coordinate may be a JSON string with an integer in it; the spaces around 7 are
        // dropped.
        QTest::newRow("move, numbers as text") << "Mouse Move"
                                               << "\" 7 \""
                                               << "\"-2\"" << QStringList{"move 7,-2"};
        // Fractions are cut toward zero: -2.9 gives -2, where rounding down would give -3.
        QTest::newRow("move, fraction cut") << "Mouse Move"
                                            << "2.9"
                                            << "-2.9" << QStringList{"move 2,-2"};
        // A coordinate that is not passed counts as 0.
        QTest::newRow("move, absent y") << "Mouse Move"
                                        << "5"
                                        << "" << QStringList{"move 5,0"};
        // The coordinates 50,50 cause no move: a click happens where the pointer is. It releases
        // all buttons before and after, so no held button mixes with it.
        QTest::newRow("left click in place") << "Mouse Left Click"
                                             << "50"
                                             << "50" << concat({RELEASE_ALL, {"click left"}, RELEASE_ALL});
        QTest::newRow("right click") << "Mouse Right Click"
                                     << "0"
                                     << "0" << concat({RELEASE_ALL, {"click right"}, RELEASE_ALL});
        QTest::newRow("middle click, lower case") << "mouse middle click"
                                                  << "0"
                                                  << "0" << concat({RELEASE_ALL, {"click middle"}, RELEASE_ALL});
        // A hold sends one button-down and no release; the button stays down until a later action
        // releases it.
        QTest::newRow("left hold") << "Left Button Down (Hold)"
                                   << "0"
                                   << "0" << QStringList{"button-down left"};
        QTest::newRow("right hold, lower case") << "right button down (hold)"
                                                << "0"
                                                << "0" << QStringList{"button-down right"};
        // The "Press" labels give the same single button-down as the "(Hold)" ones, so settings
        // that contain them still work.
        QTest::newRow("legacy left press") << "Mouse Left Press"
                                           << "0"
                                           << "0" << QStringList{"button-down left"};
        QTest::newRow("legacy lower-case press") << "mouse left press"
                                                 << "0"
                                                 << "0" << QStringList{"button-down left"};
        QTest::newRow("legacy middle press") << "Mouse Middle Press"
                                             << "0"
                                             << "0" << QStringList{"button-down middle"};
        QTest::newRow("release all") << "Release All Mouse Buttons"
                                     << "0"
                                     << "0" << RELEASE_ALL;
        QTest::newRow("legacy release") << "Mouse Release"
                                        << "0"
                                        << "0" << RELEASE_ALL;
        QTest::newRow("release, lower case") << "release all mouse buttons"
                                             << "0"
                                             << "0" << RELEASE_ALL;
        QTest::newRow("snap top-right") << "Snap Cursor - Top-Right Corner"
                                        << "0"
                                        << "0" << snapTR;
        // Snap labels do not look at the coordinates, so text that makes a move fail is accepted
        // here.
        QTest::newRow("snap ignores bad x") << "Snap Cursor - Top-Right Corner"
                                            << "\"abc\""
                                            << "0" << snapTR;
        QTest::newRow("snap left edge keeps height")
            << "Snap Cursor - Left Edge"
            << "0"
            << "0" << QStringList{"move -2047,0", "wait 2", "move -2047,0", "wait 2", "move -2047,0", "wait 2"};
        QTest::newRow("snap bottom-left")
            << "Snap Cursor - Bottom-Left Corner"
            << "0"
            << "0"
            << QStringList{"move -2047,2047", "wait 2", "move -2047,2047", "wait 2", "move -2047,2047", "wait 2"};
        // Unlike the move, click, hold and release labels, snap labels must match in case. A
        // mismatch is handled as an unknown label: success, with no events.
        QTest::newRow("snap label is exact") << "snap cursor - left edge"
                                             << "0"
                                             << "0" << QStringList{};
        QTest::newRow("unknown label") << "Wiggle"
                                       << "1"
                                       << "1" << QStringList{};
        QTest::newRow("empty label") << ""
                                     << "0"
                                     << "0" << QStringList{};
    }
    // An error text that is empty stands for success, so every row here must succeed, even those
    // that expect no events.
    void actions() {
        QFETCH(QString, label);
        QFETCH(QString, x);
        QFETCH(QString, y);
        QFETCH(QStringList, events);
        RecordingHostInput input;
        MouseController mouse(input, input.sleeper());
        input.clear();
        // Parsing an empty text would throw, so a placeholder is built instead; it goes unused
        // because the call below passes a null pointer for that column.
        const json jx = x.isEmpty() ? json() : json::parse(x.toStdString());
        const json jy = y.isEmpty() ? json() : json::parse(y.toStdString());
        const auto err = mouse.runMouseEvent(label, x.isEmpty() ? nullptr : &jx, y.isEmpty() ? nullptr : &jy);
        QCOMPARE(err.error(), QString());
        QCOMPARE(input.events(), events);
    }

    // Each row must fail on x alone, since y is a valid 0.
    void badCoordinates_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("x");
        QTest::newRow("text") << "Mouse Move"
                              << "\"abc\"";
        // Text must be a whole number: the string "1.5" is refused although the number 2.9 is
        // accepted and cut to 2.
        QTest::newRow("text with fraction") << "Mouse Move"
                                            << "\"1.5\"";
        // A JSON null that is present is an error, while an absent value counts as 0.
        QTest::newRow("null") << "Mouse Move"
                              << "null";
        QTest::newRow("list") << "Mouse Move"
                              << "[1]";
        QTest::newRow("click checks too") << "Mouse Left Click"
                                          << "\"x\"";
        // Coordinates are checked before the label is known to be usable: "Wiggle" with 1,1
        // succeeds and does nothing, but with a bad x it fails.
        QTest::newRow("unknown label checks too") << "Wiggle"
                                                  << "\"x\"";
    }
    void badCoordinates() {
        QFETCH(QString, label);
        QFETCH(QString, x);
        RecordingHostInput input;
        MouseController mouse(input, input.sleeper());
        input.clear();
        const json jx = json::parse(x.toStdString());
        const json jy = 0;
        const auto err = mouse.runMouseEvent(label, &jx, &jy);
        QVERIFY(!err.ok());
        QVERIFY2(err.error().startsWith(QStringLiteral("Invalid mouse coordinate")), qPrintable(err.error()));
        // The check comes before any input is sent, so a refused click does not even send its
        // opening releases.
        QCOMPARE(input.events(), QStringList());
    }

    // The left button stays down through the move, and the opening releases of the right click end
    // the hold. The drag is therefore over before "click right" is sent.
    void latchedPressThenClick() {
        RecordingHostInput input;
        MouseController mouse(input, input.sleeper());
        input.clear();
        QVERIFY(mouse.runMouseEvent(QStringLiteral("Left Button Down (Hold)"), 0, 0).ok());
        QVERIFY(mouse.runMouseEvent(QStringLiteral("Mouse Move"), 100, 0).ok());
        QVERIFY(mouse.runMouseEvent(QStringLiteral("Mouse Right Click"), 0, 0).ok());
        QCOMPARE(input.events(),
                 concat({{"button-down left", "move 100,0"}, RELEASE_ALL, {"click right"}, RELEASE_ALL}));
    }

    // A hold does not release first, so two buttons can be down together.
    void secondLatchedButtonKeepsFirst() {
        RecordingHostInput input;
        MouseController mouse(input, input.sleeper());
        input.clear();
        QVERIFY(mouse.runMouseEvent(QStringLiteral("Left Button Down (Hold)"), 0, 0).ok());
        QVERIFY(mouse.runMouseEvent(QStringLiteral("Middle Button Down (Hold)"), 0, 0).ok());
        QCOMPARE(input.events(), (QStringList{"button-down left", "button-down middle"}));
    }

    // An event told to fail is left out of the record. Middle still follows left, so one failed
    // release does not stop the rest.
    void releaseIgnoresFailures() {
        RecordingHostInput input;
        MouseController mouse(input, input.sleeper());
        input.clear();
        input.failOn(QStringLiteral("button-up right"));
        mouse.releaseAllMouseButtons();
        QCOMPARE(input.events(), (QStringList{"button-up left", "button-up middle"}));
    }

    // The short text "click" is enough to match the "click left" event, and the host's own message
    // comes back unchanged.
    void clickFailureReported() {
        RecordingHostInput input;
        MouseController mouse(input, input.sleeper());
        input.clear();
        input.failOn(QStringLiteral("click"), QStringLiteral("no pointer"));
        QCOMPARE(mouse.runMouseEvent(QStringLiteral("Mouse Left Click"), 0, 0).error(), QStringLiteral("no pointer"));
    }

    // The rows show the report layout: byte 0 is the kind (1 press, 2 release, 3 move, 4 scroll, 5
    // pan), byte 1 the button bits (1 left, 2 right, 4 middle), bytes 2 and 3 the signed dx and
    // dy, byte 4 the vertical and byte 5 the horizontal scroll.
    void reports_data() {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("labels");
        // Buttons 3 = 1 + 2, left and right. Both clicks share one pair of release rounds, and
        // each click has its own label.
        QTest::newRow("press left and right")
            << bytes({1, 3, 0, 0, 0, 0}) << concat({RELEASE_ALL, {"click left", "click right"}, RELEASE_ALL})
            << QStringList{"Left Click", "Right Click"};
        QTest::newRow("release with middle")
            << bytes({2, 4, 0, 0, 0, 0}) << concat({RELEASE_ALL, {"click middle"}, RELEASE_ALL})
            << QStringList{"Middle Click"};
        QTest::newRow("all three") << bytes({1, 7, 0, 0, 0, 0})
                                   << concat({RELEASE_ALL, {"click left", "click right", "click middle"}, RELEASE_ALL})
                                   << QStringList{"Left Click", "Right Click", "Middle Click"};
        // Without button bits there is just one round of releases and no gesture text.
        QTest::newRow("release, no buttons") << bytes({2, 0, 0, 0, 0, 0}) << RELEASE_ALL << QStringList{};
        QTest::newRow("move") << bytes({3, 0, 10, 0xFB, 0, 0}) << QStringList{"move 10,-5"}
                              << QStringList{"Cursor Move"};
        // The button bit and both scroll bytes are set but ignored for a move. 0x80 and 0x7F are
        // the ends of the signed range, -128 and 127.
        QTest::newRow("move reads only dx dy")
            << bytes({3, 1, 0x80, 0x7F, 5, 5}) << QStringList{"move -128,127"} << QStringList{"Cursor Move"};
        QTest::newRow("scroll down one") << bytes({4, 0, 0, 0, 0xFF, 0}) << QStringList{"vscroll -1"}
                                         << QStringList{"Scroll Down"};
        // A scroll of zero is still sent, and it takes the "Scroll Down" text because only
        // positive values count as up.
        QTest::newRow("scroll zero") << bytes({4, 0, 0, 0, 0, 0}) << QStringList{"vscroll 0"}
                                     << QStringList{"Scroll Down"};
        QTest::newRow("scroll up") << bytes({4, 0, 0, 0, 3, 0}) << QStringList{"vscroll 3"} << QStringList{"Scroll Up"};
        QTest::newRow("pan far left") << bytes({5, 0, 0, 0, 0, 0x80}) << QStringList{"hscroll -128"}
                                      << QStringList{"Pan Left"};
        // Six bytes is the minimum, not the exact length; bytes after the sixth are ignored.
        QTest::newRow("pan right, extra bytes ignored")
            << bytes({5, 0, 0, 0, 0, 2, 9, 9}) << QStringList{"hscroll 2"} << QStringList{"Pan Right"};
    }
    void reports() {
        QFETCH(QByteArray, report);
        QFETCH(QStringList, events);
        QFETCH(QStringList, labels);
        RecordingHostInput input;
        MouseController mouse(input, input.sleeper());
        input.clear();
        // The spy must be connected before the report is handled, or the texts emitted during the
        // call would be missed.
        QSignalSpy spy(&mouse, &MouseController::lastGestureText);
        LogCapture log;
        QVERIFY(mouse.handlePointerReport(report).ok());
        QCOMPARE(input.events(), events);
        QStringList seen;
        for (const auto& args : spy)
            seen << args.at(0).toString();
        QCOMPARE(seen, labels);
        QCOMPARE(log.lines(), QStringList());
    }

    // Five bytes are one too few. The report is dropped with a log line, yet the call still
    // returns success, so callers cannot detect this from the result.
    void shortReport() {
        RecordingHostInput input;
        MouseController mouse(input, input.sleeper());
        input.clear();
        QSignalSpy spy(&mouse, &MouseController::lastGestureText);
        LogCapture log;
        QVERIFY(mouse.handlePointerReport(bytes({3, 0, 10, 10, 0})).ok());
        QCOMPARE(log.lines(), QStringList{QStringLiteral("Invalid report length: 5")});
        QCOMPARE(input.events(), QStringList());
        QCOMPARE(spy.count(), 0);
    }
};

// The guiless main creates no GUI application, so the test needs no display. The moc include below
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestMouse)
#include "test_mouse.moc"
