// Under a real X server: dragging the third macro row above the first with
// real pointer events (XTest) reorders the list, and Save stores the steps
// in the new order; and a gesture configured in the editor reaches another
// window as real key events through the X11 host input.

#include "editorfixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#undef KeyPress

using namespace varek;
using namespace varek::testing;

namespace {

// The X server's pointer, driven step by step from the event loop so that
// the steps keep coming while the drag runs its own loop.
class RealPointer {
public:
    RealPointer() : m_display(XOpenDisplay(nullptr)) {}
    ~RealPointer() {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool ok() const { return m_display != nullptr; }
    void moveTo(const QPoint& p) {
        XTestFakeMotionEvent(m_display, -1, p.x(), p.y(), CurrentTime);
        XFlush(m_display);
    }
    void button(bool down) {
        XTestFakeButtonEvent(m_display, 1, down ? True : False, CurrentTime);
        XFlush(m_display);
    }

private:
    Display* m_display;
};

QStringList rowTexts(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        auto* label = list->itemWidget(list->item(i))->findChild<QLabel*>();
        out.append(label ? label->text() : QString());
    }
    return out;
}

} // namespace

// Writes down the key presses a widget receives.
class KeyLog : public QObject {
public:
    QStringList presses;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            presses << QKeySequence(key->keyCombination()).toString(QKeySequence::PortableText);
        }
        return QObject::eventFilter(watched, event);
    }
};

class TestEditorX11 : public QObject {
    Q_OBJECT
private slots:
    void dragThirdRowAboveTheFirst();
    void gestureTypesIntoAnotherWindow();
    void messageLeavesTheKeyboardFocus();
};

void TestEditorX11::gestureTypesIntoAnotherWindow() {
    // The main window with this machine's host input (XTest on this display).
    IsolatedStore store;
    AppCoreOptions options;
    auto c = std::make_unique<VirtualBleCentral>();
    VirtualBleCentral* central = c.get();
    options.central = std::move(c);
    options.settingsPath = store.settingsPath();
    AppCore core(std::move(options));
    MainWindow window(core);
    window.core().link.setTimings(fastTimings());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoro::waitFor(window.settings().registration().handleFindDevice());
    QCoro::waitFor(window.settings().registration().handleAddDevice());
    QVERIFY(window.core().link.isConnected());
    QTest::mouseClick(window.form()->btnLocal, Qt::LeftButton);

    SettingsDocument& doc = window.core().appSettings;
    doc.setJson(Json::parse(R"j({"Work": {}})j"));
    QVERIFY(doc.save());
    window.selector().initComboBoxes();
    window.form()->cmbProfile->setCurrentText(QStringLiteral("Work"));
    QCOMPARE(window.jsonKey(), QStringLiteral("Work"));
    QTest::mouseClick(window.form()->btnTouch, Qt::LeftButton);
    QTest::mouseClick(window.menu().button(QStringLiteral("actionSwipeUp")), Qt::LeftButton);
    QTest::mouseClick(window.editor().controls().radioKeyboard, Qt::LeftButton);
    window.editor().controls().cmbKeySequence1->setCurrentText(QStringLiteral("Ctrl"));
    window.editor().controls().keySequence->setKeySequence(QKeySequence(Qt::Key_C));
    QTest::mouseClick(window.editor().controls().btnSave, Qt::LeftButton);
    QCOMPARE(window.toast().text(), QStringLiteral("Changes Saved"));

    // Another window has the keyboard focus.
    QLineEdit target;
    target.setWindowTitle(QStringLiteral("target"));
    KeyLog log;
    target.installEventFilter(&log);
    target.show();
    QVERIFY(QTest::qWaitForWindowExposed(&target));
    target.activateWindow();
    target.setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() == &target, 5000);

    central->ring()->sendGesture(21);
    QTRY_VERIFY_WITH_TIMEOUT(log.presses.contains(QStringLiteral("Ctrl+C")), 5000);
    QCOMPARE(window.form()->labelLastGestureReceived->text(), QStringLiteral("Touch > Swipe Up"));
}

// A message shown over the window does not take the keyboard focus: the
// window (or another program) keeps it while the message shows and after.
void TestEditorX11::messageLeavesTheKeyboardFocus() {
    EditorFixture f;
    f.window->show();
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.window->toast().showMessage(QStringLiteral("Changes Saved"));
    QVERIFY(QTest::qWaitForWindowExposed(&f.window->toast()));
    // Nor shortly after it maps.
    QVERIFY(nothingHappensWithin(200, [&] { return QApplication::activeWindow() != f.window.get(); }));
    QTRY_VERIFY_WITH_TIMEOUT(!f.window->toast().isVisible(), 4000);
    QCOMPARE(QApplication::activeWindow(), f.window.get());
}

void TestEditorX11::dragThirdRowAboveTheFirst() {
    RealPointer pointer;
    QVERIFY2(pointer.ok(), "no X display");
    EditorFixture f;
    f.window->move(0, 0);
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.useDocument(parseJson(R"j({"Work": {}})j"));
    f.selectProfile(QStringLiteral("Work"));
    f.selectGesture(QStringLiteral("actionSwipeUp"));
    QTest::mouseClick(f.actionUi().radioMacro, Qt::LeftButton);
    f.macroUi().cmbMacro->setCurrentText(QStringLiteral("Mouse Move"));
    for (int x : {1, 2, 3}) {
        f.macroUi().spnXMacro->setValue(x);
        QTest::mouseClick(f.macroUi().btnSetMacro, Qt::LeftButton);
    }
    QListWidget* list = f.macroUi().listMacro;
    QCOMPARE(rowTexts(list), QStringList({"Mouse Move: (1, 0)", "Mouse Move: (2, 0)", "Mouse Move: (3, 0)"}));
    f.window->raise();
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));

    QWidget* viewport = list->viewport();
    const QRect third = list->visualItemRect(list->item(2));
    const QRect first = list->visualItemRect(list->item(0));
    const QPoint from = viewport->mapToGlobal(QPoint(third.left() + 40, third.center().y()));
    const QPoint to = viewport->mapToGlobal(QPoint(first.left() + 40, first.top() + 2));

    // Press on the third row, move up in small steps past the drag
    // distance, and release just inside the top edge of the first row.
    QList<std::function<void()>> steps;
    steps << [&] { pointer.moveTo(from); } << [&] { pointer.button(true); };
    const int n = 12;
    for (int i = 1; i <= n; ++i) {
        const QPoint p = from + (to - from) * i / n;
        steps << [&pointer, p] { pointer.moveTo(p); };
    }
    steps << [&] { pointer.moveTo(to); } << [&] { pointer.button(false); };
    int next = 0;
    QTimer driver;
    driver.setInterval(40);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (next < steps.size())
            steps[next++]();
        else
            driver.stop();
    });
    driver.start();
    QTRY_VERIFY_WITH_TIMEOUT(!driver.isActive(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(rowTexts(list),
                              QStringList({"Mouse Move: (3, 0)", "Mouse Move: (1, 0)", "Mouse Move: (2, 0)"}), 5000);
    // Each row kept its own step record and trash button.
    QCOMPARE(list->count(), 3);

    f.save();
    QCOMPARE(f.toastText(), QStringLiteral("Changes Saved"));
    const Json macros = f.onDisk()["Work"]["actionSwipeUp"]["macros"];
    QCOMPARE(int(macros.size()), 3);
    QCOMPARE(macros[0]["x"].get<int>(), 3);
    QCOMPARE(macros[1]["x"].get<int>(), 1);
    QCOMPARE(macros[2]["x"].get<int>(), 2);
}

QTEST_MAIN(TestEditorX11)
#include "test_editor_x11.moc"
