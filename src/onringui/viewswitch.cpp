#include "onringui/viewswitch.h"

#include "actions/interfaces.h"
#include "app/ringlink.h"
#include "app/ui/toast.h"
#include "store/settings_document.h"

#include <QComboBox>
#include <QPushButton>

namespace varek {

namespace viewstyle {

QString onRingActive() {
    return QStringLiteral("QPushButton { background-color: #d0a500; color: white; }");
}
QString onRingAvailable() {
    return QStringLiteral("QPushButton { background-color: black; color: white; }");
}
QString localActive() {
    return QStringLiteral("QPushButton { background-color: #800080; color: white; }");
}
QString localAvailable() {
    return QStringLiteral("QPushButton { background-color: black; color: white; }");
}

namespace {
QString profileBase() {
    return QStringLiteral("QComboBox { border: 1.2px solid white; color: white; font-weight: bold; "
                          "border-radius: 5px; padding: 6px 5px 6px 10px; height: 20px; }");
}
} // namespace

QString profileLocked() {
    return profileBase() + QStringLiteral(" QComboBox::drop-down { width: 0px; border: none; }"
                                          " QComboBox::down-arrow { width: 0px; image: none; }");
}
QString profileOpen() {
    return profileBase();
}
QString copyButton() {
    return QStringLiteral("QPushButton { background-color: transparent; border: 1.2px solid #d4af37; "
                          "color: #d4af37; padding: 5px 10px; border-radius: 5px; font-family: 'Roboto'; "
                          "font-weight: bold; height: 20px; }");
}
QString flashButton(bool enabled) {
    return QStringLiteral("QPushButton { background-color: %1; color: white; border: none; padding: 5px 10px; "
                          "border-radius: 5px; font-family: 'Roboto'; font-weight: bold; height: 20px; }"
                          " QPushButton:hover { background-color: #aa17e8; }")
        .arg(enabled ? QStringLiteral("#800080") : QStringLiteral("#493f4d"));
}
QString editButton(bool ringView) {
    return QStringLiteral("QPushButton { border: none; background: transparent; image: url(:/Resources/%1); "
                          "width: 24px; height: 24px; }")
        .arg(ringView ? QStringLiteral("refresh.png") : QStringLiteral("edit.png"));
}

} // namespace viewstyle

ViewSwitch::ViewSwitch(ViewWidgets widgets, RingLink& link, SettingsDocument& document, QString& jsonKey,
                       Toast& toast, MouseButtonReleaser* mouse, QObject* parent)
    : QObject(parent), w(widgets), m_link(link), m_document(document), m_jsonKey(jsonKey), m_toast(toast),
      m_mouse(mouse) {
    connect(w.btnOnRing, &QPushButton::clicked, this, [this] { handleToggleRingLocal(true); });
    connect(w.btnLocal, &QPushButton::clicked, this, [this] { handleToggleRingLocal(false); });
}

bool ViewSwitch::isRingView() const {
    return !w.btnOnRing->isEnabled() && w.btnLocal->isEnabled();
}

bool ViewSwitch::isLocalView() const {
    return !w.btnLocal->isEnabled() && w.btnOnRing->isEnabled();
}

void ViewSwitch::applyRingAppearance() {
    w.btnOnRing->setEnabled(false);
    w.btnOnRing->setStyleSheet(viewstyle::onRingActive());
    w.btnLocal->setEnabled(true);
    w.btnLocal->setStyleSheet(viewstyle::localAvailable());
    w.cmbProfile->setEnabled(false);
    w.cmbProfile->setStyleSheet(viewstyle::profileLocked());
    w.btnFlash->setText(QStringLiteral("Copy"));
    w.btnFlash->setStyleSheet(viewstyle::copyButton());
    w.btnEdit->setStyleSheet(viewstyle::editButton(true));
}

void ViewSwitch::applyLocalAppearance() {
    w.btnOnRing->setEnabled(true);
    w.btnOnRing->setStyleSheet(viewstyle::onRingAvailable());
    w.btnLocal->setEnabled(false);
    w.btnLocal->setStyleSheet(viewstyle::localActive());
    w.cmbProfile->setEnabled(true);
    w.cmbProfile->setStyleSheet(viewstyle::profileOpen());
    w.btnFlash->setText(QStringLiteral("Flash"));
    w.btnEdit->setStyleSheet(viewstyle::editButton(false));
}

void ViewSwitch::handleToggleRingLocal(bool onRing) {
    if (m_mouse)
        m_mouse->releaseAllButtons();
    m_document.load();
    if (onRing && !m_link.isConnected()) {
        m_toast.show_message(QStringLiteral("Connect Varek Ring to display On-Ring Profile"));
        return;
    }
    if (onRing) {
        applyRingAppearance();
        m_jsonKey = QString::fromLatin1(RING_SNAPSHOT_KEY);
    } else {
        applyLocalAppearance();
        const QString selected = w.cmbProfile->currentText();
        m_jsonKey = selected.isEmpty() ? QString::fromLatin1(DEFAULT_PROFILE_KEY) : selected;
    }
    emit viewChanged(onRing);
    updateFlashButtonState();
}

void ViewSwitch::updateFlashButtonState() {
    if (w.btnFlash->text() != QLatin1String("Flash"))
        return;
    const bool enabled = isLocalView() && m_link.isConnected();
    w.btnFlash->setEnabled(enabled);
    w.btnFlash->setStyleSheet(viewstyle::flashButton(enabled));
}

} // namespace varek
