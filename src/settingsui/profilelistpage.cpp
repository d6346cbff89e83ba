/*
 * Shows the document's profiles in a one-column table and renames, duplicates or deletes the
 * selected one. Rows 0 and 1 are reserved for Ring Snapshot and Default, and several methods rely
 * on those positions. The button handlers check the selection and the name, ask through Prompts,
 * then change and save the document, and touch the table only after that succeeded, so a failed
 * save leaves the rows as they were. setUpProfiles has to be called once after construction, since
 * the constructor neither connects the buttons nor fills the table.
 */
#include "settingsui/profilelistpage.h"

#include "link/linkstatus.h"
#include "link/ringlink.h"
#include "store/preferences.h"
#include "store/settings_document.h"
#include "ui/toast.h"
#include "ui_profilelistpage.h"

#include <QSignalBlocker>
#include <QTableWidgetItem>

namespace varek {

namespace {

const QString RING_SNAPSHOT = QString::fromLatin1(RING_SNAPSHOT_KEY);
const QString DEFAULT = QString::fromLatin1(DEFAULT_PROFILE_KEY);

bool sameIgnoringCase(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Only the editable flag is cleared, so the row can still be selected. handleProfileItemChanged
// reads the same flag to recognise the protected rows.
QTableWidgetItem* readOnlyItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

ProfileListPage::ProfileListPage(SettingsContext ctx, SettingsDocument& doc, const Prompts& prompts, Toast& toast,
                                 QWidget* window)
    : QWidget(window), m_form(std::make_unique<Ui::ProfileListPage>()), ui(*m_form), m_ctx(ctx), m_doc(doc),
      m_prompts(prompts), m_toast(toast), m_window(window) {
    ui.setupUi(this);
    setAttribute(Qt::WA_StyledBackground, true); // the window's style sheet paints the page
    // The "Ring Snapshot" row follows the link.
    connect(&m_ctx.status, &LinkStatus::ticked, this, &ProfileListPage::setRingSnapshotRowVisible);
}

ProfileListPage::~ProfileListPage() = default;

// "DEFAULT" is protected, but " Default" with a leading space is not, which is why the handlers
// trim a typed name before they ask.
bool ProfileListPage::isProtectedName(const QString& name) {
    return sameIgnoringCase(name, RING_SNAPSHOT) || sameIgnoringCase(name, DEFAULT);
}

void ProfileListPage::setUpProfiles() {
    connect(ui.btnRenameProfile, &QPushButton::clicked, this, &ProfileListPage::handleRenameProfile);
    connect(ui.btnDuplicateProfile, &QPushButton::clicked, this, &ProfileListPage::handleDuplicateProfile);
    connect(ui.btnDeleteProfile, &QPushButton::clicked, this, &ProfileListPage::handleDeleteProfile);

    QTableWidget* t = ui.tblProfile;
    t->setColumnCount(1);
    t->setColumnWidth(0, 400);
    t->horizontalHeader()->hide();
    t->verticalHeader()->hide();
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    // Connected before the rows exist; loadProfileList blocks the table's signals while it fills
    // them, so the first fill does not reach the handler.
    connect(t, &QTableWidget::itemChanged, this, &ProfileListPage::handleProfileItemChanged);
    connect(t, &QTableWidget::itemDoubleClicked, this, &ProfileListPage::handleProfileItemDoubleClicked);
    loadProfileList();
}

void ProfileListPage::appendProfileRow(const QString& name, bool bold) {
    QTableWidget* t = ui.tblProfile;
    const int row = t->rowCount();
    t->insertRow(row);
    QTableWidgetItem* item = readOnlyItem(name);
    if (bold) {
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
    }
    // The table takes ownership of the item and deletes it with its row.
    t->setItem(row, 0, item);
}

void ProfileListPage::loadProfileList() {
    QTableWidget* t = ui.tblProfile;
    const QSignalBlocker block(t);
    t->setRowCount(0);
    // setRowCount(0) has deleted the items, so the remembered pointer would dangle and might even
    // equal the address of a new item.
    m_doubleClickItem = nullptr;
    // Both protected rows are listed even when the document has no such member. A document with
    // "DEFAULT" and "Games" gives three rows: Ring Snapshot, Default, Games.
    appendProfileRow(RING_SNAPSHOT, true);
    appendProfileRow(DEFAULT, true);
    for (const QString& name : m_doc.getProfilesFromSettings()) {
        if (isProtectedName(name))
            continue; // "ring snapshot", "DEFAULT": listed once, as the protected row
        appendProfileRow(name, false);
    }
    // Without a ring the row is hidden, not removed, so that Default stays at row 1.
    t->setRowHidden(0, !m_ctx.status.connected());
}

void ProfileListPage::setRingSnapshotRowVisible(bool visible) {
    // The constructor connects this to the link, so a tick may come before setUpProfiles has added
    // any row.
    if (ui.tblProfile->rowCount() > 0)
        ui.tblProfile->setRowHidden(0, !visible);
}

std::optional<QString> ProfileListPage::selectedProfile() const {
    const QModelIndexList rows = ui.tblProfile->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    const QTableWidgetItem* item = ui.tblProfile->item(rows.first().row(), 0);
    if (!item)
        return std::nullopt;
    return item->text();
}

void ProfileListPage::reloadDocument() {
    m_doc.load();
}

void ProfileListPage::handleRenameProfile() {
    const QModelIndexList rows = ui.tblProfile->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        m_toast.showMessage(QStringLiteral("Please select a profile to rename"));
        return;
    }
    const int row = rows.first().row();
    QTableWidgetItem* item = ui.tblProfile->item(row, 0);
    const QString oldName = item->text();
    if (isProtectedName(oldName)) {
        m_toast.showMessage(QStringLiteral("Cannot rename protected profile"));
        return;
    }
    const std::optional<QString> answer = m_prompts.getText(m_window, QStringLiteral("Rename Profile"),
                                                            QStringLiteral("Enter new profile name:"), oldName);
    // Cancelling and entering only spaces both end the rename without a message.
    if (!answer || answer->trimmed().isEmpty())
        return;
    const QString newName = answer->trimmed();
    if (isProtectedName(newName)) {
        m_toast.showMessage(QStringLiteral("Cannot rename to protected profile name"));
        return;
    }
    for (int r = 0; r < ui.tblProfile->rowCount(); ++r) {
        const QTableWidgetItem* other = ui.tblProfile->item(r, 0);
        // The row being renamed is skipped, so keeping its name is no clash. The comparison is
        // exact: a listed "Games" blocks "Games" but not "games".
        if (r != row && other && other->text() == newName) {
            m_toast.showMessage(QStringLiteral("Profile name already exists"));
            return;
        }
    }
    // A listed name the document does not hold is renamed in the table only.
    if (m_doc.contains(oldName)) {
        // A member the table does not list under that exact name would be
        // overwritten by the move; refuse it like a listed one.
        if (newName != oldName && m_doc.contains(newName)) {
            m_toast.showMessage(QStringLiteral("Profile name already exists"));
            return;
        }
        if (!m_doc.renameProfile(oldName, newName)) {
            m_toast.showMessage(QStringLiteral("Failed to save settings"));
            return;
        }
        reloadDocument();
    }
    // Changing the text emits itemChanged, which leads through handleProfileItemChanged to
    // selectorsChanged. The document must therefore hold the new name before this line, or the
    // selectors would be refilled from the old one.
    item->setText(newName);
    emit selectorsChanged();
    m_toast.showMessage(QStringLiteral("Profile renamed successfully"));
}

void ProfileListPage::handleDuplicateProfile() {
    const std::optional<QString> source = selectedProfile();
    if (!source) {
        m_toast.showMessage(QStringLiteral("Please select a profile to duplicate"));
        return;
    }
    // The link itself is asked, because the snapshot row still exists in the table while it is
    // hidden.
    if (*source == RING_SNAPSHOT && !m_ctx.link.isConnected()) {
        m_toast.showMessage(QStringLiteral("Cannot duplicate Ring Snapshot profile while disconnected to a device"));
        return;
    }
    const std::optional<QString> answer =
        m_prompts.getText(m_window, QStringLiteral("Duplicate Profile"),
                          QStringLiteral("Enter name for duplicated profile:"), *source + QStringLiteral(" Copy"));
    if (!answer || answer->trimmed().isEmpty())
        return;
    const QString newName = answer->trimmed();
    if (isProtectedName(newName)) {
        m_toast.showMessage(QStringLiteral("Cannot use protected profile name"));
        return;
    }
    // The document is searched for the exact name, then the table ignoring case, hidden row
    // included. With "Games" listed, "games" is refused here, although a rename would accept it.
    bool exists = m_doc.contains(newName);
    for (int r = 0; r < ui.tblProfile->rowCount() && !exists; ++r) {
        const QTableWidgetItem* other = ui.tblProfile->item(r, 0);
        exists = other && sameIgnoringCase(other->text(), newName);
    }
    if (exists) {
        m_toast.showMessage(QStringLiteral("Profile name already exists"));
        return;
    }
    if (!m_doc.duplicateProfile(*source, newName)) {
        m_toast.showMessage(QStringLiteral("Failed to save settings"));
        return;
    }
    reloadDocument();
    // The row is added at the end instead of refilling the table, so existing items and
    // m_doubleClickItem stay valid.
    appendProfileRow(newName, false);
    emit selectorsChanged();
    m_toast.showMessage(QStringLiteral("Profile duplicated successfully"));
}

void ProfileListPage::handleDeleteProfile() {
    const QModelIndexList rows = ui.tblProfile->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        m_toast.showMessage(QStringLiteral("Please select a profile to delete"));
        return;
    }
    const int row = rows.first().row();
    const QString name = ui.tblProfile->item(row, 0)->text();
    if (isProtectedName(name)) {
        m_toast.showMessage(QStringLiteral("Cannot delete protected profile"));
        return;
    }
    if (!m_prompts.confirm(QStringLiteral("Are you sure you want to delete the selected profile?")))
        return;
    // A row without a member in the document is simply removed from the table. Otherwise the saved
    // deletion comes first, so the row disappears only once the profile is gone from the file.
    if (m_doc.contains(name)) {
        if (!m_doc.deleteProfile(name)) {
            m_toast.showMessage(QStringLiteral("Failed to save settings"));
            return;
        }
        reloadDocument();
    }
    // Has to happen before removeRow deletes the item; handleProfileItemChanged later compares
    // against this pointer.
    if (ui.tblProfile->item(row, 0) == m_doubleClickItem)
        m_doubleClickItem = nullptr;
    ui.tblProfile->removeRow(row);
    emit selectorsChanged();
    m_toast.showMessage(QStringLiteral("Profile deleted successfully"));
}

// Puts back texts that break the rule of the protected names, and passes on other changes through
// selectorsChanged. It does not write the document; the button handlers do that.
void ProfileListPage::handleProfileItemChanged(QTableWidgetItem* item) {
    if (!item)
        return;
    const QString text = item->text();
    const int row = item->row();
    const bool readOnly = !(item->flags() & Qt::ItemIsEditable);
    if (readOnly && (row == 0 || row == 1)) {
        const QString protectedName = row == 0 ? RING_SNAPSHOT : DEFAULT;
        // A difference in letter case alone is let through; row 1 changed to "Games" becomes
        // "Default" again.
        if (!sameIgnoringCase(text, protectedName)) {
            // Without the blocker, setText would emit itemChanged and enter this handler again.
            const QSignalBlocker block(ui.tblProfile);
            item->setText(protectedName);
            m_toast.showMessage(QStringLiteral("Cannot rename protected profile"));
            return;
        }
    }
    if (isProtectedName(text)) {
        // The row itself is skipped, so Default in row 1 does not clash with itself. "default" in
        // row 4 matches row 1 and is undone.
        for (int r = 0; r < ui.tblProfile->rowCount(); ++r) {
            const QTableWidgetItem* other = ui.tblProfile->item(r, 0);
            if (r != row && other && sameIgnoringCase(other->text(), text)) {
                const QSignalBlocker block(ui.tblProfile);
                // The earlier text is known only for the item last double-clicked; a different
                // item is left empty.
                item->setText(item == m_doubleClickItem ? m_doubleClickText : QString());
                m_toast.showMessage(QStringLiteral("Cannot rename to protected profile name"));
                return;
            }
        }
    }
    emit selectorsChanged();
}

// The text is taken before editing starts, because itemChanged arrives when the item already holds
// the new one.
void ProfileListPage::handleProfileItemDoubleClicked(QTableWidgetItem* item) {
    m_doubleClickItem = item;
    m_doubleClickText = item ? item->text() : QString();
}

} // namespace varek
