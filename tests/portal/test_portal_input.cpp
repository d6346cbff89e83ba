// Host input through the desktop portal's remote desktop session, against
// the fake portal (run under `fake-portal --private-bus`): the events of
// each kind of action, the restore token, refusals and a missing portal, a
// session the desktop closes mid-macro, and the session's life with the
// ring's connection.

#include "actions/host_actions.h"
#include "actions/input_backend.h"
#include "actions/keysyms.h"
#include "actions/portal/portal_host_input.h"
#include "fakeportal.h"
#include "link/linkfixture.h"
#include "link/notificationrouter.h"
#include "link/ringlink.h"
#include "link/virtualcentral.h"

#include <QDBusInterface>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace varek;
using json = nlohmann::ordered_json;

namespace {

// The fake's control interface.
struct Control {
    // Without a connection argument QDBusInterface uses the session bus, which is also the bus Rig
    // hands to PortalHostInput, so the control calls and the input under test reach the same fake.
    QDBusInterface iface{QString::fromLatin1(fakeportal::CONTROL_SERVICE),
                         QString::fromLatin1(fakeportal::CONTROL_PATH),
                         QString::fromLatin1(fakeportal::CONTROL_INTERFACE)};

    // An error reply gives an empty list here, whereas call() fails the test on one.
    QStringList calls() {
        QDBusReply<QStringList> reply = iface.call(QStringLiteral("Calls"));
        return reply.value();
    }
    // The input events only.
    QStringList events() {
        QStringList out;
        // REJECTED lines are kept beside the Notify ones, so that an event the fake turned down
        // breaks an exact comparison instead of dropping out of it.
        for (const QString& line : calls())
            if (line.startsWith(QLatin1String("Notify")) || line.startsWith(QLatin1String("REJECTED")))
                out.append(line);
        return out;
    }
    int count(const QString& line) { return int(calls().count(line)); }
    // An invalid QVariant, the default, means the method takes no argument. The variant's C++ type
    // picks the D-Bus type, so a response must be given as 0u and not as 0. A failed QVERIFY2
    // marks the test as failed but returns from this helper alone; the calling test runs on.
    void call(const char* method, const QVariant& arg = {}) {
        const QDBusMessage reply =
            arg.isValid() ? iface.call(QString::fromLatin1(method), arg) : iface.call(QString::fromLatin1(method));
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    }
    // Puts back each of the four switches that the rows of failures() flip. Response 0 lets a
    // start succeed; 1 and 2 are the refusals used there. A new switch set by a test needs its
    // default here too, or it leaks into the next test.
    void reset() {
        call("Clear");
        call("SetStartResponse", 0u);
        call("SetPresent", true);
        call("SetRemoteDesktop", true);
        call("SetSilent", false);
    }
};

// Host actions on the portal input, the token kept in `token`.
struct Rig {
    // The store's lambdas reach this member through `this`, so a Rig must not be moved once built.
    // It is declared before `actions` and so outlives it, which keeps the store usable while the
    // input is being destroyed.
    QString token;
    // Looked up at each sleep, so a test may set it after construction. While it is empty a
    // macro's delay returns at once, and no test waits for real.
    std::function<void(int)> onSleep;
    // Not owned: the object belongs to `actions`, and the pointer is good for as long as that
    // lives.
    PortalHostInput* input = nullptr;
    std::unique_ptr<HostActions> actions;

    explicit Rig(PortalTimings timings = {}) {
        auto in = std::make_unique<PortalHostInput>(
            QDBusConnection::sessionBus(),
            PortalTokenStore{[this] { return token; }, [this](const QString& t) { token = t; }}, timings);
        // Taken before the move below, which leaves `in` null.
        input = in.get();
        HostActionsOptions options;
        options.input = std::move(in);
        options.sleep = [this](int ms) {
            if (onSleep)
                onSleep(ms);
        };
        actions = std::make_unique<HostActions>([]() -> const json* { return nullptr; }, std::move(options));
    }

    // A gesture setting record or, as "report:HEX", a pointer report.
    Result<void> run(const QByteArray& what) {
        // 7 is the length of "report:". The rest is hex, two digits a byte: "report:03000afb0000"
        // becomes the six bytes 03 00 0a fb 00 00.
        if (what.startsWith("report:"))
            return actions->mouse().handlePointerReport(QByteArray::fromHex(what.mid(7)));
        // json::parse throws on malformed text, so a record has to be valid JSON even when the
        // action is expected to fail.
        return actions->runner().runRecord(json::parse(what.toStdString()));
    }
};

// Builds the lines the fake logs for key events, with the keysym in decimal and state 1 for press,
// 0 for release. {'t', 1} becomes "NotifyKeyboardKeysym 116 1".
QStringList keys(std::initializer_list<std::pair<int, int>> events) {
    QStringList out;
    for (const auto& [keysym, state] : events)
        out.append(QStringLiteral("NotifyKeyboardKeysym %1 %2").arg(keysym).arg(state));
    return out;
}

// What opening a session logs when no token is stored yet. It does not fit a Rig that already
// holds a token, since the second line would then name it.
const QStringList OPEN = {QStringLiteral("CreateSession"),
                          QStringLiteral("SelectDevices types=3 persist_mode=2 restore_token=none"),
                          QStringLiteral("Start")};

} // namespace

// QTest runs the private slots as tests and calls init() before each one, and before each data
// row. The fake is a separate process whose log and switches outlast a test, so that reset is what
// keeps the tests independent of each other.
class TestPortalInput : public QObject {
    Q_OBJECT
    Control control;

private slots:
    // When this fails, QTest runs none of the tests, so a missing fake shows up as one clear
    // message.
    void initTestCase() { QVERIFY2(control.iface.isValid(), "run under fake-portal --private-bus"); }
    void init() { control.reset(); }

    void backendChoice_data() {
        QTest::addColumn<QString>("varekInput");
        QTest::addColumn<QString>("sessionType");
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<bool>("x11");
        QTest::addColumn<int>("backend"); // -1: refused
        QTest::newRow("x11 session") << ""
                                     << "x11" << false << true << int(InputBackend::X11);
        QTest::newRow("wayland session") << ""
                                         << "wayland" << true << true << int(InputBackend::Portal);
        QTest::newRow("wayland display only") << ""
                                              << "" << true << false << int(InputBackend::Portal);
        // With both displays present and a type that is not "wayland", X11 is expected. The row
        // above has a Wayland display and no X11 one, and there the portal is chosen.
        QTest::newRow("xwayland displays, tty type") << ""
                                                     << "tty" << true << true << int(InputBackend::X11);
        QTest::newRow("nothing known") << ""
                                       << "" << false << false << int(InputBackend::X11);
        QTest::newRow("override x11") << "x11"
                                      << "wayland" << true << false << int(InputBackend::X11);
        QTest::newRow("override portal") << "portal"
                                         << "x11" << false << true << int(InputBackend::Portal);
        // The override is matched with its case, and an unknown value is an error that quotes it.
        // It does not fall back to the session type, which would have given the portal here.
        QTest::newRow("other override") << "Portal"
                                        << "wayland" << true << false << -1;
    }
    void backendChoice() {
        QFETCH(QString, varekInput);
        QFETCH(QString, sessionType);
        QFETCH(bool, wayland);
        QFETCH(bool, x11);
        QFETCH(int, backend);
        const InputBackendChoice choice = chooseInputBackend({varekInput, sessionType, wayland, x11});
        // A refused choice is judged by its error text alone; its backend is not looked at.
        if (backend < 0) {
            QVERIFY(choice.error.contains(QLatin1String("VAREK_INPUT='Portal'")));
            return;
        }
        QVERIFY(choice.error.isEmpty());
        QCOMPARE(int(choice.backend), backend);
    }

    // Each action's events, in order, on one session that is closed at the end.
    void actions_data() {
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<QStringList>("events");
        // Modifiers go down in the order written and come up in reverse. The letter is sent as
        // lower case 't', since the held Shift is what makes it a capital.
        QTest::newRow("shortcut") << QByteArray(R"j({"selected":"radioKeyboard","keySequence":"Ctrl+Shift+T"})j")
                                  << keys({{0xFFE3, 1}, {0xFFE1, 1}, {'t', 1}, {'t', 0}, {0xFFE1, 0}, {0xFFE3, 0}});
        // Up to U+00FF the keysym of a printable character is its code point, so é is 0xE9.
        QTest::newRow("character keys") << QByteArray(R"j({"selected":"radioKeyboard","keySequence":"Shift+é"})j")
                                        << keys({{0xFFE1, 1}, {0xE9, 1}, {0xE9, 0}, {0xFFE1, 0}});
        // Past Latin-1 the keysym is 0x01000000 plus the code point. The letter is lowered first,
        // as with 't' above: Ж is U+0416, ж is U+0436, hence 0x01000436.
        QTest::newRow("beyond latin-1") << QByteArray(R"j({"selected":"radioKeyboard","keySequence":"Ctrl+Ж"})j")
                                        << keys({{0xFFE3, 1}, {0x01000436, 1}, {0x01000436, 0}, {0xFFE3, 0}});
        QTest::newRow("named key") << QByteArray(R"j({"selected":"radioKeyboard","keySequence":"Alt+F4"})j")
                                   << keys({{0xFFE9, 1}, {0xFFC1, 1}, {0xFFC1, 0}, {0xFFE9, 0}});
        // With x and y both 0 no motion event is expected, just the press and the release.
        QTest::newRow("click") << QByteArray(
                                      R"j({"selected":"radioMouse","mouseAction":"Mouse Left Click","x":0,"y":0})j")
                               << QStringList{"NotifyPointerButton 272 1", "NotifyPointerButton 272 0"};
        // The fifth byte is the wheel, a signed value whose sign is turned round on the way: 01
        // goes out as -1 on axis 0, and fe in the next row, which is -2, goes out as 2.
        QTest::newRow("wheel up") << QByteArray("report:040000000100") << QStringList{"NotifyPointerAxisDiscrete 0 -1"};
        QTest::newRow("wheel down 2") << QByteArray("report:04000000fe00")
                                      << QStringList{"NotifyPointerAxisDiscrete 0 2"};
        // The sixth byte is the pan, on axis 1. Unlike the wheel it keeps its sign: ff is -1 and
        // stays -1.
        QTest::newRow("pan left") << QByteArray("report:0500000000ff") << QStringList{"NotifyPointerAxisDiscrete 1 -1"};
        // Bytes three and four are x and y, signed: 0a is 10, and fb is 251 - 256 = -5.
        QTest::newRow("motion") << QByteArray("report:03000afb0000") << QStringList{"NotifyPointerMotion 10 -5"};
        // The second byte holds the buttons. 03 has bits 0 and 1 set, and each bit becomes a full
        // click, the first finished before the second starts.
        QTest::newRow("report buttons") << QByteArray("report:010300000000")
                                        << QStringList{"NotifyPointerButton 272 1", "NotifyPointerButton 272 0",
                                                       "NotifyPointerButton 273 1", "NotifyPointerButton 273 0"};
        // The delay leaves no line of its own. The right button is already up after its click, so
        // the final release is expected for the held left button alone, after the move made while
        // it was down.
        QTest::newRow("macro")
            << QByteArray(R"j({"selected":"radioMacro","macros":[{"type":"Key Input","keySequence":"Ctrl+C"},)j"
                          R"j({"type":"Delay","delay":20},{"type":"Mouse Right Click"},)j"
                          R"j({"type":"Left Button Down (Hold)"},{"type":"Mouse Move","x":3,"y":4},)j"
                          R"j({"type":"Release All Mouse Buttons"}]})j")
            << keys({{0xFFE3, 1}, {'c', 1}, {'c', 0}, {0xFFE3, 0}}) +
                   QStringList{"NotifyPointerButton 273 1", "NotifyPointerButton 273 0", "NotifyPointerButton 272 1",
                               "NotifyPointerMotion 3 4", "NotifyPointerButton 272 0"};
        QTest::newRow("media home") << QByteArray(R"j({"selected":"radioMediaControls","action":"Home"})j")
                                    << keys({{int(KEYSYM_HOME_PAGE), 1}, {int(KEYSYM_HOME_PAGE), 0}});
        QTest::newRow("media menu") << QByteArray(R"j({"selected":"radioMediaControls","action":"Menu"})j")
                                    << keys({{int(KEYSYM_MENU), 1}, {int(KEYSYM_MENU), 0}});
    }
    void actions() {
        QFETCH(QByteArray, action);
        QFETCH(QStringList, events);
        {
            // The inner scope destroys the Rig before the last check, because it is the
            // destruction that must close the session. Inside the scope the log is compared whole,
            // so a Close that came too early would fail there.
            Rig rig;
            QCOMPARE(control.calls(), QStringList()); // nothing asked before the first event
            const auto error = rig.run(action);
            QVERIFY2(error.ok(), qPrintable(error.error()));
            QCOMPARE(control.calls(), OPEN + events);
        }
        QCOMPARE(control.calls().last(), QStringLiteral("Close"));
    }

    // Without playerctl on the search path, the media keys go as keysyms.
    void mediaKeysWithoutPlayerctl() {
        const QByteArray path = qgetenv("PATH");
        // A search path with no such directory hides playerctl even on a machine that has it
        // installed.
        qputenv("PATH", QByteArray("/nonexistent"));
        Rig rig;
        for (const char* action : {"Play/Pause", "Next Track", "Previous Track", "Fast Fwd", "Back"})
            QVERIFY(rig.actions->runner().runMediaControls(QString::fromLatin1(action)).ok());
        qputenv("PATH", path);
        QCOMPARE(control.events(), keys({{int(KEYSYM_AUDIO_PLAY), 1},
                                         {int(KEYSYM_AUDIO_PLAY), 0},
                                         {int(KEYSYM_AUDIO_NEXT), 1},
                                         {int(KEYSYM_AUDIO_NEXT), 0},
                                         {int(KEYSYM_AUDIO_PREV), 1},
                                         {int(KEYSYM_AUDIO_PREV), 0},
                                         {int(KEYSYM_AUDIO_FORWARD), 1},
                                         {int(KEYSYM_AUDIO_FORWARD), 0},
                                         {int(KEYSYM_BACK), 1},
                                         {int(KEYSYM_BACK), 0}}));
    }

    void restoreTokenKeptAndPassedBack() {
        QString token;
        for (int run = 0; run < 2; ++run) {
            // The check below takes the second line of the log, so the lines of the previous pass,
            // its Close included, must be gone.
            control.call("Clear");
            Rig rig;
            rig.token = token;
            QVERIFY(rig.run(R"j({"selected":"radioKeyboard","keySequence":"Escape"})j").ok());
            // The first pass starts with no token and expects "none"; the second expects the token
            // the first pass was given.
            QCOMPARE(control.calls().at(1), QStringLiteral("SelectDevices types=3 persist_mode=2 restore_token=%1")
                                                .arg(token.isEmpty() ? QStringLiteral("none") : token));
            QVERIFY(!rig.token.isEmpty());
            QVERIFY(rig.token != token); // replaced by the new start's token
            token = rig.token;
        }
    }

    // Asked once, failing within 5 s; later events fail alike without asking,
    // until the app may ask again.
    void failures_data() {
        QTest::addColumn<QByteArray>("setup");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("message");
        // The response is a uint for the same reason as in reset(): the variant's type becomes the
        // D-Bus type.
        QTest::newRow("declined") << QByteArray("SetStartResponse") << QVariant(1u)
                                  << "Input control was not allowed (the request was declined)";
        QTest::newRow("refused") << QByteArray("SetStartResponse") << QVariant(2u)
                                 << "Input control was not allowed (the desktop refused the start)";
        QTest::newRow("no portal") << QByteArray("SetPresent") << QVariant(false) << "No desktop portal";
        QTest::newRow("no interface") << QByteArray("SetRemoteDesktop") << QVariant(false)
                                      << "no remote desktop interface";
        QTest::newRow("no answer") << QByteArray("SetSilent") << QVariant(true) << "did not answer in time";
    }
    void failures() {
        QFETCH(QByteArray, setup);
        QFETCH(QVariant, value);
        QFETCH(QString, message);
        control.call(setup.constData(), value);
        PortalTimings timings;
        timings.callTimeoutMs = 300; // the silent portal's wait, shortened
        Rig rig(timings);
        QSignalSpy notAllowed(rig.input, &PortalHostInput::inputNotAllowed);
        QElapsedTimer clock;
        clock.start();
        const auto error = rig.run(R"j({"selected":"radioKeyboard","keySequence":"Ctrl+C"})j");
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(!error.ok());
        QVERIFY2(error.error().contains(message), qPrintable(error.error()));
        QCOMPARE(notAllowed.count(), 1);
        // events() also returns REJECTED lines, so this shows that no input event was even tried.
        QCOMPARE(control.events(), QStringList());
        // The number can differ by row, as a portal that is absent need not see the call. It is
        // therefore compared with itself after the second gesture, not with a fixed 1.
        const int asked = control.count(QStringLiteral("CreateSession"));

        // Not asked again for the next gestures.
        const auto again = rig.run("report:03000a0a0000");
        QVERIFY(!again.ok());
        // The second gesture gets the remembered error, word for word, though it is a pointer
        // report and the first was a shortcut.
        QCOMPARE(again.error(), error.error());
        QCOMPARE(control.count(QStringLiteral("CreateSession")), asked);
        QCOMPARE(notAllowed.count(), 1);

        // A new connection of the ring asks again.
        control.reset();
        // reset() has made the portal willing again and emptied the log, but the input still
        // remembers the refusal; this call is what lifts it. OPEN fits below because no start has
        // succeeded, so there is still no token.
        rig.input->ringConnectionChanged(true);
        QVERIFY(rig.run("report:03000a0a0000").ok());
        QCOMPARE(control.calls(), OPEN + QStringList{"NotifyPointerMotion 10 10"});
    }

    void closedByTheDesktopMidMacro() {
        Rig rig;
        // Runs inside the macro, between two of its steps, so the session ends while the left
        // button is held down. The value 7 ties the hook to this macro's delay and to no other
        // sleep.
        rig.onSleep = [this](int ms) {
            if (ms == 7) // the macro's delay: the desktop ends the session
                control.call("CloseSessions");
        };
        const auto error =
            rig.run(R"j({"selected":"radioMacro","macros":[{"type":"Left Button Down (Hold)"},)j"
                    R"j({"type":"Key Input","keySequence":"Ctrl+C"},{"type":"Delay","delay":7},)j"
                    R"j({"type":"Key Input","keySequence":"Ctrl+V"},{"type":"Mouse Move","x":1,"y":1}]})j");
        QVERIFY(!error.ok());
        QVERIFY2(error.error().contains(QLatin1String("closed")), qPrintable(error.error()));
        // Ctrl+V and the move, which come after the delay, leave no trace, not even as REJECTED
        // lines: the macro stops instead of sending into a closed session.
        QCOMPARE(control.events(),
                 QStringList{"NotifyPointerButton 272 1"} + keys({{0xFFE3, 1}, {'c', 1}, {'c', 0}, {0xFFE3, 0}}));
        // Nothing is held: releasing sends nothing.
        rig.actions->mouse().releaseAllMouseButtons();
        // Still the five events from before the close, one button press and four key events. The
        // button counts as released once its session is gone.
        QCOMPARE(control.events().size(), 5);

        // The next action, from the event loop, opens a new session.
        control.call("Clear");
        // Gives the event loop a pass between the failed macro and the next action, as there would
        // be between two gestures in the app.
        QTest::qWait(0);
        QVERIFY(rig.run(R"j({"selected":"radioKeyboard","keySequence":"Ctrl+V"})j").ok());
        QCOMPARE(control.calls().first(), QStringLiteral("CreateSession"));
        QCOMPARE(control.events(), keys({{0xFFE3, 1}, {'v', 1}, {'v', 0}, {0xFFE3, 0}}));
        QVERIFY(!control.calls().join(QLatin1Char(',')).contains(QLatin1String("REJECTED")));
    }

    // The app's wiring: ring notifications through the router, the session
    // kept over many gestures, closed when idle and when the ring goes.
    void sessionLivesWithTheRing() {
        testing::IsolatedPreferences preferences;
        VirtualBleCentral central;
        Rig rig;
        // The link and the router are given pointers into `rig`, so they are declared after it and
        // destroyed before it.
        RingLink link{central, &rig.actions->mouse()};
        link.setTimings(testing::fastTimings());
        NotificationRouter router{link, &rig.actions->runner(), &rig.actions->mouse()};
        // In failures() this slot is called by hand; here the link's own signal drives it, both on
        // connecting and on removing the ring.
        QObject::connect(&link, &RingLink::connectionChanged, rig.input, &PortalHostInput::ringConnectionChanged);
        QVERIFY(QCoro::waitFor(link.handleConnectDevice(central.ring()->address())).connected());

        // Reports that come while the session opens are not sent (the
        // desktop may be asking the user); once open, every one is.
        QSignalSpy notAllowed(rig.input, &PortalHostInput::inputNotAllowed);
        for (int i = 0; i < 5; ++i)
            central.ring()->sendPointerReport(3, 0, 1, 2);
        // The QTRY macros keep the event loop running while they poll, and the session can only
        // finish opening while it runs.
        QTRY_VERIFY(rig.input->isSessionOpen());
        const QString firstToken = rig.token;
        QVERIFY(!firstToken.isEmpty());
        QTRY_VERIFY(!control.events().isEmpty());
        // How many of the first five reports get through depends on when the session opened, so
        // the thirty that follow are counted on top of this number.
        const int sent = int(control.events().size());
        for (int i = 0; i < 30; ++i)
            central.ring()->sendPointerReport(3, 0, 1, 2);
        QTRY_COMPARE(control.events().size(), sent + 30);
        QCOMPARE(notAllowed.count(), 0);
        QCOMPARE(control.count(QStringLiteral("CreateSession")), 1);

        // Idle: closed; the next gesture reopens it silently with the token.
        rig.input->setIdleCloseMs(100);
        // The idle time was just cut to 100 ms, so that the close falls within the time
        // QTRY_COMPARE waits.
        QTRY_COMPARE(control.count(QStringLiteral("Close")), 1);
        QVERIFY(!rig.input->isSessionOpen());
        central.ring()->sendPointerReport(4, 0, 0, 0, 1);
        QTRY_COMPARE(control.count(QStringLiteral("NotifyPointerAxisDiscrete 0 -1")), 1);
        // The log is not cleared in this test, so counts add up: one CreateSession for each of the
        // two openings.
        QCOMPARE(control.count(QStringLiteral("CreateSession")), 2);
        // The first opening logged "none", so a single line with this token shows that the second
        // one passed it back.
        QCOMPARE(control.count(QStringLiteral("SelectDevices types=3 persist_mode=2 restore_token=%1").arg(firstToken)),
                 1);

        // The ring goes: closed at once.
        rig.input->setIdleCloseMs(PORTAL_IDLE_CLOSE_MS);
        // The idle time is back at its normal length, so the second Close cannot come from the
        // timer and must come from the ring's removal. The checks after it do not poll: the
        // session has to be closed by the time the removal returns.
        QVERIFY(QCoro::waitFor(link.handleRemoveDevice()).ok());
        QCOMPARE(control.count(QStringLiteral("Close")), 2);
        QVERIFY(!rig.input->isSessionOpen());
    }
};

// Sets up a QCoreApplication, which gives D-Bus and the timers an event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestPortalInput)
#include "test_portal_input.moc"
