// varekctl settings show [--file F]   print the settings document
// varekctl settings save [--file F]   write a JSON object from stdin, encrypted

#include "command.h"

#include "store/resource_path.h"
#include "store/settings_crypto.h"
#include "store/settings_json.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace {

// Exit status 2 marks a wrong command line, while fail() returns 1 for a request that was
// understood but could not be carried out.
int usageError(const QString& message) {
    QTextStream err(stderr);
    err << "varekctl settings: " << message << "\n"
        << "usage: varekctl settings show|save [--file FILE]\n";
    return 2;
}

int fail(const QString& message) {
    QTextStream(stderr) << "varekctl settings: " << message << "\n";
    return 1;
}

int show(const QString& path) {
    QFile f(path);
    // isFile() turns away a directory or a missing path before open() is tried; a symbolic link to
    // a regular file passes.
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(path));
    const QByteArray bytes = f.readAll();
    // readAll() returns whatever it got and has no failure value, so a read that broke off midway
    // shows up only in error().
    if (f.error() != QFileDevice::NoError)
        return fail(QStringLiteral("cannot read %1").arg(path));
    const auto doc = varek::decodeSettingsBytes(bytes);
    if (!doc) {
        // Decoding gives no reason when it fails. Bytes that begin with the magic are in the
        // encrypted form, so the key is blamed; other bytes are reported as not being a settings
        // document.
        if (bytes.startsWith(varek::SETTINGS_MAGIC))
            return fail(QStringLiteral("%1 cannot be decrypted with the current settings key").arg(path));
        return fail(QStringLiteral("%1 does not hold a settings document").arg(path));
    }
    const QByteArray text = varek::dumpSettingsJson(*doc) + '\n';
    // Writing by length passes the bytes on unchanged, with no text conversion.
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fflush(stdout);
    return 0;
}

int save(const QString& path) {
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read standard input"));
    const auto doc = varek::parseJsonText(in.readAll());
    // Valid JSON such as [1,2] or "x" is refused here too, before saveSettingsJson() is called.
    if (!doc || !doc->is_object())
        return fail(QStringLiteral("standard input is not a JSON object"));
    if (const auto saved = varek::saveSettingsJson(*doc, path); !saved)
        return fail(QStringLiteral("cannot write %1: %2").arg(path, saved.error()));
    return 0;
}

int run(const QStringList& args) {
    if (args.isEmpty())
        return usageError(QStringLiteral("missing subcommand"));
    const QString sub = args.first();
    QString file;
    for (int i = 1; i < args.size(); ++i) {
        // A trailing --file with no value fails this test and ends in the "unexpected argument"
        // branch. If the option is repeated, the last one wins.
        if (args[i] == QLatin1String("--file") && i + 1 < args.size())
            file = args[++i];
        else if (args[i].startsWith(QLatin1String("--file=")))
            file = args[i].mid(7);
        else
            return usageError(QStringLiteral("unexpected argument '%1'").arg(args[i]));
    }
    // An empty value, as in "--file=", counts as no file given and selects the default path.
    if (file.isEmpty())
        file = varek::getSettingsPath();
    if (sub == QLatin1String("show"))
        return show(file);
    if (sub == QLatin1String("save"))
        return save(file);
    return usageError(QStringLiteral("unknown subcommand '%1'").arg(sub));
}

// The variable exists for its initialiser, which adds the command to the registry before main()
// looks it up.
const bool registered = varekctl::registerCommand(
    {QStringLiteral("settings"),
     QStringLiteral("settings show [--file F]   print the settings document\n"
                    "  settings save [--file F]   write a JSON object read from stdin, encrypted"),
     run});

} // namespace
