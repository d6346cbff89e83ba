/*
 * Edits what one gesture does: its JSON record is loaded into a pane of controls, and Save writes
 * a new record from them. loadGesture() picks the gesture and fills the controls through
 * loadStoredRecord(); handleSave() goes the other way through recordFromControls(); handleClear()
 * drops unsaved edits by loading again. The pane is built on first need, so most helpers rely on
 * build() having run. The checked radio button decides both the panel shown and the members the
 * record gets. Loading reads the profile named by m_jsonKey, while saving takes its key from the
 * window's selectors and updates m_jsonKey.
 */
#include "editor/actioneditor.h"

#include "actionrules/macro_rules.h"
#include "actionrules/mouse_labels.h"
#include "actionrules/shortcut_rules.h"
#include "actions/interfaces.h"
#include "actions/keyboard.h"
#include "editor/macroeditor.h"
#include "forms/customlistwidget.h"
#include "forms/editorpanes.h"
#include "store/settings_document.h"
#include "ui/toast.h"
#include "ui_actioneditor.h"
#include "ui_mainwindow.h"

#include <QFileDialog>
#include <QKeySequence>
#include <QKeySequenceEdit>
#include <QSignalBlocker>

namespace varek {

using Json = nlohmann::ordered_json;

namespace {

// A missing member and one of another type both give an empty string, since get<std::string>()
// would throw on a number or null.
QString str(const Json& record, const char* member) {
    const auto it = record.find(member);
    if (it == record.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

bool isProtected(const QString& profile) {
    return profile == QLatin1String(RING_SNAPSHOT_KEY) || profile == QLatin1String(DEFAULT_PROFILE_KEY);
}

// Where the editor saves: the application chosen in the application
// selector, else the selected profile.
QString editedKey(const Ui::MainWindow& ui) {
    // Index 0 and the -1 of an empty selector both fall back to the profile.
    return ui.cmbApp->currentIndex() > 0 ? ui.cmbApp->currentText() : ui.cmbProfile->currentText();
}

QString portableRoundTrip(const QString& text) {
    return QKeySequence::fromString(text, QKeySequence::PortableText).toString(QKeySequence::PortableText);
}

void selectText(QComboBox* combo, const QString& text) {
    // A text the list does not have leaves the present choice alone.
    const int i = combo->findText(text);
    if (i >= 0)
        combo->setCurrentIndex(i);
}

} // namespace

// Trims first, so spaces around the alias do not use up its length; text of spaces alone gives an
// empty alias, which handleSave() does not store.
QString gestureAliasFromText(const QString& text) {
    return text.trimmed().left(GESTURE_ALIAS_MAX);
}

ActionEditor::ActionEditor(Ui::MainWindow& form, SettingsDocument& document, QString& jsonKey, Toast& toast,
                           MacroEditor& macros, MouseButtonReleaser* mouse, QWidget* window, QObject* parent)
    : QObject(parent), ui(form), m_document(document), m_jsonKey(jsonKey), m_toast(toast), m_macros(macros),
      m_mouse(mouse), m_window(window), m_selectedSetting(QStringLiteral("actionSwipeUp")) {
    fileChooser = [this] {
        return QFileDialog::getOpenFileName(m_window, QStringLiteral("Open File"), QString(),
                                            QStringLiteral("All Files (*);"));
    };
}

ActionEditor::~ActionEditor() = default;

Ui::ActionEditorPane& ActionEditor::controls() {
    build();
    return *m_pane;
}

void ActionEditor::build() {
    if (m_pane)
        return;
    // m_pane is set before the rest because the helpers below use it. The macro pane has to be
    // built before initToggleUi(), which hides it through m_macros.pane().
    m_pane = std::make_unique<Ui::ActionEditorPane>();
    auto* pane = new QWidget(ui.dynamicLayout);
    m_pane->setupUi(pane);
    placeMacroEditorPane(*m_pane, m_macros.build(pane));
    placeActionEditorPane(ui, pane);

    for (QSpinBox* s : {m_pane->spnX, m_pane->spnY}) {
        // A spin box starts with the range 0 to 99, which would cut off negative and larger
        // values.
        s->setRange(-99999, 99999);
        s->setSingleStep(1);
    }
    m_pane->edtGestureAlias->setMaxLength(GESTURE_ALIAS_MAX);
    m_pane->edtGestureAlias->setClearButtonEnabled(false);
    m_pane->edtFilePath->setReadOnly(true);
    updateGestureAliasCounter();
    limitToOneChord(m_pane->keySequence);
    initToggleUi();
    prepareMouseActionChoosers();

    connect(m_pane->btnSave, &QPushButton::clicked, this, &ActionEditor::handleSave);
    connect(m_pane->btnClear, &QPushButton::clicked, this, &ActionEditor::handleClear);
    connect(m_pane->toolButton, &QToolButton::clicked, this, &ActionEditor::handleOpenFile);
    for (QRadioButton* r : {m_pane->radioDisable, m_pane->radioKeyboard, m_pane->radioMediaControls, m_pane->radioMouse,
                            m_pane->radioOpenApp, m_pane->radioMacro})
        connect(r, &QRadioButton::toggled, this, &ActionEditor::toggleSettingRadio);
    connect(m_pane->cmbMouseAction, &QComboBox::currentTextChanged, this, &ActionEditor::syncMouseXyControlsVisibility);
    connect(m_pane->edtGestureAlias, &QLineEdit::textChanged, this, &ActionEditor::updateGestureAliasCounter);
    // Applies a setEditable() that came before the pane existed.
    setEditable(m_editable);
    pane->show();
}

void ActionEditor::setEditable(bool editable) {
    m_editable = editable;
    if (!m_pane)
        return;
    // Only Save and the action's inputs follow the flag; Clear and the alias field are not touched
    // here.
    m_pane->btnSave->setVisible(editable);
    QWidget* const inputs[] = {
        m_pane->radioDisable, m_pane->radioKeyboard,    m_pane->radioMediaControls, m_pane->radioMouse,
        m_pane->radioOpenApp, m_pane->radioMacro,       m_pane->cmbKeySequence1,    m_pane->cmbKeySequence2,
        m_pane->keySequence,  m_pane->cmbMediaControls, m_pane->cmbMouseAction,     m_pane->spnX,
        m_pane->spnY,         m_pane->edtFilePath,      m_pane->toolButton,
    };
    for (QWidget* w : inputs)
        w->setEnabled(editable);
    m_macros.setEditable(editable);
}

void limitToOneChord(QKeySequenceEdit* edit) {
    if (!edit)
        return;
    edit->setClearButtonEnabled(true);
    // The recorder accepts several chords in a row: "Ctrl+K, Ctrl+C" is cut to "Ctrl+K". Setting
    // the shorter sequence emits the signal again, this time with a count of 1, so it ends there.
    QObject::connect(edit, &QKeySequenceEdit::keySequenceChanged, edit, [edit](const QKeySequence& seq) {
        if (seq.count() > 1)
            edit->setKeySequence(QKeySequence(seq[0]));
    });
}

void ActionEditor::initToggleUi() {
    // The casts give the list one element type; it could not be deduced from differing pointer
    // types.
    for (QWidget* w : {static_cast<QWidget*>(m_pane->widgetKeySequence), static_cast<QWidget*>(m_pane->widgetFilePath),
                       static_cast<QWidget*>(m_pane->widgetMouseAction), m_macros.pane(),
                       static_cast<QWidget*>(m_pane->cmbMediaControls)})
        w->hide();
}

void ActionEditor::toggleSettingRadio() {
    // Whatever order the radios report in, the checked one's panel is the
    // one left shown.
    initToggleUi();
    if (m_pane->radioKeyboard->isChecked())
        m_pane->widgetKeySequence->show();
    else if (m_pane->radioMediaControls->isChecked())
        m_pane->cmbMediaControls->show();
    else if (m_pane->radioMouse->isChecked()) {
        m_pane->widgetMouseAction->show();
        syncMouseXyControlsVisibility();
    } else if (m_pane->radioOpenApp->isChecked())
        m_pane->widgetFilePath->show();
    else if (m_pane->radioMacro->isChecked())
        m_macros.pane()->show();
}

void ActionEditor::syncMouseXyControlsVisibility() {
    const bool xy = MOUSE_ACTIONS_WITH_XY.contains(m_pane->cmbMouseAction->currentText());
    for (QWidget* w : {static_cast<QWidget*>(m_pane->labelX), static_cast<QWidget*>(m_pane->spnX),
                       static_cast<QWidget*>(m_pane->labelY), static_cast<QWidget*>(m_pane->spnY)})
        w->setVisible(xy);
}

void ActionEditor::ensureComboHasItems(QComboBox* combo, const QStringList& labels) {
    if (!combo)
        return;
    // Adds only what is absent, so items already in the list keep their place and a repeated call
    // adds no duplicates.
    for (const QString& label : labels)
        if (combo->findText(label) < 0)
            combo->addItem(label);
}

void ActionEditor::prepareMouseActionChoosers() {
    ensureComboHasItems(m_pane->cmbMouseAction, MOUSE_ACTION_CHOICES_EXTRA);
}

void ActionEditor::handleOpenFile() {
    const QString path = fileChooser ? fileChooser() : QString();
    // An empty path means that nothing was chosen, and the earlier path stays.
    if (!path.isEmpty())
        m_pane->edtFilePath->setText(path);
}

void ActionEditor::updateGestureAliasCounter() {
    m_pane->labelGestureAliasCounter->setText(
        QStringLiteral("%1 / %2").arg(m_pane->edtGestureAlias->text().size()).arg(GESTURE_ALIAS_MAX));
}

void ActionEditor::applyGestureAliasToUi(const Json* record) {
    {
        // With the signal blocked, textChanged does not reach the counter, so it is updated by
        // hand once the blocker is gone.
        const QSignalBlocker block(m_pane->edtGestureAlias);
        m_pane->edtGestureAlias->setText(record && record->is_object() ? str(*record, "gestureAlias") : QString());
    }
    updateGestureAliasCounter();
}

void ActionEditor::applyAliasBlockVisibility() {
    const bool show = !isProtected(editedKey(ui));
    m_pane->labelGestureAliasTitle->setVisible(show);
    m_pane->frameGestureAliasInput->setVisible(show);
    m_pane->labelGestureAliasHint->setVisible(show);
}

// Does not touch the two key choosers or the media chooser. `pendingDelay` goes to the macro
// editor: loadGesture() passes the firmware default, handleClear() passes 0.
void ActionEditor::resetControls(int pendingDelay) {
    m_pane->keySequence->clear();
    m_pane->cmbMouseAction->setCurrentIndex(0);
    m_pane->spnX->setValue(0);
    m_pane->spnY->setValue(0);
    m_pane->edtFilePath->setText(QString());
    m_macros.resetControls(pendingDelay);
}

void ActionEditor::loadGesture(const QString& settingKey) {
    build();
    m_selectedSetting = settingKey;
    applyAliasBlockVisibility();
    // loadStoredRecord() fills only the controls of the stored kind, so without the reset the
    // others would still show the previous gesture's values.
    resetControls(FIRMWARE_DELAY_DEFAULT_MS);
    loadStoredRecord();
}

void ActionEditor::loadStoredRecord() {
    Json& doc = m_document.json();
    const std::string key = m_jsonKey.toStdString();
    if (!doc.contains(key))
        doc[key] = Json::object(); // in memory only, written with the next save
    // Taken after the insertion above: ordered_json keeps its members in a vector, and adding one
    // can move the others and leave a reference dangling.
    Json& profile = doc[key];
    Json* record = nullptr;
    if (profile.is_object()) {
        const auto it = profile.find(m_selectedSetting.toStdString());
        if (it != profile.end() && it->is_object())
            record = &*it;
    }
    if (!record) {
        m_pane->radioDisable->setChecked(true);
        // setChecked() emits nothing when the button was checked already, so the panels are
        // brought in line directly, here and at the end of the method.
        toggleSettingRadio();
        applyGestureAliasToUi(nullptr);
        return;
    }
    const QString selected = str(*record, "selected");
    if (selected == QLatin1String("radioKeyboard")) {
        m_pane->radioKeyboard->setChecked(true);
        const CombinedKeyUi shown = loadNormalCombinedKey2UI(str(*record, "keySequence"), portableRoundTrip);
        selectText(m_pane->cmbKeySequence1, shown.chooser1);
        selectText(m_pane->cmbKeySequence2, shown.chooser2);
        m_pane->keySequence->setKeySequence(QKeySequence::fromString(shown.recorderKey, QKeySequence::PortableText));
    } else if (selected == QLatin1String("radioMouse")) {
        m_pane->radioMouse->setChecked(true);
        // A record without this member counts as a move; one holding something other than a string
        // gives an empty label.
        QString label =
            record->contains("mouseAction") ? str(*record, "mouseAction") : QString::fromUtf8(MOUSE_MOVE_ACTION);
        selectText(m_pane->cmbMouseAction, label);
        if (label == QLatin1String(MOUSE_MOVE_ACTION)) {
            // contains() comes first because operator[] on a non-const object would add the
            // missing member to the document.
            m_pane->spnX->setValue(int(record->contains("x") ? jsonToInt((*record)["x"]) : 0));
            m_pane->spnY->setValue(int(record->contains("y") ? jsonToInt((*record)["y"]) : 0));
        } else {
            m_pane->spnX->setValue(0);
            m_pane->spnY->setValue(0);
        }
        syncMouseXyControlsVisibility();
    } else if (selected == QLatin1String("radioOpenApp")) {
        m_pane->radioOpenApp->setChecked(true);
        m_pane->edtFilePath->setText(str(*record, "filePath"));
    } else if (selected == QLatin1String("radioMediaControls")) {
        m_pane->radioMediaControls->setChecked(true);
        selectText(m_pane->cmbMediaControls, str(*record, "action"));
    } else if (selected == QLatin1String("radioMacro")) {
        m_pane->radioMacro->setChecked(true);
        if (record->contains("macros"))
            m_macros.loadMacros((*record)["macros"]);
        m_macros.cmbMacroCurrentIndexChanged();
    } else {
        // Reached for radioDisable and for a missing or unknown `selected` alike.
        m_pane->radioDisable->setChecked(true);
    }
    toggleSettingRadio();
    applyGestureAliasToUi(record);
}

// Fails only for a shortcut the keyboard check rejects, with the reason in `message` and an empty
// object in `record`. The alias is not included; handleSave() adds it.
bool ActionEditor::recordFromControls(Json& record, QString& message) const {
    record = Json::object();
    if (!m_pane) { // what the controls show once built
        record["selected"] = "radioDisable";
        return true;
    }
    if (m_pane->radioDisable->isChecked()) {
        record["selected"] = "radioDisable";
    } else if (m_pane->radioKeyboard->isChecked()) {
        const QString shortcut =
            getNormalCombinedKey(m_pane->cmbKeySequence1->currentText(), m_pane->cmbKeySequence2->currentText(),
                                 m_pane->keySequence->keySequence().toString(QKeySequence::PortableText));
        const KeySequenceCheck check = validateKeySequenceForNormalShortcut(shortcut);
        if (!check.ok) {
            message = check.message;
            return false;
        }
        record["selected"] = "radioKeyboard";
        record["keySequence"] = shortcut.toStdString();
    } else if (m_pane->radioMouse->isChecked()) {
        const QString label = normalizeMouseActionLabel(m_pane->cmbMouseAction->currentText());
        // Only a move keeps its offsets: with 40 and -25 in the boxes it saves x 40 and y -25,
        // while another action saves 0 and 0 whatever the boxes hold.
        const bool xy = label == QLatin1String(MOUSE_MOVE_ACTION);
        record["selected"] = "radioMouse";
        record["mouseAction"] = label.toStdString();
        record["x"] = xy ? m_pane->spnX->value() : 0;
        record["y"] = xy ? m_pane->spnY->value() : 0;
    } else if (m_pane->radioOpenApp->isChecked()) {
        record["selected"] = "radioOpenApp";
        record["filePath"] = m_pane->edtFilePath->text().toStdString();
    } else if (m_pane->radioMediaControls->isChecked()) {
        record["selected"] = "radioMediaControls";
        record["action"] = m_pane->cmbMediaControls->currentText().toStdString();
    } else {
        record["selected"] = "radioMacro";
        record["macros"] = m_macros.steps();
    }
    return true;
}

// The protected profiles and the controls are checked before anything is stored, so a refused save
// leaves m_jsonKey and the document as they were.
void ActionEditor::handleSave() {
    if (m_selectedSetting.isEmpty())
        return;
    build();
    const QString profileName = editedKey(ui);
    if (isProtected(profileName)) {
        m_toast.showMessage(QStringLiteral("%1 profile cannot be saved").arg(profileName));
        return;
    }
    Json record;
    QString message;
    if (!recordFromControls(record, message)) {
        m_toast.showMessage(message);
        return;
    }
    const QString alias = gestureAliasFromText(m_pane->edtGestureAlias->text());
    if (!alias.isEmpty())
        record["gestureAlias"] = alias.toStdString();

    m_jsonKey = profileName;
    Json& doc = m_document.json();
    const std::string key = profileName.toStdString();
    // operator[] with a key throws on a value such as a number or a string, so that value gives
    // way to an empty object.
    if (!doc.contains(key) || !doc[key].is_object())
        doc[key] = Json::object();
    // Replaces the whole record, so members of an earlier kind and an alias that was emptied
    // disappear.
    doc[key][m_selectedSetting.toStdString()] = record;
    // loadStoredRecord() adds an object under whatever m_jsonKey holds, an empty key included;
    // such an entry is kept out of the file.
    doc.erase(std::string());

    if (m_document.save())
        m_toast.showMessage(QStringLiteral("Changes Saved"));
    else
        m_toast.showMessage(QStringLiteral("Failed to save settings"));
    // Sent after a failed write as well: the record is in the in-memory document in both cases.
    emit saved(profileName, m_selectedSetting);
}

// Goes back to the stored record and deletes nothing from the document. Mouse buttons are released
// first, if there is a releaser.
void ActionEditor::handleClear() {
    build();
    if (m_mouse)
        m_mouse->releaseAllButtons();
    resetControls(0);
    // resetControls() leaves these two as they are, and loadStoredRecord() sets them only for a
    // keyboard record.
    m_pane->cmbKeySequence1->setCurrentIndex(0);
    m_pane->cmbKeySequence2->setCurrentIndex(0);
    loadStoredRecord();
    // For a macro record loadStoredRecord() has made this call already.
    if (m_pane->radioMacro->isChecked() == false)
        m_macros.cmbMacroCurrentIndexChanged();
    if (m_window)
        m_window->resize(1073, 680);
    m_toast.showMessage(QStringLiteral("Changes Cancelled"));
}

} // namespace varek
