#pragma once
// The header's On-Ring / Local toggle: which profile the editor shows and
// the router runs ("Ring Snapshot" in the ring view, the selected local
// profile in the local view), the look of both views and the enabled state
// of Flash.

#include <QObject>
#include <QPointer>

class QComboBox;
class QPushButton;

namespace varek {

class MouseButtonReleaser;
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
    ViewSwitch(ViewWidgets widgets, RingLink& link, SettingsDocument& document, QString& jsonKey, Toast& toast,
               MouseButtonReleaser* mouse, QObject* parent = nullptr);

    // The ring view is active when On-Ring is disabled and Local enabled.
    bool isRingView() const;
    bool isLocalView() const;

    void handleToggleRingLocal(bool onRing);
    void updateFlashButtonState();

    // The looks alone, without switching.
    void applyRingAppearance();
    void applyLocalAppearance();

signals:
    // After a switch: the selectors refill and the editor reloads.
    void viewChanged(bool ringView);

private:
    ViewWidgets w;
    RingLink& m_link;
    SettingsDocument& m_document;
    QString& m_jsonKey;
    Toast& m_toast;
    MouseButtonReleaser* m_mouse = nullptr;
};

// The style sheets of the header's view controls.
namespace viewstyle {
QString onRingActive();
QString onRingAvailable();
QString localActive();
QString localAvailable();
QString profileLocked();
QString profileOpen();
QString copyButton();
QString flashButton(bool enabled);
QString editButton(bool ringView);
} // namespace viewstyle

} // namespace varek
