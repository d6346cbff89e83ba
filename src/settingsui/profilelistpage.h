#pragma once
// The "Profile Management" page: the host-side profiles of the settings
// document (rename, duplicate, delete; Import and Export are ImportExport's).
//
// It changes the main window's document in place, save it whole, reload
// it, and ask the main window to refill its selectors through
// selectorsChanged().

#include "settingsui/prompts.h"
#include "settingsui/settingscontext.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class ProfileListPage;
}
class QTableWidgetItem;

namespace varek {

class ProfileListPage : public QWidget {
    Q_OBJECT
public:
    // `window` is the parent of the page's dialogs.
    ProfileListPage(SettingsContext ctx, SettingsDocument& doc, const Prompts& prompts, Toast& toast, QWidget* window);
    ~ProfileListPage() override;

    Ui::ProfileListPage& form() const { return ui; }

    // Profile buttons, the profile table's look and handlers, and its rows.
    void setUpProfiles();

    // True for "Ring Snapshot" and "Default" in any letter case.
    static bool isProtectedName(const QString& name);

    void loadProfileList();
    void handleRenameProfile();
    void handleDuplicateProfile();
    void handleDeleteProfile();
    void handleProfileItemChanged(QTableWidgetItem* item);
    void handleProfileItemDoubleClicked(QTableWidgetItem* item);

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
    void reloadDocument();

    std::unique_ptr<Ui::ProfileListPage> m_form;
    Ui::ProfileListPage& ui;
    SettingsContext m_ctx;
    SettingsDocument& m_doc;
    const Prompts& m_prompts;
    Toast& m_toast;
    QPointer<QWidget> m_window;
    QString m_doubleClickText;
    QTableWidgetItem* m_doubleClickItem = nullptr;
};

} // namespace varek
