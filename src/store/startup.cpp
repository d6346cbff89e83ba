/*
 * Stores two yes/no preferences about running in the background and manages the desktop entry that
 * starts the program at login. The preferences go through prefs and read as false until set. The
 * login setting has no stored flag: the file at autostartPath() is itself the setting, so the
 * query, the write and the removal must all use that one path.
 */
#include "store/startup.h"

#include "store/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace varek::startup {

bool keepRunningInBackground() {
    return prefs::value(QString::fromLatin1(KEY_KEEP_RUNNING_IN_BACKGROUND), false).toBool();
}

void setKeepRunningInBackground(bool on) {
    prefs::setValue(QString::fromLatin1(KEY_KEEP_RUNNING_IN_BACKGROUND), on);
}

bool backgroundNoticeShown() {
    return prefs::value(QString::fromLatin1(KEY_BACKGROUND_NOTICE_SHOWN), false).toBool();
}

void setBackgroundNoticeShown() {
    prefs::setValue(QString::fromLatin1(KEY_BACKGROUND_NOTICE_SHOWN), true);
}

QString autostartPath() {
    // The XDG base directory rule: a relative XDG_CONFIG_HOME is ignored.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset variable reads as empty and takes the same fallback: with home /home/u, config
    // becomes /home/u/.config.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/") + QString::fromLatin1(APPLICATION_ID) + QStringLiteral(".desktop");
}

QByteArray autostartEntry() {
    return QByteArrayLiteral("[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Varek Studio\n"
                             "Comment=Keeps the Varek Ring's gestures working, in the tray\n"
                             "Exec=") +
           QByteArray(AUTOSTART_EXEC) +
           QByteArrayLiteral("\n"
                             "Icon=io.github.orbelune.VarekStudio\n"
                             "Terminal=false\n"
                             "NoDisplay=true\n"
                             "X-GNOME-Autostart-enabled=true\n");
}

bool startsAtLogin() {
    // Only existence counts; an entry whose text was edited to disable it still reads as on.
    return QFileInfo::exists(autostartPath());
}

Result<void> setStartsAtLogin(bool on) {
    const QString path = autostartPath();
    if (!on) {
        // An entry that is already absent counts as success, so switching off twice is harmless.
        if (!QFileInfo::exists(path) || QFile::remove(path))
            return Result<void>::success();
        return Result<void>::failure(QStringLiteral("Cannot remove %1").arg(path));
    }
    // QSaveFile does not create missing directories; mkpath also succeeds when the directory
    // already exists.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return Result<void>::failure(QStringLiteral("Cannot create %1").arg(QFileInfo(path).absolutePath()));
    QSaveFile file(path);
    // The target is replaced only by commit(), so a failed write leaves an earlier entry intact.
    if (!file.open(QIODevice::WriteOnly) || file.write(autostartEntry()) < 0 || !file.commit())
        return Result<void>::failure(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    return Result<void>::success();
}

} // namespace varek::startup
