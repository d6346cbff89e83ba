/*
 * Names the operating system, letting a process-wide override win over the kernel type Qt reports;
 * an empty override means none is set.
 */
#include "protocol/platform.h"

#include <QSysInfo>

namespace varek {

static QString& overrideSlot() {
    static QString name;
    return name;
}

static QString realSystem() {
    const QString kernel = QSysInfo::kernelType(); // "linux", "darwin", "winnt", ...
    if (kernel == QLatin1String("darwin"))
        return QStringLiteral("Darwin");
    if (kernel == QLatin1String("winnt"))
        return QStringLiteral("Windows");
    if (kernel == QLatin1String("linux"))
        return QStringLiteral("Linux");
    // Other kernels keep Qt's own spelling, so "freebsd" matches none of isDarwin(), isWindows()
    // and isLinux().
    return kernel;
}

QString platformSystem() {
    const QString& o = overrideSlot();
    return o.isEmpty() ? realSystem() : o;
}

void setPlatformSystem(const QString& name) {
    overrideSlot() = name;
}

} // namespace varek
