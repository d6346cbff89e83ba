// varekctl action run [--record] JSON
// varekctl action report HEX [--record]
//
// run: JSON is one gesture setting record ({"selected": "radioKeyboard",
// "keySequence": "Ctrl+C"}) or a list of macro steps, given inline, or "-"
// to read it from standard input.  It runs through the same runner as the
// app, on this machine's display, and prints the same lines; a failed action
// prints "Notification Handler Error: <text>" and exits 1.
// report: replays one pointer report (6 bytes as hex, e.g. 030a00000000)
// and prints the last-gesture text it sets.
// --record sends nothing to the host and prints each input event instead.
// Without it both need the host input module (Linux): when it cannot be
// loaded, "varekctl action: the host input module cannot be loaded (...)"
// and exit 1.
// forget-permission: drops the desktop portal's stored restore token, so the
// desktop asks again before the next input session (Wayland).

#include "command.h"
#include "host_input_factory.h"

#include "actions/host_actions.h"
#ifdef VAREK_PORTAL_INPUT
#include "actions/portal/portal_token.h"
#endif
#include "actions/recording/recording_host_input.h"
#include "protocol/log.h"
#include "store/settings_json.h"

#include <QFile>
#include <QTextStream>

namespace {

using json = nlohmann::ordered_json;

const char* const USAGE = "usage: varekctl action run [--record] (JSON | -)\n"
                          "       varekctl action report [--record] HEX\n"
                          "       varekctl action forget-permission\n";

int usageError(const QString& message) {
    QTextStream(stderr) << "varekctl action: " << message << "\n" << USAGE;
    return 2;
}

int failure(const QString& message) {
    QTextStream(stderr) << "varekctl action: " << message << "\n";
    return 1;
}

struct Setup {
    varek::RecordingHostInput* recording = nullptr;
    std::unique_ptr<varek::HostActions> actions; // null when this machine's input cannot be used
    QString error;
};

Setup makeActions(bool record, varek::ProfileAccessor profile) {
    Setup setup;
    varek::HostActionsOptions options;
    if (record) {
        auto input = std::make_unique<varek::RecordingHostInput>();
        setup.recording = input.get();
        options.sleep = input->sleeper();
        options.virtualKeys = input.get();
        options.input = std::move(input);
    } else {
        options.input = varekctl::makeHostInput(&setup.error);
        if (!options.input)
            return setup;
    }
    setup.actions = std::make_unique<varek::HostActions>(std::move(profile), std::move(options));
    if (setup.recording)
        setup.recording->clear(); // the release of all buttons at start
    return setup;
}

void printEvents(const Setup& setup) {
    if (!setup.recording)
        return;
    for (const QString& event : setup.recording->events())
        varek::logLine(QStringLiteral("EVENT: ") + event);
}

int run(QStringList args) {
    const bool record = args.removeAll(QStringLiteral("--record")) > 0;
    if (args.size() != 1)
        return usageError(QStringLiteral("expected one JSON argument"));
    QByteArray text = args.first().toUtf8();
    if (args.first() == QLatin1String("-")) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            return usageError(QStringLiteral("cannot read standard input"));
        text = in.readAll();
    }
    // The settings reader: strict, nothing but white space after the value,
    // and no deeper nesting than a settings file may have.
    auto parsed = varek::parseJsonText(text);
    if (!parsed)
        return usageError(QStringLiteral("not valid JSON"));
    json value = std::move(*parsed);
    if (value.is_array())
        value = json{{"selected", "radioMacro"}, {"macros", value}};
    if (!value.is_object())
        return usageError(QStringLiteral("expected a gesture setting record or a list of macro steps"));

    // One profile holding just this record, run as a gesture would be.
    const json profile = json{{"actionVarekctl", value}};
    Setup setup = makeActions(record, [&profile]() { return &profile; });
    if (!setup.actions)
        return failure(setup.error);
    const auto done = setup.actions->runner().runGesture(QStringLiteral("actionVarekctl"));
    printEvents(setup);
    if (!done) {
        varek::logLine(QStringLiteral("Notification Handler Error: ") + done.error());
        return 1;
    }
    return 0;
}

int report(QStringList args) {
    const bool record = args.removeAll(QStringLiteral("--record")) > 0;
    if (args.size() != 1)
        return usageError(QStringLiteral("expected one report in hex"));
    const QByteArray bytes = QByteArray::fromHex(args.first().toLatin1());
    if (bytes.isEmpty() || bytes.size() * 2 != args.first().size())
        return usageError(QStringLiteral("not a hex string"));
    Setup setup = makeActions(record, []() -> const json* { return nullptr; });
    if (!setup.actions)
        return failure(setup.error);
    QObject::connect(&setup.actions->mouse(), &varek::MouseController::lastGestureText,
                     [](const QString& text) { varek::logLine(QStringLiteral("LAST GESTURE: ") + text); });
    const auto done = setup.actions->mouse().handlePointerReport(bytes);
    printEvents(setup);
    if (!done) {
        varek::logLine(QStringLiteral("Notification Handler Error: ") + done.error());
        return 1;
    }
    return 0;
}

int mainAction(const QStringList& args) {
    if (args.isEmpty())
        return usageError(QStringLiteral("missing subcommand"));
    const QString sub = args.first();
    if (sub == QLatin1String("run"))
        return run(args.mid(1));
    if (sub == QLatin1String("report"))
        return report(args.mid(1));
    if (sub == QLatin1String("forget-permission")) {
        if (args.size() != 1)
            return usageError(QStringLiteral("forget-permission takes no arguments"));
#ifdef VAREK_PORTAL_INPUT
        varek::forgetPortalRestoreToken();
        varek::logLine(QStringLiteral("The desktop's input permission was forgotten; it asks again next time."));
        return 0;
#else
        return usageError(QStringLiteral("forget-permission: no desktop portal on this platform"));
#endif
    }
    return usageError(QStringLiteral("unknown subcommand '%1'").arg(sub));
}

const bool registered = varekctl::registerCommand(
    {QStringLiteral("action"),
     QStringLiteral("action run [--record] JSON    run a gesture setting record or macro steps on this host\n"
                    "  action report [--record] HEX  replay one pointer report\n"
                    "  action forget-permission      forget the desktop's input permission (Wayland)"),
     mainAction});

} // namespace
