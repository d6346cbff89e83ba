/*
 * Keeps the user's list of applications in a table of icon, base name and full path. The table is
 * the working copy: it is filled from the preferences at construction, and adding or deleting
 * changes a row first and then writes all paths back through saveAppList, which also emits
 * selectorsChanged. Only the path column is stored; the icon and name are derived from it again on
 * each load.
 */
#include "settingsui/appspage.h"

#include "store/preferences.h"
#include "store/settings_document.h"
#include "ui/toast.h"
#include "ui_appspage.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QTableWidgetItem>

namespace varek {

AppsPage::AppsPage(SettingsDocument& doc, const Prompts& prompts, Toast& toast, QWidget* window)
    : QWidget(window), m_form(std::make_unique<Ui::AppsPage>()), ui(*m_form), m_doc(doc), m_prompts(prompts),
      m_toast(toast), m_window(window) {
    ui.setupUi(this);
    setAttribute(Qt::WA_StyledBackground, true); // the window's style sheet paints the page
    connect(ui.btnAddApp, &QPushButton::clicked, this, &AppsPage::handleRegisterApp);
    connect(ui.btnDeleteApp, &QPushButton::clicked, this, &AppsPage::handleDeleteApp);
    QTableWidget* t = ui.tblApp;
    t->setColumnCount(3);
    t->horizontalHeader()->hide();
    t->verticalHeader()->hide();
    t->setColumnWidth(0, 30);
    t->setColumnWidth(1, 150);
    t->setColumnWidth(2, 220);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Comes after setColumnCount, because a table without columns has no cells to put the items
    // in.
    loadAppList();
}

AppsPage::~AppsPage() = default;

void AppsPage::appendAppRow(const QString& path) {
    QTableWidget* t = ui.tblApp;
    const int row = t->rowCount();
    t->insertRow(row);
    const QFileInfo info(path);
    auto* icon = new QTableWidgetItem();
    icon->setIcon(QFileIconProvider().icon(info));
    t->setItem(row, 0, icon);
    // baseName stops at the first dot, so paint.v2.exe is listed as paint. handleDeleteApp passes
    // this text to the settings document as the profile's name.
    t->setItem(row, 1, new QTableWidgetItem(info.baseName()));
    t->setItem(row, 2, new QTableWidgetItem(path));
}

void AppsPage::loadAppList() {
    // Dropping all rows also deletes their items, so loading again does not double the list.
    ui.tblApp->setRowCount(0);
    for (const QString& path : prefs::apps())
        appendAppRow(path);
}

void AppsPage::handleRegisterApp() {
    const QString path =
        m_prompts.openFileName(m_window, QStringLiteral("Open File"), QString(), QStringLiteral("All Files (*);"));
    if (path.isEmpty())
        return;
    appendAppRow(path);
    saveAppList();
}

void AppsPage::handleDeleteApp() {
    const QModelIndexList rows = ui.tblApp->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    if (!m_prompts.confirm(QStringLiteral("Are you sure you want to delete the selected application?")))
        return;
    const int row = rows.first().row();
    // The name has to be read before removeRow, which deletes the row's items.
    const QTableWidgetItem* nameItem = ui.tblApp->item(row, 1);
    (void)m_doc.deleteProfileAppJson(nameItem ? nameItem->text() : QString());
    ui.tblApp->removeRow(row);
    m_toast.showMessage(QStringLiteral("Application deleted successfully"));
    saveAppList();
}

// Rebuilds the whole list from column 2 in row order, so it must run after the table has been
// changed.
void AppsPage::saveAppList() {
    QStringList paths;
    for (int r = 0; r < ui.tblApp->rowCount(); ++r) {
        const QTableWidgetItem* item = ui.tblApp->item(r, 2);
        paths << (item ? item->text() : QString());
    }
    prefs::setApps(paths);
    emit selectorsChanged();
}

} // namespace varek
