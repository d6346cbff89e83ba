#include "settingsui/importexport.h"

#include "settingsui/profilelistpage.h"
#include "store/exchange_file.h"
#include "store/settings_document.h"
#include "ui/toast.h"

#include <QFile>
#include <QPushButton>
#include <QSaveFile>

namespace varek {

ImportExport::ImportExport(ProfileListPage& profiles, SettingsDocument& doc, const Prompts& prompts, Toast& toast,
                           QWidget* window)
    : QObject(window), m_profiles(profiles), m_doc(doc), m_prompts(prompts), m_toast(toast), m_window(window) {}

void ImportExport::connectButtons(QPushButton* importButton, QPushButton* exportButton) {
    connect(importButton, &QPushButton::clicked, this, &ImportExport::handleImportJson);
    connect(exportButton, &QPushButton::clicked, this, &ImportExport::handleExportJson);
}

void ImportExport::handleExportJson() {
    const std::optional<QString> name = m_profiles.selectedProfile();
    if (!name) {
        m_toast.showMessage(QStringLiteral("Please select a profile to export"));
        return;
    }
    const QString path = m_prompts.saveFileName(m_window, QStringLiteral("Export"), QStringLiteral("backup.json"),
                                                QStringLiteral("JSON File (*.json)"));
    if (path.isEmpty())
        return;
    const nlohmann::ordered_json* profile = m_doc.profile(*name);
    const QByteArray text = buildExportJson(profile ? *profile : nlohmann::ordered_json::object());

    // Written beside the target and renamed over it, so a failed write
    // leaves no half file and never reports success.  Only where the folder
    // refuses that temporary file is an existing, writable target written
    // in place.
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        m_toast.showMessage(QStringLiteral("Failed to export JSON"));
        return;
    }
    if (file.write(text) != text.size() || !file.commit()) {
        file.cancelWriting();
        m_toast.showMessage(QStringLiteral("Failed to export JSON"));
        return;
    }
    m_toast.showMessage(QStringLiteral("JSON exported successfully"));
}

void ImportExport::handleImportJson() {
    const std::optional<QString> name = m_profiles.selectedProfile();
    if (!name) {
        m_toast.showMessage(QStringLiteral("Please select a profile to import"));
        return;
    }
    if (ProfileListPage::isProtectedName(*name)) {
        m_toast.showMessage(QStringLiteral("Import not allowed: Protected profiles cannot be imported"));
        return;
    }
    const QString path =
        m_prompts.openFileName(m_window, QStringLiteral("Import"), QString(), QStringLiteral("JSON File (*.json)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    // Read at most one byte past the limit: a larger file (or a device that
    // never ends) is refused without being read whole.
    const QByteArray text = file.read(MAX_IMPORT_BYTES + 1);
    if (text.size() > MAX_IMPORT_BYTES || file.error() != QFileDevice::NoError) {
        m_toast.showMessage(QStringLiteral("Failed to import JSON"));
        return;
    }
    const ImportResult parsed = parseImportJson(text);
    if (!parsed.ok()) {
        m_toast.showMessage(QStringLiteral("Failed to import JSON"));
        return;
    }

    if (parsed.settings) {
        // In place when the profile exists, so it keeps its place.
        m_doc.json()[name->toStdString()] = *parsed.settings;
    }
    if (!m_doc.save()) {
        m_toast.showMessage(QStringLiteral("Failed to save settings"));
        return;
    }
    m_toast.showMessage(QStringLiteral("JSON imported successfully"));
    m_profiles.loadProfileList();
    emit selectorsChanged();
    m_doc.load(); // runs the legacy label migration on the imported records
    emit editorCancelRequested();
}

} // namespace varek
