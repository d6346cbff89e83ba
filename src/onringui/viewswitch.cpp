/*
 * Switches the header between the ring view and the local view and serves the two buttons whose
 * meaning changes with it. The view is not stored anywhere: it is read from which toggle button is
 * disabled, so the two appearance methods are what really switch it. A toggle reloads the
 * document, applies the look, refills the selector and only then writes m_jsonKey, a reference to
 * a string owned outside. The two ring reads share m_busy, and each checks a QPointer after its
 * await before it touches a member.
 */
#include "onringui/viewswitch.h"

#include "actions/interfaces.h"
#include "editor/profileselector.h"
#include "link/ownedtask.h"
#include "link/ringlink.h"
#include "onring/profile_decoder.h"
#include "onringui/flashdialog.h"
#include "store/settings_document.h"
#include "transfer/transfer.h"
#include "ui/toast.h"

#include <QComboBox>
#include <QInputDialog>
#include <QPushButton>
#include <QTimer>

namespace varek {

namespace viewstyle {

QString onRingActive() {
    return QStringLiteral("QPushButton { background-color: #d0a500; color: white; }");
}
QString onRingAvailable() {
    return QStringLiteral("QPushButton { background-color: black; color: white; }");
}
// applyOnRingLook compares whole style sheets as strings, so a text that differs even by a space
// counts as another look and is set again.
QString onRingNoRing() {
    return QStringLiteral("color: #888; background-color: #444;"); // as the link sets it when the ring goes
}
QString localActive() {
    return QStringLiteral("QPushButton { background-color: #800080; color: white; }");
}
QString localAvailable() {
    return QStringLiteral("QPushButton { background-color: black; color: white; }");
}

namespace {
// The frame shared by both states of the profile box; profileLocked only appends rules to it, so a
// change here shows in both.
QString profileBase() {
    return QStringLiteral("QComboBox { border: 1.2px solid white; color: white; font-weight: bold; "
                          "border-radius: 5px; padding: 6px 5px 6px 10px; height: 20px; }");
}
} // namespace

// A drop-down and an arrow of zero width make the disabled box look like a plain field.
QString profileLocked() {
    return profileBase() + QStringLiteral(" QComboBox::drop-down { width: 0px; border: none; }"
                                          " QComboBox::down-arrow { width: 0px; image: none; }");
}
QString profileOpen() {
    return profileBase();
}
QString copyButton() {
    return QStringLiteral("QPushButton { background-color: transparent; border: 1.2px solid #d4af37; "
                          "color: #d4af37; padding: 5px 10px; border-radius: 5px; font-family: 'Roboto'; "
                          "font-weight: bold; height: 20px; }");
}
// The flag picks only the resting background, #800080 or #493f4d; the hover rule is the same for
// both.
QString flashButton(bool enabled) {
    return QStringLiteral("QPushButton { background-color: %1; color: white; border: none; padding: 5px 10px; "
                          "border-radius: 5px; font-family: 'Roboto'; font-weight: bold; height: 20px; }"
                          " QPushButton:hover { background-color: #aa17e8; }")
        .arg(enabled ? QStringLiteral("#800080") : QStringLiteral("#493f4d"));
}
// One button serves both views, so its icon is what tells Refresh from Rename.
QString editButton(bool ringView) {
    return QStringLiteral("QPushButton { border: none; background: transparent; image: url(:/Resources/%1); "
                          "width: 24px; height: 24px; }")
        .arg(ringView ? QStringLiteral("refresh.png") : QStringLiteral("edit.png"));
}

} // namespace viewstyle

// The references are kept for the life of this object, so what they refer to must live longer.
// mouse may be null and is tested before use; dialogParent sits in a QPointer and turns null once
// the widget is destroyed.
ViewSwitch::ViewSwitch(ViewWidgets widgets, RingLink& link, ProfileTransfer& transfer, ProfileSelector& selector,
                       SettingsDocument& document, QString& jsonKey, Toast& toast, MouseButtonReleaser* mouse,
                       QWidget* dialogParent, QObject* parent)
    : QObject(parent), w(widgets), m_link(link), m_document(document), m_jsonKey(jsonKey), m_toast(toast),
      m_mouse(mouse), m_transfer(transfer), m_selector(selector), m_dialogParent(dialogParent) {
    connect(w.btnOnRing, &QPushButton::clicked, this, [this] { handleToggleRingLocal(true); });
    connect(w.btnLocal, &QPushButton::clicked, this, [this] { handleToggleRingLocal(false); });
    connect(w.btnFlash, &QPushButton::clicked, this, &ViewSwitch::handleBtnFlash);
    connect(w.btnEdit, &QPushButton::clicked, this, [this] { onFinished(handleBtnEdit(), this); });
    // Cancel gives nullopt, while OK on an empty field gives an empty string; handleBtnEdit
    // renames in neither case.
    askProfileName = [this](const QString& current) -> std::optional<QString> {
        bool ok = false;
        const QString text =
            QInputDialog::getText(m_dialogParent, QStringLiteral("Rename Profile"),
                                  QStringLiteral("Enter new profile name:"), QLineEdit::Normal, current, &ok);
        if (!ok)
            return std::nullopt;
        return text;
    };
    now = [] { return QTime::currentTime(); };
    // exec returns once the dialog is closed, which lets handleBtnFlash keep the dialog on the
    // stack. A replacement must also be done with the dialog before it returns.
    runFlashDialog = [](FlashDialog& dialog) { dialog.exec(); };
}

// When both toggle buttons are enabled, or both disabled, neither this nor isLocalView is true, so
// one is not simply the opposite of the other.
bool ViewSwitch::isRingView() const {
    return !w.btnOnRing->isEnabled() && w.btnLocal->isEnabled();
}

bool ViewSwitch::isLocalView() const {
    return !w.btnLocal->isEnabled() && w.btnOnRing->isEnabled();
}

// Disabling On-Ring while Local is enabled is what makes isRingView true; the rest is look and
// wording.
void ViewSwitch::applyRingAppearance() {
    w.btnOnRing->setEnabled(false);
    w.btnOnRing->setStyleSheet(viewstyle::onRingActive());
    w.btnLocal->setEnabled(true);
    w.btnLocal->setStyleSheet(viewstyle::localAvailable());
    w.cmbProfile->setEnabled(false);
    w.cmbProfile->setStyleSheet(viewstyle::profileLocked());
    // This text is also state: updateFlashButtonState leaves the button alone unless it reads
    // "Flash".
    w.btnFlash->setText(QStringLiteral("Copy"));
    w.btnFlash->setStyleSheet(viewstyle::copyButton());
    w.btnEdit->setStyleSheet(viewstyle::editButton(true));
    // The icon-only button reads the ring's profile again in this view.
    w.btnEdit->setToolTip(QStringLiteral("Read the profile on the ring again"));
    w.btnEdit->setAccessibleName(QStringLiteral("Refresh ring profile"));
}

void ViewSwitch::applyLocalAppearance() {
    // Must come before applyOnRingLook, which returns at once while the button is disabled and
    // would leave the active colour on it.
    w.btnOnRing->setEnabled(true);
    applyOnRingLook();
    w.btnLocal->setEnabled(false);
    w.btnLocal->setStyleSheet(viewstyle::localActive());
    w.cmbProfile->setEnabled(true);
    w.cmbProfile->setStyleSheet(viewstyle::profileOpen());
    // The button's colour and enabled state are not set here. A caller has to follow up, as
    // handleToggleRingLocal does with updateFlashButtonState.
    w.btnFlash->setText(QStringLiteral("Flash"));
    w.btnEdit->setStyleSheet(viewstyle::editButton(false));
    w.btnEdit->setToolTip(QStringLiteral("Rename a local profile"));
    w.btnEdit->setAccessibleName(QStringLiteral("Rename profile"));
}

void ViewSwitch::applyOnRingLook() {
    if (!w.btnOnRing->isEnabled())
        return; // the ring view's own look
    const QString look = m_link.isConnected() ? viewstyle::onRingAvailable() : viewstyle::onRingNoRing();
    // Setting a style sheet makes Qt restyle the widget even when the text is the same, so an
    // unchanged look is skipped.
    if (w.btnOnRing->styleSheet() != look)
        w.btnOnRing->setStyleSheet(look);
}

// Without a connected ring a switch to the ring view is refused with a message, and the view and
// m_jsonKey stay as they were. The mouse release and the reload come before that test and so
// happen in either case.
void ViewSwitch::handleToggleRingLocal(bool onRing) {
    if (m_mouse)
        m_mouse->releaseAllButtons();
    m_document.load();
    if (onRing && !m_link.isConnected()) {
        m_toast.showMessage(QStringLiteral("Connect Varek Ring to display On-Ring Profile"));
        return;
    }
    if (onRing)
        applyRingAppearance();
    else
        applyLocalAppearance();
    // The box is refilled before its current text is read below, so the key comes from the
    // reloaded document's list.
    m_selector.initComboBoxes();
    if (onRing) {
        m_jsonKey = QString::fromLatin1(RING_SNAPSHOT_KEY);
    } else {
        const QString selected = w.cmbProfile->currentText();
        // An empty box has no current text; the default profile's key stands in, so the key is not
        // left blank.
        m_jsonKey = selected.isEmpty() ? QString::fromLatin1(DEFAULT_PROFILE_KEY) : selected;
    }
    m_selector.mirrorProfileInApplicationSelector();
    // Runs on a later pass of the event loop, after the receivers of viewChanged called directly
    // and the button update below. With the selector as context, the call is dropped if the
    // selector is destroyed first.
    QTimer::singleShot(0, &m_selector, &ProfileSelector::handleProfileComboChanged);
    emit viewChanged(onRing);
    // Has an effect only in the local view; in the ring view the button reads "Copy" and the call
    // returns at once.
    updateFlashButtonState();
}

void ViewSwitch::handleBtnFlash() {
    if (isRingView()) {
        onFinished(handleBtnFlashAsync(), this);
        return;
    }
    // The dialog gets a callback instead of a name, so it reads the box again when its own Flash
    // button is clicked.
    FlashDialog dialog(
        m_link, m_transfer, m_document, [this] { return w.cmbProfile->currentText(); }, m_dialogParent);
    if (runFlashDialog)
        runFlashDialog(dialog);
}

// Reads the ring's image, decodes it into the snapshot, stores a copy of the snapshot under a new
// name, then goes to the local view with that copy selected. A second call while a read is running
// returns without a message.
QCoro::Task<void> ViewSwitch::handleBtnFlashAsync() {
    if (m_busy)
        co_return;
    m_busy = true;
    const QPointer<ViewSwitch> self(this); // the window may be gone when the readback ends
    const Result<QByteArray> read = co_await m_transfer.flashProfileReadFull();
    // Has to come before m_busy is cleared, since that is already a member access.
    if (!self)
        co_return;
    m_busy = false;
    if (!read) {
        m_toast.showMessage(QStringLiteral("Failed to read profile from ring"));
        co_return;
    }
    const QByteArray& data = *read;
    // The name is exact to the minute: a copy made at 14:05 is called "From Ring-14:05", and
    // another within that minute gets the same name.
    const QString name =
        QStringLiteral("From Ring-") + (now ? now() : QTime::currentTime()).toString(QStringLiteral("HH:mm"));
    const QString snapshotKey = QString::fromLatin1(RING_SNAPSHOT_KEY);
    // Kept so that the key can be put back if no snapshot is found below.
    const QString previousKey = m_jsonKey;
    m_jsonKey = snapshotKey;
    nlohmann::ordered_json previous = nlohmann::ordered_json::object();
    // Copied out of the document, because replaceRingSnapshot changes the entry this pointer
    // refers to while the decoder's input must stay intact.
    if (const auto* snapshot = m_document.profile(snapshotKey))
        previous = *snapshot;
    if (std::optional<nlohmann::ordered_json> decoded = updateSettingsFromProfile(data, previous)) {
        const Result<void> saved = m_document.replaceRingSnapshot(*decoded);
        reportRingSnapshotSaved(saved.ok(), qsizetype(decoded->size()));
    }
    // Looked up afresh, since the pointer taken before the replacement may no longer be valid.
    const nlohmann::ordered_json* snapshot = m_document.profile(snapshotKey);
    if (!snapshot) {
        m_toast.showMessage(QStringLiteral("Ring Snapshot profile not found in settings"));
        m_jsonKey = previousKey;
        co_return;
    }
    // Another copy, because setProfile changes the very document the pointer looks into.
    const nlohmann::ordered_json copy = *snapshot;
    const bool saved = m_document.setProfile(name, copy).ok();
    if (saved)
        emit profileListChanged();

    // The view is changed without handleToggleRingLocal, which would reload the document at its
    // start, before it is known here whether the copy was saved.
    applyLocalAppearance();
    // Enabled without asking the link, the ring having just answered a full read.
    w.btnFlash->setEnabled(true);
    w.btnFlash->setStyleSheet(viewstyle::flashButton(true));
    m_selector.initComboBoxes();
    const int index = w.cmbProfile->findText(name);
    // findText gives -1 for a name the box does not list. The key moves to the copy only when the
    // copy could also be selected, so box and key agree.
    if (index >= 0) {
        w.cmbProfile->setCurrentIndex(index);
        m_jsonKey = name;
        if (saved) // a reload would lose the copy that could not be written
            m_document.load();
        emit gestureReselectRequested();
    }
    if (saved)
        m_toast.showMessage(QStringLiteral("Profile '%1' created successfully").arg(name));
    else
        m_toast.showMessage(QStringLiteral("Failed to save settings"));
}

// The choice between Refresh and Rename follows the selected name, not isRingView. A rename passes
// its checks in order: protected source, usable answer, protected target, name already taken,
// source still present. The document is changed only after the last of them.
QCoro::Task<void> ViewSwitch::handleBtnEdit() {
    const QString current = w.cmbProfile->currentText();
    const QString snapshotKey = QString::fromLatin1(RING_SNAPSHOT_KEY);
    const QString defaultKey = QString::fromLatin1(DEFAULT_PROFILE_KEY);
    if (current == snapshotKey) {
        if (m_busy)
            co_return;
        m_busy = true;
        const QPointer<ViewSwitch> self(this); // the window may be gone when the readback ends
        const Result<QByteArray> read = co_await m_transfer.flashProfileReadFull();
        if (!self)
            co_return;
        m_busy = false;
        m_toast.showMessage(read ? QStringLiteral("Ring Snapshot profile updated successfully")
                                 : QStringLiteral("Failed to update Ring Snapshot profile"));
        co_return;
    }
    if (current == defaultKey) {
        m_toast.showMessage(QStringLiteral("Default profile cannot be renamed"));
        co_return;
    }
    // The exact names were handled above, so this catches other spellings, such as a profile
    // called "ring snapshot".
    if (current.compare(snapshotKey, Qt::CaseInsensitive) == 0 ||
        current.compare(defaultKey, Qt::CaseInsensitive) == 0) {
        m_toast.showMessage(QStringLiteral("Cannot rename protected profile"));
        co_return;
    }
    // An unset askProfileName counts as a cancelled dialog.
    const std::optional<QString> answer = askProfileName ? askProfileName(current) : std::nullopt;
    if (!answer || answer->trimmed().isEmpty())
        co_return;
    // Blanks at both ends are dropped before the name is compared or stored, so " Games " is
    // checked and saved as "Games".
    const QString newName = answer->trimmed();
    if (newName == snapshotKey || newName == defaultKey) {
        m_toast.showMessage(QStringLiteral("Cannot rename to protected profile name"));
        co_return;
    }
    // Confirming the dialog with the name unchanged also ends here, because the profile itself
    // already holds that name.
    if (m_document.contains(newName)) {
        m_toast.showMessage(QStringLiteral("Profile name already exists"));
        co_return;
    }
    // The box may still show a profile that the document no longer has, so the source is checked
    // too.
    if (!m_document.contains(current)) {
        m_toast.showMessage(QStringLiteral("Profile not found in settings"));
        co_return;
    }
    if (!m_document.renameProfile(current, newName)) {
        m_toast.showMessage(QStringLiteral("Failed to save settings"));
        co_return;
    }
    m_document.load();
    m_selector.initComboBoxes();
    // Refilling the box does not by itself select the new name, so it is searched for; the
    // selection then follows the renamed profile.
    const int index = w.cmbProfile->findText(newName);
    if (index >= 0)
        w.cmbProfile->setCurrentIndex(index);
    emit profileListChanged();
    m_toast.showMessage(QStringLiteral("Profile renamed successfully"));
}

// Called after a toggle, and harmless in the ring view, where the button's text is "Copy". Flash
// needs both the local view and a connected ring; with either missing the button is disabled and
// gets the dull background.
void ViewSwitch::updateFlashButtonState() {
    if (w.btnFlash->text() != QLatin1String("Flash"))
        return;
    const bool enabled = isLocalView() && m_link.isConnected();
    w.btnFlash->setEnabled(enabled);
    w.btnFlash->setStyleSheet(viewstyle::flashButton(enabled));
}

} // namespace varek
