#pragma once
// The profile selector and the application selector of the header: the
// current key jsonKey that the editor shows (a profile, or an application's
// records over it), the refill of both selectors keeping their selections, and the
// greying of the action editor for the protected profiles.

#include <QObject>
#include <QPointer>
#include <QString>

namespace Ui {
class MainWindow;
}
class QLabel;
class QWidget;

namespace varek {

class SettingsDocument;

// The protected profiles grey the editor and hide Save.
inline constexpr bool LIVE_MODE = true;

class ProfileSelector : public QObject {
    Q_OBJECT
public:
    // `menu` and `pageSwitch` are the gesture menu's widgets that decide
    // whether a profile change reloads the shown gesture.
    ProfileSelector(Ui::MainWindow& ui, SettingsDocument& document, QString& jsonKey, QWidget* menu,
                    QWidget* pageSwitch, QObject* parent = nullptr);

    // Ring view: On-Ring disabled and Local enabled.
    bool isRingView() const;

    void initComboBoxes();
    void handleProfileComboChanged();
    void handleApplicationComboChanged();
    void handleRightPanelStatus(bool bStatus);
    // The line under the gesture's title that says why the editor is
    // greyed (a protected profile) and how to get an editable copy.
    QLabel* readOnlyNote() const { return m_readOnlyNote; }
    static QString readOnlyNoteText();
    // The profile the gestures run: the selected profile, also while the
    // editor shows an application's records (jsonKey names it then).
    QString selectedProfileKey() const;
    // Item 0 of the application selector selected, showing the profile.
    void mirrorProfileInApplicationSelector();
    // After a full readback: the ring view selects "Ring Snapshot", the
    // local view refills.
    void handleRingSnapshotUpdated();

signals:
    // Reload the shown gesture from the profile of jsonKey.
    void gestureReloadRequested();
    // The action editor is editable (false for the protected profiles:
    // its controls disabled and Save hidden).
    void editableChanged(bool editable);

private:
    Ui::MainWindow& ui;
    SettingsDocument& m_document;
    QString& m_jsonKey;
    QPointer<QWidget> m_menu;
    QPointer<QWidget> m_pageSwitch;
    QLabel* m_readOnlyNote = nullptr;
};

} // namespace varek
