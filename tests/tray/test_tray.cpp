// The tray icon as a desktop sees it: run under fake-sni-watcher on a
// private session bus (X11, Xvfb), the item registers with the watcher, and
// its ToolTip property and its com.canonical.dbusmenu menu are read and
// clicked over the bus.  Also keeping running in the background: close
// hides, gestures still run their actions, Show brings the window back.

#include "shell/shellfixture.h"

#include "app/shell/background.h"
#include "app/tray/trayicon.h"
#include "editor/profileselector.h"
#include "store/settings_document.h"
#include "store/startup.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QSignalSpy>

using namespace varek;
using namespace varek::testing;

namespace {

const QString WATCHER = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString ITEM_INTERFACE = QStringLiteral("org.kde.StatusNotifierItem");
const QString MENU_INTERFACE = QStringLiteral("com.canonical.dbusmenu");

// A connection of the test's own: what it sees went through the bus.  Calls
// run the event loop while they wait, so the item in this process answers.
QDBusConnection probe() {
    static QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("probe"));
    return bus;
}

QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& method,
                  const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, method);
    m.setArguments(args);
    return probe().call(m, QDBus::BlockWithGui, 5000);
}

QVariant property(const QString& service, const QString& path, const QString& interface, const QString& name) {
    const QDBusMessage reply = call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("Get"), {interface, name});
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

struct MenuItem {
    int id = 0;
    QString label;
    QString toggleType;
    int toggleState = -1;
    bool enabled = true;
};

void readItems(const QDBusArgument& arg, QList<MenuItem>& out) {
    // (ia{sv}av)
    MenuItem item;
    QVariantMap props;
    arg.beginStructure();
    arg >> item.id >> props;
    item.label = props.value(QStringLiteral("label")).toString();
    item.toggleType = props.value(QStringLiteral("toggle-type")).toString();
    item.toggleState = props.value(QStringLiteral("toggle-state"), -1).toInt();
    item.enabled = props.value(QStringLiteral("enabled"), true).toBool();
    if (item.id != 0 && props.value(QStringLiteral("visible"), true).toBool() &&
        props.value(QStringLiteral("type")).toString() != QLatin1String("separator"))
        out << item;
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusVariant child;
        arg >> child;
        readItems(child.variant().value<QDBusArgument>(), out);
    }
    arg.endArray();
    arg.endStructure();
}

struct Tray {
    QString service;
    QString path;
    QString menuPath;

    QString toolTipTitle() const {
        // (sa(iiay)ss): icon name, icon pixmaps, title, text
        const QDBusArgument arg =
            property(service, path, ITEM_INTERFACE, QStringLiteral("ToolTip")).value<QDBusArgument>();
        QString icon, title, text;
        arg.beginStructure();
        arg >> icon;
        arg.beginArray();
        while (!arg.atEnd()) {
            int w = 0, h = 0;
            QByteArray pixels;
            arg.beginStructure();
            arg >> w >> h >> pixels;
            arg.endStructure();
        }
        arg.endArray();
        arg >> title >> text;
        arg.endStructure();
        return title;
    }

    QList<MenuItem> menu() const {
        const QDBusMessage reply =
            call(service, menuPath, MENU_INTERFACE, QStringLiteral("GetLayout"), {0, -1, QStringList()});
        QList<MenuItem> items;
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 2)
            readItems(reply.arguments().at(1).value<QDBusArgument>(), items);
        return items;
    }

    QStringList labels() const {
        QStringList out;
        for (const MenuItem& i : menu())
            out << i.label;
        return out;
    }

    std::optional<MenuItem> item(const QString& label) const {
        for (const MenuItem& i : menu())
            if (i.label == label)
                return i;
        return std::nullopt;
    }

    bool click(const QString& label) const {
        const auto found = item(label);
        if (!found)
            return false;
        const QDBusMessage reply =
            call(service, menuPath, MENU_INTERFACE, QStringLiteral("Event"),
                 {found->id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QVariant(0))), 0u});
        return reply.type() == QDBusMessage::ReplyMessage;
    }
};

// The item the watcher lists last (the newest window's).
std::optional<Tray> registeredTray() {
    const QStringList items = property(WATCHER, QStringLiteral("/StatusNotifierWatcher"), WATCHER,
                                       QStringLiteral("RegisteredStatusNotifierItems"))
                                  .toStringList();
    if (items.isEmpty())
        return std::nullopt;
    const QString entry = items.last();
    const int slash = entry.indexOf(QLatin1Char('/'));
    Tray tray{entry.left(slash), entry.mid(slash), {}};
    tray.menuPath =
        property(tray.service, tray.path, ITEM_INTERFACE, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    if (tray.menuPath.isEmpty() || tray.menuPath == QLatin1String("/NO_DBUSMENU"))
        return std::nullopt;
    return tray;
}

// Profiles A and B, and a mouse move on Touch > Swipe Up in B, saved; the
// selector refilled.
void addProfiles(ShellFixture& f) {
    SettingsDocument& doc = f.window->core().appSettings;
    QVERIFY(doc.addProfile(QStringLiteral("A"), nlohmann::ordered_json::object()));
    const nlohmann::ordered_json move = {
        {"selected", "radioMouse"}, {"mouseAction", "Mouse Move"}, {"x", 10}, {"y", -5}};
    QVERIFY(doc.addProfile(QStringLiteral("B"), {{"actionSwipeUp", move}}));
    QVERIFY(doc.save());
    f.window->selector().initComboBoxes();
}

} // namespace

class TestTray : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void itemRegistersAndFollowsTheRing();
    void menuChoosesProfilesLikeTheSelector();
    void backgroundModeHidesAndShows_data();
    void backgroundModeHidesAndShows();
};

void TestTray::initTestCase() {
    QVERIFY2(!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"), "run under fake-sni-watcher --private-bus");
    QVERIFY2(TrayIcon::available(), "the watcher reports no tray");
}

void TestTray::itemRegistersAndFollowsTheRing() {
    ShellFixture f;
    QVERIFY(f.window->background().tray());
    std::optional<Tray> tray;
    QTRY_VERIFY((tray = registeredTray()).has_value());
    QCOMPARE(tray->toolTipTitle(), QStringLiteral("Varek Studio — no ring registered"));
    const auto connect = tray->item(QStringLiteral("Connect"));
    QVERIFY(connect && !connect->enabled); // nothing to connect to

    f.registerRing();
    QTRY_VERIFY(tray->toolTipTitle().startsWith(QStringLiteral("Varek App Ring — Connected")));
    f.ring().sendRaw(QByteArray::fromHex("782a0003")); // keepalive reply: battery 42 %
    QTRY_COMPARE(tray->toolTipTitle(), QStringLiteral("Varek App Ring — Connected, 42 %"));
    f.ring().sendRaw(QByteArray::fromHex("78400003"));
    QTRY_COMPARE(tray->toolTipTitle(), QStringLiteral("Varek App Ring — Connected, 64 %"));
    QTRY_VERIFY(tray->item(QStringLiteral("Disconnect")).has_value());

    // An extra line (a per-application profile, say) goes under it, plain.
    f.window->background().setToolTipLine(QStringLiteral("app"), QStringLiteral("App: <b>Firefox</b>"));
    QTRY_COMPARE(tray->toolTipTitle(),
                 QStringLiteral("Varek App Ring — Connected, 64 %\nApp: <\u200Bb>Firefox<\u200B/b>"));
    f.window->background().setToolTipLine(QStringLiteral("app"), QString());
    QTRY_COMPARE(tray->toolTipTitle(), QStringLiteral("Varek App Ring — Connected, 64 %"));

    // Disconnect from the menu, as the Device Management page does.
    QVERIFY(tray->click(QStringLiteral("Disconnect")));
    QTRY_VERIFY(!f.window->core().link.isConnected());
    QTRY_COMPARE(tray->toolTipTitle(), QStringLiteral("Varek App Ring — Disconnected"));
    QTRY_VERIFY(tray->item(QStringLiteral("Connect")).has_value());
    QSignalSpy connected(&f.window->core().link, &RingLink::toolConnectFinished);
    QVERIFY(tray->click(QStringLiteral("Connect")));
    QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 1, 10000);
    QCOMPARE(connected.at(0).at(0).toBool(), true);
    QVERIFY(f.allRouted());
}

void TestTray::menuChoosesProfilesLikeTheSelector() {
    ShellFixture f;
    addProfiles(f);
    std::optional<Tray> tray;
    QTRY_VERIFY((tray = registeredTray()).has_value());
    QTRY_COMPARE(tray->labels(), QStringList({"Show Varek Studio", "Default", "A", "B", "Connect", "Quit"}));
    const auto checked = [&] {
        QStringList on;
        for (const MenuItem& i : tray->menu())
            if (i.toggleState == 1)
                on << i.label;
        return on;
    };
    QCOMPARE(tray->item(QStringLiteral("B"))->toggleType, QStringLiteral("radio"));
    QCOMPARE(checked(), QStringList{"Default"});

    QVERIFY(tray->click(QStringLiteral("B")));
    QTRY_COMPARE(f.ui().cmbProfile->currentText(), QStringLiteral("B"));
    QCOMPARE(f.window->jsonKey(), QStringLiteral("B"));
    QVERIFY(!f.actionUi().btnSave->isHidden()); // a user profile: the editor is open
    QTRY_COMPARE(checked(), QStringList{"B"});

    // The protected profile greys the editor, as from the selector.
    QVERIFY(tray->click(QStringLiteral("Default")));
    QTRY_COMPARE(f.window->jsonKey(), QStringLiteral("Default"));
    QVERIFY(f.actionUi().btnSave->isHidden());
    QVERIFY(!f.actionUi().radioKeyboard->isEnabled());

    // Choosing in the selector shows in the menu; a new profile appears.
    f.ui().cmbProfile->setCurrentText(QStringLiteral("A"));
    QTRY_COMPARE(checked(), QStringList{"A"});
    QVERIFY(f.window->core().appSettings.addProfile(QStringLiteral("C"), nlohmann::ordered_json::object()));
    f.window->selector().initComboBoxes();
    QTRY_COMPARE(tray->labels(), QStringList({"Show Varek Studio", "Default", "A", "B", "C", "Connect", "Quit"}));
}

void TestTray::backgroundModeHidesAndShows_data() {
    QTest::addColumn<bool>("keepRunning");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void TestTray::backgroundModeHidesAndShows() {
    QFETCH(bool, keepRunning);
    ShellFixture f;
    addProfiles(f);
    startup::setKeepRunningInBackground(keepRunning);
    std::optional<Tray> tray;
    QTRY_VERIFY((tray = registeredTray()).has_value());
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.registerRing();
    QVERIFY(tray->click(QStringLiteral("B")));
    QTRY_COMPARE(f.window->jsonKey(), QStringLiteral("B"));
    f.settings().show(); // the settings window open too

    const bool closed = f.window->close();
    QCOMPARE(closed, !keepRunning);
    QVERIFY(!f.window->isVisible());
    if (!keepRunning) {
        QVERIFY(QApplication::quitOnLastWindowClosed()); // the program ends as it always did
        return;
    }
    QVERIFY(f.window->background().windowsHidden());
    QVERIFY(!f.settings().isVisible());
    QVERIFY(!QApplication::quitOnLastWindowClosed());
    QVERIFY(startup::backgroundNoticeShown());

    // Live mode goes on: the gesture runs B's action.
    f.input->clear();
    f.ring().sendGesture(21);
    QTRY_COMPARE(f.input->events(), QStringList{QStringLiteral("move 10,-5")});

    // Show brings both back, the main window active; the settings window
    // comes back in its modal run, which this poll ends.
    bool settingsBack = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (f.settings().isVisible() && f.window->isVisible()) {
            settingsBack = true;
            f.settings().close();
        }
    });
    poll.start(20);
    QVERIFY(tray->click(QStringLiteral("Show Varek Studio")));
    QTRY_VERIFY(settingsBack);
    poll.stop();
    QVERIFY(f.window->isVisible());
    QVERIFY(!f.window->background().windowsHidden());
    QVERIFY(QApplication::quitOnLastWindowClosed());

    // The header's × hides as well; activating the icon brings it back.
    f.ui().btnExit->click();
    QVERIFY(!f.window->isVisible());
    const QDBusMessage reply = call(tray->service, tray->path, ITEM_INTERFACE, QStringLiteral("Activate"), {0, 0});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QTRY_VERIFY(f.window->isVisible());

    // Quit goes the Exit button's way: every host mouse button released.
    f.input->clear();
    QVERIFY(tray->click(QStringLiteral("Quit")));
    QTRY_COMPARE(f.input->events(), QStringList({QStringLiteral("button-up left"), QStringLiteral("button-up right"),
                                                 QStringLiteral("button-up middle")}));
}

QTEST_MAIN(TestTray)
#include "test_tray.moc"
