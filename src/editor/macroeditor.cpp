/*
 * Turns the parameter controls of the chosen step kind into a JSON record and keeps each record as
 * text on its list row, so the list itself is the model and no separate array has to be kept in
 * step. New steps come in through handleBtnSetMacro() and stored ones through loadMacros(); both
 * end in addStepRow(), and steps() parses the rows back into an array. The pending delay lives in
 * the form's spin box even though the user sees a preset chooser, which writes into it. build()
 * has to run before the methods that touch the controls; setEditable() alone tolerates being
 * called earlier.
 */
#include "editor/macroeditor.h"

#include "actionrules/macro_rules.h"
#include "actionrules/mouse_labels.h"
#include "actionrules/shortcut_rules.h"
#include "actions/keyboard.h"
#include "editor/actioneditor.h"
#include "forms/customlistwidget.h"
#include "protocol/log.h"
#include "ui/toast.h"
#include "ui_macroeditor.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

#include <stdexcept>

namespace varek {

using Json = nlohmann::ordered_json;

namespace {

// These texts serve twice: they are compared with the kind chooser's current text and written as
// the "type" of a record. Changing one means changing the form's item too, and stored steps with
// the old text would fall through to the mouse branch.
const char* const KEY_INPUT = "Key Input";
const char* const MEDIA = "Media Controls";
const char* const OPEN_APP = "Open App";
const char* const DELAY = "Delay";

// Gives "" for a record that is no object, a missing member or a member that is not a string, so
// labels can be made from damaged stored steps without an exception.
QString str(const Json& record, const char* member) {
    if (!record.is_object())
        return {};
    const auto it = record.find(member);
    if (it == record.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

// A missing member counts as 0; a present one is converted by jsonToInt().
long long num(const Json& record, const char* member) {
    if (!record.is_object())
        return 0;
    const auto it = record.find(member);
    return it == record.end() ? 0 : jsonToInt(*it);
}

QString mouseMoveLabel(const QString& label, long long x, long long y) {
    return QStringLiteral("%1: (%2, %3)").arg(label).arg(x).arg(y);
}

} // namespace

// Looks for both separators, whatever the platform, and cuts after the later one:
// "C:\Tools/app.exe" gives "app.exe". Without a separator the whole text comes back, and a path
// ending in one gives "".
QString fileNameOf(const QString& path) {
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return slash < 0 ? path : path.mid(slash + 1);
}

QString MacroEditor::delayLimitMessage() {
    return QStringLiteral("Firmware macro delays are limited to %1 ms").arg(FIRMWARE_DELAY_MAX_MS);
}

// The default chooser reads m_pane when it is called, not here, so the dialog gets the editor's
// window as parent once build() has run.
MacroEditor::MacroEditor(Toast& toast, QObject* parent) : QObject(parent), m_toast(toast) {
    fileChooser = [this] {
        return QFileDialog::getOpenFileName(m_pane ? m_pane->window() : nullptr, QStringLiteral("Open File"), QString(),
                                            QStringLiteral("All Files (*);"));
    };
}

MacroEditor::~MacroEditor() = default;

// The pane belongs to `parent` through Qt's object tree, while `ui` holds just the form's pointers
// into it.
QWidget* MacroEditor::build(QWidget* parent) {
    if (m_pane)
        return m_pane;
    ui = std::make_unique<Ui::MacroEditorPane>();
    m_pane = new QWidget(parent);
    ui->setupUi(m_pane);
    // The path is set by the file chooser or cleared by resetControls(), not typed.
    ui->edtFilePathMacro->setReadOnly(true);
    limitToOneChord(ui->keySequenceMacro);
    configureMacroDelayUi();
    ui->listMacro->setMinimumHeight(106);
    ui->listMacro->setSpacing(4);
    connect(ui->cmbMacro, &QComboBox::currentIndexChanged, this, &MacroEditor::cmbMacroCurrentIndexChanged);
    connect(ui->toolButtonMacro, &QToolButton::clicked, this, &MacroEditor::handleOpenFileMacro);
    connect(ui->btnSetMacro, &QPushButton::clicked, this, &MacroEditor::handleBtnSetMacro);
    for (QSpinBox* s : {ui->spnXMacro, ui->spnYMacro}) {
        s->setRange(-99999, 99999);
        s->setSingleStep(1);
    }
    // The connection above reports later changes only, so the controls for the initial kind are
    // shown by hand.
    cmbMacroCurrentIndexChanged();
    ActionEditor::ensureComboHasItems(ui->cmbMacro, MOUSE_ACTION_CHOICES_EXTRA);
    return m_pane;
}

// Disabling the list also disables the trash buttons, because the row widgets are its descendants.
void MacroEditor::setEditable(bool editable) {
    if (!ui)
        return;
    QWidget* const inputs[] = {
        ui->listMacro,        ui->cmbMacro,         ui->cmbMediaControlsM, ui->spnXMacro,
        ui->spnYMacro,        ui->edtFilePathMacro, ui->toolButtonMacro,   ui->spnDelayMacro,
        ui->cmbKeySequenceM1, ui->cmbKeySequenceM2, ui->keySequenceMacro,  ui->btnSetMacro,
    };
    for (QWidget* w : inputs)
        w->setEnabled(editable);
    // The delay chooser is created in code and is not part of the form, so it is handled apart
    // from the array.
    if (m_delay)
        m_delay->setEnabled(editable);
}

// Puts a chooser of presets at the spin box's place in the layout. The spin box stays alive but
// hidden, because pendingDelay() and resetControls() go on using it as the store of the value. A
// failed step is logged instead of being passed on, so build() continues.
void MacroEditor::configureMacroDelayUi() {
    try {
        QSpinBox* spin = ui->spnDelayMacro;
        if (!spin)
            throw std::runtime_error("no delay spin box");
        spin->setRange(FIRMWARE_DELAY_MIN_MS, FIRMWARE_DELAY_MAX_MS);
        spin->setSingleStep(FIRMWARE_DELAY_STEP_MS);
        spin->setValue(FIRMWARE_DELAY_DEFAULT_MS);

        QWidget* host = spin->parentWidget();
        if (!host || !host->layout())
            throw std::runtime_error("the delay spin box has no layout");
        auto* combo = new QComboBox(host);
        combo->setObjectName(QStringLiteral("cmbDelayMacro"));
        combo->setMinimumHeight(spin->minimumHeight());
        combo->setMaximumHeight(spin->maximumHeight());
        combo->setMinimumWidth(spin->width());
        combo->setToolTip(QStringLiteral("On-ring macro delay supports 0-%1 ms. Use short delays for sequencing "
                                         "actions.")
                              .arg(FIRMWARE_DELAY_MAX_MS));
        // The milliseconds travel as item data, which the connection below and resetControls()
        // read; the item text is for display.
        for (int ms : {50, 100, 200, 500, 1000})
            combo->addItem(QStringLiteral("%1 ms").arg(ms), ms);
        // Index 1 is the 100 ms preset and has to match FIRMWARE_DELAY_DEFAULT_MS. The chooser is
        // not connected yet, so the spin box is set separately.
        combo->setCurrentIndex(1);
        spin->setValue(FIRMWARE_DELAY_DEFAULT_MS);
        m_delay = combo;
        connect(combo, &QComboBox::currentIndexChanged, this, [this, spin](int) {
            spin->setValue(clampFirmwareDelayMs(static_cast<long long>(m_delay->currentData().toInt())));
        });

        QLayout* layout = host->layout();
        const int index = layout->indexOf(spin);
        // In a box layout the chooser takes the spin box's index, which moves the spin box one
        // place on before it is removed. Other layouts swap the two through replaceWidget(), which
        // hands the old layout item to the caller to delete.
        if (auto* box = qobject_cast<QBoxLayout*>(layout); box && index >= 0) {
            box->insertWidget(index, combo);
            box->removeWidget(spin);
        } else {
            QLayoutItem* old = layout->replaceWidget(spin, combo);
            if (!old)
                throw std::runtime_error("the delay spin box is not in its layout");
            delete old;
        }
        // Leaving the layout does not change the parent, so the spin box would still be drawn over
        // its host if it were not hidden.
        spin->hide();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Delay UI setup failed: ") + QString::fromUtf8(e.what()));
    }
}

// Hides the parameter groups and then shows the one for the chosen kind. A kind that matches none
// of the four constants is taken as a mouse action, as in handleBtnSetMacro().
void MacroEditor::cmbMacroCurrentIndexChanged() {
    for (QWidget* w :
         {static_cast<QWidget*>(ui->widgetFilePathMacro), static_cast<QWidget*>(ui->widgetMouseActionMacro),
          static_cast<QWidget*>(ui->widgetKeySequenceMacro), static_cast<QWidget*>(ui->widgetDelayMacro),
          static_cast<QWidget*>(ui->cmbMediaControlsM)})
        w->hide();
    const QString kind = ui->cmbMacro->currentText();
    if (kind == QLatin1String(KEY_INPUT))
        ui->widgetKeySequenceMacro->show();
    else if (kind == QLatin1String(MEDIA))
        ui->cmbMediaControlsM->show();
    else if (kind == QLatin1String(OPEN_APP))
        ui->widgetFilePathMacro->show();
    else if (kind == QLatin1String(DELAY))
        ui->widgetDelayMacro->show();
    else
        ui->widgetMouseActionMacro->show();
    syncMacroMouseXyVisibility();
}

void MacroEditor::syncMacroMouseXyVisibility() {
    const bool xy = MOUSE_ACTIONS_WITH_XY.contains(ui->cmbMacro->currentText());
    for (QWidget* w : {static_cast<QWidget*>(ui->labelXMacro), static_cast<QWidget*>(ui->spnXMacro),
                       static_cast<QWidget*>(ui->labelYMacro), static_cast<QWidget*>(ui->spnYMacro)})
        w->setVisible(xy);
}

void MacroEditor::handleOpenFileMacro() {
    const QString path = fileChooser ? fileChooser() : QString();
    // A cancelled dialog keeps the path chosen before.
    if (!path.isEmpty())
        ui->edtFilePathMacro->setText(path);
}

int MacroEditor::pendingDelay() const {
    return ui->spnDelayMacro->value();
}

// Builds the record member by member and appends it as a row. A rejected key sequence returns
// before addStepRow(), so the list stays as it was.
void MacroEditor::handleBtnSetMacro() {
    const QString kind = ui->cmbMacro->currentText();
    Json step = Json::object();
    step["type"] = kind.toStdString();
    if (kind == QLatin1String(KEY_INPUT)) {
        // PortableText keeps the stored shortcut independent of the platform and the user's
        // language.
        const QString recorded = ui->keySequenceMacro->keySequence().toString(QKeySequence::PortableText);
        const QString shortcut =
            getNormalCombinedKey(ui->cmbKeySequenceM1->currentText(), ui->cmbKeySequenceM2->currentText(), recorded);
        // The check sees the modifiers and the recorded key already combined, which is the text
        // that gets stored.
        const KeySequenceCheck check = validateKeySequenceForNormalShortcut(shortcut);
        if (!check.ok) {
            m_toast.showMessage(check.message);
            return;
        }
        step["keySequence"] = shortcut.toStdString();
    } else if (kind == QLatin1String(MEDIA)) {
        step["action"] = ui->cmbMediaControlsM->currentText().toStdString();
    } else if (kind == QLatin1String(OPEN_APP)) {
        step["filePath"] = ui->edtFilePathMacro->text().toStdString();
    } else if (kind == QLatin1String(DELAY)) {
        const int pending = pendingDelay();
        const int clamped = clampFirmwareDelayMs(static_cast<long long>(pending));
        // The limit is announced only when clamping changed the value, and the spin box is then
        // set to what the step really stores.
        if (clamped != pending) {
            m_toast.showMessage(delayLimitMessage());
            ui->spnDelayMacro->setValue(clamped);
        }
        step["delay"] = clamped;
    } else if (kind == QLatin1String(MOUSE_MOVE_ACTION)) {
        step["mouseAction"] = MOUSE_MOVE_ACTION;
        step["x"] = ui->spnXMacro->value();
        step["y"] = ui->spnYMacro->value();
    } else {
        // Mouse actions other than the move store zero coordinates, whatever the hidden X and Y
        // boxes still hold.
        step["mouseAction"] = kind.toStdString();
        step["x"] = 0;
        step["y"] = 0;
    }
    addStepRow(step, labelForNewStep(step));
}

// Examples: a Key Input step with "Ctrl+C" reads "Key Input: Ctrl+C", and a delay of 100 reads
// "Delay: 100 ms". A media step shows its action alone. Other types are left to
// mouseLabelOfMacroStep(), with the coordinates added for a move.
QString MacroEditor::labelForNewStep(const Json& step) {
    const QString type = str(step, "type");
    if (type == QLatin1String(KEY_INPUT))
        return type + QStringLiteral(": ") + str(step, "keySequence");
    if (type == QLatin1String(MEDIA))
        return str(step, "action");
    if (type == QLatin1String(OPEN_APP))
        return type + QStringLiteral(": ") + fileNameOf(str(step, "filePath"));
    if (type == QLatin1String(DELAY))
        return QStringLiteral("%1: %2 ms").arg(type).arg(num(step, "delay"));
    const QString label = mouseLabelOfMacroStep(step);
    if (label == QLatin1String(MOUSE_MOVE_ACTION))
        return mouseMoveLabel(label, num(step, "x"), num(step, "y"));
    return label;
}

// Differs from a newly added step for media only, where the type is put before the action.
QString MacroEditor::labelForStoredStep(const Json& step) {
    const QString type = str(step, "type");
    if (type == QLatin1String(MEDIA))
        return type + QStringLiteral(": ") + str(step, "action");
    return labelForNewStep(step);
}

// Appends to the rows already there, so a caller that wants to replace them empties the list
// first, as resetControls() does. Anything but an array is ignored.
void MacroEditor::loadMacros(Json& macros) {
    if (!macros.is_array())
        return;
    for (Json& step : macros) {
        if (step.is_object() && str(step, "type") == QLatin1String(DELAY)) {
            const auto it = step.find("delay");
            // Done before the row is added, because the row keeps its own text copy of the record.
            // A Delay step without a value gets 0.
            step["delay"] = it == step.end() ? 0 : clampFirmwareDelayMs(*it);
        }
        addStepRow(step, labelForStoredStep(step));
    }
}

QListWidgetItem* MacroEditor::addStepRow(const Json& step, const QString& label) {
    // Constructing the item with the list as parent already appends it.
    auto* item = new QListWidgetItem(ui->listMacro);
    item->setData(Qt::UserRole, QString::fromStdString(step.dump()));

    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(5, 0, 5, 0);
    auto* text = new QLabel(label, row);
    text->setStyleSheet(QStringLiteral("color: white;"));
    layout->addWidget(text);
    layout->addStretch();
    auto* trash = new QPushButton(row);
    trash->setObjectName(QStringLiteral("btnRemoveMacroStep"));
    trash->setIcon(QIcon(QStringLiteral(":/Resources/trash.png")));
    trash->setStyleSheet(QStringLiteral("color: #db1b1b; border: none; font-weight: bold;"));
    trash->setFixedSize(24, 24);
    layout->addWidget(trash);
    connect(trash, &QPushButton::clicked, this, &MacroEditor::handleRemove);

    // The item does not take its height from the widget, so the hint is copied once the row's
    // layout is filled. setItemWidget() then hands the row to the list.
    item->setSizeHint(row->sizeHint());
    ui->listMacro->setItemWidget(item, row);
    return item;
}

void MacroEditor::handleRemove() {
    auto* button = qobject_cast<QWidget*>(sender());
    // The trash button was created as a direct child of its row widget, so its parent identifies
    // the row.
    if (button)
        removeRowOf(button->parentWidget());
}

void MacroEditor::removeRowOf(QWidget* rowWidget) {
    if (!rowWidget)
        return;
    for (int i = 0; i < ui->listMacro->count(); ++i) {
        QListWidgetItem* item = ui->listMacro->item(i);
        if (ui->listMacro->itemWidget(item) == rowWidget) {
            // takeItem() gives up the list's ownership, so the item has to be deleted here.
            delete ui->listMacro->takeItem(i);
            return;
        }
    }
}

Json MacroEditor::stepOf(const QListWidgetItem* item) {
    if (!item)
        return Json::object();
    const QString text = item->data(Qt::UserRole).toString();
    // Parsing runs with exceptions off; text that is not valid JSON becomes an empty object, so
    // steps() still returns one entry per row.
    const Json parsed = Json::parse(text.toStdString(), nullptr, false);
    return parsed.is_discarded() ? Json::object() : parsed;
}

Json MacroEditor::steps() const {
    Json out = Json::array();
    for (int i = 0; i < ui->listMacro->count(); ++i)
        out.push_back(stepOf(ui->listMacro->item(i)));
    return out;
}

void MacroEditor::resetControls(int pending) {
    ui->cmbMacro->setCurrentIndex(0);
    ui->spnXMacro->setValue(0);
    ui->spnYMacro->setValue(0);
    ui->edtFilePathMacro->setText(QString());
    ui->spnDelayMacro->setValue(pending);
    // The chooser shows what a Delay step gets: the preset of the pending
    // value when there is one, else the pending value follows the preset
    // still shown.
    if (m_delay) {
        // With 200 pending, the 200 ms preset is selected and the spin box holds 200. With 150
        // pending there is no preset, so the spin box goes back to the preset still shown, for
        // example 100.
        const int preset = m_delay->findData(pending);
        if (preset >= 0)
            m_delay->setCurrentIndex(preset);
        else if (m_delay->currentIndex() >= 0)
            ui->spnDelayMacro->setValue(clampFirmwareDelayMs(static_cast<long long>(m_delay->currentData().toInt())));
    }
    ui->keySequenceMacro->clear();
    ui->listMacro->clear();
}

} // namespace varek
