// varekctl paths   where this installation keeps its files
//
//   resources: DIR
//   assets: DIR (N animations)        or  assets: DIR (missing)
//   settings: FILE
//   settings key: environment         or  settings key: FILE (deployment file)
//                                     or  settings key: FILE (per-user file[, not created yet])
//
// The places are the ones varek-studio beside this varekctl uses.  Exit
// status 1 when no animation is found there, 2 for bad usage.  The key pair
// itself is never printed, and no key file is created.

#include "command.h"

#include "store/key_material.h"
#include "store/resource_path.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace {

QString keyLine() {
    if (!qEnvironmentVariableIsEmpty(varek::SETTINGS_PASSPHRASE_ENV) &&
        !qEnvironmentVariableIsEmpty(varek::SETTINGS_SALT_ENV))
        return QStringLiteral("environment");
    const QString deployment = varek::resourcePath(QLatin1String(varek::SETTINGS_KEY_FILE_NAME));
    if (varek::readSettingsKeyFile(deployment))
        return deployment + QStringLiteral(" (deployment file)");
    const QString user = varek::userSettingsKeyPath();
    return user + (QFileInfo::exists(user) ? QStringLiteral(" (per-user file)")
                                           : QStringLiteral(" (per-user file, not created yet)"));
}

int run(const QStringList& args) {
    if (!args.isEmpty()) {
        QTextStream(stderr) << "varekctl paths: unexpected argument '" << args.first() << "'\n"
                            << "usage: varekctl paths\n";
        return 2;
    }
    QTextStream out(stdout);
    const QString assets = varek::resourcePath(QStringLiteral("assets"));
    const int animations = QDir(assets).entryList({QStringLiteral("*.gif")}, QDir::Files).size();
    out << "resources: " << varek::resourceDir() << "\n";
    const bool found = animations > 0;
    if (found)
        out << "assets: " << assets << " (" << animations << " animations)\n";
    else
        out << "assets: " << assets << " (missing)\n";
    out << "settings: " << varek::getSettingsPath() << "\n";
    out << "settings key: " << keyLine() << "\n";
    return found ? 0 : 1;
}

const bool registered = varekctl::registerCommand(
    {QStringLiteral("paths"),
     QStringLiteral("paths                      where the animations, the settings file and its key are"), run});

} // namespace
