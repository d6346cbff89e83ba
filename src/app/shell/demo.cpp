/*
 * Prepares the application's options so that it runs against a virtual ring with its own storage,
 * then places and shows the panel that drives that ring. The session must be built before the core
 * takes the options, and showPanel() needs the central still alive, since it reaches the ring
 * through a borrowed pointer.
 */
#include "app/shell/demo.h"

#include "app/demo/demopanel.h"
#include "link/virtualcentral.h"

#include <QCoreApplication>
#include <QDir>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace varek {

bool demoRequested() {
    const QByteArray v = qgetenv("VAREK_STUDIO_DEMO");
    // Unset, empty and "0" mean no; any other value, even "false", turns the demo on.
    return !v.isEmpty() && v != "0";
}

QString demoDataDir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Orbelune/VarekStudio/demo");
}

DemoSession::DemoSession(AppCoreOptions& options) {
    const QString dir = demoDataDir();
    QDir().mkpath(dir);
    // QSettings objects that already exist keep their old path, so this has to run before the
    // first one is created.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir);
    options.settingsPath = dir + QStringLiteral("/settings.json");
    auto central = std::make_unique<VirtualBleCentral>();
    central->setScanDuration(std::chrono::milliseconds(600));
    // Taken before the move, which leaves the local pointer null.
    m_central = central.get();
    options.central = std::move(central);
}

DemoSession::~DemoSession() {
    // The QPointer is null if the panel is already gone, and deleting null does nothing.
    delete m_panel;
}

DemoPlacement demoPlacement(const QRect& available, const QRect& windowFrame, const QSize& panel) {
    constexpr int gap = 12;
    const int right = available.left() + available.width(); // one past the last column
    // QRect::right() is the last column inside, hence the + 1. With a screen 1920 wide from 0, a
    // window at 100 that is 800 wide and a panel of 300, the sum is 1212, so the window stays and
    // the panel goes to 912.
    if (windowFrame.right() + 1 + gap + panel.width() <= right)
        return {windowFrame.topLeft(), QPoint(windowFrame.right() + 1 + gap, windowFrame.top())};
    // On a screen 1000 wide, a window at 100 that is 600 wide and a panel of 300 would need 1012.
    // The pair takes 912, so the panel goes to 44 and the window to 356.
    const int total = panel.width() + gap + windowFrame.width();
    const int panelX = available.left() + std::max(0, (available.width() - total) / 2);
    const int windowX = std::max(available.left(), std::min(panelX + panel.width() + gap, right - windowFrame.width()));
    return {QPoint(windowX, windowFrame.top()),
            QPoint(std::max(available.left(), windowX - gap - panel.width()), windowFrame.top())};
}

void DemoSession::showPanel(QWidget* beside) {
    m_panel = new DemoPanel(*m_central->ring());
    const DemoPlacement place =
        demoPlacement(beside->screen()->availableGeometry(), beside->frameGeometry(), m_panel->frameGeometry().size());
    beside->move(place.window);
    m_panel->move(place.panel);
    m_panel->show();
}

void quitAfterFromEnvironment() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("VAREK_STUDIO_QUIT_AFTER_MS", &ok);
    // A missing, non-numeric or negative value sets no timer; 0 quits as soon as the event loop
    // runs.
    if (ok && ms >= 0)
        QTimer::singleShot(ms, qApp, &QCoreApplication::quit);
}

} // namespace varek
