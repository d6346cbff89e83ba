#pragma once
// The header's On-Ring / Local toggle: which profile the editor shows and
// the router runs ("Ring Snapshot" in the ring view, the selected local
// profile in the local view), the look of both views and the enabled state
// of Flash.

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTime>

#include <functional>
#include <optional>

class QComboBox;
class QPushButton;

namespace varek {

class FlashDialog;
class MouseButtonReleaser;
class ProfileSelector;
class ProfileTransfer;
class RingLink;
class SettingsDocument;
class Toast;

// The header widgets the views change.
struct ViewWidgets {
    QPushButton* btnOnRing = nullptr;
    QPushButton* btnLocal = nullptr;
    QComboBox* cmbProfile = nullptr;
    QPushButton* btnFlash = nullptr;
    QPushButton* btnEdit = nullptr;
};

class ViewSwitch : public QObject {
    Q_OBJECT
public:
    // `selector` is refilled by the views, `transfer` serves Copy, Refresh
    // and the flash dialog, and the dialogs belong to `dialogParent`.
    ViewSwitch(ViewWidgets widgets, RingLink& link, ProfileTransfer& transfer, ProfileSelector& selector,
               SettingsDocument& document, QString& jsonKey, Toast& toast, MouseButtonReleaser* mouse,
               QWidget* dialogParent, QObject* parent = nullptr);

    // The ring view is active when On-Ring is disabled and Local enabled.
    bool isRingView() const;
    bool isLocalView() const;

    void handleToggleRingLocal(bool onRing);
    void updateFlashButtonState();
    // Flash in the local view (the dialog), Copy in the ring view.
    void handleBtnFlash();
    // Copy: the on-ring profile becomes the local profile "From Ring-HH:MM".
    QCoro::Task<void> handleBtnFlashAsync();
    // Refresh in the ring view, Rename in the local view.
    QCoro::Task<void> handleBtnEdit();

    // Asks for the new name of a profile; nothing when cancelled.  Qt's
    // standard text input dialog unless replaced (tests).
    std::function<std::optional<QString>(const QString& current)> askProfileName;
    // The local time that names a copy; the clock unless replaced (tests).
    std::function<QTime()> now;
    // Runs the flash dialog; exec() unless replaced (tests).
    std::function<void(FlashDialog&)> runFlashDialog;

    // The looks alone, without switching.
    void applyRingAppearance();
    void applyLocalAppearance();
    // In the local view, On-Ring looks available only while a ring is
    // connected, and grey without one.
    void applyOnRingLook();

signals:
    // After a switch: the selectors refill and the editor reloads.
    void viewChanged(bool ringView);
    // The settings window's profile list should be refilled.
    void profileListChanged();
    // Select the last selected gesture again (shows the action board).
    void gestureReselectRequested();

private:
    ViewWidgets w;
    RingLink& m_link;
    SettingsDocument& m_document;
    QString& m_jsonKey;
    Toast& m_toast;
    MouseButtonReleaser* m_mouse = nullptr;
    ProfileTransfer& m_transfer;
    ProfileSelector& m_selector;
    QPointer<QWidget> m_dialogParent;
    bool m_busy = false;
};

// The style sheets of the header's view controls.
namespace viewstyle {
QString onRingActive();
QString onRingAvailable();
QString onRingNoRing();
QString localActive();
QString localAvailable();
QString profileLocked();
QString profileOpen();
QString copyButton();
QString flashButton(bool enabled);
QString editButton(bool ringView);
} // namespace viewstyle

} // namespace varek
