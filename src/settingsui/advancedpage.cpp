/*
 * Edits a draft of the ring's flag words and edge-scroll step in the form's controls and moves it
 * between the ring, the preferences and a JSON record. The controls themselves hold the draft:
 * capturing reads them into a record, applying sets them from one, and two tables tie most check
 * boxes to a record key and a flag bit. connectModeButtons and initAdvancedCustomization must run
 * before a record is applied, because they make the buttons checkable, set the slider's range and
 * fill the combo boxes. Refresh and save are coroutines that queue for one turn, and the snapshot
 * taken after a load or a successful save is what Cancel returns to.
 */
#include "settingsui/advancedpage.h"

#include "link/asyncevent.h"
#include "link/devicecommands.h"
#include "link/ownedtask.h"
#include "link/ringlink.h"
#include "protocol/flags.h"
#include "store/preferences.h"
#include "store/settings_json.h"
#include "ui/toast.h"
#include "ui_advancedpage.h"

#include <QSignalBlocker>

#include <algorithm>

namespace varek {

namespace {

using Record = AdvancedPage::Record;

// A lambda without captures converts to the plain function pointer in BitControl, so the tables
// can be constants. The form is passed in at each call, and returning QAbstractButton lets check
// boxes and push buttons share a table.
#define CTRL(name) [](Ui::AdvancedPage& u) -> QAbstractButton* { return u.name; }

// A check box or checkable button of the record and the bit it edits.
struct BitControl {
    // Also the entry's name in the JSON kept in the preferences. Renaming a key makes records
    // already stored miss it, and applyAdvancedState then uses its fallback.
    const char* key;
    QAbstractButton* (*control)(Ui::AdvancedPage&);
    // Groups 1 to 4 index a four-element array as group - 1, so an entry of group 5 in GROUP_BITS
    // would index past its end. The bits of group 5 belong in CURSOR_BITS, which buildCursorWord
    // handles.
    int group;     // 1..5
    uint16_t mask; // the bit in that group's word
};

// The boolean entries in record order, split where the integer entries sit.
const BitControl CURSOR_BITS[] = {
    {"bottom_left", CTRL(chkBottomLeft), 5, CURSOR_FLAG_EDGEHOLD_BOTTOM_LEFT_EN},
    {"bottom_right", CTRL(chkBottomRight), 5, CURSOR_FLAG_EDGEHOLD_BOTTOM_RIGHT_EN},
    {"dual_tap_tt", CTRL(chkDualTapTT), 5, CURSOR_FLAG_T2F_TAP_TRACK_TRACK_EN},
    {"dual_tap_mt", CTRL(chkDualTapMT), 5, CURSOR_FLAG_T2F_TAP_MOD_TRACK_EN},
    {"air_taps", CTRL(chkAirTaps), 5, CURSOR_FLAG_AIRTOUCH_IN_CURSOR_EN},
};
// Groups 3 and 4 use the same TOUCH_FLAG masks for different words, so a mask identifies a control
// only together with its group.
const BitControl GROUP_BITS[] = {
    {"btnMCursor", CTRL(btnMCursor), 1, MODE_FLAG_CURSOR_EN},
    {"btnMNavigation", CTRL(btnMNavigation), 1, MODE_FLAG_NAV_EN},
    {"btnMTouch", CTRL(btnMTouch), 1, MODE_FLAG_TOUCH_EN},
    {"btnMAir", CTRL(btnMAir), 1, MODE_FLAG_AIR_EN},
    {"chkHS1", CTRL(chkHS1), 2, NAV_FLAG_SWIPE_H_EN},
    {"chkVS1", CTRL(chkVS1), 2, NAV_FLAG_SWIPE_V_EN},
    {"chkTG1", CTRL(chkTG1), 2, NAV_FLAG_TAP_EN},
    {"chkPG1", CTRL(chkPG1), 2, NAV_FLAG_PINCH_EN},
    {"chkHS2", CTRL(chkHS2), 3, TOUCH_FLAG_SWIPE_H_EN},
    {"chkVS2", CTRL(chkVS2), 3, TOUCH_FLAG_SWIPE_V_EN},
    {"chkTG2", CTRL(chkTG2), 3, TOUCH_FLAG_TAP_EN},
    {"chkHS3", CTRL(chkHS3), 4, TOUCH_FLAG_SWIPE_H_EN},
    {"chkVS3", CTRL(chkVS3), 4, TOUCH_FLAG_SWIPE_V_EN},
    {"chkTG3", CTRL(chkTG3), 4, TOUCH_FLAG_TAP_EN},
};

// Entries of a record, tolerant of hand-edited values: a number counts as
// a boolean (non-zero), a boolean as 0 or 1; anything else is absent.
bool entryBool(const Record& r, const char* key, bool fallback) {
    const auto it = r.find(key);
    if (it == r.end())
        return fallback;
    if (it->is_boolean())
        return it->get<bool>();
    // Read as a double so that a fraction such as 0.5 counts as true instead of being cut to 0
    // first.
    if (it->is_number())
        return it->get<double>() != 0.0;
    return fallback;
}

// Numbers are clamped before they are narrowed to int, so a stored 250000 becomes 100000, while
// 2.9 becomes 2 and true becomes 1. A string, null or missing entry gives the fallback. The range
// is only a coarse one: callers still limit the result to what their control accepts.
int entryInt(const Record& r, const char* key, int fallback) {
    const auto it = r.find(key);
    if (it == r.end())
        return fallback;
    if (it->is_number_integer())
        return int(std::clamp<long long>(it->get<long long>(), -100000, 100000));
    if (it->is_number())
        return int(std::clamp(it->get<double>(), -100000.0, 100000.0));
    if (it->is_boolean())
        return it->get<bool>() ? 1 : 0;
    return fallback;
}

const QString SEGMENT_BASE = QStringLiteral("border-radius: 7px; padding: 2px 14px; font-weight: bold; "
                                            "font-size: 14px;");
const QString SEGMENT_DISABLED =
    QStringLiteral("QPushButton:disabled { background-color: #1b1c24; color: #696c76; border: 1px solid #2b2d36; }");

// Both looks share SEGMENT_BASE and a border of 1px, so selecting a segment changes its colours
// but not its size. The disabled rule is part of both, which greys out a selected segment as well.
QString segmentStyle(bool selected) {
    if (selected)
        return QStringLiteral("QPushButton { ") + SEGMENT_BASE +
               QStringLiteral(" background-color: #9329ff; color: white; border: 1px solid #9329ff; } ") +
               SEGMENT_DISABLED;
    return QStringLiteral("QPushButton { ") + SEGMENT_BASE +
           QStringLiteral(" background-color: #242631; color: #cac1cd; border: 1px solid #3b3d48; } "
                          "QPushButton:hover { color: white; border: 1px solid #6b5a8a; } ") +
           SEGMENT_DISABLED;
}

} // namespace

// ui refers to the object m_form owns, so m_form has to stay declared before ui in the class:
// members are initialized in declaration order. The constructor only builds the form; signals,
// ranges and items come from the two init methods.
AdvancedPage::AdvancedPage(SettingsContext ctx, Toast& toast, QWidget* parent)
    : QWidget(parent), m_form(std::make_unique<Ui::AdvancedPage>()), ui(*m_form), m_ctx(ctx), m_toast(toast) {
    ui.setupUi(this);
    setAttribute(Qt::WA_StyledBackground, true); // the window's style sheet paints the page
}

// Defined here because the unique_ptr needs the complete Ui::AdvancedPage to delete it, and the
// header only declares that type.
AdvancedPage::~AdvancedPage() = default;

bool AdvancedPage::connected() const {
    return m_ctx.link.isConnected();
}

void AdvancedPage::connectModeButtons() {
    connect(ui.sliderScrollStep, &QSlider::valueChanged, this, &AdvancedPage::handleSliderScrollStep);
    // The mode buttons carry their state as checked or not, and GROUP_BITS reads and sets it.
    // Without setCheckable, setChecked would have no effect and the four mode bits would read as
    // off.
    ui.btnMCursor->setCheckable(true);
    ui.btnMNavigation->setCheckable(true);
    ui.btnMTouch->setCheckable(true);
    ui.btnMAir->setCheckable(true);
    connect(ui.btnMCursor, &QPushButton::clicked, this, &AdvancedPage::handleMCursor);
    connect(ui.btnMNavigation, &QPushButton::clicked, this, &AdvancedPage::handleMNavigation);
    connect(ui.btnMTouch, &QPushButton::clicked, this, &AdvancedPage::handleMTouch);
    connect(ui.btnMAir, &QPushButton::clicked, this, &AdvancedPage::handleMAir);
}

// Meant to run once per page: the connections to lambdas are not unique, so a second call would
// make each click run its handler twice.
void AdvancedPage::initAdvancedCustomization() {
    // applyAdvancedState relies on this range, as it hands the slider unchecked values: a stored
    // 500 ends up as 80 and a stored 0 as 1.
    ui.sliderScrollStep->setRange(STEP_MIN, STEP_MAX);
    ui.sliderScrollStep->setValue(DEFAULT_ADVANCED_EDGE_SCROLL_STEP);
    // Called directly because valueChanged fires only when the value changes, and may not be
    // connected yet, so the label could otherwise lack its number.
    handleSliderScrollStep(ui.sliderScrollStep->value());

    ui.chkModStripTrackpad->setChecked(true);

    // The items must be in place before an index is set, and applyAdvancedState takes its upper
    // limit from the item count.
    ui.cmbLongHoldModstripMode->clear();
    ui.cmbLongHoldModstripMode->addItems(MOD_STRIP_MODE_LABELS);
    ui.cmbLongHoldModstripMode->setCurrentIndex(MOD_STRIP_MODE_CONTINUOUS_SCROLL_PAN);
    ui.cmbModTrackSpeed->clear();
    ui.cmbModTrackSpeed->addItems(MODTRACK_SPEED_LABELS);
    ui.cmbModTrackSpeed->setCurrentIndex(MODTRACK_SPEED_DEFAULT);

    applyStyles();

    for (QPushButton* b : {ui.btnEdgeScrollSideLeft, ui.btnEdgeScrollSideRight, ui.btnEdgeScrollStyleStepped,
                           ui.btnEdgeScrollStyleContinuous}) {
        b->setCheckable(true);
        // The buttons are not exclusive by themselves, so clicking the selected one unchecks it.
        // The click handler then sets both buttons of the pair: clicking a checked Left turns it
        // off, and setEdgeScrollSide(1) turns it on again.
        b->setAutoExclusive(false);
    }
    connect(ui.btnEdgeScrollSideRight, &QPushButton::clicked, this, [this] { setEdgeScrollSide(0); });
    connect(ui.btnEdgeScrollSideLeft, &QPushButton::clicked, this, [this] { setEdgeScrollSide(1); });
    connect(ui.btnEdgeScrollStyleStepped, &QPushButton::clicked, this, [this] { setEdgeScrollStyle(0); });
    connect(ui.btnEdgeScrollStyleContinuous, &QPushButton::clicked, this, [this] { setEdgeScrollStyle(1); });
    connect(ui.chkEdgeScroll, &QCheckBox::toggled, this, &AdvancedPage::updateEnabledStates);
    connect(ui.btnModeDefault, &QPushButton::clicked, this, &AdvancedPage::handleModeDefault);
    connect(ui.btnModeCancel, &QPushButton::clicked, this, &AdvancedPage::handleModeCancel);
    connect(ui.btnModeSave, &QPushButton::clicked, this, [this] { onFinished(handleModeSave(), this); });

    // Selects one button of each pair and restyles them. applyStyles above ran before the buttons
    // were checkable, so it could only draw them as unselected.
    setEdgeScrollSide(EDGE_SCROLL_SIDE_DEFAULT);
    setEdgeScrollStyle(EDGE_SCROLL_STYLE_DEFAULT);
    updateEnabledStates();
}

void AdvancedPage::applyStyles() {
    ui.scrollAreaMode->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui.scrollAreaMode->setWidgetResizable(true);
    // The page's look lives here; the form's own sheet for the contents is
    // replaced by the background alone.
    ui.scrollAreaModeContents->setStyleSheet(QStringLiteral("#scrollAreaModeContents { background-color: #3a3a3a; }"));

    for (QWidget* card : {ui.widgetCardModes, ui.widgetCardCursor, ui.widgetCardGestures}) {
        card->setAttribute(Qt::WA_StyledBackground, true);
        // The rule names the card by its object name, so the background and rounded corners do not
        // spread to the widgets inside it.
        card->setStyleSheet(
            QStringLiteral("#%1 { background-color: #2d2d2d; border-radius: 12px; }").arg(card->objectName()));
    }
    ui.widgetEdgeScrollCard->setAttribute(Qt::WA_StyledBackground, true);
    ui.widgetEdgeScrollCard->setStyleSheet(QStringLiteral(
        "#widgetEdgeScrollCard { background-color: #282828; border: 1px solid #3f3f3f; border-radius: 10px; }"));

    for (QLabel* title : {ui.labelCardModesTitle, ui.labelCardCursorTitle, ui.labelCardGesturesTitle,
                          ui.labelNavigationMode, ui.labelTouchMode, ui.labelModTouchMode})
        title->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 15px;"));
    ui.labelEdgeScrollTitle->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 16px;"));
    for (QLabel* info : {ui.labelCardModesInfo, ui.labelCardCursorInfo, ui.labelCardGesturesInfo}) {
        info->setStyleSheet(QStringLiteral("color: #b8b8b8; font-weight: normal; font-size: 12px;"));
        info->setWordWrap(true);
    }
    for (QLabel* row :
         {ui.labelEdgeScrollInvert, ui.labelEdgeScrollSide, ui.labelEdgeScrollStyle, ui.labelEdgeScrollStep,
          ui.labelModStripTrackpad, ui.labelModTrackSpeed, ui.labelLongHoldModstripMode, ui.labelBottomLeft,
          ui.labelBottomRight, ui.labelDualTapTT, ui.labelDualTapMT, ui.labelAirTaps})
        row->setStyleSheet(QStringLiteral("font-weight: normal; font-size: 13px;"));
    for (QLabel* row : {ui.labelModStripTrackpad, ui.labelModTrackSpeed, ui.labelLongHoldModstripMode,
                        ui.labelBottomLeft, ui.labelBottomRight, ui.labelDualTapTT, ui.labelDualTapMT, ui.labelAirTaps})
        row->setFixedWidth(250);
    for (QLabel* end : {ui.labelScrollSmoother, ui.labelScrollFaster})
        end->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 13px;"));

    for (QComboBox* combo : {ui.cmbModTrackSpeed, ui.cmbLongHoldModstripMode}) {
        combo->setFixedSize(430, 32);
        combo->setStyleSheet(
            QStringLiteral("QComboBox { background-color: #333333; border: 1px solid #555555; border-radius: 8px; "
                           "font-weight: bold; font-size: 13px; padding: 0px 10px; color: white; } "
                           "QComboBox QAbstractItemView { background-color: #333333; color: white; "
                           "selection-background-color: #9329ff; }"));
    }
    for (QPushButton* b : {ui.btnEdgeScrollSideLeft, ui.btnEdgeScrollSideRight, ui.btnEdgeScrollStyleStepped,
                           ui.btnEdgeScrollStyleContinuous})
        b->setFixedHeight(30); // the whole button, border included
    restyleSegments();
}

// The selected look is part of each button's own style sheet and does not follow the checked
// state, so this has to run after every change of a pair.
void AdvancedPage::restyleSegments() {
    for (QPushButton* b : {ui.btnEdgeScrollSideLeft, ui.btnEdgeScrollSideRight, ui.btnEdgeScrollStyleStepped,
                           ui.btnEdgeScrollStyleContinuous})
        b->setStyleSheet(segmentStyle(b->isChecked()));
}

// Any value other than EDGE_SCROLL_SIDE_LEFT selects the right side, so one of the two is checked
// whatever is passed in. Signals are blocked while the pair changes because for a moment both or
// neither may be checked.
void AdvancedPage::setEdgeScrollSide(int side) {
    {
        const QSignalBlocker a(ui.btnEdgeScrollSideLeft);
        const QSignalBlocker b(ui.btnEdgeScrollSideRight);
        ui.btnEdgeScrollSideLeft->setChecked(side == EDGE_SCROLL_SIDE_LEFT);
        ui.btnEdgeScrollSideRight->setChecked(side != EDGE_SCROLL_SIDE_LEFT);
    }
    restyleSegments();
}

void AdvancedPage::setEdgeScrollStyle(int style) {
    {
        const QSignalBlocker a(ui.btnEdgeScrollStyleStepped);
        const QSignalBlocker b(ui.btnEdgeScrollStyleContinuous);
        ui.btnEdgeScrollStyleContinuous->setChecked(style == EDGE_SCROLL_STYLE_CONTINUOUS);
        ui.btnEdgeScrollStyleStepped->setChecked(style != EDGE_SCROLL_STYLE_CONTINUOUS);
    }
    restyleSegments();
    // The step slider is usable only with the stepped style, so a change of style also changes
    // which controls are enabled. The side has no such effect.
    updateEnabledStates();
}

int AdvancedPage::edgeScrollSide() const {
    return ui.btnEdgeScrollSideLeft->isChecked() ? EDGE_SCROLL_SIDE_LEFT : EDGE_SCROLL_SIDE_RIGHT;
}

int AdvancedPage::edgeScrollStyle() const {
    return ui.btnEdgeScrollStyleContinuous->isChecked() ? EDGE_SCROLL_STYLE_CONTINUOUS : EDGE_SCROLL_STYLE_STEPPED;
}

// Works in two levels: the edge-scroll box enables the invert, side and style rows, and the step
// row also needs the stepped style. With edge scroll on and the style continuous, side and style
// can be edited but the slider cannot. Disabled controls keep their values and are still captured
// and saved.
void AdvancedPage::updateEnabledStates() {
    const bool edge = ui.chkEdgeScroll->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui.chkEdgeScrollInvert, ui.labelEdgeScrollInvert, ui.labelEdgeScrollSide,
                                         ui.btnEdgeScrollSideLeft, ui.btnEdgeScrollSideRight, ui.labelEdgeScrollStyle,
                                         ui.btnEdgeScrollStyleStepped, ui.btnEdgeScrollStyleContinuous})
        w->setEnabled(edge);
    const bool step = edge && edgeScrollStyle() == EDGE_SCROLL_STYLE_STEPPED;
    for (QWidget* w : std::initializer_list<QWidget*>{ui.sliderScrollStep, ui.labelEdgeScrollStep,
                                                      ui.labelScrollSmoother, ui.labelScrollFaster})
        w->setEnabled(step);
    ui.cmbModTrackSpeed->setEnabled(true);
    ui.labelModTrackSpeed->setEnabled(true);
}

void AdvancedPage::handleSliderScrollStep(int value) {
    ui.labelEdgeScrollStep->setText(QStringLiteral("Edge Scroll Step (%1)").arg(value));
}

// Record is an ordered_json, so the entries keep the order in which they are added here: seven,
// then five cursor bits, the step and fourteen group bits, 27 in all. defaultRecord builds the
// same keys in the same order, and applyAdvancedState reads them, so a new setting has to be added
// in all three.
AdvancedPage::Record AdvancedPage::captureAdvancedState() const {
    Record r = Record::object();
    r["mod_track_drag"] = ui.chkModStripTrackpad->isChecked();
    r["long_hold_modstrip"] = ui.cmbLongHoldModstripMode->currentIndex();
    r["edge_scroll"] = ui.chkEdgeScroll->isChecked();
    r["edge_scroll_invert"] = ui.chkEdgeScrollInvert->isChecked();
    r["edge_scroll_side"] = edgeScrollSide();
    r["edge_scroll_style"] = edgeScrollStyle();
    r["modtrack_speed"] = ui.cmbModTrackSpeed->currentIndex();
    for (const BitControl& c : CURSOR_BITS)
        r[c.key] = c.control(ui)->isChecked();
    r["scroll_s"] = ui.sliderScrollStep->value();
    for (const BitControl& c : GROUP_BITS)
        r[c.key] = c.control(ui)->isChecked();
    return r;
}

// Sets every control the record covers. A key missing from a usable record does not leave its
// control alone but gives it the fallback, so a record with only two entries resets the others.
void AdvancedPage::applyAdvancedState(const Record& record) {
    // A null, non-object or empty record leaves the page as it is; loadAdvancedLocal returns a
    // null one when the stored text cannot be used.
    if (!record.is_object() || record.empty())
        return;
    // A record without mod_track_drag is read through the integer mod_strip instead:
    // MOD_STRIP_MODE_OFF clears the box and any other number sets it.
    const bool modTrack =
        record.contains("mod_track_drag")
            ? entryBool(record, "mod_track_drag", true)
            : entryInt(record, "mod_strip", MOD_STRIP_MODE_CONTINUOUS_SCROLL_PAN) != MOD_STRIP_MODE_OFF;
    ui.chkModStripTrackpad->setChecked(modTrack);
    // The max keeps the upper limit at 0 for an empty combo box, where count - 1 would be -1 and
    // std::clamp needs a range that is not reversed. With four items a stored 9 becomes 3.
    const int maxLongHold = std::max(0, ui.cmbLongHoldModstripMode->count() - 1);
    {
        const QSignalBlocker block(ui.cmbLongHoldModstripMode);
        ui.cmbLongHoldModstripMode->setCurrentIndex(
            std::clamp(entryInt(record, "long_hold_modstrip", MOD_STRIP_MODE_CONTINUOUS_SCROLL_PAN), 0, maxLongHold));
    }
    ui.chkEdgeScroll->setChecked(entryBool(record, "edge_scroll", true));
    ui.chkEdgeScrollInvert->setChecked(entryBool(record, "edge_scroll_invert", false));
    setEdgeScrollSide(entryInt(record, "edge_scroll_side", EDGE_SCROLL_SIDE_DEFAULT) == EDGE_SCROLL_SIDE_LEFT
                          ? EDGE_SCROLL_SIDE_LEFT
                          : EDGE_SCROLL_SIDE_RIGHT);
    setEdgeScrollStyle(entryInt(record, "edge_scroll_style", EDGE_SCROLL_STYLE_DEFAULT) == EDGE_SCROLL_STYLE_CONTINUOUS
                           ? EDGE_SCROLL_STYLE_CONTINUOUS
                           : EDGE_SCROLL_STYLE_STEPPED);
    const int maxSpeed = std::max(0, ui.cmbModTrackSpeed->count() - 1);
    ui.cmbModTrackSpeed->setCurrentIndex(
        std::clamp(entryInt(record, "modtrack_speed", MODTRACK_SPEED_DEFAULT), 0, maxSpeed));
    for (const BitControl& c : CURSOR_BITS)
        c.control(ui)->setChecked(entryBool(record, c.key, true));
    ui.sliderScrollStep->setValue(entryInt(record, "scroll_s", DEFAULT_ADVANCED_EDGE_SCROLL_STEP));
    for (const BitControl& c : GROUP_BITS)
        c.control(ui)->setChecked(entryBool(record, c.key, true));
    // A slider set to the value it already has emits nothing, so the label is refreshed
    // explicitly.
    handleSliderScrollStep(ui.sliderScrollStep->value());
    updateEnabledStates();
}

// Stores the full record as JSON and, beside it, the two modstrip values under their own
// preferences, which loadAdvancedLocal uses when there is no JSON. The lookups on the const record
// require the keys to exist, which captureAdvancedState guarantees.
void AdvancedPage::persistAdvancedLocal() {
    const Record r = captureAdvancedState();
    prefs::setAdvancedModStripMode(r["mod_track_drag"].get<bool>() ? 1 : 0);
    prefs::setAdvancedLongHoldModstripMode(r["long_hold_modstrip"].get<int>());
    prefs::setAdvancedCustomizationV1(QString::fromStdString(r.dump()));
}

AdvancedPage::Record AdvancedPage::loadAdvancedLocal() const {
    const QString text = prefs::advancedCustomizationV1();
    // Without a stored record only the two separate values are known. The record built from them
    // has two entries, so applyAdvancedState fills in the rest from its fallbacks.
    if (text.isEmpty()) {
        Record r = Record::object();
        r["mod_track_drag"] = prefs::advancedModStripMode() != 0;
        r["long_hold_modstrip"] = std::clamp(prefs::advancedLongHoldModstripMode(), 0, 3);
        return r;
    }
    const std::optional<Record> parsed = parseJsonText(text.toUtf8());
    if (!parsed || !parsed->is_object())
        return Record(); // changes nothing
    return *parsed;
}

// Translates the default flag words into a record, so that Default goes through the same
// applyAdvancedState as a stored record.
AdvancedPage::Record AdvancedPage::defaultRecord() {
    constexpr uint32_t c = DEFAULT_ADVANCED_CURSOR_FLAGS;
    Record r = Record::object();
    r["mod_track_drag"] = bool(c & CURSOR_FLAG_MODTRACK_DRAG_EN);
    // Set from the mode constant, not decoded from the default cursor flags like the entries
    // around it.
    r["long_hold_modstrip"] = MOD_STRIP_MODE_CONTINUOUS_SCROLL_PAN;
    r["edge_scroll"] = bool(c & CURSOR_FLAG_EDGE_SCROLL_EN);
    r["edge_scroll_invert"] = bool(c & CURSOR_FLAG_EDGE_SCROLL_INVERT_EN);
    r["edge_scroll_side"] = cursorFlagsGetEdgeScrollSide(c);
    r["edge_scroll_style"] = cursorFlagsGetEdgeScrollStyle(c);
    r["modtrack_speed"] = cursorFlagsGetModtrackSpeed(c);
    for (const BitControl& b : CURSOR_BITS)
        r[b.key] = bool(c & b.mask);
    r["scroll_s"] = DEFAULT_ADVANCED_EDGE_SCROLL_STEP;
    // Ordered by group number, since the loop below looks up group g at index g - 1.
    const uint16_t words[4] = {DEFAULT_ADVANCED_MODE_FLAGS, DEFAULT_ADVANCED_NAV_FLAGS, DEFAULT_ADVANCED_TOUCH_FLAGS,
                               DEFAULT_ADVANCED_MODTOUCH_FLAGS};
    for (const BitControl& b : GROUP_BITS)
        r[b.key] = bool(words[b.group - 1] & b.mask);
    return r;
}

// The words start at zero and gain a bit for each checked control, so they contain no bits other
// than those listed in GROUP_BITS.
std::array<uint16_t, 4> AdvancedPage::buildGroupWords() const {
    std::array<uint16_t, 4> words{};
    for (const BitControl& c : GROUP_BITS)
        if (c.control(ui)->isChecked())
            words[c.group - 1] |= c.mask;
    return words;
}

// Works on its own copy of the word and replaces only the bits and fields that have a control; the
// other low 16 bits come through unchanged. That is why handleModeSave reads the ring's present
// word first.
uint32_t AdvancedPage::buildCursorWord(uint32_t w) const {
    // Sets or clears one mask in w: with w = 0x0007 and mask 0x0004, off gives 0x0003 and on
    // leaves 0x0007.
    const auto bit = [&w](uint16_t mask, bool on) { w = on ? (w | mask) : (w & ~uint32_t(mask)); };
    bit(CURSOR_FLAG_MODTRACK_DRAG_EN, ui.chkModStripTrackpad->isChecked());
    w = cursorFlagsSetModholdMode(w, ui.cmbLongHoldModstripMode->currentIndex());
    bit(CURSOR_FLAG_EDGE_SCROLL_EN, ui.chkEdgeScroll->isChecked());
    bit(CURSOR_FLAG_EDGE_SCROLL_INVERT_EN, ui.chkEdgeScrollInvert->isChecked());
    w = cursorFlagsSetEdgeScrollSide(w, edgeScrollSide());
    w = cursorFlagsSetEdgeScrollStyle(w, edgeScrollStyle());
    w = cursorFlagsSetModtrackSpeed(w, ui.cmbModTrackSpeed->currentIndex());
    for (const BitControl& c : CURSOR_BITS)
        bit(c.mask, c.control(ui)->isChecked());
    // A flag group is 16 bits wide, while the helpers work on 32, so anything above bit 15 is
    // dropped.
    return w & 0xFFFFu;
}

// Changes only the controls. Neither the snapshot nor the preferences are touched, so Cancel can
// still undo it.
void AdvancedPage::handleModeDefault() {
    applyAdvancedState(defaultRecord());
}

// Before the first load, or after clearSnapshot, there is no snapshot, and the copy in the
// preferences is used instead.
void AdvancedPage::handleModeCancel() {
    if (m_snapshot.is_object() && !m_snapshot.empty())
        applyAdvancedState(m_snapshot);
    else
        applyAdvancedState(loadAdvancedLocal());
}

// Takes the turn at once if the page is idle, otherwise queues behind those already waiting.
// Nothing suspends between testing and setting m_busy, so two operations on the page's thread
// cannot both find it free. Each call must be matched by one releaseTurn, which the callers leave
// to a local Turn object.
QCoro::Task<void> AdvancedPage::acquireTurn() {
    if (!m_busy) {
        m_busy = true;
        co_return;
    }
    // Shared between this coroutine and the queue, so the event stays alive after releaseTurn has
    // taken it off the list.
    auto turn = std::make_shared<AsyncEvent>();
    m_waiting.push_back(turn);
    const bool handedOver = co_await turn->wait(std::chrono::milliseconds(-1));
    (void)handedOver; // the finishing operation handed its turn over; busy stays set
}

// Hands the turn to the longest waiting operation without clearing m_busy, so a newcomer cannot
// slip in between. With A running and B and C waiting, A's release wakes B, C stays queued until
// B's release, and m_busy becomes false only after C.
void AdvancedPage::releaseTurn() {
    if (m_waiting.empty()) {
        m_busy = false;
        return;
    }
    // The entry leaves the queue before set(), so a later release cannot pick the same waiter
    // again.
    auto next = m_waiting.front();
    m_waiting.erase(m_waiting.begin());
    next->set();
}

QCoro::Task<void> AdvancedPage::refreshAdvancedTab() {
    // Counted and disabled before waiting for the turn, so no edit can be made while a running
    // save holds this refresh back.
    ++m_loading;
    ui.scrollAreaModeContents->setEnabled(false);
    co_await acquireTurn();
    // Created only once the turn is held, so that it never gives back a turn it does not have. Its
    // destructor covers every way out of the coroutine, the early returns included.
    struct Turn {
        AdvancedPage* page;
        ~Turn() {
            // With two refreshes pending, the first to finish brings the count from 2 to 1 and the
            // contents stay disabled; the second enables them.
            if (--page->m_loading == 0)
                page->ui.scrollAreaModeContents->setEnabled(true);
            page->releaseTurn();
            emit page->refreshFinished();
        }
    } turn{this};

    if (!connected()) {
        applyAdvancedState(loadAdvancedLocal());
        takeSnapshot();
        co_return;
    }

    // All five words are collected before any control changes, so a failed read falls back to the
    // local values as a whole and the page does not mix them with the ring's flags.
    std::array<std::optional<uint16_t>, 5> words;
    for (unsigned group = 1; group <= 5; ++group) {
        const std::optional<uint16_t> word = co_await m_ctx.commands.advancedGetFlagGroup(group);
        words[group - 1] = word;
    }
    if (std::any_of(words.begin(), words.end(), [](const auto& w) { return !w.has_value(); })) {
        applyAdvancedState(loadAdvancedLocal());
        takeSnapshot();
        m_toast.showMessage(QStringLiteral("Could not read advanced settings from device (using local values)"));
        co_return;
    }

    for (const BitControl& c : GROUP_BITS)
        c.control(ui)->setChecked(*words[c.group - 1] & c.mask);
    // Group 5, the cursor word, sits at index 4. Besides single bits it holds small fields, which
    // the cursorFlags helpers extract.
    const uint32_t cursor = *words[4];
    ui.chkEdgeScroll->setChecked(cursor & CURSOR_FLAG_EDGE_SCROLL_EN);
    ui.chkEdgeScrollInvert->setChecked(cursor & CURSOR_FLAG_EDGE_SCROLL_INVERT_EN);
    setEdgeScrollSide(cursorFlagsGetEdgeScrollSide(cursor));
    setEdgeScrollStyle(cursorFlagsGetEdgeScrollStyle(cursor));
    ui.cmbModTrackSpeed->setCurrentIndex(std::clamp(cursorFlagsGetModtrackSpeed(cursor), 0, 3));
    for (const BitControl& c : CURSOR_BITS)
        c.control(ui)->setChecked(cursor & c.mask);
    ui.chkModStripTrackpad->setChecked(cursor & CURSOR_FLAG_MODTRACK_DRAG_EN);
    {
        const QSignalBlocker block(ui.cmbLongHoldModstripMode);
        ui.cmbLongHoldModstripMode->setCurrentIndex(std::clamp(cursorFlagsGetModholdMode(cursor), 0, 3));
    }

    // A failed step read does not undo the refresh: the slider keeps its value, and that value
    // goes into the local copy and the snapshot with the flags just read.
    const std::optional<uint8_t> step = co_await m_ctx.commands.advancedGetEdgeScrollStep();
    if (step)
        ui.sliderScrollStep->setValue(std::clamp(int(*step), STEP_MIN, STEP_MAX));

    handleSliderScrollStep(ui.sliderScrollStep->value());
    updateEnabledStates();
    // The ring's values replace the copy in the preferences, so the page shows them again when it
    // is opened without a ring. The snapshot comes last, when all controls are set.
    persistAdvancedLocal();
    takeSnapshot();
}

QCoro::Task<void> AdvancedPage::handleModeSave() {
    co_await acquireTurn();
    // Declared before turn, which holds a reference to it: locals are destroyed in reverse order,
    // so the flag is still alive when the destructor emits it. It stays false unless every write
    // succeeds.
    bool savedToRing = false;
    struct Turn {
        AdvancedPage* page;
        bool& saved;
        ~Turn() {
            page->releaseTurn();
            emit page->saveFinished(saved);
        }
    } turn{this, savedToRing};

    const std::array<uint16_t, 4> words = buildGroupWords();
    // Stored before the ring is contacted, so the user's choices are kept with no ring connected
    // or when a write fails.
    persistAdvancedLocal();
    if (!connected()) {
        m_toast.showMessage(QStringLiteral("Preferences saved on this PC. Connect the ring to apply to device."));
        takeSnapshot();
        co_return;
    }

    // Declared after turn and therefore destroyed first: the link's busy scope has ended before
    // the next waiting operation gets its turn.
    const LinkBusyScope busy(m_ctx.link);
    const std::optional<uint16_t> current = co_await m_ctx.commands.advancedGetFlagGroup(5);
    const uint32_t cursor = buildCursorWord(current.value_or(0));

    bool allOk = true;
    // A failed write does not stop the others. If group 2 fails, groups 3 to 5 and the step are
    // still sent, and allOk only remembers the failure for the message at the end.
    for (unsigned group = 1; group <= 4; ++group) {
        const Result<void> set = co_await m_ctx.commands.advancedSetFlagGroup(group, words[group - 1]);
        allOk = allOk && set.ok();
    }
    const Result<void> cursorSet = co_await m_ctx.commands.advancedSetFlagGroup(5, cursor);
    const Result<void> stepSet =
        co_await m_ctx.commands.advancedSetEdgeScrollStep(unsigned(ui.sliderScrollStep->value()));
    allOk = allOk && cursorSet.ok() && stepSet.ok();

    // After a partial failure the snapshot is left alone, so Cancel returns to the values last
    // loaded or saved in full, not to this attempt.
    if (allOk) {
        m_toast.showMessage(QStringLiteral("Advanced Customization saved to device"));
        takeSnapshot();
        savedToRing = true;
    } else {
        m_toast.showMessage(QStringLiteral("Some advanced settings could not be saved to the device"));
    }
}

} // namespace varek
