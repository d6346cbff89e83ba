#include "app/shell/demo.h"

#include "app/demo/demopanel.h"
#include "app/virtualcentral.h"

#include <QCoreApplication>
#include <QDir>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QWidget>

namespace varek {

bool demo_requested() {
    const QByteArray v = qgetenv("VAREK_STUDIO_DEMO");
    return !v.isEmpty() && v != "0";
}

QString demo_data_dir() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Orbelune/VarekStudio/demo");
}

DemoSession::DemoSession(AppCoreOptions& options) {
    const QString dir = demo_data_dir();
    QDir().mkpath(dir);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir);
    options.settingsPath = dir + QStringLiteral("/settings.json");
    auto central = std::make_unique<VirtualBleCentral>();
    central->setScanDuration(std::chrono::milliseconds(600));
    m_central = central.get();
    options.central = std::move(central);
}

DemoSession::~DemoSession() {
    delete m_panel;
}

void DemoSession::showPanel(QWidget* beside) {
    m_panel = new DemoPanel(*m_central->ring());
    // Beside the main window when the screen has room, else at its left edge.
    const QRect frame = beside->frameGeometry();
    const QRect screen = beside->screen()->availableGeometry();
    int x = frame.right() + 12;
    if (x + m_panel->width() > screen.right())
        x = std::max(screen.left(), frame.left() - 12 - m_panel->width());
    m_panel->move(x, frame.top());
    m_panel->show();
}

void quit_after_from_environment() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("VAREK_STUDIO_QUIT_AFTER_MS", &ok);
    if (ok && ms >= 0)
        QTimer::singleShot(ms, qApp, &QCoreApplication::quit);
}

} // namespace varek
