/*
 * Holds what the backends share: setCurrent() stores and announces a focus, and two helpers gather
 * its names.
 */
#include "focus/focustracker.h"

#include <QFile>
#include <QFileInfo>

namespace varek {

void FocusTracker::setCurrent(FocusedApp app) {
    // The pid is compared too, so the same names under another pid are announced.
    if (app == m_current)
        return;
    m_current = std::move(app);
    emit focusChanged(m_current);
}

void addFocusName(QStringList& names, const QString& name) {
    if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive))
        names.append(name);
}

QString executableNameOfProcess(qint64 pid) {
    if (pid <= 0)
        return QString();
    QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    // A program replaced on disk while it runs.
    const QLatin1String deleted(" (deleted)");
    // Without this, "/usr/bin/foo (deleted)" would give "foo (deleted)" and match no key "foo".
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return target.isEmpty() ? QString() : QFileInfo(target).baseName();
}

} // namespace varek
