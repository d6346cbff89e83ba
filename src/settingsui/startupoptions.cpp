/*
 * Ties two check boxes to the stored startup settings. A toggle is written at once, and refresh()
 * reads both settings back when the object is built, when the page is shown and after a
 * start-at-login change.
 */
#include "settingsui/startupoptions.h"

#include "store/startup.h"
#include "ui/toast.h"

#include <QCheckBox>
#include <QEvent>
#include <QSignalBlocker>

namespace varek {

StartupOptions::StartupOptions(QCheckBox* keepInBackground, QCheckBox* startAtLogin, QWidget* page, Toast& toast,
                               QObject* parent)
    : QObject(parent), m_background(keepInBackground), m_login(startAtLogin), m_page(page), m_toast(toast) {
    refresh();
    connect(m_background, &QCheckBox::toggled, this, [](bool on) { startup::setKeepRunningInBackground(on); });
    connect(m_login, &QCheckBox::toggled, this, &StartupOptions::setStartAtLogin);
    if (m_page)
        m_page->installEventFilter(this);
}

void StartupOptions::refresh() {
    // Without the blockers, setChecked() would emit toggled and write back the values just read,
    // and setStartAtLogin() would be entered again from its own refresh().
    const QSignalBlocker b1(m_background);
    const QSignalBlocker b2(m_login);
    m_background->setChecked(startup::keepRunningInBackground());
    m_login->setChecked(startup::startsAtLogin());
}

void StartupOptions::setStartAtLogin(bool on) {
    if (const auto written = startup::setStartsAtLogin(on); !written)
        m_toast.showMessage(written.error());
    // After a failed write this puts the box back to the actual state.
    refresh(); // the entry is the truth
}

bool StartupOptions::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_page && event->type() == QEvent::Show)
        refresh();
    return QObject::eventFilter(watched, event);
}

} // namespace varek
