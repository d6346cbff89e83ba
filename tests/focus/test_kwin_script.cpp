// The KWin script of packaging/kwin, run in a JavaScript engine against a
// stand-in for KWin's `workspace` and `callDBus`: what it sends on window
// activations of Plasma 6 and Plasma 5.
#include <QFile>
#include <QJSEngine>
#include <QTest>

class TestKWinScript : public QObject {
    Q_OBJECT
private slots:
    void activations_data();
    void activations();
};

namespace {

// A signal with connect(), as KWin's scripting offers it, a workspace with
// the active window, and callDBus writing down its arguments.
const char STAND_IN[] = R"js(
var calls = [];
function callDBus() { calls.push(Array.prototype.slice.call(arguments)); }
function StandInSignal() { this.slots = []; }
StandInSignal.prototype.connect = function (f) { this.slots.push(f); };
StandInSignal.prototype.fire = function (w) { this.slots.forEach(function (f) { f(w); }); };
var workspace = {};
function window(desktop, cls, name, pid) {
    return { desktopFileName: desktop, resourceClass: cls, resourceName: name, pid: pid };
}
)js";

// Gives one line per call with the arguments joined by blanks. Numbers get a "#" in front, so a
// pid sent as the string "4242" reads differently from the number, which becomes "#4242".
QString describe(const QJSValue& calls) {
    QStringList out;
    const int n = calls.property(QStringLiteral("length")).toInt();
    for (int i = 0; i < n; ++i) {
        const QJSValue call = calls.property(quint32(i));
        QStringList args;
        const int m = call.property(QStringLiteral("length")).toInt();
        for (int j = 0; j < m; ++j) {
            const QJSValue a = call.property(quint32(j));
            args << (a.isNumber() ? QStringLiteral("#") + a.toString() : a.toString());
        }
        out << args.join(QLatin1Char(' '));
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace

void TestKWinScript::activations_data() {
    QTest::addColumn<QString>("plasma");    // "6": windowActivated/activeWindow; "5": clientActivated/activeClient
    QTest::addColumn<QString>("activated"); // the window activated, as JavaScript
    QTest::addColumn<QString>("sent");      // identifier and pid of the second call

    QTest::newRow("desktop-file id") << "6"
                                     << "window('org.mozilla.firefox', 'firefox', 'Navigator', 4242)"
                                     << "org.mozilla.firefox #4242";
    QTest::newRow("no desktop file: the window class") << "6"
                                                       << "window('', 'libreoffice', 'soffice', 77)"
                                                       << "libreoffice #77";
    // The doubled backslash leaves \n for JavaScript to read, so the id really contains a line
    // break there. The expected call falls back to the window class "slides".
    QTest::newRow("an unusable id is skipped") << "6"
                                               << "window('bad\\nname', 'slides', '', 5)"
                                               << "slides #5";
    // The blank before "#0" belongs to the result: an empty identifier joined with the pid 0 gives
    // exactly that text.
    QTest::newRow("nothing usable, no pid") << "6"
                                            << "window(undefined, null, '', undefined)"
                                            << " #0";
    QTest::newRow("no active window") << "6"
                                      << "null"
                                      << " #0";
    QTest::newRow("Plasma 5") << "5"
                              << "window('org.kde.konsole', 'konsole', 'konsole', 12)"
                              << "org.kde.konsole #12";
}

void TestKWinScript::activations() {
    QFETCH(QString, plasma);
    QFETCH(QString, activated);
    QFETCH(QString, sent);
    QFile file(QStringLiteral(VAREK_KWIN_SCRIPT));
    QVERIFY2(file.open(QIODevice::ReadOnly), VAREK_KWIN_SCRIPT);
    const QString script = QString::fromUtf8(file.readAll());

    QJSEngine engine;
    QJSValue result = engine.evaluate(QString::fromLatin1(STAND_IN));
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
    // Only the signal and the property of one Plasma version exist in the workspace, so the script
    // has to find out which pair it is dealing with. The "kate" window is already active before
    // the script is loaded.
    const QString setUp = plasma == QLatin1String("6")
                              ? QStringLiteral("workspace.windowActivated = new StandInSignal();"
                                               "workspace.activeWindow = window('kate', 'kate', 'kate', 1);")
                              : QStringLiteral("workspace.clientActivated = new StandInSignal();"
                                               "workspace.activeClient = window('kate', 'kate', 'kate', 1);");
    QVERIFY(!engine.evaluate(setUp).isError());
    result = engine.evaluate(script, QStringLiteral("main.js"));
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
    const QString signal =
        plasma == QLatin1String("6") ? QStringLiteral("windowActivated") : QStringLiteral("clientActivated");
    // Passing both values to a single arg() call fills %1 and %2 in one pass, so a percent sign
    // within the window text would not be replaced again. The "no active window" row becomes
    // workspace.windowActivated.fire(null);
    result = engine.evaluate(QStringLiteral("workspace.%1.fire(%2);").arg(signal, activated));
    QVERIFY2(!result.isError(), qPrintable(result.toString()));

    // Service, path, interface and method are the first four arguments of both calls; the
    // identifier and the pid follow. As the whole text is compared, a third call or a missing one
    // fails as well.
    const QString prefix = QStringLiteral(
        "io.github.orbelune.VarekStudio /Focus io.github.orbelune.VarekStudio.Focus SetFocusedApplication ");
    // The window active when the script starts, then the activated one.
    QCOMPARE(describe(engine.globalObject().property(QStringLiteral("calls"))),
             prefix + QStringLiteral("kate #1\n") + prefix + sent);
}

QTEST_GUILESS_MAIN(TestKWinScript)
#include "test_kwin_script.moc"
