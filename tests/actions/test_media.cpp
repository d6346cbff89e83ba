/*
 * Runs the media and volume controllers under a chosen platform name and compares the commands,
 * virtual keys and log lines they produce. Stub tools take the place of the command line helpers
 * and list each call as the program and its arguments joined by "|"; environment variables
 * starting with STUB_ set their answers, exit codes and hangs. The Windows cases use a recording
 * key sender or a fake volume endpoint instead. Where a test needs them, the stubs come first,
 * then their variables, the platform and the controller, so that the controller finds all of it in
 * place.
 */
#include "actions/mediacontroller.h"
#include "actions/process_runner.h"
#include "actions/recording/recording_host_input.h"
#include "actions/volumecontroller.h"
#include "protocol/log.h"
#include "protocol/platform.h"
#include "stub_tools.h"

#include <QtTest>

using namespace varek;

using MediaFn = Result<void> (MediaController::*)();

// Turns the function name of a row into a member pointer, so that one test body can call all seven
// media functions. Names without a branch, "ac_menu" among them, end at acMenu, so a new function
// needs its own branch above the last return.
static MediaFn mediaFn(const QString& name) {
    if (name == "play_pause")
        return &MediaController::playPause;
    if (name == "next_track")
        return &MediaController::nextTrack;
    if (name == "previous_track")
        return &MediaController::previousTrack;
    if (name == "fast_forward")
        return &MediaController::fastForward;
    if (name == "ac_back")
        return &MediaController::acBack;
    if (name == "ac_home")
        return &MediaController::acHome;
    return &MediaController::acMenu;
}

// With all five tools present, the platform alone decides which one runs, and a call to a wrong
// one would show up in the list.
static const QString ALL_TOOLS[] = {"playerctl", "xdotool", "pactl", "amixer", "osascript"};

// The tests keep everything in local variables. These are destroyed in reverse order, so a
// controller made after the stubs and the platform scope is gone before either of them.
class TestMedia : public QObject {
    Q_OBJECT
private slots:
    // The command line (or virtual keys) each media function sends per platform.
    void mediaKeys_data() {
        // Linux and macOS rows fill the calls and leave the keys empty, Windows rows do the
        // opposite. Both lists are compared, so a function that used both ways at once would fail.
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("keys");
        // The whole script is one argument after -e, so it forms the third field of the recorded
        // call.
        const QString sys = QStringLiteral("osascript|-e|tell application \"System Events\" to ");
        QTest::newRow("linux play") << "Linux"
                                    << "play_pause" << QStringList{"playerctl|play-pause"} << QStringList{};
        QTest::newRow("linux next") << "Linux"
                                    << "next_track" << QStringList{"playerctl|next"} << QStringList{};
        QTest::newRow("linux previous") << "Linux"
                                        << "previous_track" << QStringList{"playerctl|previous"} << QStringList{};
        QTest::newRow("linux fast fwd seeks")
            << "Linux"
            << "fast_forward" << QStringList{"playerctl|position|+10"} << QStringList{};
        QTest::newRow("linux back seeks") << "Linux"
                                          << "ac_back" << QStringList{"playerctl|position|-10"} << QStringList{};
        // Home and Menu are not player commands, so on Linux they go as X key names through
        // xdotool and not through playerctl.
        QTest::newRow("linux home") << "Linux"
                                    << "ac_home" << QStringList{"xdotool|key|XF86HomePage"} << QStringList{};
        QTest::newRow("linux menu") << "Linux"
                                    << "ac_menu" << QStringList{"xdotool|key|Menu"} << QStringList{};
        QTest::newRow("mac play") << "Darwin"
                                  << "play_pause" << QStringList{sys + "key code 16 using {command down}"}
                                  << QStringList{};
        QTest::newRow("mac next") << "Darwin"
                                  << "next_track" << QStringList{sys + "key code 17 using {command down}"}
                                  << QStringList{};
        QTest::newRow("mac previous") << "Darwin"
                                      << "previous_track" << QStringList{sys + "key code 18 using {command down}"}
                                      << QStringList{};
        // Forward and back name a character where the other Mac rows give a key code. The inner
        // quotes belong to the script text.
        QTest::newRow("mac forward") << "Darwin"
                                     << "fast_forward" << QStringList{sys + "keystroke \"]\" using {command down}"}
                                     << QStringList{};
        QTest::newRow("mac back") << "Darwin"
                                  << "ac_back" << QStringList{sys + "keystroke \"[\" using {command down}"}
                                  << QStringList{};
        // Home and Menu send a bare key code, without the command modifier used in the Mac rows
        // above.
        QTest::newRow("mac home") << "Darwin"
                                  << "ac_home" << QStringList{sys + "key code 115"} << QStringList{};
        QTest::newRow("mac menu") << "Darwin"
                                  << "ac_menu" << QStringList{sys + "key code 110"} << QStringList{};
        // Builds the two events expected for one Windows key. They share the key code and differ
        // in the last number: win(179) gives "keybd_event 179 0 1" and then "keybd_event 179 0 3".
        auto win = [](int vk) {
            return QStringList{QStringLiteral("keybd_event %1 0 1").arg(vk),
                               QStringLiteral("keybd_event %1 0 3").arg(vk)};
        };
        QTest::newRow("win play") << "Windows"
                                  << "play_pause" << QStringList{} << win(179);
        QTest::newRow("win next") << "Windows"
                                  << "next_track" << QStringList{} << win(176);
        QTest::newRow("win previous") << "Windows"
                                      << "previous_track" << QStringList{} << win(177);
        QTest::newRow("win forward") << "Windows"
                                     << "fast_forward" << QStringList{} << win(167);
        QTest::newRow("win back") << "Windows"
                                  << "ac_back" << QStringList{} << win(166);
        QTest::newRow("win home") << "Windows"
                                  << "ac_home" << QStringList{} << win(172);
        QTest::newRow("win menu") << "Windows"
                                  << "ac_menu" << QStringList{} << win(93);
        // On a platform with no rule of its own the call does nothing: no helper, no key, no error
        // and no log line.
        QTest::newRow("other system") << "FreeBSD"
                                      << "play_pause" << QStringList{} << QStringList{};
    }
    void mediaKeys() {
        QFETCH(QString, platform);
        QFETCH(QString, function);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, keys);
        StubTools tools({std::begin(ALL_TOOLS), std::end(ALL_TOOLS)});
        ScopedPlatform scoped(platform);
        RecordingHostInput keySender;
        // The controller gets a plain pointer to the key sender, so the sender is declared first
        // and outlives it.
        MediaController media(&keySender);
        LogCapture log;
        // The parentheses around media.*mediaFn(function) are required, because a call binds
        // tighter than the .* operator.
        QCOMPARE((media.*mediaFn(function))().error(), QString());
        QCOMPARE(tools.calls(), calls);
        QCOMPARE(keySender.events(), keys);
        // A media key that works leaves the log empty.
        QCOMPARE(log.lines(), QStringList());
    }

    // The stub exits with status 1 and the call still counts as a success. Volume steps differ:
    // there the same status gives a log line (see linuxFailures).
    void exitStatusIgnored() {
        StubTools tools({"playerctl"});
        qputenv("STUB_EXIT_playerctl", "1");
        ScopedPlatform scoped("Linux");
        MediaController media;
        QVERIFY(media.playPause().ok());
        QCOMPARE(tools.calls(), QStringList{"playerctl|play-pause"});
    }

    // On Linux a missing tool is reported by a log line and not by an error. The line names the
    // tool that the function needs, so play and seek share one text.
    void missingLinuxTool_data() {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("line");
        const QString playerctl = QStringLiteral("playerctl not found. Install it using: sudo apt install playerctl");
        QTest::newRow("play") << "play_pause" << playerctl;
        QTest::newRow("seek") << "fast_forward" << playerctl;
        // The two xdotool lines differ in the key they name, so Home and Menu each need their own
        // text.
        QTest::newRow("home") << "ac_home"
                              << "xdotool not found; install for Home key simulation or use on-ring only";
        QTest::newRow("menu") << "ac_menu"
                              << "xdotool not found; install for Menu key simulation or use on-ring only";
    }
    void missingLinuxTool() {
        QFETCH(QString, function);
        QFETCH(QString, line);
        // pactl is present but cannot serve media keys; the empty call list below shows that it is
        // not tried as a substitute.
        StubTools tools({"pactl"});
        ScopedPlatform scoped("Linux");
        MediaController media;
        LogCapture log;
        QVERIFY((media.*mediaFn(function))().ok());
        QCOMPARE(log.lines(), QStringList{line});
        QCOMPARE(tools.calls(), QStringList());
    }

    // A helper that never finishes is stopped after PROCESS_TIMEOUT_MS with an
    // "ERROR: " line naming it, instead of blocking the caller for good.
    // Media keys ignore the helper's outcome; volume steps check it.
    void stuckHelper_data() {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("lines");
        // The "2 s" here and in the last row follows from PROCESS_TIMEOUT_MS, so a change to that
        // limit changes these texts. Each row also waits that long, since its helper does not end
        // by itself.
        const QString stopped = QStringLiteral("ERROR: %1 did not finish within 2 s and was stopped");
        QTest::newRow("playerctl play") << "Linux"
                                        << "playerctl"
                                        << "play_pause" << QStringList{"playerctl|play-pause"}
                                        << QStringList{stopped.arg("playerctl")};
        QTest::newRow("osascript next") << "Darwin"
                                        << "osascript"
                                        << "next_track"
                                        << QStringList{"osascript|-e|tell application \"System Events\" to key code 17 "
                                                       "using {command down}"}
                                        << QStringList{stopped.arg("osascript")};
        // Two lines are expected, in this order: first the runner reports that it stopped the
        // tool, then the controller reports the failed step with the full command. The media rows
        // above have just the first.
        QTest::newRow("pactl volume up") << "Linux"
                                         << "pactl"
                                         << "volume up" << QStringList{"pactl|set-sink-volume|@DEFAULT_SINK@|+5%"}
                                         << QStringList{
                                                stopped.arg("pactl"),
                                                "Error increasing volume with pactl: Command 'pactl set-sink-volume "
                                                "@DEFAULT_SINK@ +5%' did not finish within 2 s"};
    }
    void stuckHelper() {
        QFETCH(QString, platform);
        QFETCH(QString, tool);
        QFETCH(QString, action);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, lines);
        StubTools tools({tool});
        // The variable name ends in the tool's own name, so the hang applies to the tool this row
        // installs.
        qputenv("STUB_HANG_" + tool.toLatin1(), "1");
        ScopedPlatform scoped(platform);
        LogCapture log;
        // The action is either a media function name or "volume up". The volume case has to be
        // picked out first, because mediaFn would turn that text into acMenu.
        if (action == "volume up") {
            VolumeController vc;
            // volumeUp's failure is checked through the log lines below, not through a returned
            // error.
            vc.volumeUp();
        } else {
            MediaController media;
            // The media function still returns success although its helper had to be stopped.
            QCOMPARE((media.*mediaFn(action))().error(), QString());
        }
        // A stopped helper appears in the list all the same, since the stub notes its call before
        // it hangs.
        QCOMPARE(tools.calls(), calls);
        QCOMPARE(log.lines(), lines);
    }

    // The time limit of the runner itself: the helper is killed, a checked
    // run fails, and its exit code reads as -1.
    void runProcessTimeLimit() {
        StubTools tools({"pactl"});
        qputenv("STUB_HANG_pactl", "1");
        LogCapture log;
        ProcessOptions options;
        // With checkExit set, being stopped at the limit counts as a failed run; the last step of
        // this test clears it again.
        options.checkExit = true;
        options.captureOutput = true;
        // A limit of 300 ms keeps the wait short, and the messages print it in seconds as 0.3.
        options.timeoutMs = 300;
        ProcessOutcome outcome;
        const auto error = runProcess("pactl", {"info"}, options, &outcome);
        // The returned error quotes the whole command with its arguments, while the log line names
        // just the tool.
        QCOMPARE(error.error(), QStringLiteral("Command 'pactl info' did not finish within 0.3 s"));
        // The outcome is filled in even though the run failed, so a caller can read the exit code
        // after an error.
        QCOMPARE(outcome.exitCode, -1);
        QCOMPARE(log.lines(), QStringList{"ERROR: pactl did not finish within 0.3 s and was stopped"});
        // Unchecked, the same stop is no failure.
        options.checkExit = false;
        // The 300 ms limit still applies here, so the helper is stopped again and the result is a
        // success all the same.
        QVERIFY(runProcess("pactl", {"info"}, options, &outcome).ok());
    }

    // On macOS a helper that cannot be started is returned as an error, where Linux logs a line
    // and returns success. Only the tool's name is looked for, so the rest of the message may
    // vary.
    void macWithoutOsascriptFails() {
        StubTools tools({});
        ScopedPlatform scoped("Darwin");
        MediaController media;
        const auto err = media.playPause();
        QVERIFY(!err.ok());
        QVERIFY2(err.error().contains(QLatin1String("osascript")), qPrintable(err.error()));
    }

    // --- volume --------------------------------------------------------------

    void linuxVolume_data() {
        // The first column lists the stubs to install, which is how a row picks pactl, amixer or
        // neither.
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("mute"); // STUB_PACTL_MUTE
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("lines");
        const QStringList both{"pactl", "amixer"};
        // When both tools are present pactl is used, and the list shows that amixer is not called
        // as well.
        QTest::newRow("up prefers pactl")
            << both << "up"
            << "" << QStringList{"pactl|set-sink-volume|@DEFAULT_SINK@|+5%"} << QStringList{};
        QTest::newRow("down prefers pactl")
            << both << "down"
            << "" << QStringList{"pactl|set-sink-volume|@DEFAULT_SINK@|-5%"} << QStringList{};
        // Muting through pactl takes two calls: the first reads the state, the second acts on the
        // answer. "no" leads to an explicit 1.
        QTest::newRow("mute an unmuted sink")
            << both << "mute"
            << "no" << QStringList{"pactl|get-sink-mute|@DEFAULT_SINK@", "pactl|set-sink-mute|@DEFAULT_SINK@|1"}
            << QStringList{};
        // The answer "yes" leads to "toggle" in the second call, where "no" leads to 1.
        QTest::newRow("unmute a muted sink")
            << both << "mute"
            << "yes" << QStringList{"pactl|get-sink-mute|@DEFAULT_SINK@", "pactl|set-sink-mute|@DEFAULT_SINK@|toggle"}
            << QStringList{};
        // The answer is compared without regard to case, so "YES" has the same effect as "yes".
        QTest::newRow("mute answer in capitals")
            << both << "mute"
            << "YES" << QStringList{"pactl|get-sink-mute|@DEFAULT_SINK@", "pactl|set-sink-mute|@DEFAULT_SINK@|toggle"}
            << QStringList{};
        // amixer takes the sign after the percentage, "5%+", where pactl takes it in front, "+5%".
        QTest::newRow("amixer up") << QStringList{"amixer"} << "up"
                                   << "" << QStringList{"amixer|set|Master|5%+"} << QStringList{};
        QTest::newRow("amixer down") << QStringList{"amixer"} << "down"
                                     << "" << QStringList{"amixer|set|Master|5%-"} << QStringList{};
        // amixer toggles in a single call without reading the state first, so this row needs no
        // mute answer.
        QTest::newRow("amixer mute") << QStringList{"amixer"} << "mute"
                                     << "" << QStringList{"amixer|set|Master|toggle"} << QStringList{};
        // The log is empty here because linuxVolume starts capturing after the controller is
        // built, and the warning about missing tools is given during construction.
        // linuxNeitherWarnsOnce captures it.
        QTest::newRow("neither") << QStringList{} << "up"
                                 << "" << QStringList{} << QStringList{};
    }
    void linuxVolume() {
        QFETCH(QStringList, present);
        QFETCH(QString, action);
        QFETCH(QString, mute);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, lines);
        StubTools tools(present);
        // A blank cell leaves the variable alone; those rows do not ask for the mute state.
        if (!mute.isEmpty())
            qputenv("STUB_PACTL_MUTE", mute.toUtf8());
        ScopedPlatform scoped("Linux");
        VolumeController vc;
        // Capturing starts after construction, so the lines compared below come from the volume
        // step alone.
        LogCapture log;
        if (action == "up")
            vc.volumeUp();
        else if (action == "down")
            vc.volumeDown();
        else
            vc.toggleMute();
        QCOMPARE(tools.calls(), calls);
        QCOMPARE(log.lines(), lines);
    }

    // The log has to be opened before the controller is built, because the warning comes from the
    // constructor. The two later calls add nothing, so one line covers the controller's whole
    // life.
    void linuxNeitherWarnsOnce() {
        StubTools tools({});
        ScopedPlatform scoped("Linux");
        LogCapture log;
        VolumeController vc;
        vc.volumeUp();
        vc.toggleMute();
        QCOMPARE(log.lines(),
                 QStringList{QStringLiteral(
                     "Warning: Neither pactl nor amixer found. Install PulseAudio or ALSA for volume control.")});
    }

    // Each line is made of the action, the tool, the full command and the exit status, so a change
    // to the arguments of a command changes the text expected here.
    void linuxFailures_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("line");
        QTest::newRow("pactl up") << "pactl"
                                  << "up"
                                  << "Error increasing volume with pactl: Command 'pactl set-sink-volume "
                                     "@DEFAULT_SINK@ +5%' returned non-zero exit status 1.";
        QTest::newRow("pactl down") << "pactl"
                                    << "down"
                                    << "Error decreasing volume with pactl: Command 'pactl set-sink-volume "
                                       "@DEFAULT_SINK@ -5%' returned non-zero exit status 1.";
        // The stub fails on its first call, which for mute is the reading of the state. The line
        // therefore names get-sink-mute, and no attempt to set the mute is reported.
        QTest::newRow("pactl mute") << "pactl"
                                    << "mute"
                                    << "Error toggling mute with pactl: Command 'pactl get-sink-mute "
                                       "@DEFAULT_SINK@' returned non-zero exit status 1.";
        QTest::newRow("amixer up") << "amixer"
                                   << "up"
                                   << "Error increasing volume with amixer: Command 'amixer set Master 5%+' "
                                      "returned non-zero exit status 1.";
        QTest::newRow("amixer mute") << "amixer"
                                     << "mute"
                                     << "Error toggling mute with amixer: Command 'amixer set Master toggle' "
                                        "returned non-zero exit status 1.";
    }
    void linuxFailures() {
        QFETCH(QString, tool);
        QFETCH(QString, action);
        QFETCH(QString, line);
        StubTools tools({tool});
        // The exit status is tied to the tool's name and applies to whatever command the action
        // sends.
        qputenv(QByteArray("STUB_EXIT_") + tool.toLatin1(), "1");
        ScopedPlatform scoped("Linux");
        VolumeController vc;
        LogCapture log;
        if (action == "up")
            vc.volumeUp();
        else if (action == "down")
            vc.volumeDown();
        else
            vc.toggleMute();
        // One failing step gives exactly one line, whichever action ran.
        QCOMPARE(log.lines(), QStringList{line});
    }

    // Volume steps add or take away 5 on a scale from 0 to 100, starting from the value that was
    // read. The setScript column holds the script that should follow.
    void macVolume_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("reading"); // STUB_OSA_VOLUME / STUB_OSA_MUTED
        QTest::addColumn<QString>("setExit"); // STUB_EXIT_SET_osascript
        QTest::addColumn<QString>("setScript");
        QTest::addColumn<QStringList>("lines");
        // 98 + 5 is 103, which is cut to 100.
        QTest::newRow("up from 98") << "up"
                                    << "98"
                                    << ""
                                    << "set volume output volume 100" << QStringList{};
        QTest::newRow("up from 40") << "up"
                                    << "40"
                                    << ""
                                    << "set volume output volume 45" << QStringList{};
        // 3 - 5 is -2, which is raised to 0.
        QTest::newRow("down from 3") << "down"
                                     << "3"
                                     << ""
                                     << "set volume output volume 0" << QStringList{};
        // A reading that is not a number counts as 50, so one step up gives 55.
        QTest::newRow("unreadable counts 50") << "up"
                                              << "missing value"
                                              << ""
                                              << "set volume output volume 55" << QStringList{};
        // An empty reading counts as 50 too, and one step down gives 45.
        QTest::newRow("empty counts 50") << "down"
                                         << ""
                                         << ""
                                         << "set volume output volume 45" << QStringList{};
        // For mute the reading is a truth value and the script sets its opposite, written with a
        // capital letter: "false" leads to True.
        QTest::newRow("mute") << "mute"
                              << "false"
                              << ""
                              << "set volume output muted True" << QStringList{};
        // Blanks, the line end and upper case in the answer are ignored, so this counts as muted
        // and the script sets False.
        QTest::newRow("unmute") << "mute"
                                << " TRUE \n"
                                << ""
                                << "set volume output muted False" << QStringList{};
        // The reading works and gives 10, so the script asks for 15; the set command then fails
        // with status 2, and the line carries that status.
        QTest::newRow("set fails") << "up"
                                   << "10"
                                   << "2"
                                   << "set volume output volume 15"
                                   << QStringList{"Error increasing volume on macOS: Command 'osascript -e set volume "
                                                  "output volume 15' returned non-zero exit status 2."};
        QTest::newRow("mute set fails") << "mute"
                                        << "true"
                                        << "1"
                                        << "set volume output muted False"
                                        << QStringList{"Error toggling mute on macOS: Command 'osascript -e set "
                                                       "volume output muted False' returned non-zero exit status 1."};
    }
    void macVolume() {
        QFETCH(QString, action);
        QFETCH(QString, reading);
        QFETCH(QString, setExit);
        QFETCH(QString, setScript);
        QFETCH(QStringList, lines);
        StubTools tools({"osascript"});
        // Mute and volume are read by different scripts, so the reading has to go into the
        // variable that belongs to the action.
        qputenv(action == "mute" ? "STUB_OSA_MUTED" : "STUB_OSA_VOLUME", reading.toUtf8());
        // This status applies to the set command alone, so the reading before it still succeeds. A
        // blank cell lets the set command succeed as well.
        if (!setExit.isEmpty())
            qputenv("STUB_EXIT_SET_osascript", setExit.toUtf8());
        ScopedPlatform scoped("Darwin");
        VolumeController vc;
        LogCapture log;
        if (action == "up")
            vc.volumeUp();
        else if (action == "down")
            vc.volumeDown();
        else
            vc.toggleMute();
        const QString read = action == "mute" ? QStringLiteral("osascript|-e|output muted of (get volume settings)")
                                              : QStringLiteral("osascript|-e|output volume of (get volume settings)");
        // Exactly two calls are expected, first the reading and then the setting. A set command
        // that fails is neither repeated nor followed by another.
        QCOMPARE(tools.calls(), (QStringList{read, "osascript|-e|" + setScript}));
        QCOMPARE(log.lines(), lines);
    }

    // The stub has 70 to offer but exits with status 1, so the answer is thrown away and 50 is
    // used: 50 - 5 gives 45, where 70 would have given 65.
    void macVolumeReadFailureCounts50() {
        StubTools tools({"osascript"});
        qputenv("STUB_OSA_VOLUME", "70");
        qputenv("STUB_EXIT_osascript", "1");
        // The set command gets a status of its own, so that the failure meant for the reading does
        // not reach it.
        qputenv("STUB_EXIT_SET_osascript", "0");
        ScopedPlatform scoped("Darwin");
        VolumeController vc;
        vc.volumeDown();
        // Index 1 is the set command, after the reading. value() gives an empty text if the list
        // is too short, so the test fails cleanly instead of stopping on a bad index.
        QCOMPARE(tools.calls().value(1), QStringLiteral("osascript|-e|set volume output volume 45"));
    }

    void windowsVolume_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<double>("start");
        QTest::addColumn<bool>("failReads");
        QTest::addColumn<QStringList>("calls");
        // On Windows the level runs from 0 to 1 in steps of 0.05. Here 0.97 + 0.05 is 1.02, which
        // is cut to 1.00.
        QTest::newRow("up to the top") << "up" << 0.97 << false << QStringList{"set-scalar 1.00"};
        QTest::newRow("up") << "up" << 0.40 << false << QStringList{"set-scalar 0.45"};
        // 0.02 - 0.05 is below zero, so the level is set to 0.00.
        QTest::newRow("down to zero") << "down" << 0.02 << false << QStringList{"set-scalar 0.00"};
        // When the level cannot be read it counts as 0.5, so one step up gives 0.55 and the 0.9
        // held by the fake plays no part.
        QTest::newRow("unreadable counts half") << "up" << 0.9 << true << QStringList{"set-scalar 0.55"};
        QTest::newRow("mute") << "mute" << 0.5 << false << QStringList{"set-mute 1"};
    }
    void windowsVolume() {
        QFETCH(QString, action);
        QFETCH(double, start);
        QFETCH(bool, failReads);
        QFETCH(QStringList, calls);
        ScopedPlatform scoped("Windows");
        auto fake = std::make_unique<FakeEndpointVolume>();
        fake->scalar = float(start);
        // The plain pointer is taken before ownership moves into the controller. Moving the owner
        // does not move the object, so the pointer stays valid while the controller holds it.
        FakeEndpointVolume* endpoint = fake.get();
        EndpointVolumeOpen open;
        open.endpoint = std::move(fake);
        VolumeController vc(std::move(open));
        // Reads start to fail after the controller is built, so the failure hits the volume step
        // and not the set-up.
        if (failReads) {
            endpoint->failReads = true;
        }
        LogCapture log;
        if (action == "up")
            vc.volumeUp();
        else if (action == "down")
            vc.volumeDown();
        else
            vc.toggleMute();
        // Levels are recorded with two decimals, which hides the rounding from turning the double
        // of the row into a float.
        QCOMPARE(endpoint->calls, calls);
        // A failed read is covered by the default level and leaves no line in the log.
        QCOMPARE(log.lines(), QStringList());
    }

    // Each failed write gives its own line, ending in the endpoint's error text. The mute is still
    // tried after the volume step has failed, so one failure does not switch the controller off.
    void windowsVolumeWriteFailure() {
        ScopedPlatform scoped("Windows");
        auto fake = std::make_unique<FakeEndpointVolume>();
        fake->failWrites = true;
        EndpointVolumeOpen open;
        open.endpoint = std::move(fake);
        VolumeController vc(std::move(open));
        LogCapture log;
        vc.volumeDown();
        vc.toggleMute();
        QCOMPARE(log.lines(), (QStringList{"Error decreasing volume on Windows: write failed",
                                           "Error toggling mute on Windows: write failed"}));
    }

    // The flag chooses between the two warnings, and both end in the error text given when the
    // endpoint was opened.
    void windowsWithoutEndpoint_data() {
        QTest::addColumn<bool>("librariesMissing");
        QTest::addColumn<QString>("line");
        QTest::newRow("libraries") << true << "Warning: Windows volume control dependencies not available: no dll";
        QTest::newRow("init") << false << "Warning: Failed to initialize Windows volume control: no dll";
    }
    void windowsWithoutEndpoint() {
        QFETCH(bool, librariesMissing);
        QFETCH(QString, line);
        ScopedPlatform scoped("Windows");
        LogCapture log;
        // No endpoint is put in here, so the controller has nothing to act on and gets just the
        // reason.
        EndpointVolumeOpen open;
        open.librariesMissing = librariesMissing;
        open.error = "no dll";
        VolumeController vc(std::move(open));
        vc.volumeUp();
        vc.toggleMute();
        // Two actions follow and still one line is expected: the missing endpoint is reported
        // once, and later calls do nothing without a message.
        QCOMPARE(log.lines(), QStringList{line});
    }
};

// No window system is needed, as this main creates a QCoreApplication. The moc output is included
// below because the test class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestMedia)
#include "test_media.moc"
