// The notification router's fixed order, its printed lines and hand-offs,
// and the device settings commands built on the link.
#include "linkfixture.h"

#include "protocol/log.h"
#include "store/preferences.h"

#include <QSignalSpy>
#include <QTest>

using namespace varek;
using namespace varek::testing;

namespace {

// Everything the router handed on, as short texts.
struct Recorder {
    // One list serves every signal, so a test checks the order of the hand-offs as well as their
    // content.
    QStringList events;
    // The lambdas capture this and the connections have no context object, so Qt does not cut them
    // when the recorder goes. Keep the recorder in place and alive for as long as the router may
    // still emit. A copy would record nothing, because the lambdas keep writing to the original.
    Recorder(NotificationRouter& r) {
        QObject::connect(&r, &NotificationRouter::batteryText, [this](const QString& t) { events << "battery " + t; });
        QObject::connect(&r, &NotificationRouter::currentModeText, [this](const QString& t) { events << "mode " + t; });
        QObject::connect(&r, &NotificationRouter::lastGestureText, [this](const QString& t) { events << "last " + t; });
        QObject::connect(&r, &NotificationRouter::trackpadReported,
                         [this](int v) { events << QStringLiteral("trackpad %1").arg(v); });
        QObject::connect(&r, &NotificationRouter::autoSleepReported,
                         [this](int v) { events << QStringLiteral("sleep %1").arg(v); });
        // arg() prints a bool as a number, so the tables expect "left 1" or "left 0" here, and the
        // same form for the other flags.
        QObject::connect(&r, &NotificationRouter::leftHandedReported,
                         [this](bool v) { events << QStringLiteral("left %1").arg(v); });
        QObject::connect(&r, &NotificationRouter::extendedRangeReported,
                         [this](bool v) { events << QStringLiteral("range %1").arg(v); });
        QObject::connect(&r, &NotificationRouter::multiTapReported,
                         [this](bool v) { events << QStringLiteral("multitap %1").arg(v); });
        QObject::connect(&r, &NotificationRouter::ledReported,
                         [this](int m, int b) { events << QStringLiteral("led %1 %2").arg(m).arg(b); });
        QObject::connect(&r, &NotificationRouter::userNameReported,
                         [this](const QString& n) { events << "user " + n; });
        QObject::connect(&r, &NotificationRouter::settingsReloadRequested, [this] { events << "reload"; });
    }
};

} // namespace

// Qt Test runs the private slots in declaration order and calls a slot once per row of its _data
// partner. The preferences member lives as long as the test object, so a test that depends on a
// stored value has to set it first, as routes() does.
class TestRouter : public QObject {
    Q_OBJECT
    IsolatedPreferences m_prefs;

private slots:
    void routes_data();
    void routes();
    void exchangeComesFirst();
    void runnerErrorIsPrinted_data();
    void runnerErrorIsPrinted();
    void transferRepliesOnlyForTheArmedSlot();

    void setters_data();
    void setters();
    void gettersAndSetters();
    void setExchangeNeedsTwoBytes();
    void renameWithoutClient();
    void getInfoWhileNotConnected();
    void getInfoReadsSettingsThenProfile();
};

// Each row gives one raw notification, the exact log lines it prints and the texts the Recorder
// collects. The first byte is the opcode. In a keepalive byte 1 is the battery level and byte 3
// the mode, so {120, 87, 0, 2} gives "battery 87%" and then "mode Navigation".
void TestRouter::routes_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("keepalive") << bytes({120, 87, 0, 2}) << QStringList{"RECEIVED OPCODE: 120"}
                               << QStringList{"battery 87%", "mode Navigation"};
    // Mode 9 has no text. The battery is still reported, the mode signal is left out, and this
    // does not count as an error.
    QTest::newRow("keepalive unknown mode")
        << bytes({120, 50, 0, 9}) << QStringList{"RECEIVED OPCODE: 120"} << QStringList{"battery 50%"};
    // The battery byte is handed on before byte 3 is looked up, so a short keepalive still updates
    // the battery and then ends in the error line.
    QTest::newRow("keepalive too short")
        << bytes({120, 50})
        << QStringList{"RECEIVED OPCODE: 120",
                       "Notification Handler Error: index out of range: byte 3 of a 2-byte notification"}
        << QStringList{"battery 50%"};
    QTest::newRow("sensitivity") << bytes({104, 75}) << QStringList{"RECEIVED OPCODE: 104", "Trackpad: 75"}
                                 << QStringList{"trackpad 75"};
    // The value is read before its line is printed, so the error takes the place of the "Trackpad"
    // line and no signal goes out.
    QTest::newRow("sensitivity without value")
        << bytes({104})
        << QStringList{"RECEIVED OPCODE: 104",
                       "Notification Handler Error: index out of range: byte 1 of a 1-byte notification"}
        << QStringList{};
    // 255 gets no special treatment in the router: it is printed and reported as the plain number,
    // like the 90 in the next row.
    QTest::newRow("never sleep") << bytes({114, 255}) << QStringList{"RECEIVED OPCODE: 114", "SleepTimeout: 255 255"}
                                 << QStringList{"sleep 255"};
    QTest::newRow("sleep 90") << bytes({114, 90}) << QStringList{"RECEIVED OPCODE: 114", "SleepTimeout: 90 90"}
                              << QStringList{"sleep 90"};
    QTest::newRow("left handed") << bytes({106, 1}) << QStringList{"RECEIVED OPCODE: 106", "LeftHanded: 1"}
                                 << QStringList{"left 1"};
    // The log shows the raw byte, while the signal carries the result of the test. A 2 reports
    // false, so the flag is not simply "any value but zero".
    QTest::newRow("left flag 2 is right")
        << bytes({106, 2}) << QStringList{"RECEIVED OPCODE: 106", "LeftHanded: 2"} << QStringList{"left 0"};
    QTest::newRow("extended range") << bytes({108, 1}) << QStringList{"RECEIVED OPCODE: 108", "Extended Range: 1"}
                                    << QStringList{"range 1"};
    QTest::newRow("multi-tap") << bytes({112, 0}) << QStringList{"RECEIVED OPCODE: 112", "Multi-Tap: 0"}
                               << QStringList{"multitap 0"};
    QTest::newRow("led") << bytes({110, 1, 40})
                         << QStringList{"RECEIVED OPCODE: 110", "LED Mode: 1", "LED Brightness: 40"}
                         << QStringList{"led 1 40"};
    // The mode line is printed before the brightness is read, so it stays in the log. The signal
    // needs both values and is not sent.
    QTest::newRow("led without brightness")
        << bytes({110, 1})
        << QStringList{"RECEIVED OPCODE: 110", "LED Mode: 1",
                       "Notification Handler Error: index out of range: byte 2 of a 2-byte notification"}
        << QStringList{};
    // The name ends at the first zero byte, so "xy" is dropped. The reload request has to come
    // after the name, and routes() also checks that the name was stored.
    QTest::newRow("user name up to 0x00")
        << bytes({102, 'A', 'd', 'a', 0, 'x', 'y'}) << QStringList{"RECEIVED OPCODE: 102", "User: Ada"}
        << QStringList{"user Ada", "reload"};
    // 0xC3 opens a two-byte character, but 0x28 is no continuation byte. A name that fails to
    // decode is neither reported nor stored, and no reload is requested.
    QTest::newRow("user name not utf-8") << bytes({102, 0xC3, 0x28})
                                         << QStringList{"RECEIVED OPCODE: 102",
                                                        "Notification Handler Error: user name is not valid UTF-8"}
                                         << QStringList{};
    // Here the bytes are valid as far as they go, but the last character is unfinished. A decoder
    // that keeps state between calls may just wait for more input, so the end of the data has to
    // be checked too.
    QTest::newRow("user name cut inside a character")
        << bytes({102, 'A', 0xC3})
        << QStringList{"RECEIVED OPCODE: 102", "Notification Handler Error: user name is not valid UTF-8"}
        << QStringList{};
    // With nothing decodable in front of the cut character, a lenient decoder could return an
    // empty text. The row makes sure that this is an error and not an empty name.
    QTest::newRow("user name of a cut character only")
        << bytes({102, 0xE2, 0x82})
        << QStringList{"RECEIVED OPCODE: 102", "Notification Handler Error: user name is not valid UTF-8"}
        << QStringList{};
    // EF BB BF is U+FEFF in UTF-8. Decoders often strip it at the start of a text; here it has to
    // stay part of the name, in the log, the signal and the stored value.
    QTest::newRow("user name with a byte-order mark")
        << bytes({102, 0xEF, 0xBB, 0xBF, 'A'})
        << QStringList{"RECEIVED OPCODE: 102", "User: " + QString(QChar(0xFEFF)) + "A"}
        << QStringList{"user " + QString(QChar(0xFEFF)) + "A", "reload"};
    // A flag reply that no exchange is waiting for is dropped before the opcode line is printed,
    // so both lists are empty.
    QTest::newRow("late flag reply is silent") << bytes({118, 5, 3, 2}) << QStringList{} << QStringList{};
    QTest::newRow("all-config is silent") << bytes({123, 1}) << QStringList{} << QStringList{};
    // With no transfer slot armed, 131 is logged but is not reported as an unknown opcode.
    // transferRepliesOnlyForTheArmedSlot() covers the armed case.
    QTest::newRow("unclaimed transfer reply")
        << bytes({131, 0}) << QStringList{"RECEIVED OPCODE: 131"} << QStringList{};
    // A gesture notification is the bare code. The display name goes out as a signal and the
    // action key goes to the runner, which routes() adds to the events as "run ...".
    QTest::newRow("gesture swipe up") << bytes({21}) << QStringList{"RECEIVED OPCODE: 21"}
                                      << QStringList{"last Touch > Swipe Up", "run actionSwipeUp"};
    // A mode switch gesture also changes the mode text, and that signal comes before the one for
    // the last gesture.
    QTest::newRow("mode switch gesture") << bytes({62}) << QStringList{"RECEIVED OPCODE: 62"}
                                         << QStringList{"mode Cursor", "last System > Mod Swipe Left",
                                                        "run actionModiferSwipeLeft"};
    // The two markers are not expected texts. routes() replaces this whole list with the names it
    // looks up for code 6.
    QTest::newRow("code 6 is a gesture") << bytes({6}) << QStringList{"RECEIVED OPCODE: 6"}
                                         << QStringList{"last %1", "run %2"};
    // The pointer handler gets the complete notification with its opcode byte, hence the leading
    // 03 in the hex text.
    QTest::newRow("pointer move") << bytes({3, 0, 0xFF, 5, 0, 0}) << QStringList{"RECEIVED OPCODE: 3"}
                                  << QStringList{"pointer 0300ff050000"};
    // 103 is a code the app sends to the ring. Coming back as a notification it matches no
    // settings reply and no gesture, so it ends in the "Unknown opcode" line.
    QTest::newRow("set opcode is unknown")
        << bytes({103, 1}) << QStringList{"RECEIVED OPCODE: 103", "Unknown opcode: 103"} << QStringList{};
    QTest::newRow("unknown gesture code")
        << bytes({45}) << QStringList{"RECEIVED OPCODE: 45", "Unknown opcode: 45"} << QStringList{};
    QTest::newRow("code 0") << bytes({0}) << QStringList{"RECEIVED OPCODE: 0", "Unknown opcode: 0"} << QStringList{};
    // There is no first byte to print, so the error is the only line.
    QTest::newRow("empty") << QByteArray() << QStringList{"Notification Handler Error: empty notification"}
                           << QStringList{};
}

// Feeds one row straight into the handler, without a connection, and compares the whole log and
// all hand-offs. An extra line or signal fails the test just as a lost one does.
void TestRouter::routes() {
    QFETCH(QByteArray, data);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, events);
    LinkFixture f;
    // A known name beforehand lets the end of the test tell "stored" from "left alone", whatever
    // an earlier row has saved.
    prefs::setUsername(QStringLiteral("before"));
    Recorder rec(f.router);
    LogCapture log;
    f.router.notificationHandler(data);
    // The runner and the pointer handler are read after the call, so their entries follow all
    // signals in the list. The tables use this grouping; it does not show whether a signal or a
    // run came first.
    for (const QString& k : f.runner.keys)
        rec.events << "run " + k;
    for (const QByteArray& r : f.pointer.reports)
        rec.events << "pointer " + QString::fromLatin1(r.toHex());
    if (!data.isEmpty() && quint8(data[0]) == 6) {
        // Code 6: whatever the catalogue names it, it takes the gesture path.
        QVERIFY(gestureKeyForCode(6));
        // QVERIFY leaves the function when code 6 has no key, so the key is not dereferenced
        // without a value.
        events = QStringList{"last " + *gestureDisplayName(6), "run " + *gestureKeyForCode(6)};
    }
    QCOMPARE(log.lines(), lines);
    QCOMPARE(rec.events, events);
    // Only a row with a "user " event may change the stored name. mid(5) cuts that prefix, so
    // "user Ada" is compared as "Ada"; for the other rows the name must still be "before".
    const auto stored = std::find_if(events.cbegin(), events.cend(),
                                     [](const QString& e) { return e.startsWith(QLatin1String("user ")); });
    if (stored != events.cend())
        QCOMPARE(prefs::username(), stored->mid(5));
    else
        QCOMPARE(prefs::username(), QStringLiteral("before"));
}

// Shows that a notification claimed by a waiting exchange goes no further: the caller gets the
// reply, and neither the status signals nor the opcode line appear.
void TestRouter::exchangeComesFirst() {
    LinkFixture f;
    QVERIFY(f.connect());
    // Connecting sends its own settings queries, a keepalive among them. Their replies have to be
    // through the router before the recorder and the log capture start, or they would show up in
    // the checks below.
    QVERIFY(f.allRouted());
    // A pending exchange that accepts keepalives takes one before the status display.
    Recorder rec(f.router);
    // The delay makes the reply arrive while the exchange is already waiting, not during the
    // write.
    f.ring().addFault(VirtualRingFault::delayReply(120, 30));
    // The empty check has to come first, since data[0] needs at least one byte.
    const auto anyKeepalive = [](const QByteArray& d) { return !d.isEmpty() && quint8(d[0]) == 120; };
    LogCapture log;
    const auto got = QCoro::waitFor(f.link.bleExchangeNotify(buildKeepalive(), anyKeepalive));
    QCOMPARE(got, std::optional<QByteArray>(bytes({120, 87, 0, 1})));
    QVERIFY(rec.events.isEmpty());
    QVERIFY(!log.contains(QStringLiteral("RECEIVED OPCODE: 120")));
}

void TestRouter::runnerErrorIsPrinted_data() {
    QTest::addColumn<QString>("failure"); // how the hand-off fails
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("lines");
    // The runner reports this failure as an error text, while the next row throws. Both must end
    // in the same kind of log line.
    QTest::newRow("runner error text") << "text" << bytes({21})
                                       << QStringList{"RECEIVED OPCODE: 21",
                                                      "Notification Handler Error: record has no keySequence"};
    // Whatever a host action throws stays inside the callback.
    QTest::newRow("runner throws") << "throw" << bytes({21})
                                   << QStringList{"RECEIVED OPCODE: 21", "Notification Handler Error: bad record"};
    // A thrown value that is no std::exception carries no message, so the line falls back to
    // "unknown error".
    QTest::newRow("pointer handler throws a non-exception")
        << "unknown" << bytes({3, 0, 1, 1, 0, 0})
        << QStringList{"RECEIVED OPCODE: 3", "Notification Handler Error: unknown error"};
}

// Sets one failure in the test doubles, routes a notification and checks that the error is printed
// and reported as Route::Error. The handler has to return normally, or an exception would escape
// into the test.
void TestRouter::runnerErrorIsPrinted() {
    QFETCH(QString, failure);
    QFETCH(QByteArray, data);
    QFETCH(QStringList, lines);
    LinkFixture f;
    if (failure == "text")
        f.runner.failWith = QStringLiteral("record has no keySequence");
    else if (failure == "throw")
        f.runner.throwWith = "bad record";
    else
        f.pointer.throwUnknown = true;
    // The spy has to be in place before the call, because it records only what is emitted after
    // its creation.
    QSignalSpy routed(&f.router, &NotificationRouter::routed);
    LogCapture log;
    f.router.notificationHandler(data);
    QCOMPARE(log.lines(), lines);
    QCOMPARE(routed.last().at(0).value<NotificationRouter::Route>(), NotificationRouter::Route::Error);
    // The next notification is routed as usual.
    log.clear();
    // The failure is still set in the double, but a keepalive uses neither the runner nor the
    // pointer handler. Exactly one line shows that the earlier error left nothing behind.
    f.router.notificationHandler(bytes({120, 60, 0, 4}));
    QCOMPARE(log.lines(), QStringList{"RECEIVED OPCODE: 120"});
}

// A transfer reply is handed to the flash slot only if its opcode is the one the slot expects. The
// test arms the slot by hand, so it needs no connection.
void TestRouter::transferRepliesOnlyForTheArmedSlot() {
    LinkFixture f;
    auto event = std::make_shared<AsyncEvent>();
    f.link.flashSlot().flash_expected_opcode = 131;
    f.link.flashSlot().flash_response_event = event;
    // 130 is a transfer reply too, but the slot waits for 131. It must neither wake the waiter nor
    // leave data behind.
    f.router.notificationHandler(bytes({130, 0}));
    QVERIFY(!event->isSet());
    QVERIFY(f.link.flashSlot().flash_response_data.isEmpty());
    f.router.notificationHandler(bytes({131, 3, 9}));
    QVERIFY(event->isSet());
    // The slot keeps the whole notification with opcode and status. A status other than 0, like
    // the 3 here, still completes the wait; judging it is left to the waiting side.
    QCOMPARE(f.link.flashSlot().flash_response_data, bytes({131, 3, 9}));
    QVERIFY(f.runner.keys.isEmpty());
}

// --- device settings commands ----------------------------------------------------

void TestRouter::setters_data() {
    // The number of values picks the command in setters(): one goes to handleSetInfo, two go to
    // handleSetPower.
    QTest::addColumn<int>("opcode");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QByteArray>("written"); // empty: nothing
    QTest::newRow("never sleep") << 113 << QList<int>{255} << true << bytes({113, 255});
    QTest::newRow("speed out of range") << 103 << QList<int>{300} << false << QByteArray();
    // -1 has to be refused. Cut to a byte it would become 255, which is the value of the "never
    // sleep" row.
    QTest::newRow("negative") << 105 << QList<int>{-1} << false << QByteArray();
    QTest::newRow("bool as 1") << 111 << QList<int>{1} << true << bytes({111, 1});
    QTest::newRow("led power") << 109 << QList<int>{1, 40} << true << bytes({109, 1, 40});
    // 256 is the first value that no longer fits a byte. The valid mode in front of it is not sent
    // on its own either.
    QTest::newRow("led brightness out of range") << 109 << QList<int>{1, 256} << false << QByteArray();
}

// Runs each command three times: offline, connected, and with a ring that refuses the write.
void TestRouter::setters() {
    QFETCH(int, opcode);
    QFETCH(QList<int>, values);
    QFETCH(bool, result);
    QFETCH(QByteArray, written);
    LinkFixture f;
    // Not connected: nothing is written either way.
    const Result<void> offline = values.size() == 1
                                     ? QCoro::waitFor(f.commands.handleSetInfo(opcode, values[0]))
                                     : QCoro::waitFor(f.commands.handleSetPower(opcode, values[0], values[1]));
    // The connection is checked before the values, so the out-of-range rows also get "Not
    // connected" here.
    QVERIFY(!offline);
    QCOMPARE(offline.error(), QStringLiteral("Not connected"));
    QVERIFY(f.connect());
    QVERIFY(f.allRouted());
    // Drops the queries sent on connecting, so that the packet list below holds this command
    // alone.
    f.ring().clearWrites();
    const Result<void> set = values.size() == 1
                                 ? QCoro::waitFor(f.commands.handleSetInfo(opcode, values[0]))
                                 : QCoro::waitFor(f.commands.handleSetPower(opcode, values[0], values[1]));
    QCOMPARE(set.ok(), result);
    QCOMPARE(set.error().isEmpty(), result); // a refusal says why
    QCOMPARE(f.ring().commandPackets(), written.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{written});
    // -1 matches any opcode. The refused write has to reach the caller as a failure; the rows that
    // send nothing are left out.
    f.ring().addFault(VirtualRingFault::refuseWrite(-1));
    if (result)
        QVERIFY(!(values.size() == 1 ? QCoro::waitFor(f.commands.handleSetInfo(opcode, values[0]))
                                     : QCoro::waitFor(f.commands.handleSetPower(opcode, values[0], values[1]))));
}

// Walks the advanced commands against the virtual ring. The steps build on each other, as values
// set earlier are read back later.
void TestRouter::gettersAndSetters() {
    LinkFixture f;
    QVERIFY(f.connect());
    QVERIFY(f.allRouted());
    f.ring().clearWrites();
    QCOMPARE(QCoro::waitFor(f.commands.advancedGetFlagGroup(3)), std::optional<uint16_t>(7));
    // Another group's reply does not complete the exchange.
    f.ring().addFault(VirtualRingFault::replaceReply(118, bytes({118, 2, 7, 0})));
    QCOMPARE(QCoro::waitFor(f.commands.advancedGetFlagGroup(3)), std::nullopt);
    // Only the low 16 bits are sent, low byte first: 74565 is 0x12345, which leaves 0x2345 = 9029,
    // sent as 69 (0x45) and 35 (0x23).
    QVERIFY(QCoro::waitFor(f.commands.advancedSetFlagGroup(5, 74565)));
    QCOMPARE(f.ring().commandPackets().last(), bytes({117, 5, 69, 35}));
    QCOMPARE(f.ring().flagWord(5), 9029);
    // The ring turns group 9 down with a status byte, which the command translates into its name
    // for the error text.
    QCOMPARE(QCoro::waitFor(f.commands.advancedSetFlagGroup(9, 1)).error(),
             QStringLiteral("The ring refused opcode 117 (status BAD_VALUE)"));

    auto step = QCoro::waitFor(f.commands.advancedGetEdgeScrollStep());
    QCOMPARE(step, std::optional<uint8_t>(32));
    // Unlike handleSetInfo, which refuses 300, this setter keeps the low byte: 300 - 256 = 44.
    QVERIFY(QCoro::waitFor(f.commands.advancedSetEdgeScrollStep(300))); // cut to 44
    QCOMPARE(f.ring().edgeScrollStep(), 44);
    // The ring now answers with the opcode once instead of twice, and the getter has to read 10
    // from either form.
    f.ring().setEdgeGetDoubled(false);
    QCOMPARE(QCoro::waitFor(f.commands.advancedGetEdgeScrollWidth()), std::optional<uint8_t>(10));
    QVERIFY(QCoro::waitFor(f.commands.advancedSetEdgeScrollWidth(25)));
    QCOMPARE(f.ring().edgeScrollWidth(), 25);
    QCOMPARE(QCoro::waitFor(f.commands.advancedFetchProtocolInfo()),
             (std::optional<std::array<uint8_t, 3>>(std::array<uint8_t, 3>{2, 2, 19})));
    QVERIFY(QCoro::waitFor(f.commands.advancedSetLongHoldModstripMode(2)));
    QCOMPARE(QCoro::waitFor(f.commands.advancedGetLongHoldModstripMode()), std::optional<uint8_t>(2));
    // The long-hold GET takes only the doubled form.
    f.ring().addFault(VirtualRingFault::replaceReply(125, bytes({125, 2})));
    QCOMPARE(QCoro::waitFor(f.commands.advancedGetLongHoldModstripMode()), std::nullopt);

    // Without a reply the getter gives up and returns no value, not the step it read before.
    f.ring().addFault(VirtualRingFault::dropReply(122));
    step = QCoro::waitFor(f.commands.advancedGetEdgeScrollStep());
    QCOMPARE(step, std::nullopt);
}

// Group 1 and value 15 are fine, so each failure comes from the reply: the first has no status
// byte, the second has the status 2 instead of 0.
void TestRouter::setExchangeNeedsTwoBytes() {
    LinkFixture f;
    QVERIFY(f.connect());
    QVERIFY(f.allRouted());
    f.ring().addFault(VirtualRingFault::replaceReply(117, bytes({117})));
    QVERIFY(!QCoro::waitFor(f.commands.advancedSetFlagGroup(1, 15)));
    f.ring().addFault(VirtualRingFault::replaceReply(117, bytes({117, 2})));
    QVERIFY(!QCoro::waitFor(f.commands.advancedSetFlagGroup(1, 15)));
}

void TestRouter::renameWithoutClient() {
    LinkFixture f;
    QCOMPARE(QCoro::waitFor(f.commands.handleRenameDevice(QStringLiteral("Ada"))).error(),
             QStringLiteral("No device connected"));
    QVERIFY(f.connect());
    QVERIFY(f.allRouted());
    f.ring().clearWrites();
    // The name is sent as UTF-8 without a length or end mark. "Zoë" has three characters but four
    // bytes, so the packet is five bytes long.
    QVERIFY(QCoro::waitFor(f.commands.handleRenameDevice(QStringLiteral("Zoë"))).ok());
    QCOMPARE(f.ring().commandPackets(), QList<QByteArray>{QByteArray(1, char(101)) + QStringLiteral("Zoë").toUtf8()});
    f.ring().addFault(VirtualRingFault::refuseWrite(101, QStringLiteral("too long")));
    // The text of the failed write reaches the caller unchanged.
    QCOMPARE(QCoro::waitFor(f.commands.handleRenameDevice(QStringLiteral("x"))).error(), QStringLiteral("too long"));
}

void TestRouter::getInfoWhileNotConnected() {
    LinkFixture f;
    int reads = 0;
    // Stands in for the real profile read and counts its calls, so the test can see that the
    // command stops before it.
    f.commands.setProfileReader([&reads]() -> QCoro::Task<Result<QByteArray>> {
        ++reads;
        co_return Result<QByteArray>();
    });
    QCoro::waitFor(f.commands.handleGetInfo());
    QCOMPARE(reads, 0);
    QVERIFY(f.ring().commandPackets().isEmpty());
}

void TestRouter::getInfoReadsSettingsThenProfile() {
    LinkFixture f;
    int reads = 0;
    // -1 would mean that the reader did not run at all, as opposed to running before the first
    // write.
    int writesAtRead = -1;
    f.commands.setProfileReader([&]() -> QCoro::Task<Result<QByteArray>> {
        ++reads;
        writesAtRead = int(f.ring().commandPackets().size());
        co_return Result<QByteArray>();
    });
    QSignalSpy flashButton(&f.commands, &DeviceCommands::flashButtonUpdateRequested);
    // Connecting starts the sequence by itself, so the reader and the spy have to be set up before
    // this line.
    QVERIFY(f.connect());
    QCOMPARE(reads, 1);
    QCOMPARE(flashButton.size(), 1);
    // The order matters: the keepalive comes first and the user name last, whose reply makes the
    // router request a settings reload.
    const QList<QByteArray> expected{bytes({120, 0, 0}), bytes({104}), bytes({114}), bytes({106}),
                                     bytes({108}),       bytes({112}), bytes({110}), bytes({102})};
    QCOMPARE(f.ring().commandPackets(), expected);
    // All eight queries were written by the time the profile read began.
    QCOMPARE(writesAtRead, 8);

    // A failed write ends the sequence: no profile read.
    f.ring().clearWrites();
    f.ring().addFault(VirtualRingFault::refuseWrite(108, QStringLiteral("GATT error 1")));
    LogCapture log;
    QCoro::waitFor(f.commands.handleGetInfo());
    QCOMPARE(reads, 1);
    QVERIFY(log.contains(QStringLiteral("GATT error 1")));
    // 108 is the fifth query. The ring records the refused packet too, which makes five, and the
    // last three are not sent.
    QCOMPARE(f.ring().commandPackets().size(), 5);
}

QTEST_GUILESS_MAIN(TestRouter)
#include "test_router.moc"
