#pragma once
// The "Device Management" page: finds rings that advertise for the app,
// registers one, disconnects, reconnects or forgets it, and shows the
// registered ring's state on each status tick.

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

    // Runs the status tick now (the main window's indicator, this page and
    // the General page's controls follow it).
    void handleBluetoothStatus();
    // The page's part of the tick.
    void showStatus(bool connected);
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
    // The not-found message box was shown (tests look at it).
    void notFoundShown();

private:
    Ui::SettingsWindow& ui;
    SettingsContext m_ctx;
    Toast& m_toast;
    QPointer<QWidget> m_window;
};

} // namespace varek
