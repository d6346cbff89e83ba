#pragma once
// The "App Overrides" page: the registered applications, kept in the "apps"
// preference.  Deleting one also deletes its records from the settings
// document; every change asks the main window to refill its selectors
// through selectorsChanged().

#include "settingsui/prompts.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class AppsPage;
}

namespace varek {

class SettingsDocument;
class Toast;

class AppsPage : public QWidget {
    Q_OBJECT
public:
    // `window` is the parent of the page's dialogs.
    AppsPage(SettingsDocument& doc, const Prompts& prompts, Toast& toast, QWidget* window);
    ~AppsPage() override;

    Ui::AppsPage& form() const { return ui; }

    void loadAppList();
    void handleRegisterApp();
    void handleDeleteApp();
    void saveAppList();

signals:
    // The main window refills its profile and application selectors
    // (initComboBoxes).
    void selectorsChanged();

private:
    void appendAppRow(const QString& path);

    std::unique_ptr<Ui::AppsPage> m_form;
    Ui::AppsPage& ui;
    SettingsDocument& m_doc;
    const Prompts& m_prompts;
    Toast& m_toast;
    QPointer<QWidget> m_window;
};

} // namespace varek
