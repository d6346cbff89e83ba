// Focus on X11 end to end: two windows of processes with different
// executables and window classes, the root window's _NET_ACTIVE_WINDOW set
// as a window manager sets it, gestures from the virtual ring through the
// app's core, and the recording host input telling which record ran.
#include "actions/recording/recording_host_input.h"
#include "app/shell/appcore.h"
#include "focus/x11/x11focustracker.h"
#include "link/linkfixture.h"
#include "link/virtualcentral.h"
#include "protocol/gestures.h"
#include "protocol/platform.h"
#include "store/preferences.h"

#include <QCoroTask>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace varek;
using namespace varek::testing;
using json = nlohmann::ordered_json;

namespace {

json move(int x, int y) {
    return {{"selected", "radioMouse"}, {"mouseAction", "Mouse Move"}, {"x", x}, {"y", y}};
}

// A stand-in application, started from a copy of the helper under `name`.
struct AppWindow {
    QProcess process;
    unsigned long window = 0;

    bool start(const QTemporaryDir& dir, const QString& name, const QString& instance, const QString& cls) {
        const QString exe = dir.filePath(name);
        if (!QFile::copy(QStringLiteral(FOCUS_TEST_WINDOW), exe))
            return false;
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        process.start(exe, {instance, cls});
        if (!process.waitForStarted(5000))
            return false;
        QByteArray line;
        while (!line.contains('\n') && process.waitForReadyRead(5000))
            line += process.readAllStandardOutput();
        window = line.trimmed().toULong();
        return window != 0;
    }
    void close() {
        process.closeWriteChannel();
        process.waitForFinished(5000);
    }
    ~AppWindow() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(2000);
        }
    }
};

} // namespace

class TestFocusX11 : public QObject {
    Q_OBJECT
private slots:
    void gesturesFollowTheActiveWindow();
};

void TestFocusX11::gesturesFollowTheActiveWindow() {
    ScopedPlatform platform(QStringLiteral("Linux"));
    IsolatedPreferences preferences;
    QTemporaryDir bin;
    // "Presenter" is the slides program's window class, "browser" the other
    // program's executable; only the presenter has records of its own.
    prefs::setApps({QStringLiteral("/opt/presenter/Presenter"), QStringLiteral("/usr/bin/browser")});

    Display* wm = XOpenDisplay(nullptr);
    QVERIFY(wm);
    const Atom active = XInternAtom(wm, "_NET_ACTIVE_WINDOW", False);
    auto activate = [&](unsigned long window) {
        XChangeProperty(wm, DefaultRootWindow(wm), active, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&window), 1);
        XFlush(wm);
    };
    activate(0);

    AppWindow slides, browser;
    QVERIFY(slides.start(bin, QStringLiteral("slides"), QStringLiteral("slides-main"), QStringLiteral("Presenter")));
    QVERIFY(browser.start(bin, QStringLiteral("browser"), QStringLiteral("Navigator"), QStringLiteral("Web")));

    AppCoreOptions options;
    auto central = std::make_unique<VirtualBleCentral>();
    VirtualBleCentral* ring = central.get();
    options.central = std::move(central);
    auto recording = std::make_unique<RecordingHostInput>();
    RecordingHostInput* input = recording.get();
    options.host.virtualKeys = input;
    options.host.input = std::move(recording);
    options.host.sleep = [](int) {};
    options.settingsPath = bin.filePath(QStringLiteral("settings.json"));
    auto tracker = X11FocusTracker::open();
    QVERIFY(tracker);
    options.focus = std::move(tracker);
    AppCore core(std::move(options));
    core.link.setTimings(fastTimings());
    json doc = json::object();
    doc["Work"] = {{"actionSwipeUp", move(1, 1)}};
    doc["Presenter"] = {{"actionSwipeUp", move(2, 2)}};
    core.appSettings.setJson(doc);
    core.jsonKey = QStringLiteral("Work");
    QVERIFY(QCoro::waitFor(core.link.handleConnectDevice(ring->ring()->address())).connected());

    uint8_t swipeUp = 0;
    for (auto it = gestureMap().cbegin(); it != gestureMap().cend(); ++it)
        if (it.value() == QLatin1String("actionSwipeUp"))
            swipeUp = it.key();
    QVERIFY(swipeUp != 0);
    auto gesture = [&]() -> QString {
        input->clear();
        ring->ring()->sendGesture(swipeUp);
        if (!QTest::qWaitFor([&] { return !input->events().isEmpty(); }, 5000))
            return QStringLiteral("nothing ran");
        return input->events().join(QLatin1Char(' '));
    };

    activate(slides.window);
    QTRY_COMPARE(core.appOverride.activeApp(), QStringLiteral("Presenter"));
    QCOMPARE(core.focus->current().names, (QStringList{"slides", "slides-main", "Presenter"}));
    QCOMPARE(core.focus->current().pid, slides.process.processId());
    QCOMPARE(gesture(), QStringLiteral("move 2,2"));

    // The browser runs on another machine (as over ssh -X): its pid says
    // nothing here, its window class still counts.
    const char elsewhere[] = "elsewhere.invalid";
    XChangeProperty(wm, browser.window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(elsewhere), int(sizeof elsewhere - 1));
    activate(browser.window);
    QTRY_COMPARE(core.focus->current().names, (QStringList{"Navigator", "Web"}));
    QCOMPARE(core.appOverride.focusedApp(), QString());
    XDeleteProperty(wm, browser.window, XA_WM_CLIENT_MACHINE);
    XFlush(wm);

    activate(browser.window);
    QTRY_COMPARE(core.focus->current().names, (QStringList{"browser", "Navigator", "Web"}));
    QCOMPARE(core.appOverride.focusedApp(), QStringLiteral("browser")); // registered, no records of its own
    QCOMPARE(core.appOverride.activeApp(), QString());
    QCOMPARE(gesture(), QStringLiteral("move 1,1"));
    QCOMPARE(core.jsonKey, QStringLiteral("Work"));

    // The presenter's window closes while the root property still names it.
    activate(slides.window);
    QTRY_COMPARE(core.appOverride.activeApp(), QStringLiteral("Presenter"));
    slides.close();
    QTRY_VERIFY(core.focus->current().isEmpty());
    QCOMPARE(core.appOverride.activeApp(), QString());
    QCOMPARE(gesture(), QStringLiteral("move 1,1"));

    // A window without WM_CLASS or _NET_WM_PID matches nothing.
    const Window bare = XCreateSimpleWindow(wm, DefaultRootWindow(wm), 0, 0, 10, 10, 0, 0, 0);
    activate(browser.window);
    QTRY_COMPARE(core.appOverride.focusedApp(), QStringLiteral("browser"));
    activate(bare);
    QTRY_VERIFY(core.focus->current().isEmpty());
    QCOMPARE(gesture(), QStringLiteral("move 1,1"));

    browser.close();
    XCloseDisplay(wm);
}

QTEST_GUILESS_MAIN(TestFocusX11)
#include "test_focus_x11.moc"
