/*
 * Keeps the profile and application choosers, the active settings key and the editable state in
 * agreement. A choice in either chooser sets m_jsonKey, announces whether its records may be
 * edited and can ask for the gesture to be reloaded. Item 0 of the application chooser stands for
 * the chosen profile and carries its name; the items after it are applications. Code that refills
 * or mirrors a chooser blocks its signals, so the handlers do not run on half-built lists.
 */
#include "editor/profileselector.h"

#include "forms/customlistwidget.h"
#include "store/preferences.h"
#include "store/settings_document.h"
#include "ui_mainwindow.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace varek {

namespace {
// Not one of the protected profiles, whose records the editor only shows.
bool isUserProfile(const QString& key) {
    return key != QLatin1String(DEFAULT_PROFILE_KEY) && key != QLatin1String(RING_SNAPSHOT_KEY);
}
} // namespace

ProfileSelector::ProfileSelector(Ui::MainWindow& form, SettingsDocument& document, QString& jsonKey, QWidget* menu,
                                 QWidget* pageSwitch, QObject* parent)
    : QObject(parent), ui(form), m_document(document), m_jsonKey(jsonKey), m_menu(menu), m_pageSwitch(pageSwitch) {
    connect(ui.cmbProfile, &QComboBox::currentIndexChanged, this, &ProfileSelector::handleProfileComboChanged);
    connect(ui.cmbApp, &QComboBox::currentIndexChanged, this, &ProfileSelector::handleApplicationComboChanged);

    m_readOnlyNote = new QLabel(readOnlyNoteText(), ui.dynamicLayout);
    m_readOnlyNote->setObjectName(QStringLiteral("labelReadOnlyProfile"));
    m_readOnlyNote->setTextFormat(Qt::PlainText);
    m_readOnlyNote->setWordWrap(true);
    m_readOnlyNote->setAlignment(Qt::AlignCenter);
    m_readOnlyNote->setAccessibleName(QStringLiteral("Profile cannot be changed"));
    m_readOnlyNote->setStyleSheet(QStringLiteral("color: #cac1cd; font-size: 12px; padding: 4px 0px;"));
    m_readOnlyNote->hide();
    // The note goes directly below the action type label. If the label is not in this layout,
    // indexOf() gives -1 and the note lands at the top.
    if (auto* column = qobject_cast<QVBoxLayout*>(ui.dynamicLayout->layout()))
        column->insertWidget(column->indexOf(ui.labelActionType) + 1, m_readOnlyNote);
}

QString ProfileSelector::readOnlyNoteText() {
    return QStringLiteral("This profile cannot be changed. Settings \u203A Profile Management \u203A Duplicate "
                          "makes an editable copy.");
}

// The view is read from the buttons: the one for the current view is disabled. Their state
// therefore has to be updated before initComboBoxes() or handleRingSnapshotUpdated() is called.
bool ProfileSelector::isRingView() const {
    return !ui.btnOnRing->isEnabled() && ui.btnLocal->isEnabled();
}

// Refills both choosers and then restores the selection, the application by index and the profile
// by name.
void ProfileSelector::initComboBoxes() {
    const int appIndex = ui.cmbApp->currentIndex();
    const QString profileText = ui.cmbProfile->currentText();
    {
        // The blockers end with this scope, so the restoring below does emit signals and the
        // handlers see finished lists.
        const QSignalBlocker blockProfile(ui.cmbProfile);
        const QSignalBlocker blockApp(ui.cmbApp);
        const QStringList profiles = m_document.getProfilesFromSettings();
        const QStringList apps = prefs::apps();

        ui.cmbProfile->clear();
        if (isRingView()) {
            ui.cmbProfile->addItem(QString::fromLatin1(RING_SNAPSHOT_KEY));
        } else {
            ui.cmbProfile->addItem(QString::fromLatin1(DEFAULT_PROFILE_KEY));
            ui.cmbProfile->addItems(profiles);
        }

        if (ui.cmbApp->count() == 0)
            ui.cmbApp->addItem(QString::fromLatin1(DEFAULT_PROFILE_KEY));
        ui.cmbApp->setItemIcon(0, QIcon(QStringLiteral(":/Resources/global.png")));
        // Item 0 stays because it mirrors the profile. Removing from the end keeps the remaining
        // indexes valid.
        for (int i = ui.cmbApp->count() - 1; i >= 1; --i)
            ui.cmbApp->removeItem(i);
        QFileIconProvider icons;
        for (const QString& path : apps) {
            const QFileInfo info(path);
            // baseName() stops at the first dot, so "app.v2.exe" is listed as "app", and that text
            // becomes the settings key.
            ui.cmbApp->addItem(icons.icon(info), info.baseName());
        }
    }
    // When the list has become shorter and the index no longer exists, the selection becomes empty
    // and is set to item 0 further down.
    ui.cmbApp->setCurrentIndex(appIndex);
    const int kept = profileText.isEmpty() ? -1 : ui.cmbProfile->findText(profileText);
    // Filling the emptied chooser has already selected item 0. If "B" was shown at index 2 and has
    // been deleted, `kept` is -1 and the index stays 0, so no signal comes and the handler has to
    // be called by hand.
    const int before = ui.cmbProfile->currentIndex();
    ui.cmbProfile->setCurrentIndex(kept >= 0 ? kept : 0);
    if (ui.cmbProfile->currentText().isEmpty())
        ui.cmbProfile->setCurrentIndex(0);
    if (ui.cmbApp->currentText().isEmpty())
        ui.cmbApp->setCurrentIndex(0);
    // The shown profile changed without an index change (the kept one is
    // gone, so item 0 is shown): follow it, or the editor and the router
    // would go on with a profile that no longer exists, and the next load
    // would bring it back into the document.
    if (!profileText.isEmpty() && kept < 0 && ui.cmbProfile->currentIndex() == before && m_jsonKey == profileText)
        handleProfileComboChanged();
}

// Choosing a profile drops any application choice. The signal is blocked because
// handleApplicationComboChanged() would otherwise set the key and request a reload of its own.
void ProfileSelector::mirrorProfileInApplicationSelector() {
    const QSignalBlocker block(ui.cmbApp);
    ui.cmbApp->setCurrentIndex(0);
    ui.cmbApp->setItemText(0, ui.cmbProfile->currentText());
}

void ProfileSelector::handleProfileComboChanged() {
    mirrorProfileInApplicationSelector();
    m_jsonKey = ui.cmbProfile->currentText();
    handleRightPanelStatus(isUserProfile(m_jsonKey));
    // A reload is requested only while the gesture menu and the board are both visible; the key
    // and the editable state are updated regardless.
    if (m_menu && m_menu->isVisible() && ui.wdgBoard->isVisible())
        emit gestureReloadRequested();
}

void ProfileSelector::handleApplicationComboChanged() {
    m_jsonKey = ui.cmbApp->currentText();
    // An application's records are the user's own, whichever profile is
    // under them; item 0 is the profile with its own rule.
    handleRightPanelStatus(ui.cmbApp->currentIndex() > 0 || isUserProfile(m_jsonKey));
    emit gestureReloadRequested();
}

// With an application chosen, m_jsonKey holds the application's key, so the profile is read from
// item 0. For profile "Work" and application "app", the key is "app" and this returns "Work".
QString ProfileSelector::selectedProfileKey() const {
    return ui.cmbApp->currentIndex() > 0 ? ui.cmbApp->itemText(0) : m_jsonKey;
}

void ProfileSelector::handleRightPanelStatus(bool bStatus) {
    // Outside live mode every profile counts as editable and the note stays hidden.
    if (!LIVE_MODE)
        bStatus = true;
    m_readOnlyNote->setVisible(!bStatus);
    emit editableChanged(bStatus);
}

// In the ring view the snapshot is added if missing and selected; in the other view the choosers
// are simply refilled.
void ProfileSelector::handleRingSnapshotUpdated() {
    if (!isRingView()) {
        initComboBoxes();
        return;
    }
    const QString snapshot = QString::fromLatin1(RING_SNAPSHOT_KEY);
    int index = ui.cmbProfile->findText(snapshot);
    {
        // The snapshot may already be selected, in which case no signal would come. The signal is
        // therefore blocked, the key set directly and the handler called explicitly, so it runs at
        // most once.
        const QSignalBlocker block(ui.cmbProfile);
        if (index < 0) {
            ui.cmbProfile->addItem(snapshot);
            index = ui.cmbProfile->count() - 1;
        }
        ui.cmbProfile->setCurrentIndex(index);
    }
    m_jsonKey = snapshot;
    // The full update, with mirroring, editable state and reload request, runs only while the page
    // switch and the board are showing.
    if (m_pageSwitch && m_pageSwitch->isVisible() && ui.wdgBoard->isVisible())
        handleProfileComboChanged();
}

} // namespace varek
