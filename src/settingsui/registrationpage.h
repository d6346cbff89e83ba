#pragma once
// The "Device Management" page: finds rings that advertise for the app,
// registers one, disconnects, reconnects, renames (through the name
// dialog) or forgets it, and shows the registered ring's state on each
// status tick.

#include "settingsui/settingscontext.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class RegistrationPage;
}

namespace varek {

class InputDialog;

class RegistrationPage : public QWidget {
    Q_OBJECT
public:
    // `window` is the parent of the page's dialogs.
    RegistrationPage(SettingsContext ctx, Toast& toast, QWidget* window);
    ~RegistrationPage() override;

    Ui::RegistrationPage& form() const { return ui; }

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
    QCoro::Task<void> handleSetName();

    // The registered / not registered faces of the page.
    void showRegistered(bool registered);
    // The page's part of a cleared registration (Forget, rejected firmware).
    void clearRegistrationWidgets();

signals:
    // The not-found message box was shown (tests look at it).
    void notFoundShown();
    // The name dialog is open (tests answer it).
    void nameDialogOpened(varek::InputDialog* dialog);
    // The registered ring's details as the About page shows them (empty
    // when the registration was cleared).
    void ringDetailsChanged(const QString& name, const QString& serial, const QString& firmware);

private:
    std::unique_ptr<Ui::RegistrationPage> m_form;
    Ui::RegistrationPage& ui;
    SettingsContext m_ctx;
    Toast& m_toast;
    QPointer<QWidget> m_window;
};

} // namespace varek
