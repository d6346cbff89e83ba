#include "app/shell/demo.h"

#include "app/demo/demopanel.h"
#include "app/virtualcentral.h"

#include <QCoreApplication>
#include <QDir>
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
    const QRect frame = beside->frameGeometry();
    m_panel->move(frame.right() + 12 > 0 ? frame.right() - m_panel->width() : 0, frame.top());
    m_panel->show();
}

void quit_after_from_environment() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("VAREK_STUDIO_QUIT_AFTER_MS", &ok);
    if (ok && ms >= 0)
        QTimer::singleShot(ms, qApp, &QCoreApplication::quit);
}

} // namespace varek
