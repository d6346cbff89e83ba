/*
 * Runs one flash of the selected profile onto the ring and, through a second handler, a read that
 * logs the stored image as a hex dump. A click starts a coroutine that checks its preconditions,
 * sets m_busy, awaits the transfer and ends in a status text. While m_busy is set, progress
 * signals are drawn and reject and close are refused. Once a flash has been tried, OK is the one
 * button left, and it can end the dialog while a reconnect is still awaited, so code after that
 * await checks a QPointer before it touches a member.
 */
#include "onringui/flashdialog.h"

#include "link/ownedtask.h"
#include "link/ringlink.h"
#include "protocol/log.h"
#include "store/settings_document.h"
#include "transfer/transfer.h"
#include "ui/windowchrome.h"
#include "ui_flashdialog.h"

#include <QCloseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include <exception>

namespace varek {

namespace {

// An exception_ptr can only be examined by throwing it again. The pointer must not be null, so
// both callers test it first.
QString errorText(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Pads to eight digits, so 0xBEEF gives "0000BEEF". Callers add the "0x" themselves, because
// toUpper here would turn it into "0X".
QString hex8(uint32_t v) {
    return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// Offset 16 with the bytes 41 00 7E gives "0010: 41 00 7E", blanks up to the character column,
// then "A.~". Sixteen pairs join to 47 characters, so padding to 48 lines up short and full rows.
QString profileHexDumpLine(int offset, const QByteArray& sixteen) {
    QStringList pairs;
    QString chars;
    for (char c : sixteen) {
        // char may be signed; without the cast a byte such as 0xFF would be negative in the
        // formatting and in the range test.
        const auto b = static_cast<unsigned char>(c);
        pairs.append(QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper());
        // Bytes outside printable ASCII become dots, so a line feed in the data cannot split the
        // dump line.
        chars.append(b >= 32 && b <= 126 ? QChar(b) : QLatin1Char('.'));
    }
    return QStringLiteral("%1").arg(offset, 4, 16, QLatin1Char('0')).toUpper() + QStringLiteral(": ") +
           pairs.join(QLatin1Char(' ')).leftJustified(48, QLatin1Char(' ')) + QLatin1Char(' ') + chars;
}

// Empty data gives just the four header lines, the first of them blank.
QStringList profileHexDump(const QByteArray& data) {
    QStringList out;
    out << QString() << QStringLiteral("=== Profile Data (Hex) ===")
        << QStringLiteral("CRC32: 0x") + hex8(profileCrc32(data))
        << QStringLiteral("Length: %1 bytes").arg(data.size());
    // mid stops at the end of the data: 20 bytes give a full line at 0000 and one of four bytes at
    // 0010.
    for (int i = 0; i < data.size(); i += 16)
        out << profileHexDumpLine(i, data.mid(i, 16));
    return out;
}

// The name goes in with a single arg call, so a "%1" inside a profile name stays as typed.
QString FlashDialog::contentText(const QString& profileName) {
    return QStringLiteral("You are about to flash Profile \"%1\" to your Varek Ring.\n"
                          "This will replace the current on-ring profile.\n"
                          "Do not touch the ring or the app during the process.\n"
                          "\n"
                          "Note: Open App steps in macros are app-only and are skipped when flashing. Other macro "
                          "steps (keys, media, mouse, snap, delay) are written to the ring.")
        .arg(profileName);
}

FlashDialog::FlashDialog(RingLink& link, ProfileTransfer& transfer, SettingsDocument& document,
                         std::function<QString()> selectedProfile, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::FlashDialog>()), m_link(link), m_transfer(transfer),
      m_document(document), m_selectedProfile(std::move(selectedProfile)) {
    // Creates the widgets behind ui, so it has to come before the lines that use them.
    ui->setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("Flash"));
    applyStyleSheet(this, QStringLiteral(":/Resources/flashdialog.qss"));
    auto* drag = new HeaderDrag(this, this);
    drag->watch(ui->widget);

    // Both name the profile the user chose: shown as it is, never as markup.
    ui->labelContent->setTextFormat(Qt::PlainText);
    ui->labelDynamic->setTextFormat(Qt::PlainText);
    // The name is read here for the notice alone; handleBtnFlash asks the callback again when the
    // button is clicked.
    ui->labelContent->setText(contentText(m_selectedProfile ? m_selectedProfile() : QString()));
    ui->labelDynamic->setText(QString());

    // The progress of a running flash, under the status line.
    m_progress = new QProgressBar(ui->widget);
    m_progress->setObjectName(QStringLiteral("progressFlash"));
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    m_progress->setStyleSheet(
        QStringLiteral("QProgressBar { background-color: #3a3a3a; border: none; border-radius: 3px; }"
                       " QProgressBar::chunk { background-color: #aa17e8; border-radius: 3px; }"));
    // The bar goes directly below the status label. Should the panel's layout not be a vertical
    // box, the bar remains a child of the panel outside its layout.
    if (auto* box = qobject_cast<QVBoxLayout*>(ui->widget->layout()))
        box->insertWidget(box->indexOf(ui->labelDynamic) + 1, m_progress);
    // Stays hidden until the first progress signal, so a flash stopped by its checks shows no bar.
    m_progress->hide();

    ui->btnLoad->hide();
    ui->btnAccept->hide();
    setTabOrder(ui->btnReject, ui->btnFlash);
    setTabOrder(ui->btnFlash, ui->btnAccept);

    connect(ui->btnFlash, &QPushButton::clicked, this, [this] { onFinished(handleBtnFlash(), this); });
    connect(ui->btnLoad, &QPushButton::clicked, this, [this] { onFinished(handleBtnLoad(), this); });
    connect(ui->btnAccept, &QPushButton::clicked, this, &FlashDialog::handleBtnAccept);
    connect(ui->btnReject, &QPushButton::clicked, this, &FlashDialog::handleBtnReject);
    // The transfer object is shared and not owned by this dialog, so showProgress ignores signals
    // that arrive while m_busy is false.
    connect(&m_transfer, &ProfileTransfer::flashProgress, this, &FlashDialog::showProgress);

    // 388 wide; at least 166 high, and as high as the notice and the status
    // line need, so none of the text is cut off.
    setFixedWidth(388);
    setMinimumHeight(166);
    // Comes last because the height is measured from the texts and widgets set up above.
    fitHeight();
}

// Activating the layout first makes the size hints take in a text that was just set.
// heightForWidth is negative when the layout has no such height, and sizeHint is used then. A
// needed height of 210 gives 210, one of 140 gives 166.
void FlashDialog::fitHeight() {
    if (QLayout* l = layout())
        l->activate();
    const int wanted = std::max(166, heightForWidth(388) > 0 ? heightForWidth(388) : sizeHint().height());
    if (height() != wanted)
        resize(388, wanted);
    // Called directly as well as from resizeEvent, since a hidden dialog gets its resize event
    // only when it is shown.
    applyRoundedMask(this, 7);
}

// Defined here because unique_ptr needs the complete Ui::FlashDialog to delete it, and the header
// only declares that class.
FlashDialog::~FlashDialog() = default;

void FlashDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    applyRoundedMask(this, 7);
}

// An empty colour clears the label's own style sheet, which also removes the colour of an earlier
// error. The new text may wrap to another number of lines, so the height is fitted again.
void FlashDialog::setStatus(const QString& text, const QString& color) {
    m_statusColor = color;
    ui->labelDynamic->setStyleSheet(color.isEmpty() ? QString() : QStringLiteral("color: %1;").arg(color));
    ui->labelDynamic->setText(text);
    fitHeight();
}

void FlashDialog::showProgress(int chunk, int chunkCount, int bytesWritten, int totalBytes) {
    if (!m_busy)
        return;
    // The lower limit of 1 matters because a range of 0 to 0 turns a QProgressBar into an endless
    // busy indicator. Chunk 3 of 12 fills a quarter.
    m_progress->setRange(0, std::max(chunkCount, 1));
    m_progress->setValue(chunk);
    // isHidden tells whether the bar itself was hidden, whereas isVisible would also be false
    // while the dialog is not on screen.
    if (m_progress->isHidden()) {
        m_progress->show();
        fitHeight();
    }
    setStatus(QStringLiteral("Writing %1 of %2 bytes\u2026").arg(bytesWritten).arg(totalBytes));
}

// The name is taken by value so that the coroutine frame owns it across the await. The profile
// must exist, since the lookup is dereferenced untested; handleBtnFlash checks that just before.
// An error result becomes false, while an exception passes on to the caller.
QCoro::Task<bool> FlashDialog::runFlash(QString profileName) {
    // A copy, so no pointer into the document is held while the transfer is suspended.
    const nlohmann::ordered_json profile = *m_document.profile(profileName);
    const Result<void> flashed = co_await m_transfer.flashProfileFull(profile);
    co_return flashed.ok();
}

// The checks run from link to name to document, and each early return leaves the buttons as they
// were and emits no flashFinished. Past them, every outcome leads to the same end state with OK
// alone.
QCoro::Task<void> FlashDialog::handleBtnFlash() {
    if (m_busy)
        co_return;
    const QPointer<FlashDialog> self(this); // the dialog may be gone when the reconnect below ends
    setStatus(QStringLiteral("Flash... Please wait."));
    if (!m_link.isConnected()) {
        setStatus(QStringLiteral("Error: Device not connected. Please connect to the ring first."),
                  QString::fromLatin1(FLASH_STATUS_ERROR_COLOR));
        co_return;
    }
    const QString profileName = m_selectedProfile ? m_selectedProfile() : QString();
    if (profileName.isEmpty()) {
        setStatus(QStringLiteral("Error: No profile selected."), QString::fromLatin1(FLASH_STATUS_ERROR_COLOR));
        co_return;
    }
    if (!m_document.contains(profileName)) {
        setStatus(QStringLiteral("Error: Profile '%1' not found in settings.").arg(profileName),
                  QString::fromLatin1(FLASH_STATUS_ERROR_COLOR));
        co_return;
    }
    // The buttons stay put while the ring is written; the dialog is modal.
    m_busy = true;
    // m_busy is set before the first await, so a second call returns at the top of this method.
    ui->btnFlash->setEnabled(false);
    ui->btnReject->setEnabled(false);
    bool ok = false;
    std::exception_ptr failure;
    try {
        ok = co_await runFlash(profileName);
    } catch (...) {
        // Kept instead of reported here, so the buttons and the bar are restored in one place for
        // success, error result and exception.
        failure = std::current_exception();
    }
    // Cleared before the final status is set, so a late progress signal can neither show the bar
    // again nor overwrite the result.
    m_busy = false;
    m_progress->hide();
    fitHeight();
    ui->btnFlash->setEnabled(true);
    ui->btnReject->setEnabled(true);
    if (failure) {
        const QString e = errorText(failure);
        setStatus(QStringLiteral("Error flashing profile: %1").arg(e), QString::fromLatin1(FLASH_STATUS_ERROR_COLOR));
        logLine(QStringLiteral("ERROR in handleBtnFlash: %1").arg(e));
    } else if (ok) {
        setStatus(QStringLiteral("Profile flashed successfully!"), QString::fromLatin1(FLASH_STATUS_SUCCESS_COLOR));
    } else {
        setStatus(QStringLiteral("Flash failed. Please try again."), QString::fromLatin1(FLASH_STATUS_ERROR_COLOR));
    }
    ui->btnFlash->hide();
    ui->btnReject->hide();
    ui->btnAccept->show();
    ui->btnAccept->setFocus();
    if (!m_link.isConnected()) {
        // OK ends the dialog while the link comes back; the reconnect then
        // finishes for the link alone and nothing of the dialog is touched.
        RingLink& link = m_link;
        (void)co_await link.handleReconnect();
        // Only the locals self and link are used between the start of the await and this test,
        // because the dialog and its members may be gone by now.
        if (!self)
            co_return;
    }
    // Sent after the reconnect has ended, and not at all if the dialog was destroyed meanwhile.
    emit flashFinished(ok && !failure);
}

QCoro::Task<void> FlashDialog::handleBtnLoad() {
    setStatus(QStringLiteral("Loading profile... Please wait."));
    if (!m_link.isConnected()) {
        setStatus(QStringLiteral("Error: Device not connected. Please connect to the ring first."),
                  QString::fromLatin1(FLASH_STATUS_ERROR_COLOR));
        emit loadFinished(false);
        co_return;
    }
    if (m_busy)
        co_return;
    m_busy = true;
    Result<QByteArray> data;
    std::exception_ptr failure;
    try {
        data = co_await m_transfer.flashProfileReadFull();
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared before loadFinished is emitted, so a receiver of that signal can already close the
    // dialog.
    m_busy = false;
    if (failure) {
        const QString e = errorText(failure);
        setStatus(QStringLiteral("Error loading profile: %1").arg(e), QString::fromLatin1(FLASH_STATUS_ERROR_COLOR));
        logLine(QStringLiteral("ERROR in handleBtnLoad: %1").arg(e));
        emit loadFinished(false);
        co_return;
    }
    // An error result gets a status text alone; a thrown exception, handled above, is also logged.
    if (!data) {
        setStatus(QStringLiteral("Failed to load profile. No data received."),
                  QString::fromLatin1(FLASH_STATUS_ERROR_COLOR));
        emit loadFinished(false);
        co_return;
    }
    setStatus(QStringLiteral("Profile loaded: %1 bytes, CRC32: 0x%2").arg(data->size()).arg(hex8(profileCrc32(*data))),
              QString::fromLatin1(FLASH_STATUS_SUCCESS_COLOR));
    for (const QString& line : profileHexDump(*data))
        logLine(line);
    emit loadFinished(true);
}

// Escape and the Cancel button both arrive here, so this one test covers both.
void FlashDialog::reject() {
    // Not while the ring is being written or read: the running operation
    // belongs to this dialog.
    if (m_busy)
        return;
    QDialog::reject();
}

// The window's close request must be refused on the event itself; ignoring it keeps the dialog
// open.
void FlashDialog::closeEvent(QCloseEvent* event) {
    if (m_busy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Needs no m_busy test: its button stays hidden until handleBtnFlash has cleared the flag.
void FlashDialog::handleBtnAccept() {
    accept();
}

void FlashDialog::handleBtnReject() {
    reject();
}

} // namespace varek
