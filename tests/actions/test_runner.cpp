/*
 * Runs gesture setting records through the runner of HostActions and checks what reaches the host,
 * the returned error and the log. A Rig holds the settings and wires one recorder in as input,
 * virtual keys, clock and log of the fake opener, so key presses, waits and opened paths form a
 * single ordered list. Media actions start external tools instead, and those are checked through
 * StubTools. Settings are looked up on each run, so a test can change them after the Rig is built.
 * The last tests leave the Rig aside to cover the real opener and an input that cannot be used.
 */
#include "actions/host_actions.h"
#include "actions/recording/recording_host_input.h"
#include "protocol/log.h"
#include "protocol/platform.h"
#include "stub_tools.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace varek;
using json = nlohmann::ordered_json;

namespace {

// Opens nothing: it notes the path in the shared record and picks the result from the path. Empty
// paths and those starting with "/missing" fail, all others succeed. The note is written first, so
// a failed open shows up in the events too.
class FakeOpener final : public DesktopOpener {
public:
    explicit FakeOpener(RecordingHostInput& log) : m_log(log) {}
    bool openPath(const QString& path) override {
        m_log.note(QStringLiteral("open ") + path);
        return !path.isEmpty() && !path.startsWith(QLatin1String("/missing"));
    }

private:
    // Not owned. In a Rig, the recorder is handed to the same HostActions as this opener.
    RecordingHostInput& m_log;
};

const QStringList RELEASE_ALL{"button-up left", "button-up right", "button-up middle"};

// The host actions of a test: recording input, fake opener, recorded waits.
struct Rig {
    // Maps a profile name to an object, which maps a setting key such as "actionTap" to its
    // record.
    json settings = json::object();
    // Names the profile that the next run uses; tests change it to switch profiles without
    // building a new Rig.
    std::string key = "Default";
    // Not owned: it points into the recorder that actions takes over, so it is valid only as long
    // as actions lives.
    RecordingHostInput* input = nullptr;
    std::unique_ptr<HostActions> actions;

    // The raw pointer is taken before ownership moves into the options, because the sleeper, the
    // opener and the virtual keys all refer to the same recorder. The lambda captures this, so a
    // Rig must stay where it was built; a moved one would still read the settings of the old
    // object.
    Rig() {
        auto recording = std::make_unique<RecordingHostInput>();
        input = recording.get();
        HostActionsOptions options;
        options.sleep = input->sleeper();
        options.opener = std::make_unique<FakeOpener>(*input);
        options.virtualKeys = input;
        options.input = std::move(recording);
        actions = std::make_unique<HostActions>(
            [this]() -> const json* {
                // Uses find because operator[] would add a missing profile as a side effect. An
                // unknown key gives a null pointer, and a known one gives a pointer into settings,
                // not a copy.
                auto it = settings.find(key);
                return it == settings.end() ? nullptr : &*it;
            },
            std::move(options));
        // Drops the button releases sent while HostActions was being built, so tests see only
        // their own events.
        input->clear();
    }
    Result<void> run(const QString& settingKey) { return actions->runner().runGesture(settingKey); }
};

} // namespace

class TestRunner : public QObject {
    Q_OBJECT
private slots:
    // The error column is what the run returns, and the lines column is what it logs. The two are
    // separate: a path that cannot be opened is logged but returns no error.
    void dispatch_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("lines");
        // The modifier goes down first and comes up last, and each shortcut ends with a wait of
        // 50.
        QTest::newRow("keyboard") << R"J({"selected":"radioKeyboard","keySequence":"Ctrl+C"})J"
                                  << QStringList{"press Control", "press 'C'", "release 'C'", "release Control",
                                                 "wait 50"}
                                  << "" << QStringList{};
        QTest::newRow("keyboard, invalid") << R"J({"selected":"radioKeyboard","keySequence":""})J" << QStringList{}
                                           << "Please choose a key or shortcut." << QStringList{};
        // A null sequence is treated like an empty one, while a sequence that is missing
        // altogether gets the "Missing member" error in the next row.
        QTest::newRow("keyboard, null sequence")
            << R"J({"selected":"radioKeyboard","keySequence":null})J" << QStringList{}
            << "Please choose a key or shortcut." << QStringList{};
        QTest::newRow("keyboard, missing sequence")
            << R"J({"selected":"radioKeyboard"})J" << QStringList{}
            << "Missing member 'keySequence' in the gesture setting record" << QStringList{};
        QTest::newRow("mouse move") << R"J({"selected":"radioMouse","mouseAction":"Mouse Move","x":10,"y":-5})J"
                                    << QStringList{"move 10,-5"} << "" << QStringList{};
        // A single mouse gesture needs both x and y in its record. Macro steps are looser and take
        // 0 for a missing one.
        QTest::newRow("mouse without y") << R"J({"selected":"radioMouse","mouseAction":"Mouse Move","x":10})J"
                                         << QStringList{} << "Missing member 'y' in the gesture setting record"
                                         << QStringList{};
        // Both mouseAction and y are missing here; the error names mouseAction, which fixes the
        // order in which members are read.
        QTest::newRow("mouse without action, read first")
            << R"J({"selected":"radioMouse","x":1})J" << QStringList{}
            << "Missing member 'mouseAction' in the gesture setting record" << QStringList{};
        QTest::newRow("open app") << R"J({"selected":"radioOpenApp","filePath":"/usr/bin/true"})J"
                                  << QStringList{"open /usr/bin/true"} << "" << QStringList{};
        // An empty path is still passed to the opener, whose refusal is only logged. The run
        // itself counts as a success.
        QTest::newRow("open app, empty path") << R"J({"selected":"radioOpenApp","filePath":""})J"
                                              << QStringList{"open "} << "" << QStringList{"Failed to open: "};
        QTest::newRow("open app, bad path")
            << R"J({"selected":"radioOpenApp","filePath":"/missing/x"})J" << QStringList{"open /missing/x"} << ""
            << QStringList{"Failed to open: /missing/x"};
        QTest::newRow("open app, no path")
            << R"J({"selected":"radioOpenApp"})J" << QStringList{}
            << "Missing member 'filePath' in the gesture setting record" << QStringList{};
        QTest::newRow("media, no action") << R"J({"selected":"radioMediaControls"})J" << QStringList{}
                                          << "Missing member 'action' in the gesture setting record" << QStringList{};
        // A disabled gesture ignores the other members, so a key sequence left in the record does
        // nothing.
        QTest::newRow("disabled") << R"J({"selected":"radioDisable","keySequence":"Ctrl+C"})J" << QStringList{} << ""
                                  << QStringList{};
        // An unknown kind is skipped without an error, whereas a record with no "selected" at all
        // is an error.
        QTest::newRow("unknown kind") << R"J({"selected":"radioTeleport"})J" << QStringList{} << "" << QStringList{};
        QTest::newRow("null record is no record") << "null" << QStringList{} << "" << QStringList{};
        QTest::newRow("no selected") << R"J({"keySequence":"Ctrl+C"})J" << QStringList{}
                                     << "Missing member 'selected' in the gesture setting record" << QStringList{};
        QTest::newRow("macro, missing list")
            << R"J({"selected":"radioMacro"})J" << QStringList{}
            << "Missing member 'macros' in the gesture setting record" << QStringList{};
        // The member exists but is an object, so it gets its own message instead of the "Missing
        // member" one.
        QTest::newRow("macro, not a list")
            << R"J({"selected":"radioMacro","macros":{"type":"Delay"}})J" << QStringList{}
            << "Invalid member 'macros': expected a list of steps" << QStringList{};
    }
    void dispatch() {
        QFETCH(QString, record);
        QFETCH(QStringList, events);
        QFETCH(QString, error);
        QFETCH(QStringList, lines);
        ScopedPlatform scoped("Linux");
        Rig rig;
        // Indexing a JSON object with a new key creates the entry, so the profile comes into being
        // here together with its record.
        rig.settings["Default"]["actionSwipeUp"] = json::parse(record.toStdString());
        LogCapture log;
        QCOMPARE(rig.run("actionSwipeUp").error(), error);
        QCOMPARE(rig.input->events(), events);
        QCOMPARE(log.lines(), lines);
    }

    // Walks one Rig through each stage of missing data: no profile, an empty profile, a saved
    // record, then a key without a profile. Missing data counts as success without events or log
    // lines.
    void missingProfileOrRecord() {
        Rig rig;
        LogCapture log;
        QVERIFY(rig.run("actionSwipeUp").ok()); // no profile at all
        rig.settings["Default"] = json::object();
        QVERIFY(rig.run("actionSwipeUp").ok()); // no record
        // Saved later: runs at once.
        rig.settings["Default"]["actionSwipeUp"] = {{"selected", "radioKeyboard"}, {"keySequence", "Alt"}};
        // Alt on its own is a valid sequence, unlike Ctrl or Shift alone, which the macro rows
        // below show being refused.
        QVERIFY(rig.run("actionSwipeUp").ok());
        QCOMPARE(rig.input->events(), (QStringList{"press Alt", "release Alt", "wait 50"}));
        // The current key names a profile that does not exist.
        rig.input->clear();
        rig.key = "Nope";
        QVERIFY(rig.run("actionSwipeUp").ok());
        QCOMPARE(rig.input->events(), QStringList());
        QCOMPARE(log.lines(), QStringList());
    }

    // Both profiles define the same gesture, so the V shows that the current key picks the record.
    void runsWhateverKeyIsCurrent() {
        Rig rig;
        rig.settings["Default"]["actionTap"] = {{"selected", "radioKeyboard"}, {"keySequence", "Ctrl+C"}};
        rig.settings["Ring Snapshot"]["actionTap"] = {{"selected", "radioKeyboard"}, {"keySequence", "Ctrl+V"}};
        rig.key = "Ring Snapshot";
        QVERIFY(rig.run("actionTap").ok());
        // Event 0 is "press Control", so index 1 is the letter. value() gives an empty string when
        // the list is too short, which fails the comparison instead of stopping the program.
        QCOMPARE(rig.input->events().value(1), QStringLiteral("press 'V'"));
    }

    // A call is written as the tool and its arguments joined by "|". An empty list means that no
    // tool was started.
    void mediaNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("play") << "Play/Pause" << QStringList{"playerctl|play-pause"};
        QTest::newRow("next") << "Next Track" << QStringList{"playerctl|next"};
        QTest::newRow("previous") << "Previous Track" << QStringList{"playerctl|previous"};
        // "Fast Fwd" and "Forward" share one command, a jump of +10; "Back" and "BACK" likewise
        // share -10.
        QTest::newRow("fast fwd") << "Fast Fwd" << QStringList{"playerctl|position|+10"};
        QTest::newRow("legacy forward") << "Forward" << QStringList{"playerctl|position|+10"};
        QTest::newRow("back") << "Back" << QStringList{"playerctl|position|-10"};
        QTest::newRow("legacy BACK") << "BACK" << QStringList{"playerctl|position|-10"};
        // "Rewind" starts nothing and reports no error, the same as an unknown name.
        QTest::newRow("rewind not run") << "Rewind" << QStringList{};
        QTest::newRow("home") << "Home" << QStringList{"xdotool|key|XF86HomePage"};
        QTest::newRow("menu") << "Menu" << QStringList{"xdotool|key|Menu"};
        QTest::newRow("volume up") << "Volume Up" << QStringList{"pactl|set-sink-volume|@DEFAULT_SINK@|+5%"};
        QTest::newRow("volume down") << "Volume Down" << QStringList{"pactl|set-sink-volume|@DEFAULT_SINK@|-5%"};
        // Muting takes two calls: the present state is read first, then an explicit state is set.
        // With the reply of the stub that state is 1.
        QTest::newRow("mute") << "Toggle Mute"
                              << QStringList{"pactl|get-sink-mute|@DEFAULT_SINK@",
                                             "pactl|set-sink-mute|@DEFAULT_SINK@|1"};
        QTest::newRow("empty") << "" << QStringList{};
        // Apart from the listed spellings, names must match in case.
        QTest::newRow("case matters") << "play/pause" << QStringList{};
    }
    void mediaNames() {
        QFETCH(QString, name);
        QFETCH(QStringList, calls);
        // All three tools are stubbed for every row, so a call to the wrong one would show up in
        // the list too.
        StubTools tools({"playerctl", "xdotool", "pactl"});
        ScopedPlatform scoped("Linux");
        Rig rig;
        LogCapture log;
        rig.settings["Default"]["actionTap"] = {{"selected", "radioMediaControls"}, {"action", name.toStdString()}};
        QVERIFY(rig.run("actionTap").ok());
        QCOMPARE(tools.calls(), calls);
        QCOMPARE(log.lines(), QStringList());
    }

    // The steps column is the JSON list of the macro. Steps run one by one, and the first that
    // returns an error ends the macro, with the events so far kept.
    void macros_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("error");
        // The wait of 50 belongs to the shortcut and the wait of 100 to the Delay step, so the
        // pause between the two shortcuts is made of both.
        QTest::newRow("copy, wait, paste")
            << R"J([{"type":"Key Input","keySequence":"Ctrl+C"},{"type":"Delay","delay":100},
                   {"type":"Key Input","keySequence":"Ctrl+V"}])J"
            << QStringList{"press Control", "press 'C'", "release 'C'", "release Control", "wait 50", "wait 100",
                           "press Control", "press 'V'", "release 'V'", "release Control", "wait 50"}
            << "";
        // A delay is capped at 1000, so 5000 becomes 1000. Negative, unreadable and absent delays
        // give no wait at all, and none of them is an error.
        QTest::newRow("delay clamped high") << R"J([{"type":"Delay","delay":5000}])J" << QStringList{"wait 1000"} << "";
        QTest::newRow("negative delay") << R"J([{"type":"Delay","delay":-5}])J" << QStringList{} << "";
        QTest::newRow("text delay") << R"J([{"type":"Delay","delay":"soon"}])J" << QStringList{} << "";
        QTest::newRow("text number delay") << R"J([{"type":"Delay","delay":" 20 "}])J" << QStringList{"wait 20"} << "";
        QTest::newRow("absent delay") << R"J([{"type":"Delay"}])J" << QStringList{} << "";
        // The button stays down from one step to the next, which makes a drag possible: hold, move
        // by 200, release.
        QTest::newRow("drag")
            << R"J([{"type":"Left Button Down (Hold)","mouseAction":"Left Button Down (Hold)","x":0,"y":0},
                   {"type":"Mouse Move","mouseAction":"Mouse Move","x":200,"y":0},
                   {"type":"Release All Mouse Buttons","mouseAction":"Release All Mouse Buttons","x":0,"y":0}])J"
            << (QStringList{"button-down left", "move 200,0"} + RELEASE_ALL) << "";
        // Without a mouseAction member, the step's type serves as the action label.
        QTest::newRow("snap by type only")
            << R"J([{"type":"Snap Cursor - Left Edge"}])J"
            << QStringList{"move -2047,0", "wait 2", "move -2047,0", "wait 2", "move -2047,0", "wait 2"} << "";
        QTest::newRow("mouse without x y")
            << R"J([{"type":"Mouse Move","mouseAction":"Mouse Move"}])J" << QStringList{"move 0,0"} << "";
        // A lone Shift is refused with an error, so A is typed but the B step is not reached.
        QTest::newRow("shift stops the macro")
            << R"J([{"type":"Key Input","keySequence":"A"},{"type":"Key Input","keySequence":"Shift"},
                   {"type":"Key Input","keySequence":"B"}])J"
            << QStringList{"press 'A'", "release 'A'", "wait 50"}
            << QString::fromUtf8("Ctrl/Shift or modifier-only combinations usually have no visible effect. Use "
                                 "them with another key, or use a future Modifier Hold action.");
        QTest::newRow("empty key input") << R"J([{"type":"Key Input"},{"type":"Delay","delay":10}])J" << QStringList{}
                                         << "Please choose a key or shortcut.";
        // Steps are not checked in advance: the first delay has already run when the media step
        // turns out to lack its action, and the last delay is not run.
        QTest::newRow("media without action")
            << R"J([{"type":"Delay","delay":1},{"type":"Media Controls"},{"type":"Delay","delay":2}])J"
            << QStringList{"wait 1"} << "Missing member 'action' in a macro step";
        QTest::newRow("step without type") << R"J([{"delay":1},{"type":"Delay","delay":2}])J" << QStringList{}
                                           << "Missing member 'type' in a macro step";
        // An unknown type is skipped, whereas a step without a type, as in the row above, ends the
        // macro.
        QTest::newRow("unknown type goes on")
            << R"J([{"type":"Beep"},{"type":"Delay","delay":3}])J" << QStringList{"wait 3"} << "";
        // A failed open does not end the macro. A missing filePath is taken as an empty path here,
        // while a single open-app gesture reports it as an error.
        QTest::newRow("open app goes on")
            << R"J([{"type":"Open App","filePath":"/missing/app"},{"type":"Open App"},{"type":"Delay","delay":4}])J"
            << QStringList{"open /missing/app", "open ", "wait 4"} << "";
        // A macro that fails does not undo earlier steps: the left button is still down
        // afterwards, with no release in the events.
        QTest::newRow("latched press stays on failure")
            << R"J([{"type":"Left Button Down (Hold)"},{"type":"Key Input","keySequence":"Ctrl"}])J"
            << QStringList{"button-down left"}
            << QString::fromUtf8("Ctrl/Shift or modifier-only combinations usually have no visible effect. Use "
                                 "them with another key, or use a future Modifier Hold action.");
        QTest::newRow("empty list") << "[]" << QStringList{} << "";
    }
    void macros() {
        QFETCH(QString, steps);
        QFETCH(QStringList, events);
        QFETCH(QString, error);
        ScopedPlatform scoped("Linux");
        Rig rig;
        LogCapture log;
        rig.settings["Default"]["actionTap"] = {{"selected", "radioMacro"},
                                                {"macros", json::parse(steps.toStdString())}};
        QCOMPARE(rig.run("actionTap").error(), error);
        QStringList seen = rig.input->events();
        QCOMPARE(seen, events);
    }

    // Media steps leave nothing in the recorder, so the stub's call list is what shows that the
    // step ran.
    void macroMediaStepRunsTool() {
        StubTools tools({"playerctl"});
        ScopedPlatform scoped("Linux");
        Rig rig;
        rig.settings["Default"]["actionTap"] = {
            {"selected", "radioMacro"},
            {"macros", json::array({{{"type", "Media Controls"}, {"action", "Next Track"}}})}};
        QVERIFY(rig.run("actionTap").ok());
        QCOMPARE(tools.calls(), QStringList{"playerctl|next"});
    }

    // No tool is stubbed, so starting osascript, which Play/Pause needs on Darwin, fails. The
    // error reaches the caller and the Delay of 5 after it is not run.
    void macroStepFailureFromCommand() {
        StubTools tools({});
        ScopedPlatform scoped("Darwin");
        Rig rig;
        rig.settings["Default"]["actionTap"] = {
            {"selected", "radioMacro"},
            {"macros",
             json::array({{{"type", "Media Controls"}, {"action", "Play/Pause"}}, {{"type", "Delay"}, {"delay", 5}}})}};
        const auto err = rig.run("actionTap");
        QVERIFY(!err.ok());
        QVERIFY2(err.error().startsWith(QLatin1String("Cannot start osascript")), qPrintable(err.error()));
        QCOMPARE(rig.input->events(), QStringList());
    }

    // An empty path and a path that does not exist are refused by the opener itself, before a
    // desktop helper is stubbed.
    void defaultOpener() {
        DefaultDesktopOpener opener;
        QVERIFY(!opener.openPath(QString()));
        QVERIFY(!opener.openPath(QStringLiteral("/definitely/not/here")));
        // An existing path starts the desktop helper (a stub here).
        StubTools tools({"xdg-open"});
        QTemporaryDir dir;
        // The name starts with a dash, so passed as it stands it could be read as an option. The
        // test expects the helper to get the absolute path instead.
        const QString file = dir.filePath(QStringLiteral("-rf"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        ScopedPlatform scoped("Linux");
        // The relative name "-rf" resolves only against the current directory, so that has to be
        // the temporary one.
        QDir::setCurrent(dir.path());
        QVERIFY(opener.openPath(QStringLiteral("-rf")));
        // Retries until the call appears, since the helper may still be starting when openPath
        // returns.
        QTRY_COMPARE(tools.calls(), QStringList{"xdg-open|" + QFileInfo(file).absoluteFilePath()});
    }

    // Covers an input that fails with a fixed message: releasing buttons stays quiet, while a
    // gesture returns the message and logs it once as an ERROR line.
    void unavailableHostInput() {
        LogCapture log;
        HostActionsOptions options;
        options.input = std::make_unique<UnavailableHostInput>("Cannot open X display ':99'");
        json profile = {{"actionTap", {{"selected", "radioKeyboard"}, {"keySequence", "Ctrl+C"}}}};
        // The lambda returns the address of profile, which must therefore outlive actions;
        // declaring it first ensures that. There is no lookup by profile name here.
        HostActions actions([&]() { return &profile; }, std::move(options));
        QVERIFY(!log.lines().join('\n').contains("ERROR")); // releasing at start prints nothing
        log.clear();
        QCOMPARE(actions.runner().runGesture("actionTap").error(), QStringLiteral("Cannot open X display ':99'"));
        QCOMPARE(log.lines(), QStringList{"ERROR: Cannot open X display ':99'"});
        // Another release adds no line, so the count stays at the one from the gesture.
        actions.mouse().releaseAllButtons();
        QCOMPARE(log.lines().size(), 1);
    }
};

// No GUI application is created, so these tests run without a display.
QTEST_GUILESS_MAIN(TestRunner)
#include "test_runner.moc"
