#pragma once
// Export of the selected profile to a plain JSON exchange file, and import
// of such a file into the selected profile.  The document changes only
// after the whole file has been read, parsed and checked.

#include "settingsui/prompts.h"
#include "settingsui/settingscontext.h"

#include <QObject>
#include <QPointer>

class QPushButton;

namespace varek {

class ProfileListPage;

class ImportExport : public QObject {
    Q_OBJECT
public:
    // Files larger than this are refused as not importable.
    static constexpr qint64 MAX_IMPORT_BYTES = 16 * 1024 * 1024;

    ImportExport(ProfileListPage& profiles, SettingsDocument& doc, const Prompts& prompts, Toast& toast,
                 QWidget* window);

    // Connects "Import" and "Export".
    void connectButtons(QPushButton* importButton, QPushButton* exportButton);

    void handleExportJson();
    void handleImportJson();

signals:
    // After a successful import: the main window refills its selectors
    // (initComboBoxes) and then reverts its action editor (its Cancel).
    void selectorsChanged();
    void editorCancelRequested();

private:
    ProfileListPage& m_profiles;
    SettingsDocument& m_doc;
    const Prompts& m_prompts;
    Toast& m_toast;
    QPointer<QWidget> m_window;
};

} // namespace varek
