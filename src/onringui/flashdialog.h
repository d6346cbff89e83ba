#pragma once
// The flash dialog: confirms copying the selected profile onto the ring,
// runs the flash with a progress bar and a status line naming the step,
// and afterwards offers only OK.  Frameless, rounded, dragged by its inner
// panel.  The Read button (a hex dump of the stored image) is kept hidden.

#include <QCoroTask>
#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class FlashDialog;
}
class QProgressBar;

namespace varek {

class ProfileTransfer;
class RingLink;
class SettingsDocument;

inline constexpr const char* FLASH_STATUS_ERROR_COLOR = "#dc3545";
inline constexpr const char* FLASH_STATUS_SUCCESS_COLOR = "#28a745";

// The dump printed by Read: header lines, then one line per 16 bytes.
QStringList profileHexDump(const QByteArray& data);
// One dump line: offset, ": ", hex pairs padded to 48, " ", characters.
QString profileHexDumpLine(int offset, const QByteArray& sixteen);

class FlashDialog : public QDialog {
    Q_OBJECT
public:
    // `selectedProfile` gives the main window's selected profile name.
    FlashDialog(RingLink& link, ProfileTransfer& transfer, SettingsDocument& document,
                std::function<QString()> selectedProfile, QWidget* parent = nullptr);
    ~FlashDialog() override;

    Ui::FlashDialog* form() const { return ui.get(); }
    QProgressBar* progressBar() const { return m_progress; }

    static QString contentText(const QString& profileName);

    QCoro::Task<void> handleBtnFlash();
    QCoro::Task<void> handleBtnLoad();
    void handleBtnAccept();
    void handleBtnReject();
    void reject() override;

    // The status line and its colour ("" for the style sheet's own).
    void setStatus(const QString& text, const QString& color = QString());
    QString statusColor() const { return m_statusColor; }

signals:
    // A flash attempt or a read ended (the buttons are in their end state).
    void flashFinished(bool ok);
    void loadFinished(bool ok);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QCoro::Task<bool> runFlash(QString profileName);
    void fitHeight();
    void showProgress(int chunk, int chunkCount, int bytesWritten, int totalBytes);

    std::unique_ptr<Ui::FlashDialog> ui;
    RingLink& m_link;
    ProfileTransfer& m_transfer;
    SettingsDocument& m_document;
    std::function<QString()> m_selectedProfile;
    QProgressBar* m_progress = nullptr;
    QString m_statusColor;
    bool m_busy = false;
};

} // namespace varek
