// The X11 backend on a real (virtual) display: pointer positions are read
// back with XQueryPointer and key and button events are read from a test
// window of our own.  The backend writes its events without waiting for the
// server, and the server may answer this test's own requests first, so
// positions are polled until they arrive.

#include "actions/create_host_input.h"
#include "actions/host_actions.h"
#include "actions/keyboard.h"
#include "actions/mouse.h"
#include "protocol/log.h"

#include <QtTest>

#include <chrono>
#include <future>

// Xlib last: its macros (Bool, Status, None, ...) clash with Qt's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

using namespace varek;

namespace {

// One event as read from the test window, reduced to what describe() prints. Motion has no detail,
// so drain() stores 0 there.
struct Seen {
    int type = 0;
    unsigned long detail = 0; // keysym for keys, button number for buttons
    // The modifier and button mask sent with the event. X reports it as it stood just before the
    // event, and describe() reads it for motion only.
    unsigned int state = 0;
};

} // namespace

// Two X clients meet here: m_dpy owns the test window and observes, while the input under test
// injects through its own connection. A test usually puts the pointer in a known place, acts
// through m_input, MouseController or runKeyEvent, and then compares pointer() or
// describe(drain()) with the expected result. Tests that check what happens when an input goes
// away open one of their own instead of using m_input.
class TestX11Input : public QObject {
    Q_OBJECT

    Display* m_dpy = nullptr;
    Window m_win = 0;
    int m_width = 0;
    int m_height = 0;
    std::unique_ptr<HostInput> m_input;

    // Asks the server for the position in root coordinates. This is a snapshot, so a move still on
    // its way from the other connection is missed; callers that expect a move poll with
    // QTRY_COMPARE. The child window, window coordinates and mask are filled in only because the
    // call demands them.
    QPoint pointer() {
        Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        XQueryPointer(m_dpy, DefaultRootWindow(m_dpy), &root, &child, &rx, &ry, &wx, &wy, &mask);
        return {rx, ry};
    }

    // With no source window the move is unconditional, and the root window as destination makes x
    // and y absolute. The XSync makes the server carry it out before returning, so a pointer()
    // call straight after gives a settled starting point.
    void warp(int x, int y) {
        XWarpPointer(m_dpy, None, DefaultRootWindow(m_dpy), 0, 0, 0, 0, x, y);
        XSync(m_dpy, False);
    }

    // Drains the test window's events, keeping keys, buttons and motion.
    QList<Seen> drain() {
        // False keeps the queued events; True would throw away the very ones to be returned.
        XSync(m_dpy, False);
        QList<Seen> out;
        QElapsedTimer quiet;
        quiet.start();
        // The server has processed every fake event once our own round trip
        // returns; a short idle spell catches anything still in flight.
        while (quiet.elapsed() < 100) {
            // XPending flushes and reads without blocking, so XNextEvent is called only when an
            // event is waiting and cannot stall the idle timer.
            while (XPending(m_dpy)) {
                XEvent ev;
                XNextEvent(m_dpy, &ev);
                // The 100 ms count from the last event of any type, including those the switch
                // ignores.
                quiet.restart();
                switch (ev.type) {
                case MappingNotify:
                    // Xlib translates keycodes from a cached keymap. Without this refresh, a key
                    // press on a freshly borrowed keycode would be looked up in the old map and
                    // give the wrong keysym.
                    XRefreshKeyboardMapping(&ev.xmapping);
                    break;
                case KeyPress:
                case KeyRelease:
                    // Index 0 is the unshifted level, so a held Shift does not change the name
                    // that is reported.
                    out.append({ev.type, XLookupKeysym(&ev.xkey, 0), ev.xkey.state});
                    break;
                case ButtonPress:
                case ButtonRelease:
                    out.append({ev.type, ev.xbutton.button, ev.xbutton.state});
                    break;
                case MotionNotify:
                    out.append({ev.type, 0, ev.xmotion.state});
                    break;
                default:
                    break;
                }
            }
            QThread::msleep(5);
        }
        return out;
    }

    // Asks whether any key gives `sym` without a modifier. The mapping is requested from the
    // server on each call, so changes by other clients show up even before drain() has handled
    // their notices.
    bool baseLevelHas(KeySym sym) {
        int minKey = 0, maxKey = 0;
        XDisplayKeycodes(m_dpy, &minKey, &maxKey);
        int per = 0;
        KeySym* map = XGetKeyboardMapping(m_dpy, KeyCode(minKey), maxKey - minKey + 1, &per);
        bool found = false;
        // The map is a flat array with `per` entries for each keycode, and stepping by `per`
        // visits only the first of each row. With 7 per keycode, the indexes are 0, 7, 14 and so
        // on.
        for (int i = 0; i < (maxKey - minKey + 1) * per; i += per)
            if (map[i] == sym)
                found = true;
        XFree(map);
        return found;
    }

    // Keycodes whose base level holds `sym`, and keycodes with no keysym.
    QList<int> keycodes(std::optional<KeySym> sym) {
        int minKey = 0, maxKey = 0;
        XDisplayKeycodes(m_dpy, &minKey, &maxKey);
        int per = 0;
        KeySym* map = XGetKeyboardMapping(m_dpy, KeyCode(minKey), maxKey - minKey + 1, &per);
        QList<int> out;
        for (int code = minKey; code <= maxKey; ++code) {
            // Start of this keycode's row: with minKey 8 and 7 entries per keycode, code 10 begins
            // at index 14.
            const KeySym* syms = map + (code - minKey) * per;
            // A keycode counts as empty only if all its levels are NoSymbol; one with a symbol on
            // the shifted level alone is in use.
            bool empty = true;
            for (int i = 0; i < per; ++i)
                if (syms[i] != NoSymbol)
                    empty = false;
            if (sym ? syms[0] == *sym : empty)
                out << code;
        }
        XFree(map);
        return out;
    }

    // Another client's keymap change: `code` gets `sym` (NoSymbol clears it).
    void remap(int code, KeySym sym) {
        int minKey = 0, maxKey = 0;
        XDisplayKeycodes(m_dpy, &minKey, &maxKey);
        int per = 0;
        // Fetched only to learn how many keysyms a keycode has; the array itself is freed at once.
        XFree(XGetKeyboardMapping(m_dpy, KeyCode(code), 1, &per));
        std::vector<KeySym> syms(std::size_t(per), NoSymbol);
        syms[0] = sym;
        // The shifted level gets the same keysym, so Shift makes no difference on this key. With
        // NoSymbol the whole row ends up empty, and keycodes(std::nullopt) lists the code again.
        if (per > 1)
            syms[1] = sym;
        XChangeKeyboardMapping(m_dpy, code, per, syms.data(), 1);
        XSync(m_dpy, False);
        // The server has sent every client its notice; give it a moment to
        // arrive, as a change made by another program would have.
        QThread::msleep(20);
        // The returned events are dropped on purpose. The call is needed so that this connection
        // handles the MappingNotify and later lookups use the new map.
        drain();
    }

    // Turns events into one comma-separated line, so that a test compares order and content in a
    // single QCOMPARE and a failure prints both sequences.
    static QString describe(const QList<Seen>& events) {
        QStringList parts;
        for (const Seen& s : events) {
            switch (s.type) {
            case KeyPress:
                parts << QStringLiteral("key-down %1").arg(XKeysymToString(s.detail));
                break;
            case KeyRelease:
                parts << QStringLiteral("key-up %1").arg(XKeysymToString(s.detail));
                break;
            case ButtonPress:
                parts << QStringLiteral("button-down %1").arg(s.detail);
                break;
            case ButtonRelease:
                parts << QStringLiteral("button-up %1").arg(s.detail);
                break;
            case MotionNotify: {
                // Motion with the left button held is a drag; motion under any other button stays
                // plain motion.
                const QString motion = (s.state & Button1Mask) ? QStringLiteral("drag") : QStringLiteral("motion");
                // The number of motion events for one move is not fixed, so repeats are merged. A
                // press or release in between starts a new entry.
                if (parts.isEmpty() || parts.last() != motion) // a run of motion is one entry
                    parts << motion;
                break;
            }
            }
        }
        return parts.join(QStringLiteral(", "));
    }

private slots:
    void initTestCase() {
        m_dpy = XOpenDisplay(nullptr);
        QVERIFY2(m_dpy, "no X display (the test runs under xvfb-run)");
        const int screen = DefaultScreen(m_dpy);
        m_width = DisplayWidth(m_dpy, screen);
        m_height = DisplayHeight(m_dpy, screen);
        // The window has no border and covers x 100 to 699 and y 100 to 499 unless it is moved.
        // Button events reach it only while the pointer is inside, which is why init() parks the
        // pointer there.
        m_win = XCreateSimpleWindow(m_dpy, DefaultRootWindow(m_dpy), 100, 100, 600, 400, 0, 0, 0);
        // ButtonMotionMask reports motion only while a button is down, so plain pointer moves
        // leave no entries in drain(). StructureNotifyMask is what delivers the MapNotify awaited
        // below.
        XSelectInput(m_dpy, m_win,
                     KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask |
                         StructureNotifyMask);
        XMapRaised(m_dpy, m_win);
        // Setting the focus on a window that is not yet viewable is an X error, so wait until the
        // server reports it mapped.
        for (;;) {
            XEvent ev;
            XNextEvent(m_dpy, &ev);
            if (ev.type == MapNotify)
                break;
        }
        // Key events go to the focus window, and without a window manager nothing else would give
        // this one the focus.
        XSetInputFocus(m_dpy, m_win, RevertToParent, CurrentTime);
        XSync(m_dpy, False);
        auto input = createPlatformHostInput();
        QVERIFY2(input, input.error().c_str());
        m_input = std::move(input).value();
    }

    void cleanupTestCase() {
        // The shared input is destroyed while the test window still exists. The display check
        // below covers a run in which initTestCase() found no display.
        m_input.reset();
        if (m_dpy) {
            XDestroyWindow(m_dpy, m_win);
            XCloseDisplay(m_dpy);
        }
    }

    // Runs before each test function and each data row. The pointer starts at the window's centre,
    // and draining keeps events of the previous row out of the next comparison.
    void init() {
        warp(400, 300); // inside the test window
        drain();
    }

    void snaps_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("startX");
        QTest::addColumn<int>("startY");
        QTest::addColumn<int>("endX"); // -1: right edge, -2: bottom edge
        QTest::addColumn<int>("endY");
        QTest::newRow("top-right corner") << "Snap Cursor - Top-Right Corner" << 640 << 512 << -1 << 0;
        QTest::newRow("top-left corner") << "Snap Cursor - Top-Left Corner" << 640 << 512 << 0 << 0;
        QTest::newRow("bottom-left corner") << "Snap Cursor - Bottom-Left Corner" << 640 << 512 << 0 << -2;
        QTest::newRow("bottom-right corner") << "Snap Cursor - Bottom-Right Corner" << 300 << 200 << -1 << -2;
        QTest::newRow("right edge keeps height") << "Snap Cursor - Right Edge" << 500 << 321 << -1 << 321;
        QTest::newRow("left edge keeps height") << "Snap Cursor - Left Edge" << 700 << 123 << 0 << 123;
    }
    void snaps() {
        QFETCH(QString, label);
        QFETCH(int, startX);
        QFETCH(int, startY);
        QFETCH(int, endX);
        QFETCH(int, endY);
        warp(startX, startY);
        MouseController mouse(*m_input);
        QVERIFY(mouse.runMouseEvent(label, 0, 0).ok());
        // The last pixel is one less than the size: on a display 1280 wide, -1 becomes x 1279.
        // Each marker is understood only in its own column, -1 in endX and -2 in endY.
        const QPoint expected(endX == -1 ? m_width - 1 : endX, endY == -2 ? m_height - 1 : endY);
        QTRY_COMPARE(pointer(), expected);
    }

    void relativeMove_data() {
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        QTest::newRow("10,-5") << 10 << -5;
        QTest::newRow("-37,44") << -37 << 44;
        QTest::newRow("1,1") << 1 << 1;
    }
    void relativeMove() {
        QFETCH(int, dx);
        QFETCH(int, dy);
        MouseController mouse(*m_input);
        // Read after the synchronous warp in init(), so this is 400,300 unless something else
        // moves the pointer; the first row then ends at 410,295.
        const QPoint before = pointer();
        QVERIFY(mouse.runMouseEvent(QStringLiteral("Mouse Move"), dx, dy).ok());
        QTRY_COMPARE(pointer(), before + QPoint(dx, dy));
    }

    void pointerReportMove() {
        MouseController mouse(*m_input);
        const QPoint before = pointer();
        // The two offsets are signed bytes: f6 is 246, and 246 - 256 gives -10, while 0a is 10.
        QVERIFY(mouse.handlePointerReport(QByteArray::fromHex("0300f60a0000")).ok()); // dx -10, dy 10
        QTRY_COMPARE(pointer(), before + QPoint(-10, 10));
    }

    void shortcuts_data() {
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<QString>("events");
        // Modifiers go down in the order written and come up in reverse, around the key itself.
        // The names are keysym names, so Page Up appears as Prior below.
        QTest::newRow("ctrl+c") << "Ctrl+C"
                                << "key-down Control_L, key-down c, key-up c, key-up Control_L";
        QTest::newRow("ctrl+shift+page up")
            << "ctrl+shift+page up"
            << "key-down Control_L, key-down Shift_L, key-down Prior, key-up Prior, key-up Shift_L, key-up Control_L";
        QTest::newRow("alt tap") << "Alt"
                                 << "key-down Alt_L, key-up Alt_L";
        QTest::newRow("f5") << "F5"
                            << "key-down F5, key-up F5";
        QTest::newRow("digit") << "Ctrl+1"
                               << "key-down Control_L, key-down 1, key-up 1, key-up Control_L";
    }
    void shortcuts() {
        QFETCH(QString, shortcut);
        QFETCH(QString, events);
        // Comparing the error text with an empty string, rather than testing for success, makes a
        // failure print the reason.
        QCOMPARE(runKeyEvent(*m_input, shortcut).error(), QString());
        QCOMPARE(describe(drain()), events);
    }

    // Characters the keymap has on no base level still arrive as themselves.
    void charactersOutsideTheKeymap_data() {
        // The expected events contain no Shift_L, so even "!" has to arrive on a key whose base
        // level holds it and not as a shifted digit.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("keysym");
        QTest::newRow("e acute") << QString::fromUtf8("é") << "eacute";
        QTest::newRow("exclamation") << "!"
                                     << "exclam";
        QTest::newRow("euro") << QString::fromUtf8("€") << "U20AC";
    }
    void charactersOutsideTheKeymap() {
        QFETCH(QString, text);
        QFETCH(QString, keysym);
        const KeySym sym = XStringToKeysym(keysym.toLatin1().constData());
        // Precondition: if the keymap already had the character on a base level, nothing would
        // have to be borrowed and the test would prove nothing.
        QVERIFY(!baseLevelHas(sym));
        {
            // A separate input in an inner scope, so that it is destroyed before the last check
            // looks at the keymap again.
            auto opened = createPlatformHostInput();
            QVERIFY2(opened, opened.error().c_str());
            const auto input = std::move(opened).value();
            QCOMPARE(runKeyEvent(*input, text).error(), QString());
            QCOMPARE(runKeyEvent(*input, QStringLiteral("Ctrl+") + text).error(), QString());
            // arg() replaces every %1, so one keysym name fills all four places.
            QCOMPARE(describe(drain()), QStringLiteral("key-down %1, key-up %1, key-down Control_L, "
                                                       "key-down %1, key-up %1, key-up Control_L")
                                            .arg(keysym));
        }
        // The borrowed keycode is given back with the input.
        QVERIFY(!baseLevelHas(sym));
    }

    // The backend keeps the keyboard mapping between shortcuts; a change
    // made by another program in between is taken into account.
    void keymapChangedByAnotherClient_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("the spare keycode is taken") << "spare taken";
        QTest::newRow("the borrowed keycode is remapped") << "borrowed remapped";
        QTest::newRow("the character is put on a key") << "character mapped";
    }
    void keymapChangedByAnotherClient() {
        QFETCH(QString, change);
        const KeySym eacute = XStringToKeysym("eacute");
        // Only remap() ever puts this keysym on a key and no shortcut types it, so any keycode
        // holding it belongs to the "other program".
        const KeySym snowman = 0x1002603;
        const KeySym udiaeresis = XStringToKeysym("udiaeresis");
        // All three must be absent at the start; otherwise the counts and keycode lists compared
        // below would include keys that were there before.
        QVERIFY(keycodes(eacute).isEmpty() && keycodes(udiaeresis).isEmpty() && keycodes(snowman).isEmpty());
        QList<int> touched; // cleared again at the end
        {
            auto opened = createPlatformHostInput();
            QVERIFY2(opened, opened.error().c_str());
            const auto input = std::move(opened).value();
            // Read the keymap once.
            QCOMPARE(runKeyEvent(*input, QStringLiteral("F5")).error(), QString());
            QCOMPARE(describe(drain()), QStringLiteral("key-down F5, key-up F5"));

            if (change == QLatin1String("spare taken")) {
                // Another program maps the keycode we would borrow next.
                const int highest = keycodes(std::nullopt).last();
                // This happens after the F5 shortcut has made the input read the keymap, so its
                // view of the free keycodes is now out of date.
                remap(highest, snowman);
                touched << highest;
                QCOMPARE(runKeyEvent(*input, QString::fromUtf8("é")).error(), QString());
                QCOMPARE(describe(drain()), QStringLiteral("key-down eacute, key-up eacute"));
                QCOMPARE(keycodes(snowman), QList<int>{highest}); // left alone
                // Exactly one keycode was borrowed, and it is still mapped after the key was
                // released.
                QCOMPARE(keycodes(eacute).size(), 1);
                QVERIFY(keycodes(eacute).first() != highest);
            } else if (change == QLatin1String("borrowed remapped")) {
                QCOMPARE(runKeyEvent(*input, QString::fromUtf8("Ctrl+é")).error(), QString());
                QCOMPARE(describe(drain()),
                         QStringLiteral("key-down Control_L, key-down eacute, key-up eacute, key-up Control_L"));
                // The borrowed keycode can be found here because the input keeps it between
                // shortcuts.
                const QList<int> borrowed = keycodes(eacute);
                QCOMPARE(borrowed.size(), 1);
                // Another program puts its own keysym on that keycode: é
                // must be borrowed afresh, not typed through the old one.
                remap(borrowed.first(), snowman);
                touched << borrowed.first();
                QCOMPARE(runKeyEvent(*input, QString::fromUtf8("Ctrl+é")).error(), QString());
                QCOMPARE(describe(drain()),
                         QStringLiteral("key-down Control_L, key-down eacute, key-up eacute, key-up Control_L"));
                // The new owner's mapping has survived the second borrowing, and the single é
                // keycode checked next must therefore be a different one.
                QCOMPARE(keycodes(snowman), borrowed);
                QCOMPARE(keycodes(eacute).size(), 1);
            } else {
                // Another program puts ü on a key: it is typed there, and
                // no keycode is borrowed for it.
                const int lowest = keycodes(std::nullopt).first();
                remap(lowest, udiaeresis);
                touched << lowest;
                // Taken after the remap, so `lowest` is no longer in it. An unchanged list after
                // typing ü shows that no further keycode was used.
                const QList<int> emptyBefore = keycodes(std::nullopt);
                QCOMPARE(runKeyEvent(*input, QString::fromUtf8("ü")).error(), QString());
                QCOMPARE(describe(drain()), QStringLiteral("key-down udiaeresis, key-up udiaeresis"));
                QCOMPARE(keycodes(std::nullopt), emptyBefore);
                QCOMPARE(keycodes(udiaeresis), QList<int>{lowest});
            }
        }
        // The input gave back what it borrowed and left the other
        // program's keycodes as they were.
        QVERIFY(keycodes(eacute).isEmpty());
        // Done only once the input is gone, so clearing these keycodes cannot affect what the
        // checks above observed.
        for (int code : touched)
            remap(code, NoSymbol);
    }

    // The press has to stay down across separate calls. The move from 400 to 500 stays inside the
    // window and is reported as a drag because button 1 is still held; the release then comes from
    // the release-all command.
    void dragWithLatchedPress() {
        MouseController mouse(*m_input);
        drain();
        QVERIFY(mouse.runMouseEvent(QStringLiteral("Left Button Down (Hold)"), 0, 0).ok());
        QVERIFY(mouse.runMouseEvent(QStringLiteral("Mouse Move"), 100, 0).ok());
        QVERIFY(mouse.runMouseEvent(QStringLiteral("Release All Mouse Buttons"), 0, 0).ok());
        QCOMPARE(describe(drain()), QStringLiteral("button-down 1, drag, button-up 1"));
    }

    void wheelReports_data() {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<QString>("events");
        // X has no wheel events: a step is a press and release of button 4 (up), 5 (down), 6
        // (left) or 7 (right). The byte ff is -1 when read as signed, so the sign picks the button
        // of the pair.
        QTest::newRow("scroll down one") << QByteArray::fromHex("04000000ff00") << "button-down 5, button-up 5";
        QTest::newRow("scroll up one") << QByteArray::fromHex("040000000100") << "button-down 4, button-up 4";
        QTest::newRow("pan right") << QByteArray::fromHex("050000000001") << "button-down 7, button-up 7";
        QTest::newRow("pan left") << QByteArray::fromHex("0500000000ff") << "button-down 6, button-up 6";
        QTest::newRow("click report") << QByteArray::fromHex("010200000000") << "button-down 3, button-up 3";
    }
    void wheelReports() {
        QFETCH(QByteArray, report);
        QFETCH(QString, events);
        MouseController mouse(*m_input);
        drain();
        QVERIFY(mouse.handlePointerReport(report).ok());
        QCOMPARE(describe(drain()), events);
    }

    // With no display to connect to, createHostInput() still returns an object: an
    // UnavailableHostInput whose actions fail, with exactly one error logged.
    void noDisplay() {
        const QByteArray saved = qgetenv("DISPLAY");
        qputenv("DISPLAY", ":4321");
        LogCapture log;
        auto input = createHostInput();
        // Restored before the first check, because a failing check leaves the function at once and
        // would pass the bad display name on to later tests.
        qputenv("DISPLAY", saved);
        QVERIFY(dynamic_cast<UnavailableHostInput*>(input.get()));
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines().first().startsWith(QLatin1String("ERROR: Cannot open X display ':4321'")),
                 qPrintable(log.lines().first()));
        MouseController mouse(*input);
        QVERIFY(!mouse.runMouseEvent(QStringLiteral("Mouse Move"), 1, 1).ok());
    }

    // The input made ahead of the application: on a worker for X11, on the
    // asking thread for anything else.
    void startedAhead_data() {
        QTest::addColumn<QByteArray>("choice"); // VAREK_INPUT
        QTest::addColumn<bool>("onWorker");
        QTest::newRow("X11 by the session") << QByteArray() << true;
        QTest::newRow("X11 asked for") << QByteArray("x11") << true;
        QTest::newRow("portal") << QByteArray("portal") << false;
        QTest::newRow("not understood") << QByteArray("xlib") << false;
    }
    // The future itself tells where the work is done: a worker's is ready or still running, while
    // a deferred one runs on the thread that calls get().
    void startedAhead() {
        QFETCH(QByteArray, choice);
        QFETCH(bool, onWorker);
        const QByteArray saved = qgetenv("VAREK_INPUT");
        qputenv("VAREK_INPUT", choice);
        auto started = startHostInput();
        // A zero wait does not start deferred work; it only reports the state. Both ready and
        // timeout count as being on a worker.
        QCOMPARE(started.wait_for(std::chrono::seconds(0)) != std::future_status::deferred, onWorker);
        if (choice == "portal") {
            qputenv("VAREK_INPUT", saved);
            return; // made on this thread when asked for, over the session bus
        }
        // Capture starts before get(), since deferred work runs, and logs, inside that call.
        LogCapture log;
        const std::unique_ptr<HostInput> input = started.get();
        // Put back only after get(), so that the choice is still set while deferred work runs.
        qputenv("VAREK_INPUT", saved);
        const bool unavailable = dynamic_cast<UnavailableHostInput*>(input.get()) != nullptr;
        QCOMPARE(unavailable, !onWorker);
        if (!onWorker) {
            QCOMPARE(log.lines().size(), 1);
            QVERIFY(log.lines().first().contains(QLatin1String("VAREK_INPUT='xlib' is not understood")));
            return;
        }
        // The connection made on the worker is used from this thread.
        QVERIFY(input->clickButton(MouseButton::Left).ok());
        // The click may still be buffered on the input's own connection, and drain() syncs only
        // m_dpy, so it has to be sent explicitly.
        QVERIFY(input->flush().ok());
        QCOMPARE(describe(drain()), QStringLiteral("button-down 1, button-up 1"));
    }
};

// The guiless main creates a QCoreApplication, so Qt opens no display connection of its own and
// the X traffic comes from the test and the inputs.
QTEST_GUILESS_MAIN(TestX11Input)
#include "test_x11_input.moc"
