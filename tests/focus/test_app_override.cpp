// The application override: which record a gesture runs with an application
// in focus, and what a focus change in the middle of an action does.
#include "actions/host_actions.h"
#include "actions/recording/recording_host_input.h"
#include "focus/appoverride.h"
#include "protocol/platform.h"
#include "store/preferences.h"
#include "store/settings_document.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace varek;
using json = nlohmann::ordered_json;

namespace {

// Refuses every path, so an action in these tests cannot start a program on the desktop.
struct NoOpener final : DesktopOpener {
    bool openPath(const QString&) override { return false; }
};

// The coordinates show which record ran: the profile's moves have x = 1, while the application's
// records use other values.
json move(int x, int y) {
    return {{"selected", "radioMouse"}, {"mouseAction", "Mouse Move"}, {"x", x}, {"y", y}};
}

// The selected profile "Work", registered applications, a focus set by the
// test, and the runner of the app on the recording host input.
struct OverrideRig {
    // Declared first and so destroyed last: the preferences directory outlives the objects that
    // may read from it.
    QTemporaryDir prefsDir;
    SettingsDocument document{QStringLiteral("/nonexistent/settings.json")};
    FixedFocusTracker tracker;
    // Not owned. HostActions takes over the object, so this pointer is good as long as host is.
    RecordingHostInput* input = nullptr;
    std::function<void(int)> onSleep;
    std::unique_ptr<HostActions> host;
    std::unique_ptr<AppOverride> apps;

    explicit OverrideRig(const QStringList& registered) {
        // The format and path must be set before the first preference is written, because they
        // apply to QSettings objects created afterwards. In the other order the registered
        // applications would go to the user's own settings.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, prefsDir.path());
        prefs::setApps(registered);
        json doc = json::object();
        doc["Work"] = {{"actionSwipeUp", move(1, 1)}, {"actionSwipeDown", move(1, 2)}};
        document.setJson(doc);
        auto recording = std::make_unique<RecordingHostInput>();
        input = recording.get();
        HostActionsOptions options;
        // Notes the delay without waiting and then calls the test's hook, so a test can change the
        // focus at an exact point inside a macro.
        options.sleep = [this](int ms) {
            input->note(QStringLiteral("wait %1").arg(ms));
            if (onSleep)
                onSleep(ms);
        };
        options.opener = std::make_unique<NoOpener>();
        // The plain pointer is handed over as well as the owning one below; both lead to the same
        // recorder, so all events land in one list in order.
        options.virtualKeys = input;
        options.input = std::move(recording);
        host = std::make_unique<HostActions>([this] { return document.profile(QStringLiteral("Work")); },
                                             std::move(options));
        apps = std::make_unique<AppOverride>(document, &tracker);
        // The runner asks for the override through this function instead of holding a copy, so a
        // change of focus counts for the next gesture.
        host->runner().setOverride([this] { return apps->member(); });
        input->clear();
    }

    QStringList run(const QString& key) {
        input->clear();
        const auto done = host->runner().runGesture(key);
        // An error comes back as a one-line list, so it shows up as a readable mismatch against
        // the expected events.
        if (!done)
            return {QStringLiteral("error ") + done.error()};
        return input->events();
    }
};

} // namespace

// The table covers which record is chosen while the focus stays put; the second test covers the
// focus changing during and after an action.
class TestAppOverride : public QObject {
    Q_OBJECT
private slots:
    void ruleTable_data();
    void ruleTable();
    void switchingDuringAnAction();
};

void TestAppOverride::ruleTable_data() {
    QTest::addColumn<QStringList>("focused"); // the focused application's names
    QTest::addColumn<QString>("memberKey");   // a document member besides "Work"
    QTest::addColumn<QString>("member");      // its JSON
    QTest::addColumn<QStringList>("events");  // what actionSwipeUp does
    QTest::addColumn<QString>("activeApp");   // the override shown

    const QStringList firefox{"firefox-esr", "Navigator", "firefox-esr"};
    const QString upOverride =
        R"({"actionSwipeUp": {"selected": "radioMouse", "mouseAction": "Mouse Move", "x": 2, "y": 2}})";
    const QStringList profile{"move 1,1"};
    QTest::newRow("member with the gesture")
        << firefox << "firefox-esr" << upOverride << QStringList{"move 2,2"} << "firefox-esr";
    // The names are matched regardless of letter case, and the override is reported in the
    // spelling of the document member.
    QTest::newRow("window class in another letter case")
        << QStringList{"Firefox-ESR"} << "firefox-esr" << upOverride << QStringList{"move 2,2"} << "firefox-esr";
    // The fallback works for each gesture separately: the profile's record runs, yet the
    // application still counts as the active override.
    QTest::newRow("member without the gesture")
        << firefox << "firefox-esr"
        << R"({"actionSwipeLeft": {"selected": "radioMouse", "mouseAction": "Mouse Move", "x": 9, "y": 9}})" << profile
        << "firefox-esr";
    // A null record counts as no record, so the profile's one is used.
    QTest::newRow("member with a null record") << firefox << "firefox-esr"
                                               << R"({"actionSwipeUp": null})" << profile << "firefox-esr";
    // A disabled gesture is a record in its own right. It stops the fallback, and nothing at all
    // happens.
    QTest::newRow("member disables the gesture")
        << firefox << "firefox-esr"
        << R"({"actionSwipeUp": {"selected": "radioDisable"}})" << QStringList{} << "firefox-esr";
    QTest::newRow("registered application without member")
        << QStringList{"libreoffice"} << QString() << QString() << profile << QString();
    // A matching member is not enough; the application must be registered too.
    QTest::newRow("member of an application not registered")
        << QStringList{"gimp"} << "gimp" << upOverride << profile << QString();
    QTest::newRow("no focused window") << QStringList{} << "firefox-esr" << upOverride << profile << QString();
}

void TestAppOverride::ruleTable() {
    QFETCH(QStringList, focused);
    QFETCH(QString, memberKey);
    QFETCH(QString, member);
    QFETCH(QStringList, events);
    QFETCH(QString, activeApp);
    ScopedPlatform platform(QStringLiteral("Linux"));
    // Applications are registered by path, while the focus supplies bare names:
    // "/usr/bin/libreoffice" is matched by "libreoffice".
    OverrideRig rig({QStringLiteral("/usr/lib/firefox-esr/firefox-esr"), QStringLiteral("/usr/bin/libreoffice")});
    if (!memberKey.isEmpty())
        rig.document.json()[memberKey.toStdString()] = json::parse(member.toStdString());
    rig.tracker.set(FocusedApp{focused, focused.isEmpty() ? 0 : 4242});
    QCOMPARE(rig.apps->activeApp(), activeApp);
    QCOMPARE(rig.run(QStringLiteral("actionSwipeUp")), events);
    // The profile's other records go on as they are.
    QCOMPARE(rig.run(QStringLiteral("actionSwipeDown")), QStringList{"move 1,2"});
}

void TestAppOverride::switchingDuringAnAction() {
    ScopedPlatform platform(QStringLiteral("Linux"));
    OverrideRig rig({QStringLiteral("/usr/bin/slides")});
    // The reference stays good because no other top-level member is added after it. ordered_json
    // keeps its members in a vector, and adding one could move them.
    json& slides = rig.document.json()["slides"];
    slides["actionSwipeUp"] = {{"selected", "radioMacro"},
                               {"macros",
                                {{{"type", "Mouse Move"}, {"x", 2}, {"y", 2}},
                                 {{"type", "Delay"}, {"delay", 100}},
                                 {{"type", "Mouse Move"}, {"x", 3}, {"y", 3}}}}};
    slides["actionSwipeDown"] = {
        {"selected", "radioMouse"}, {"mouseAction", "Left Button Down (Hold)"}, {"x", 0}, {"y", 0}};
    rig.tracker.set(FocusedApp{{QStringLiteral("slides")}, 7});
    // Made after the first focus is set, so that change is not counted.
    QSignalSpy shown(rig.apps.get(), &AppOverride::activeAppChanged);

    // The focus leaves in the middle of the macro: it ends with its own steps.
    rig.onSleep = [&](int) { rig.tracker.set(FocusedApp{}); };
    // The hook takes the focus away at the 100 ms delay. The step after it is still the
    // application's "move 3,3", so the record is chosen once when the gesture starts.
    QCOMPARE(rig.run(QStringLiteral("actionSwipeUp")), (QStringList{"move 2,2", "wait 100", "move 3,3"}));
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.last().at(0).toString(), QString());
    rig.onSleep = nullptr;
    // The next gesture chooses anew and finds the profile's record.
    QCOMPARE(rig.run(QStringLiteral("actionSwipeUp")), QStringList{"move 1,1"});

    // A button the application's record latched stays down across a switch.
    rig.tracker.set(FocusedApp{{QStringLiteral("slides")}, 7});
    QCOMPARE(rig.run(QStringLiteral("actionSwipeDown")), QStringList{"button-down left"});
    // Emptied so that a button release caused by the change of focus would be the one event in the
    // list.
    rig.input->clear();
    rig.tracker.set(FocusedApp{{QStringLiteral("browser")}, 8});
    QCOMPARE(rig.input->events(), QStringList{});
    // "browser" is not registered, so no override is active even though a window has the focus.
    QCOMPARE(rig.apps->activeApp(), QString());
}

QTEST_GUILESS_MAIN(TestAppOverride)
#include "test_app_override.moc"
