#include "editor/actioneditor.h"

#include "actionrules/macro_rules.h"
#include "actionrules/mouse_labels.h"
#include "actionrules/shortcut_rules.h"
#include "actions/interfaces.h"
#include "actions/keyboard.h"
#include "editor/macroeditor.h"
#include "forms/customlistwidget.h"
#include "store/settings_document.h"
#include "ui/toast.h"
#include "ui_mainwindow.h"

#include <QFileDialog>
#include <QKeySequence>
#include <QKeySequenceEdit>
#include <QSignalBlocker>

namespace varek {

using Json = nlohmann::ordered_json;

namespace {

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
    return ui.cmbApp->currentIndex() > 0 ? ui.cmbApp->currentText() : ui.cmbProfile->currentText();
}

QString portableRoundTrip(const QString& text) {
    return QKeySequence::fromString(text, QKeySequence::PortableText).toString(QKeySequence::PortableText);
}

void selectText(QComboBox* combo, const QString& text) {
    const int i = combo->findText(text);
    if (i >= 0)
        combo->setCurrentIndex(i);
}

} // namespace

QString gesture_alias_from_text(const QString& text) {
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
    for (QSpinBox* s : {ui.spnX, ui.spnY}) {
        s->setRange(-99999, 99999);
        s->setSingleStep(1);
    }
    ui.edtGestureAlias->setMaxLength(GESTURE_ALIAS_MAX);
    ui.edtGestureAlias->setClearButtonEnabled(false);
    ui.edtFilePath->setReadOnly(true);
    ui.edtFilePathMacro->setReadOnly(true);
    _update_gesture_alias_counter();
    limit_to_one_chord(ui.keySequence);
    limit_to_one_chord(ui.keySequenceMacro);
}

void limit_to_one_chord(QKeySequenceEdit* edit) {
    if (!edit)
        return;
    edit->setClearButtonEnabled(true);
    QObject::connect(edit, &QKeySequenceEdit::keySequenceChanged, edit, [edit](const QKeySequence& seq) {
        if (seq.count() > 1)
            edit->setKeySequence(QKeySequence(seq[0]));
    });
}

void ActionEditor::initToggleUi() {
    for (QWidget* w : {static_cast<QWidget*>(ui.widgetKeySequence), static_cast<QWidget*>(ui.widgetFilePath),
                       static_cast<QWidget*>(ui.widgetMouseAction), static_cast<QWidget*>(ui.widgetMacro),
                       static_cast<QWidget*>(ui.cmbMediaControls)})
        w->hide();
}

void ActionEditor::toggleSettingRadio() {
    // Whatever order the radios report in, the checked one's panel is the
    // one left shown.
    initToggleUi();
    if (ui.radioKeyboard->isChecked())
        ui.widgetKeySequence->show();
    else if (ui.radioMediaControls->isChecked())
        ui.cmbMediaControls->show();
    else if (ui.radioMouse->isChecked()) {
        ui.widgetMouseAction->show();
        _sync_mouse_xy_controls_visibility();
    } else if (ui.radioOpenApp->isChecked())
        ui.widgetFilePath->show();
    else if (ui.radioMacro->isChecked())
        ui.widgetMacro->show();
}

void ActionEditor::_sync_mouse_xy_controls_visibility() {
    const bool xy = MOUSE_ACTIONS_WITH_XY.contains(ui.cmbMouseAction->currentText());
    for (QWidget* w : {static_cast<QWidget*>(ui.labelX), static_cast<QWidget*>(ui.spnX),
                       static_cast<QWidget*>(ui.labelY), static_cast<QWidget*>(ui.spnY)})
        w->setVisible(xy);
}

void ActionEditor::_ensure_combo_has_items(QComboBox* combo, const QStringList& labels) {
    if (!combo)
        return;
    for (const QString& label : labels)
        if (combo->findText(label) < 0)
            combo->addItem(label);
}

void ActionEditor::prepareMouseActionChoosers() {
    _ensure_combo_has_items(ui.cmbMouseAction, MOUSE_ACTION_CHOICES_EXTRA);
    _ensure_combo_has_items(ui.cmbMacro, MOUSE_ACTION_CHOICES_EXTRA);
}

void ActionEditor::handleOpenFile() {
    const QString path = fileChooser ? fileChooser() : QString();
    if (!path.isEmpty())
        ui.edtFilePath->setText(path);
}

void ActionEditor::_update_gesture_alias_counter() {
    ui.labelGestureAliasCounter->setText(
        QStringLiteral("%1 / %2").arg(ui.edtGestureAlias->text().size()).arg(GESTURE_ALIAS_MAX));
}

void ActionEditor::_apply_gesture_alias_to_ui(const Json* record) {
    {
        const QSignalBlocker block(ui.edtGestureAlias);
        ui.edtGestureAlias->setText(record && record->is_object() ? str(*record, "gestureAlias") : QString());
    }
    _update_gesture_alias_counter();
}

void ActionEditor::applyAliasBlockVisibility() {
    const bool show = !isProtected(editedKey(ui));
    ui.labelGestureAliasTitle->setVisible(show);
    ui.frameGestureAliasInput->setVisible(show);
    ui.labelGestureAliasHint->setVisible(show);
}

void ActionEditor::resetControls(int pendingDelay) {
    ui.keySequence->clear();
    ui.cmbMouseAction->setCurrentIndex(0);
    ui.spnX->setValue(0);
    ui.spnY->setValue(0);
    ui.edtFilePath->setText(QString());
    m_macros.resetControls(pendingDelay);
}

void ActionEditor::loadGesture(const QString& settingKey) {
    m_selectedSetting = settingKey;
    applyAliasBlockVisibility();
    resetControls(FIRMWARE_DELAY_DEFAULT_MS);
    loadStoredRecord();
}

void ActionEditor::loadStoredRecord() {
    Json& doc = m_document.json();
    const std::string key = m_jsonKey.toStdString();
    if (!doc.contains(key))
        doc[key] = Json::object(); // in memory only, written with the next save
    Json& profile = doc[key];
    Json* record = nullptr;
    if (profile.is_object()) {
        const auto it = profile.find(m_selectedSetting.toStdString());
        if (it != profile.end() && it->is_object())
            record = &*it;
    }
    if (!record) {
        ui.radioDisable->setChecked(true);
        toggleSettingRadio();
        _apply_gesture_alias_to_ui(nullptr);
        return;
    }
    const QString selected = str(*record, "selected");
    if (selected == QLatin1String("radioKeyboard")) {
        ui.radioKeyboard->setChecked(true);
        const CombinedKeyUi shown = loadNormalCombinedKey2UI(str(*record, "keySequence"), portableRoundTrip);
        selectText(ui.cmbKeySequence1, shown.chooser1);
        selectText(ui.cmbKeySequence2, shown.chooser2);
        ui.keySequence->setKeySequence(QKeySequence::fromString(shown.recorderKey, QKeySequence::PortableText));
    } else if (selected == QLatin1String("radioMouse")) {
        ui.radioMouse->setChecked(true);
        QString label =
            record->contains("mouseAction") ? str(*record, "mouseAction") : QString::fromUtf8(MOUSE_MOVE_ACTION);
        selectText(ui.cmbMouseAction, label);
        if (label == QLatin1String(MOUSE_MOVE_ACTION)) {
            ui.spnX->setValue(int(record->contains("x") ? _json_to_int((*record)["x"]) : 0));
            ui.spnY->setValue(int(record->contains("y") ? _json_to_int((*record)["y"]) : 0));
        } else {
            ui.spnX->setValue(0);
            ui.spnY->setValue(0);
        }
        _sync_mouse_xy_controls_visibility();
    } else if (selected == QLatin1String("radioOpenApp")) {
        ui.radioOpenApp->setChecked(true);
        ui.edtFilePath->setText(str(*record, "filePath"));
    } else if (selected == QLatin1String("radioMediaControls")) {
        ui.radioMediaControls->setChecked(true);
        selectText(ui.cmbMediaControls, str(*record, "action"));
    } else if (selected == QLatin1String("radioMacro")) {
        ui.radioMacro->setChecked(true);
        if (record->contains("macros"))
            m_macros.loadMacros((*record)["macros"]);
        m_macros.cmbMacroCurrentIndexChanged();
    } else {
        ui.radioDisable->setChecked(true);
    }
    toggleSettingRadio();
    _apply_gesture_alias_to_ui(record);
}

bool ActionEditor::recordFromControls(Json& record, QString& message) const {
    record = Json::object();
    if (ui.radioDisable->isChecked()) {
        record["selected"] = "radioDisable";
    } else if (ui.radioKeyboard->isChecked()) {
        const QString shortcut =
            getNormalCombinedKey(ui.cmbKeySequence1->currentText(), ui.cmbKeySequence2->currentText(),
                                 ui.keySequence->keySequence().toString(QKeySequence::PortableText));
        const KeySequenceCheck check = _validate_key_sequence_for_normal_shortcut(shortcut);
        if (!check.ok) {
            message = check.message;
            return false;
        }
        record["selected"] = "radioKeyboard";
        record["keySequence"] = shortcut.toStdString();
    } else if (ui.radioMouse->isChecked()) {
        const QString label = _normalize_mouse_action_label(ui.cmbMouseAction->currentText());
        const bool xy = label == QLatin1String(MOUSE_MOVE_ACTION);
        record["selected"] = "radioMouse";
        record["mouseAction"] = label.toStdString();
        record["x"] = xy ? ui.spnX->value() : 0;
        record["y"] = xy ? ui.spnY->value() : 0;
    } else if (ui.radioOpenApp->isChecked()) {
        record["selected"] = "radioOpenApp";
        record["filePath"] = ui.edtFilePath->text().toStdString();
    } else if (ui.radioMediaControls->isChecked()) {
        record["selected"] = "radioMediaControls";
        record["action"] = ui.cmbMediaControls->currentText().toStdString();
    } else {
        record["selected"] = "radioMacro";
        record["macros"] = m_macros.steps();
    }
    return true;
}

void ActionEditor::handleSave() {
    if (m_selectedSetting.isEmpty())
        return;
    const QString profileName = editedKey(ui);
    if (isProtected(profileName)) {
        m_toast.show_message(QStringLiteral("%1 profile cannot be saved").arg(profileName));
        return;
    }
    Json record;
    QString message;
    if (!recordFromControls(record, message)) {
        m_toast.show_message(message);
        return;
    }
    const QString alias = gesture_alias_from_text(ui.edtGestureAlias->text());
    if (!alias.isEmpty())
        record["gestureAlias"] = alias.toStdString();

    m_jsonKey = profileName;
    Json& doc = m_document.json();
    const std::string key = profileName.toStdString();
    if (!doc.contains(key) || !doc[key].is_object())
        doc[key] = Json::object();
    doc[key][m_selectedSetting.toStdString()] = record;
    doc.erase(std::string());

    if (m_document.save())
        m_toast.show_message(QStringLiteral("Changes Saved"));
    else
        m_toast.show_message(QStringLiteral("Failed to save settings"));
    emit saved(profileName, m_selectedSetting);
}

void ActionEditor::handleClear() {
    if (m_mouse)
        m_mouse->releaseAllButtons();
    resetControls(0);
    ui.cmbKeySequence1->setCurrentIndex(0);
    ui.cmbKeySequence2->setCurrentIndex(0);
    loadStoredRecord();
    if (ui.radioMacro->isChecked() == false)
        m_macros.cmbMacroCurrentIndexChanged();
    if (m_window)
        m_window->resize(1073, 680);
    m_toast.show_message(QStringLiteral("Changes Cancelled"));
}

} // namespace varek
