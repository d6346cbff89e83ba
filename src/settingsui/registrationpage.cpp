/*
 * Turns the page's buttons into coroutines that drive the ring link and then report through the
 * toast. The stored device name decides what counts as registered: showStatus, Disconnect, Remove
 * and Reconnect all test it for being empty. Adding a ring writes the preferences and removing it
 * clears them, while the link's status tick redraws the details between these actions. The page
 * can be destroyed while a handler is suspended, so the handlers hold a QPointer to it and test
 * that before they touch a member again.
 */
#include "settingsui/registrationpage.h"

#include "link/devicecommands.h"
#include "link/linkstatus.h"
#include "link/ownedtask.h"
#include "link/reconnector.h"
#include "link/ringindicator.h"
#include "link/ringlink.h"
#include "protocol/opcodes.h"
#include "settingsui/inputdialog.h"
#include "store/preferences.h"
#include "ui/connectiondot.h"
#include "ui/toast.h"
#include "ui/windowchrome.h"
#include "ui_registrationpage.h"

#include <QFont>
#include <QMessageBox>
#include <QTableWidgetItem>

namespace varek {

namespace {
// Every found ring gets this text in its row, and handleAddDevice reads it back from the cell as
// the device name to store. It must not be empty, or a registered ring would look unregistered.
const QString RING_ROW_NAME = QStringLiteral("Varek App Ring");
} // namespace

// `ui` refers to the object m_form owns, so m_form has to stay declared before it in the class.
RegistrationPage::RegistrationPage(SettingsContext ctx, Toast& toast, QWidget* window)
    : QWidget(window), m_form(std::make_unique<Ui::RegistrationPage>()), ui(*m_form), m_ctx(ctx), m_toast(toast),
      m_window(window) {
    ui.setupUi(this);
    setAttribute(Qt::WA_StyledBackground, true); // the window's style sheet paints the page
    ui.labelRegisteredDevice->setWordWrap(true);
    ui.tblDevice->setColumnCount(2);
    ui.tblDevice->setColumnWidth(0, 200);
    ui.tblDevice->setColumnWidth(1, 210);
    ui.tblDevice->horizontalHeader()->hide();
    ui.tblDevice->verticalHeader()->hide();
    ui.tblDevice->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui.tblDevice->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // There is nothing to add until a search fills the table; handleFindDevice enables the button
    // then.
    ui.btnAddDevice->setEnabled(false);

    connect(ui.btnFindDevice, &QPushButton::clicked, this, [this] { onFinished(handleFindDevice(), this); });
    connect(ui.btnAddDevice, &QPushButton::clicked, this, [this] { onFinished(handleAddDevice(), this); });
    connect(ui.btnDisconnect, &QPushButton::clicked, this, [this] { onFinished(handleDisconnect(), this); });
    connect(ui.btnRemoveDevice, &QPushButton::clicked, this, [this] { onFinished(handleRemoveDevice(), this); });
    connect(ui.btnReconnect, &QPushButton::clicked, this, [this] { onFinished(handleReconnect(), this); });
    connect(ui.btnSetName, &QPushButton::clicked, this, [this] { onFinished(handleSetName(), this); });
    connect(&m_ctx.status, &LinkStatus::ticked, this, &RegistrationPage::showStatus);
    // The page may be built long after a ring was connected, so it takes the present state now
    // instead of waiting for the next tick.
    showRegistered(m_ctx.status.registered());
    showStatus(m_ctx.status.connected());
}

RegistrationPage::~RegistrationPage() = default;

QString RegistrationPage::noDeviceText() {
    return QStringLiteral(
        "[No Device Registered]\n"
        "\n"
        "Register your Varek Ring to start using Varek Studio.\n"
        "Important: Before Varek Studio can find your ring, the ring must be in APP Status and advertising.\n"
        "\n"
        "Enter APP Status: 3\u00d7 tap, then press & hold the ModStrip\n"
        "Start Advertising: 2\u00d7 tap, then press & hold the ModStrip\n"
        "If the ring goes to sleep and disconnects, touch the trackpad to wake it up, then try again.");
}

QString RegistrationPage::notFoundText() {
    return QStringLiteral("Device not found: Make sure ring is in APP status and is advertising.\n"
                          "\n"
                          "APP Status and DEVICE Status are mutually exclusive.\n"
                          "APP Status: Varek Studio can discover and configure the ring.\n"
                          "DEVICE Status: Your computer/phone can detect the ring as a standard Bluetooth HID device.\n"
                          "\n"
                          "To toggle APP/DEVICE status: 3\u00d7 tap then press and hold modstrip.");
}

QString RegistrationPage::detailsText(const QString& name, const QString& userName, const QString& address,
                                      bool connected, bool reconnecting) {
    // The result is shown as HTML, so the names and the address are escaped; a "<" in a user name
    // would otherwise be read as markup. Name "A" with user name "B" gives "A (B)", and without a
    // user name just "A".
    QString shownName = name.toHtmlEscaped();
    if (!userName.isEmpty())
        shownName += QStringLiteral(" (") + userName.toHtmlEscaped() + QStringLiteral(")");
    QString text = QStringLiteral("Device Name<br><b style='font-size: 13px'>") + shownName +
                   QStringLiteral("</b><br><br>MAC Address<br><b style='font-size: 13px'>") + address.toHtmlEscaped();
    // Matches the 13px in the markup, so that the dot is sized for the text beside it. Change both
    // together.
    QFont statusFont;
    statusFont.setPixelSize(13);
    // Being connected wins over `reconnecting`, whatever the caller passes for the latter.
    const RingStatus status =
        connected ? RingStatus::Connected : (reconnecting ? RingStatus::Reconnecting : RingStatus::Disconnected);
    text += QStringLiteral("</b><br><br>Status<br><b style='font-size: 13px'>") + ringStatusText(status) +
            QStringLiteral(" </b>") + connectionDotHtml(connected, connectionDotDiameter(statusFont));
    return text;
}

void RegistrationPage::handleBluetoothStatus() {
    m_ctx.status.tick();
}

void RegistrationPage::showStatus(bool connected) {
    // Without a registered ring only the text changes; the three buttons below keep their last
    // state.
    const QString name = prefs::deviceName();
    if (name.isEmpty()) {
        ui.labelRegisteredDevice->setText(noDeviceText());
        return;
    }
    ui.btnReconnect->setEnabled(!connected);
    ui.btnDisconnect->setEnabled(connected);
    ui.btnSetName->setEnabled(connected);
    ui.labelRegisteredDevice->setText(detailsText(name, prefs::username(), prefs::deviceAddress(), connected,
                                                  !connected && m_ctx.status.reconnecting()));
}

QCoro::Task<void> RegistrationPage::handleFindDevice() {
    // Lives in the coroutine's frame, so it lasts across the co_await and ends at whichever
    // co_return is reached.
    WaitCursor wait;
    const QPointer<RegistrationPage> self(this);
    const QList<BleDeviceInfo> found = co_await m_ctx.link.handleFindDevice();
    if (!self)
        co_return;
    if (found.isEmpty()) {
        ui.tblDevice->setRowCount(0);
        // Shown without exec(), so the coroutine runs on to its end while the box stays open. The
        // box therefore lives on the heap and deletes itself when closed.
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Varek Studio"), notFoundText(),
                                    QMessageBox::Ok, m_window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->setObjectName(QStringLiteral("messageDeviceNotFound"));
        box->show();
        box->raise();
        ui.btnAddDevice->setEnabled(false);
        emit notFoundShown();
        co_return;
    }
    ui.btnAddDevice->setEnabled(true);
    // Drops the rows of an earlier search, which would otherwise stay above the new ones.
    ui.tblDevice->setRowCount(0);
    for (const BleDeviceInfo& device : found) {
        // The row count is the index of the next free row: with two rings the first goes to row 0
        // and the second to row 1. The table takes ownership of the items.
        const int row = ui.tblDevice->rowCount();
        ui.tblDevice->insertRow(row);
        ui.tblDevice->setItem(row, 0, new QTableWidgetItem(RING_ROW_NAME));
        ui.tblDevice->setItem(row, 1, new QTableWidgetItem(device.address));
    }
    // Preselects the first ring, so that Add works without a click in the table.
    ui.tblDevice->selectRow(0);
}

QCoro::Task<void> RegistrationPage::handleAddDevice() {
    const QModelIndexList rows = ui.tblDevice->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        m_toast.showMessage(QStringLiteral("Please select a device before proceeding"));
        co_return;
    }
    // Name and address are copied out before the wait below, because another search could refill
    // the table while the connection is being made.
    const int row = rows.first().row();
    const QString name = ui.tblDevice->item(row, 0)->text();
    const QString address = ui.tblDevice->item(row, 1)->text();

    WaitCursor wait;
    const QPointer<RegistrationPage> self(this);
    const ConnectResult result = co_await m_ctx.link.handleConnectDevice(address);
    if (!self)
        co_return;
    if (result.connected()) {
        m_toast.showMessage(QStringLiteral("Successfully connected to device"));
        const QString serial = QString::fromLatin1(GESTURE_CHAR_UUID);
        const QString firmware = FIRMWARE_VERSION();
        // Stored only after a successful connection, so a failed attempt leaves an earlier
        // registration as it was. The writes come before the signal and the change of face, so
        // that whoever reacts by reading the preferences finds the new ring.
        prefs::setDeviceName(name);
        prefs::setDeviceSerial(serial);
        prefs::setDeviceFirmware(firmware);
        prefs::setDeviceAddress(address);
        emit ringDetailsChanged(name, serial, firmware);
        showRegistered(true);
        // Nothing of the page is used after this wait, so no further check of `self` follows. Code
        // added below would need one.
        co_await m_ctx.commands.handleGetInfo();
    } else if (result.kind == ConnectResult::Kind::Failed && !result.error.isEmpty()) {
        m_toast.showMessage(result.error);
    }
}

// Drops the link but keeps the preferences, so the ring stays registered and Reconnect can be used
// later.
QCoro::Task<void> RegistrationPage::handleDisconnect() {
    if (prefs::deviceName().isEmpty()) {
        m_toast.showMessage(QStringLiteral("Device not found"));
        co_return;
    }
    WaitCursor wait;
    // Stopped before the link is dropped; otherwise automatic reconnection could bring the ring
    // straight back.
    if (m_ctx.reconnector)
        m_ctx.reconnector->stop();
    const QPointer<RegistrationPage> self(this);
    const Result<void> removed = co_await m_ctx.link.handleRemoveDevice();
    if (!self)
        co_return;
    m_toast.showMessage(removed ? QStringLiteral("Successfully disconnected device") : removed.error());
}

QCoro::Task<void> RegistrationPage::handleRemoveDevice() {
    if (prefs::deviceName().isEmpty()) {
        m_toast.showMessage(QStringLiteral("Device not found"));
        co_return;
    }
    WaitCursor wait;
    if (m_ctx.reconnector)
        m_ctx.reconnector->stop();
    // The outcome of the removal is ignored on purpose: the registration is forgotten even when
    // the link reports an error.
    const QPointer<RegistrationPage> self(this);
    (void)co_await m_ctx.link.handleRemoveDevice();
    if (!self)
        co_return;
    m_toast.showMessage(QStringLiteral("Successfully removed device"));
    // Cleared only after the wait, and before the widgets, so that a later status tick finds no
    // name and keeps the "no device" text set here.
    prefs::clearRegisteredDevice();
    ui.labelRegisteredDevice->setText(noDeviceText());
    clearRegistrationWidgets();
}

QCoro::Task<void> RegistrationPage::handleReconnect() {
    if (prefs::deviceName().isEmpty()) {
        m_toast.showMessage(QStringLiteral("Device not found"));
        co_return;
    }
    WaitCursor wait;
    // Lifts the stop that Disconnect or Remove put on automatic reconnection. It stays lifted even
    // if the attempt below fails.
    if (m_ctx.reconnector)
        m_ctx.reconnector->allow();
    const QPointer<RegistrationPage> self(this);
    (void)co_await m_ctx.link.handleRemoveDevice();
    if (!self)
        co_return;
    // Starts from a dropped link, whether or not there was one to drop. Each wait in this method
    // can outlive the page, hence a check after every one of them.
    const ConnectResult result = co_await m_ctx.link.handleReconnect();
    if (!self)
        co_return;
    if (result.connected()) {
        m_toast.showMessage(QStringLiteral("Successfully reconnected device"));
        co_await m_ctx.commands.handleGetInfo();
        if (!self)
            co_return;
        m_ctx.indicator.showRingView();
    } else if (result.kind == ConnectResult::Kind::Failed && !result.error.isEmpty()) {
        // Shown only for a failure that carries a text; any other outcome passes without a
        // message.
        m_toast.showMessage(result.error);
    }
}

QCoro::Task<void> RegistrationPage::handleSetName() {
    // Declared outside the block so that the text outlives the dialog, which is destroyed before
    // the ring is asked to rename itself.
    QString name;
    {
        InputDialog dialog(m_window, &m_toast);
        dialog.setModal(true);
        // exec() blocks until the dialog closes, so the signal is queued beforehand and delivered
        // from the dialog's own event loop. The QPointer covers the case that the dialog is gone
        // by then.
        QMetaObject::invokeMethod(
            this,
            [this, d = QPointer<InputDialog>(&dialog)] {
                if (d)
                    emit nameDialogOpened(d);
            },
            Qt::QueuedConnection);
        if (dialog.exec() != QDialog::Accepted)
            co_return;
        name = dialog.textValue;
    }
    const QPointer<RegistrationPage> self(this);
    const Result<void> renamed = co_await m_ctx.commands.handleRenameDevice(name);
    if (!self)
        co_return;
    if (renamed) {
        // Started without being awaited, so the message below doesn't wait for the ring's answer.
        onFinished(m_ctx.commands.handleGetInfo(), this);
        m_toast.showMessage(QStringLiteral("Device name updated successfully"));
    } else {
        m_toast.showMessage(QStringLiteral("Device name failed to update."));
    }
}

void RegistrationPage::showRegistered(bool registered) {
    ui.widgetConnected->setVisible(registered);
    ui.widgetDisconnected->setVisible(!registered);
}

// Resets widgets only and leaves the preferences alone. The signal's empty strings tell listeners
// that no ring is registered.
void RegistrationPage::clearRegistrationWidgets() {
    emit ringDetailsChanged(QString(), QString(), QString());
    showRegistered(false);
    ui.tblDevice->setRowCount(0);
    ui.btnAddDevice->setEnabled(false);
}

} // namespace varek
