#pragma once
// The "Device Management" page: finds rings that advertise for the app,
// registers one, disconnects, reconnects or forgets it; and the status tick
// that keeps this page, the General page's controls and the main window's
// connection indicator in step with the link.

#include "settingsui/settingscontext.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

namespace Ui {
class SettingsWindow;
}
class QWidget;

namespace varek {

class RegistrationPage : public QObject {
    Q_OBJECT
public:
    RegistrationPage(Ui::SettingsWindow& ui, SettingsContext ctx, Toast& toast, QWidget* window);

    static QString noDeviceText();
    static QString notFoundText();
    // The registered ring's details, connected or disconnected form.
    // `reconnecting`: not connected, automatic reconnection is trying.
    static QString detailsText(const QString& name, const QString& userName, const QString& address, bool connected,
                               bool reconnecting = false);

    // True when a ring is registered and its client reports a live link.
    bool ringConnected() const;
    // Not connected, and automatic reconnection is trying.
    bool reconnecting() const;

    void handleBluetoothStatus();
    QCoro::Task<void> handleFindDevice();
    QCoro::Task<void> handleAddDevice();
    QCoro::Task<void> handleDisconnect();
    QCoro::Task<void> handleRemoveDevice();
    QCoro::Task<void> handleReconnect();

    // The registered / not registered faces of the page.
    void showRegistered(bool registered);
    // The page's part of a cleared registration (Forget, rejected firmware).
    void clearRegistrationWidgets();

signals:
    // The "Ring Snapshot" row of the profile table follows the link.
    void ringSnapshotRowVisible(bool visible);
    // The not-found message box was shown (tests look at it).
    void notFoundShown();

private:
    void setGeneralControlsEnabled(bool enabled);
    void showIndicatorDisconnected(bool registered);

    Ui::SettingsWindow& ui;
    SettingsContext m_ctx;
    Toast& m_toast;
    QPointer<QWidget> m_window;
};

} // namespace varek
