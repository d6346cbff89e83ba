#include "store/resource_path.h"

#include "protocol/platform.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

// Where an installed prefix keeps the program's data, relative to the
// directory of its executables (the build sets it from the install layout).
#ifndef VAREK_INSTALLED_DATA_FROM_BIN
#define VAREK_INSTALLED_DATA_FROM_BIN "../share/varek-studio"
#endif

namespace varek {

namespace {

QString& executableDirOverride() {
    static QString dir;
    return dir;
}

int& writableOverride() {
    static int value = -1;
    return value;
}

QString executableDir() {
    if (!executableDirOverride().isEmpty())
        return executableDirOverride();
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // No application object (early start-up, some tools): the running
    // executable, where the system tells us.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (self.exists())
        return QFileInfo(self.symLinkTarget()).absolutePath();
    return QDir::currentPath();
}

// Running from an AppImage: the image's runtime exports APPIMAGE and APPDIR
// and the executable lies inside APPDIR.
bool runsFromAppImage(const QString& exeDir) {
    const QString appDir = qEnvironmentVariable("APPDIR");
    if (qEnvironmentVariableIsEmpty("APPIMAGE") || appDir.isEmpty())
        return false;
    const QString root = QDir(appDir).absolutePath();
    const QString exe = QDir(exeDir).absolutePath();
    return exe == root || exe.startsWith(root + QLatin1Char('/'));
}

// The data directory of an installed prefix (<prefix>/bin/varek-studio ->
// <prefix>/share/varek-studio), found relative to the executable so that a
// prefix moved elsewhere still works; empty when there is none.
QString installedDataDir(const QString& exeDir) {
    const QString dir = QDir::cleanPath(QDir(exeDir).absoluteFilePath(QStringLiteral(VAREK_INSTALLED_DATA_FROM_BIN)));
    return QFileInfo(dir).isDir() ? dir : QString();
}

bool isMacBundle(const QString& exeDir) {
    return isDarwin() && exeDir.contains(QLatin1String("Contents/MacOS"));
}

// Copies `from` to `to` if `to` does not exist yet, keeping the times; the
// copy is made writable by its owner (the source may be read-only).  A
// failed copy is ignored.
void copyOnce(const QString& from, const QString& to) {
    if (QFileInfo::exists(to) || !QFileInfo(from).isFile())
        return;
    if (!QFile::copy(from, to))
        return;
    QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QFileInfo src(from);
    QFile copy(to);
    if (copy.open(QIODevice::ReadWrite)) {
        copy.setFileTime(src.lastModified(), QFileDevice::FileModificationTime);
        copy.setFileTime(src.lastRead(), QFileDevice::FileAccessTime);
    }
}

// Whether a file can be created in `dir`.  Asked by trying: permission bits
// say too little (on Windows they only reflect the read-only attribute, so
// "C:/Program Files/..." looks writable; some file systems refuse new files
// whatever the bits say).
bool canCreateFilesIn(const QString& dir) {
    if (!QFileInfo(dir).isDir())
        return false;
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".varek-write-probe-XXXXXX")));
    return probe.open(); // removed again when `probe` goes
}

QString settingsIn(const QString& dir, const QString& resourceDir) {
    QDir().mkpath(dir);
    const QString target = QDir(dir).filePath(QStringLiteral("settings.json"));
    copyOnce(QDir(resourceDir).filePath(QStringLiteral("settings.json")), target);
    return target;
}

} // namespace

void setExecutableDirForTests(const QString& dir) {
    executableDirOverride() = dir;
}
void setResourceDirWritableForTests(int writable) {
    writableOverride() = writable;
}

QString resourceDir() {
    const QString exeDir = executableDir();
    if (runsFromAppImage(exeDir)) {
        // An image made from an installed tree (APPDIR/usr/bin, .../share)
        // keeps its data there; the image's own files only, never a
        // directory outside the mount.
        const QString data = installedDataDir(exeDir);
        const QString root = QDir(qEnvironmentVariable("APPDIR")).absolutePath();
        if (!data.isEmpty() && data.startsWith(root + QLatin1Char('/')))
            return data;
        return exeDir;
    }
    if (isMacBundle(exeDir)) {
        const QString res = QDir::cleanPath(exeDir + QStringLiteral("/../Resources"));
        if (QFileInfo(res).isDir())
            return res;
        return exeDir;
    }
    const QString data = installedDataDir(exeDir);
    return data.isEmpty() ? exeDir : data;
}

QString resourcePath(const QString& relative) {
    return QDir(resourceDir()).filePath(relative);
}

QString userDataDir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Orbelune/VarekStudio");
}

QString getSettingsPath() {
    const QString exeDir = executableDir();
    const QString resDir = resourceDir();
    if (!runsFromAppImage(exeDir) && isMacBundle(exeDir)) {
        const QString dir = QDir::homePath() + QStringLiteral("/Library/Application Support/VarekStudio");
        return settingsIn(dir, resDir);
    }
    // An installed prefix: its data directory is shared by every user of
    // the program (and writable by root, or by the owner of a prefix in a
    // home directory), so the settings are always the user's own.
    if (!runsFromAppImage(exeDir) && !installedDataDir(exeDir).isEmpty())
        return settingsIn(userDataDir(), resDir);
    const bool writable = writableOverride() >= 0 ? writableOverride() == 1 : canCreateFilesIn(resDir);
    if (writable)
        return QDir(resDir).filePath(QStringLiteral("settings.json"));
    // A read-only install: saves there would all fail and every change
    // would be lost at the next start.
    return settingsIn(userDataDir(), resDir);
}

} // namespace varek
