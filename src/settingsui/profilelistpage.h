#pragma once
// The "Profile Management" page (the host-side profiles of the settings
// document: rename, duplicate, delete) and the "App Overrides" page (the
// registered applications kept in the "apps" preference).
//
// Both change the main window's document in place, save it whole, reload
// it, and ask the main window to refill its selectors through
// selectorsChanged().

#include "settingsui/prompts.h"
#include "settingsui/settingscontext.h"

#include <QObject>
#include <QPointer>

namespace Ui {
class SettingsWindow;
}
class QTableWidgetItem;
class QWidget;

namespace varek {

class ProfileListPage : public QObject {
    Q_OBJECT
public:
    ProfileListPage(Ui::SettingsWindow& ui, SettingsContext ctx, SettingsDocument& doc, const Prompts& prompts,
                    Toast& toast, QWidget* window);

    // Profile buttons, the profile table's look and handlers, and its rows.
    void setUpProfiles();
    // Application buttons, the application table's look and its rows.
    void setUpApps();

    // True for "Ring Snapshot" and "Default" in any letter case.
    static bool isProtectedName(const QString& name);

    void loadProfileList();
    void handleRenameProfile();
    void handleDuplicateProfile();
    void handleDeleteProfile();
    void handleProfileItemChanged(QTableWidgetItem* item);
    void handleProfileItemDoubleClicked(QTableWidgetItem* item);

    void loadAppList();
    void handleRegisterApp();
    void handleDeleteApp();
    void saveAppList();

    // The selected profile row's name, or nothing.
    std::optional<QString> selectedProfile() const;
    // Shows or hides the "Ring Snapshot" row.
    void setRingSnapshotRowVisible(bool visible);

signals:
    // The main window refills its profile and application selectors
    // (initComboBoxes).
    void selectorsChanged();

private:
    void appendProfileRow(const QString& name, bool bold);
    void appendAppRow(const QString& path);
    void reloadDocument();

    Ui::SettingsWindow& ui;
    SettingsContext m_ctx;
    SettingsDocument& m_doc;
    const Prompts& m_prompts;
    Toast& m_toast;
    QPointer<QWidget> m_window;
    QString m_doubleClickText;
    QTableWidgetItem* m_doubleClickItem = nullptr;
};

} // namespace varek
