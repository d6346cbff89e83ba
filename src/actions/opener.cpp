/*
 * Checks that a path exists, then hands it to the shell on Windows or to a helper program started
 * detached elsewhere.
 */
#include "actions/opener.h"

#include "actions/hostinput.h"
#include "actions/process_runner.h"
#include "protocol/log.h"
#include "protocol/platform.h"

#include <QFileInfo>
#include <QProcess>

namespace varek {

bool DefaultDesktopOpener::openPath(const QString& path) {
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    // Absolute, so the helper can never read the path as one of its options.
    const QString absolute = info.absoluteFilePath();
    if (isWindows())
        return platformShellOpen(absolute.toStdString()).ok();
    const QString helper = findProgram(isDarwin() ? QStringLiteral("open") : QStringLiteral("xdg-open"));
    if (helper.isEmpty())
        return false;
    // True only means that the helper was started. What it does with the path, and its exit code,
    // are not seen here.
    return QProcess::startDetached(helper, {absolute});
}

void runOpenApp(DesktopOpener& opener, const QString& appPath) {
    if (!opener.openPath(appPath))
        logLine(QStringLiteral("Failed to open: ") + appPath);
}

} // namespace varek
