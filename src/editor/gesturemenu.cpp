/*
 * Builds a pop-up menu of gesture buttons, one page for each mode, and turns a click on one of
 * them into the board that shows that gesture. The table in gesturePages() drives it: its keys
 * name the buttons, pick the animations and fixed texts, and become selectedSetting. A mode
 * handler goes through openPage(), which sizes, places and fills the menu; on Touch and Air,
 * handleStandard() then swaps between two pages. A gesture click ends in handleSettingTriggered(),
 * which asks for the record to be loaded and shows either a fixed description or the editable
 * controls. build() has to run before the buttons can be created.
 */
#include "editor/gesturemenu.h"

#include "forms/customlistwidget.h"
#include "protocol/flags.h"
#include "protocol/gestures.h"
#include "store/preferences.h"
#include "store/resource_path.h"
#include "ui_mainwindow.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPushButton>
#include <QVBoxLayout>

namespace varek {

namespace {

// Opens a span and leaves it open, so each use has to be followed by SMALL_CLOSE. The two line
// breaks at its start put the smaller text one blank line below the title before it.
const QString SMALL_OPEN = QStringLiteral("<br><br><span style='font-weight: normal; font-size: 12px;'>");
const QString SMALL_CLOSE = QStringLiteral("</span>");
const QString SEPARATOR = QStringLiteral(" \u203A ");
const QSize LOGO_SIZE(310, 310);

// Names that tie a page of the table to its handler. pageKeys() and handleStandard() compare them
// by content with qstrcmp, while the titles on the form are separate literals, so changing a name
// here changes no visible text.
const char* const SYSTEM = "System";
const char* const CURSOR = "Cursor";
const char* const NAVIGATION = "Navigation";
const char* const TOUCH_STANDARD = "Touch Standard";
const char* const TOUCH_MOD_TOUCH = "Touch ModTouch";
const char* const AIR_STANDARD = "Air Standard";
const char* const AIR_TOUCH = "Air AirTouch";

// Button text with a doubled "&&" shown as one "&".
QString shownText(const QPushButton* b) {
    // text() returns a copy, so the replacement leaves the button itself alone. The button has to
    // keep "&&", because Qt reads a single "&" in button text as a shortcut marker. "Mod Swipe
    // Right && Hold" thus becomes "Mod Swipe Right & Hold" for the labels.
    QString t = b->text();
    return t.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

} // namespace

// Each key becomes the object name of its button and the value of selectedSetting, and is looked
// up again in gestureAnimationFile(), fixedGestureDescription() and the mode lists, so a key has
// to be spelled identically in all of them. Visible texts may repeat between pages ("Swipe Up"
// occurs on several), but a key may not, since m_buttons holds one button per key. The order here
// is the order from top to bottom in the menu.
const QList<GesturePage>& gesturePages() {
    static const QList<GesturePage> pages = {
        {SYSTEM,
         {{"actionModiferSwipeLeft", "Mod Swipe Left"},
          {"actionModiferSwipeRight", "Mod Swipe Right"},
          {"actionSwipeRightHold", "Mod Swipe Right && Hold"},
          {"actionSwipeLeftHold", "Mod Swipe Left && Hold"},
          {"actionX1Tap", "Mod 1x Tap+Press Hold"},
          {"actionX2Tap", "Mod 2x Tap+Press Hold"},
          {"actionX3Tap", "Mod 3x Tap+Press Hold"},
          {"actionX4Tap", "Mod 4x Tap+Press Hold"},
          {"actionX5Tap", "Mod 5x Tap+Press Hold"},
          {"actionX6Tap", "Mod 6x Tap+Press Hold"},
          {"actionX7Tap", "Mod 7x Tap+Press Hold"},
          {"actionPalmHold", "Palm Hold"}}},
        {CURSOR,
         {{"actionTrackpadMove", "Move"},
          {"actionTrackpadMoveHold", "Move then Mod Hold"},
          {"actionTrackpadSingleTap", "Single Tap"},
          {"actionEdgeScroll", "Edge Scroll"},
          {"actionMHTrackpadMove", "Mod Hold + Trackpad"},
          {"actionMHTrackpadMove2nd", "Long Hold Modstrip"},
          {"actionTrackpadLongHold", "Long Hold Trackpad (BL)"},
          {"actionFingerTap", "Long Hold Trackpad (BR)"},
          {"actionDoubleTapBLC", "Double Tap Trackpad (BL)"},
          {"actionDoubleTapBRC", "Double Tap Trackpad (BR)"},
          {"actionDualTapTT", "Dual Tap (Track+Track)"},
          {"actionDualTapMT", "Dual Tap (Mod+Track)"},
          {"actionLongHoldAirTap", "Long Hold + Air Tap"},
          {"actionLongHoldAir2xTap", "Long Hold + Air Double Tap"}}},
        {NAVIGATION,
         {{"actionCursorSwipeUp", "Swipe Up"},
          {"actionCursorSwipeDown", "Swipe Down"},
          {"actionCursorSwipeRight", "Swipe Right"},
          {"actionCursorSwipeLeft", "Swipe Left"},
          {"actionNavTap", "Tap"},
          {"actionNavDoubleTap", "Double Tap"},
          {"actionNavTripleTap", "Triple Tap"},
          {"actionPinchIn", "Dual-Finger Pinch In"},
          {"actionPinchOut", "Dual-Finger Pinch Out"}}},
        {TOUCH_STANDARD,
         {{"actionSwipeUp", "Swipe Up"},
          {"actionSwipeDown", "Swipe Down"},
          {"actionSwipeRight", "Swipe Right"},
          {"actionSwipeLeft", "Swipe Left"},
          {"actionTouchTap", "Tap"},
          {"actionTouchDoubleTap", "Double Tap"},
          {"actionTouchTripleTap", "Triple Tap"}}},
        {TOUCH_MOD_TOUCH,
         {{"actionMHSwipeUp", "Mod Hold+Swipe Up"},
          {"actionMHSwipeDown", "Mod Hold+Swipe Down"},
          {"actionMHSwipeRight", "Mod Hold+Swipe Right"},
          {"actionMHSwipeLeft", "Mod Hold+Swipe Left"},
          {"actionMHTap", "Mod Hold+Tap"},
          {"actionMHDoubleTap", "Mod Hold+Double Tap"},
          {"actionMHTripleTap", "Mod Hold+Triple Tap"}}},
        {AIR_STANDARD,
         {{"actionGestureSwipeUp", "Swipe Up"},
          {"actionGestureSwipeDown", "Swipe Down"},
          {"actionGestureSwipeRight", "Swipe Right"},
          {"actionGestureSwipeLeft", "Swipe Left"},
          {"actionGestureSingleTap", "Single Tap"},
          {"actionGestureDoubleTap", "Double Tap"}}},
        {AIR_TOUCH,
         {{"actionMHGestureSwipeUp", "Track Hold+Swipe Up"},
          {"actionMHGestureSwipeDown", "Track Hold+Swipe Down"},
          {"actionMHGestureSwipeRight", "Track Hold+Swipe Right"},
          {"actionMHGestureSwipeLeft", "Track Hold+Swipe Left"},
          {"actionMHGestureSingleTap", "Track Hold+Single Tap"},
          {"actionMHGestureDoubleTap", "Track Hold+Double Tap"}}},
    };
    return pages;
}

// Buttons for these keys are still created, but pageKeys() leaves them out, so no page opened
// through it shows them. They have no entry in gestureAnimationFile() either. Of the six gestures
// on each Air page, four remain.
const QStringList& neverShownGestureKeys() {
    static const QStringList keys = {QStringLiteral("actionGestureSwipeUp"), QStringLiteral("actionGestureSwipeDown"),
                                     QStringLiteral("actionMHGestureSwipeUp"),
                                     QStringLiteral("actionMHGestureSwipeDown")};
    return keys;
}

// Looks the key up in a table built on the first call and kept from then on. An unlisted key gives
// an empty string, which replaceAnimation() takes as "no gesture animation".
QString gestureAnimationFile(const QString& key) {
    static const QHash<QString, QString> files = [] {
        QHash<QString, QString> m;
        // Lets several gestures share one file: actionTouchTap, actionTrackpadSingleTap and
        // actionNavTap all map to the first one below. If a key were listed twice, the later file
        // would win, because insert() replaces the earlier value.
        auto add = [&m](const char* file, std::initializer_list<const char*> keys) {
            for (const char* k : keys)
                m.insert(QString::fromLatin1(k), QString::fromLatin1(file));
        };
        add("GestureSoloSingleTap.gif", {"actionTouchTap", "actionTrackpadSingleTap", "actionNavTap"});
        add("GestureSoloDoubleTap.gif", {"actionTouchDoubleTap", "actionNavDoubleTap"});
        add("GestureSoloTripleTap.gif", {"actionTouchTripleTap", "actionNavTripleTap"});
        add("GestureSoloSwipeUp.gif", {"actionCursorSwipeUp", "actionSwipeUp"});
        add("GestureSoloSwipeDown.gif", {"actionCursorSwipeDown", "actionSwipeDown"});
        add("GestureSoloSwipeRight.gif", {"actionCursorSwipeRight", "actionSwipeRight"});
        add("GestureSoloSwipeLeft.gif", {"actionCursorSwipeLeft", "actionSwipeLeft"});
        add("GestureSoloTrackMove.gif", {"actionTrackpadMove"});
        add("GestureSoloTrackpadMoveModHold.gif", {"actionTrackpadMoveHold"});
        add("GestureSoloLongHoldBottmLeft.gif", {"actionTrackpadLongHold"});
        add("GestureSoloLongHoldBottomRight.gif", {"actionFingerTap"});
        add("GestureCursorEdgeScroll.gif", {"actionEdgeScroll"});
        add("GestureCursorBLDoubleTaps.gif", {"actionDoubleTapBLC"});
        add("GestureCursorBRDoubleTaps.gif", {"actionDoubleTapBRC"});
        add("GestureDualTapTT.gif", {"actionDualTapTT"});
        add("GestureDualTap.gif", {"actionDualTapMT"});
        add("GestureDualPinchIn.gif", {"actionPinchIn"});
        add("GestureDualPinchOut.gif", {"actionPinchOut"});
        add("GestureDualPalmLock.gif", {"actionPalmHold"});
        add("GestureModHoldTrackMove.gif", {"actionMHTrackpadMove"});
        add("GestureModHoldScroll.gif", {"actionMHTrackpadMove2nd"});
        add("GestureModOnlySwipeLeft.gif", {"actionModiferSwipeLeft"});
        add("GestureModOnlySwipeRight.gif", {"actionModiferSwipeRight"});
        add("GestureModOnlySwipeRightHold.gif", {"actionSwipeRightHold"});
        add("GestureModOnlySwipeLeftHold.gif", {"actionSwipeLeftHold"});
        add("GestureModOnlySingleTap.gif", {"actionX1Tap"});
        add("GestureModOnlyDoubleTap.gif", {"actionX2Tap"});
        add("GestureModOnlyTripleTap.gif", {"actionX3Tap"});
        add("GestureModOnlyQuadTap.gif", {"actionX4Tap"});
        add("GestureModOnlyFiveTap.gif", {"actionX5Tap"});
        add("GestureModOnlySixTap.gif", {"actionX6Tap"});
        add("GestureModOnlySevenTap.gif", {"actionX7Tap"});
        add("GestureModtouchSwipeUp.gif", {"actionMHSwipeUp"});
        add("GestureModtouchSwipeDown.gif", {"actionMHSwipeDown"});
        add("GestureModtouchSwipeLeft.gif", {"actionMHSwipeLeft"});
        add("GestureModtouchSwipeRight.gif", {"actionMHSwipeRight"});
        add("GestureModtouchSingleTap.gif", {"actionMHTap"});
        add("GestureModtouchDoubleTap.gif", {"actionMHDoubleTap"});
        add("GestureModtouchTripleTap.gif", {"actionMHTripleTap"});
        add("GestureAirSwipeLeft.gif", {"actionGestureSwipeLeft"});
        add("GestureAirSwipeRight.gif", {"actionGestureSwipeRight"});
        add("GestureAirSingleTap.gif", {"actionGestureSingleTap"});
        add("GestureAirDoubleTap.gif", {"actionGestureDoubleTap"});
        add("GestureAirtouchSwipeLeft.gif", {"actionMHGestureSwipeLeft"});
        add("GestureAirtouchSwipeRight.gif", {"actionMHGestureSwipeRight"});
        add("GestureAirtouchSingleTap.gif", {"actionMHGestureSingleTap", "actionLongHoldAirTap"});
        add("GestureAirtouchDoubleTap.gif", {"actionMHGestureDoubleTap", "actionLongHoldAir2xTap"});
        return m;
    }();
    return files.value(key);
}

// Gives the rich text for gestures whose action cannot be edited. Two such gestures,
// actionMHTrackpadMove2nd and actionTrackpadMoveHold, are missing from the table because their
// text depends on stored preferences and is made by the two methods below. Any other unlisted key
// gives an empty string.
QString fixedGestureDescription(const QString& key) {
    auto small = [](const char* title, const char* body) {
        return QString::fromUtf8(title) + SMALL_OPEN + QString::fromUtf8(body) + SMALL_CLOSE;
    };
    // Filled once, on the first call, so the texts cannot follow a setting that changes later.
    // Anything that depends on a preference has to be composed on each call instead, as
    // longHoldModstripDescriptionHtml() does.
    static const QHash<QString, QString> texts = {
        {QStringLiteral("actionModiferSwipeRight"), QStringLiteral("Enter Navigation Mode")},
        {QStringLiteral("actionModiferSwipeLeft"), QStringLiteral("Enter Cursor Mode")},
        {QStringLiteral("actionSwipeRightHold"), QStringLiteral("Enter Touch Mode")},
        {QStringLiteral("actionSwipeLeftHold"), QStringLiteral("Enter Air Mode")},
        {QStringLiteral("actionX1Tap"), QStringLiteral("Connect / Switch / Unlock")},
        {QStringLiteral("actionX2Tap"), small("Enter Pairing", "Add a new device or re-paring")},
        {QStringLiteral("actionX3Tap"), small("Toggle", "Between DEVICE and APP status")},
        {QStringLiteral("actionX4Tap"), small("Shutdown", "Requires Charging to Wake Up")},
        {QStringLiteral("actionX5Tap"), QStringLiteral("Reset to Factory Default")},
        {QStringLiteral("actionX6Tap"), small("Enter OTA Mode", "Use nRF Connect Mobile<br>to update firmware")},
        {QStringLiteral("actionX7Tap"), small("Toggle Navigation Style", "Desktop/XR vs Mobile")},
        {QStringLiteral("actionPalmHold"), small("Lock", "Requires Unlock Gesture or<br>Charging to Unlock")},
        {QStringLiteral("actionTrackpadMove"), QStringLiteral("Cursor Move")},
        {QStringLiteral("actionTrackpadSingleTap"), QStringLiteral("Left Click")},
        {QStringLiteral("actionMHTrackpadMove"), QStringLiteral("<br>") +
                                                     small("Click-and-drag", "Release both fingers to stop dragging") +
                                                     QStringLiteral("<br>")},
        {QStringLiteral("actionEdgeScroll"),
         QStringLiteral("<br>") + small("Edge Scroll", "Slide along the edge for<br>instant up/down scrolling") +
             QStringLiteral("<br>")},
    };
    return texts.value(key);
}

// Reads the preference afresh on each call, so the description follows a change the next time the
// gesture is selected.
QString GestureMenu::longHoldModstripDescriptionHtml() {
    static const QStringList bodies = {
        QStringLiteral("Off."),
        QStringLiteral("Continuous scroll and pan while active."),
        QStringLiteral("Left click hold for drag. Tap Modstrip to release."),
        QStringLiteral("Left click stays held while Modstrip is held."),
    };
    const QVariant stored = prefs::value(QString::fromLatin1(prefs::KEY_ADVANCED_LONG_HOLD_MODSTRIP_MODE),
                                         prefs::DEFAULT_ADVANCED_LONG_HOLD_MODSTRIP_MODE);
    // Three kinds of stored value are told apart. Empty or blank text keeps 0, whose body is
    // "Off."; text that is no whole number, such as "abc", gives the continuous scroll mode; a
    // number such as " 2 " is trimmed and used as it is.
    int mode = 0;
    const QString text = stored.toString().trimmed();
    if (!text.isEmpty()) {
        bool ok = false;
        mode = text.toInt(&ok);
        if (!ok) // not a whole number: the default mode
            mode = MOD_STRIP_MODE_CONTINUOUS_SCROLL_PAN;
    }
    // The mode indexes both the bodies above and MOD_STRIP_MODE_LABELS, and at() needs a valid
    // index. A stored 7 therefore falls back to the continuous scroll mode instead of being
    // clamped to 3. A fifth mode would need a new body, a new label and a wider range here.
    if (mode < 0 || mode > 3)
        mode = MOD_STRIP_MODE_CONTINUOUS_SCROLL_PAN;
    return QStringLiteral("<br>") + MOD_STRIP_MODE_LABELS.at(mode) + SMALL_OPEN + bodies.at(mode) + SMALL_CLOSE +
           QStringLiteral("<br>");
}

// Takes the speed from a JSON object kept as text in one preference. With no stored text, text
// that does not parse, a value that is not an object, or a missing "modtrack_speed", the default
// speed is shown.
QString GestureMenu::modtrackSpeedDescriptionHtml() {
    int speed = MODTRACK_SPEED_DEFAULT;
    const QString stored = prefs::readString(QString::fromLatin1(prefs::KEY_ADVANCED_CUSTOMIZATION_V1));
    if (!stored.isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(stored.toUtf8());
        const QJsonValue v = doc.isObject() ? doc.object().value(QStringLiteral("modtrack_speed")) : QJsonValue();
        // Both a JSON number and a number written as a string are accepted: 2 and "2" give the
        // same speed. A fraction loses its decimals, so 2.9 becomes 2.
        if (v.isDouble())
            speed = int(v.toDouble());
        else if (v.isString()) {
            bool ok = false;
            const int n = v.toString().trimmed().toInt(&ok);
            speed = ok ? n : MODTRACK_SPEED_DEFAULT;
        } else
            speed = MODTRACK_SPEED_DEFAULT;
    }
    // Out-of-range speeds move to the nearest end, so 5 shows the label of 3 and -1 that of 0.
    // This keeps the index into MODTRACK_SPEED_LABELS valid whichever branch set the speed.
    speed = std::clamp(speed, 0, 3);
    return QStringLiteral("<br>Cursor Movement Speed") + SMALL_OPEN +
           QStringLiteral("Hold Modstrip while moving on the trackpad to use the configured speed layer.<br>"
                          "Current speed: ") +
           MODTRACK_SPEED_LABELS.at(speed) + QStringLiteral(".") + SMALL_CLOSE + QStringLiteral("<br>");
}

QString GestureMenu::normalButtonStyle() {
    return QStringLiteral("QPushButton { border: none; font-family: 'Roboto'; color: #cac1cd; padding: 10px; "
                          "font-weight: bold; } QPushButton:hover { color: white; }");
}

QString GestureMenu::selectedButtonStyle() {
    return QStringLiteral("QPushButton { border: none; font-family: 'Roboto'; color: white; padding: 10px; "
                          "font-weight: bold; } QPushButton:hover { color: white; }");
}

// Creates just the empty menu panel, as a child of the window, which therefore owns it and gives
// it its coordinate system. The tab row comes with build() and the gesture buttons with
// ensureButtons(). The size set here lasts until openPage() applies that of the page.
GestureMenu::GestureMenu(Ui::MainWindow& form, QWidget* window, QMovie* movieDevice, QObject* parent)
    : QObject(parent), ui(form), m_window(window), m_movieDevice(movieDevice) {
    widgetMenu = new QWidget(window);
    widgetMenu->setObjectName(QStringLiteral("widgetMenu"));
    widgetMenu->setAttribute(Qt::WA_StyledBackground, true);
    new QVBoxLayout(widgetMenu);
    widgetMenu->setStyleSheet(QStringLiteral("background-color:  #3a3a3a; border-radius: 10px; border: none;"));
    widgetMenu->setFixedSize(200, 400);
}

QMovie* GestureMenu::animation() const {
    return m_movie;
}

// Adds the Standard switch row and connects the five mode buttons. It has to run before the first
// ensureButtons(), which waits for widgetTab, and this also puts the row above the gesture buttons
// in the layout. Run it once: a second call would add another row and connect the mode buttons
// again, so each click would open its page twice.
void GestureMenu::build() {
    widgetTab = new QWidget(widgetMenu);
    widgetTab->setObjectName(QStringLiteral("widgetTab"));
    widgetTab->setFixedHeight(30);
    widgetTab->setStyleSheet(
        QStringLiteral("#widgetTab { border-bottom: 1px solid white; border-radius: 0px; } #btnStandard, "
                       "#labelArrowLeft, #labelArrowRight { color: #cac1cd; font-family: 'Roboto'; font-size: "
                       "12px; font-weight: bold; }"));
    auto* row = new QHBoxLayout(widgetTab);
    row->setContentsMargins(0, 0, 0, 0);
    labelArrowLeft = new QLabel(widgetTab);
    labelArrowLeft->setObjectName(QStringLiteral("labelArrowLeft"));
    labelArrowLeft->setMaximumHeight(20);
    btnStandard = new QPushButton(QStringLiteral("Standard"), widgetTab);
    btnStandard->setObjectName(QStringLiteral("btnStandard"));
    labelArrowRight = new QLabel(widgetTab);
    labelArrowRight->setObjectName(QStringLiteral("labelArrowRight"));
    labelArrowRight->setMaximumHeight(20);
    labelArrowRight->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The stretch factors divide the row 1:8:1, so in 100 free pixels the switch gets about 80 and
    // each arrow label about 10, whether or not that arrow has text.
    row->addWidget(labelArrowLeft, 1);
    row->addWidget(btnStandard, 8);
    row->addWidget(labelArrowRight, 1);
    widgetMenu->layout()->addWidget(widgetTab);
    connect(btnStandard, &QPushButton::clicked, this, &GestureMenu::handleStandard);
    // A QLabel has no clicked signal, so presses on the arrows are caught in eventFilter().
    labelArrowLeft->installEventFilter(this);
    labelArrowRight->installEventFilter(this);

    connect(ui.btnSystem, &QPushButton::clicked, this, &GestureMenu::handleBtnSystem);
    connect(ui.btnCursor, &QPushButton::clicked, this, &GestureMenu::handleBtnCursor);
    connect(ui.btnNavigation, &QPushButton::clicked, this, &GestureMenu::handleBtnNavigation);
    connect(ui.btnTouch, &QPushButton::clicked, this, &GestureMenu::handleBtnTouch);
    connect(ui.btnAir, &QPushButton::clicked, this, &GestureMenu::handleBtnAir);
}

// Creates the buttons of all pages on first use and does nothing afterwards, so callers may call
// it freely. Before build() it returns without creating any, and lookups then find nothing.
void GestureMenu::ensureButtons() {
    if (!m_order.isEmpty() || !widgetTab)
        return;
    for (const GesturePage& page : gesturePages()) {
        for (const GestureButtonSpec& button : page.buttons) {
            auto* b = new QPushButton(QString::fromUtf8(button.text), widgetMenu);
            b->setObjectName(QString::fromLatin1(button.key));
            b->setSizePolicy(QSizePolicy::Expanding, b->sizePolicy().verticalPolicy());
            // An explicitly hidden child stays hidden when its parent is shown. Without this,
            // showing widgetMenu would bring up the buttons of every page at once.
            b->hide();
            b->setStyleSheet(normalButtonStyle());
            widgetMenu->layout()->addWidget(b);
            connect(b, &QPushButton::clicked, this, [this, b] { selectGestureButton(b); });
            // The map serves lookups by key, while the list keeps the table order for loops over
            // all buttons. Both point to the same buttons, which widgetMenu owns, so the two have
            // to be filled together.
            m_buttons.insert(b->objectName(), b);
            m_order.append(b);
        }
    }
}

// Creates the buttons if needed, so it can be called before any page was opened. An unknown key
// gives null.
QPushButton* GestureMenu::button(const QString& key) {
    ensureButtons();
    return m_buttons.value(key);
}

const QList<QPushButton*>& GestureMenu::buttons() {
    ensureButtons();
    return m_order;
}

// Puts the buttons back to the normal style as well, so no gesture still looks selected when the
// menu opens again. Before the buttons exist the loop is empty and only the panel is hidden.
void GestureMenu::hideAll() {
    for (QPushButton* b : m_order) {
        b->hide();
        b->setStyleSheet(normalButtonStyle());
    }
    widgetMenu->hide();
}

// Returns the keys of one page in table order, without the never-shown ones; a name that matches
// no page gives an empty list. For AIR_STANDARD the six table entries become four: left, right,
// single tap and double tap.
QStringList GestureMenu::pageKeys(const char* name) const {
    QStringList keys;
    for (const GesturePage& page : gesturePages())
        if (qstrcmp(page.name, name) == 0)
            for (const GestureButtonSpec& button : page.buttons)
                if (!neverShownGestureKeys().contains(QString::fromLatin1(button.key)))
                    keys.append(QString::fromLatin1(button.key));
    return keys;
}

// Skips keys that have no button, so a caller has to run ensureButtons() first or nothing would
// appear.
void GestureMenu::setVisible(const QStringList& keys, bool visible) {
    for (const QString& k : keys)
        if (QPushButton* b = m_buttons.value(k))
            b->setVisible(visible);
}

void GestureMenu::showOnly(const QStringList& keys) {
    for (QPushButton* b : m_order)
        b->hide();
    setVisible(keys, true);
}

void GestureMenu::colourModeButtons(QPushButton* open) {
    for (QPushButton* b : {ui.btnSystem, ui.btnCursor, ui.btnNavigation, ui.btnTouch, ui.btnAir})
        b->setStyleSheet(b == open ? QStringLiteral("color: white;") : QStringLiteral("color: #cac1cd;"));
}

// Replaces the gesture animation that animation() hands out; an empty name leaves it null. The
// label itself is given the device movie, if there is one, and the new gesture movie is neither
// attached nor started here.
void GestureMenu::replaceAnimation(const QString& file) {
    if (m_movie) {
        m_movie->stop();
        // Deletion waits for the event loop, so the old movie is not destroyed while one of its
        // own signals may still be on the call stack.
        m_movie->deleteLater();
        m_movie = nullptr;
    }
    // Detaches whatever movie or text the label holds before a new one is set.
    ui.labelLogo->clear();
    if (!file.isEmpty()) {
        // A missing file gives an animation that shows nothing.
        auto* movie = new QMovie(resourcePath(QStringLiteral("assets/") + file), QByteArray(), m_window);
        movie->setScaledSize(LOGO_SIZE);
        m_movie = movie;
    }
    if (m_movieDevice) {
        ui.labelLogo->setMovie(m_movieDevice);
        m_movieDevice->start();
    }
}

void GestureMenu::applySwitch(const PageSpec& page) {
    btnStandard->setText(page.switchText);
    labelArrowLeft->setText(page.leftArrow);
    labelArrowRight->setText(page.rightArrow);
}

// The common path of the five mode buttons. A page with a switch text shows the tab row and
// records its mode button in selectedMenu, which handleStandard() reads to know which pair to
// swap. A page without one hides the row and leaves selectedMenu as it was, which does no harm
// because the switch cannot be clicked while hidden. The board of an earlier gesture is hidden
// until a new one is chosen.
void GestureMenu::openPage(QPushButton* modeButton, const PageSpec& page, const QStringList& keys) {
    ensureButtons();
    if (!page.switchText.isEmpty()) {
        applySwitch(page);
        selectedMenu = modeButton->objectName();
        widgetTab->show();
    } else {
        widgetTab->hide();
    }
    ui.labelTitle->setText(page.title);
    ui.labelSubtitle->setText(QString());
    ui.wdgBoard->hide();
    colourModeButtons(modeButton);
    replaceAnimation(page.animation);
    widgetMenu->setFixedSize(page.width, page.height);
    showMenuAtButton(page.placeAt);
    showOnly(keys);
}

void GestureMenu::handleBtnSystem() {
    openPage(ui.btnSystem,
             {QStringLiteral("System"), 200, 530, ui.btnSystem, {}, {}, {}, QStringLiteral("ModeSystem.gif")},
             pageKeys(SYSTEM));
}

// The coloured button and the one the menu is placed at are separate values: here Cursor is
// highlighted while the menu is positioned from the System button.
void GestureMenu::handleBtnCursor() {
    openPage(ui.btnCursor,
             {QStringLiteral("Cursor"), 220, 615, ui.btnSystem, {}, {}, {}, QStringLiteral("ModeCursorStandard.gif")},
             pageKeys(CURSOR));
}

void GestureMenu::handleBtnNavigation() {
    openPage(
        ui.btnNavigation,
        {QStringLiteral("Navigation"), 190, 430, ui.btnSystem, {}, {}, {}, QStringLiteral("ModeCursorStandard.gif")},
        pageKeys(NAVIGATION));
}

// Opens on the Standard page with just the right arrow, even if ModTouch was showing last. The
// alternate page is reached through handleStandard().
void GestureMenu::handleBtnTouch() {
    openPage(ui.btnTouch,
             {QStringLiteral("Touch (Standard)"), 165, 370, ui.btnCursor, QStringLiteral("Standard"), QString(),
              QStringLiteral("\u25BA"), QStringLiteral("ModeTouchStandard.gif")},
             pageKeys(TOUCH_STANDARD));
}

void GestureMenu::handleBtnAir() {
    openPage(ui.btnAir,
             {QStringLiteral("Air (Standard)"), 165, 250, ui.btnAir, QStringLiteral("Standard"), QString(),
              QStringLiteral("\u25BA"), QStringLiteral("ModeAirStandard.gif")},
             pageKeys(AIR_STANDARD));
}

// Swaps between the two pages of the mode in selectedMenu and does nothing for any other value. No
// flag holds the current page; it is read from whether a button of the Standard page is visible.
// The menu stays where it is, and just its size, buttons, texts and animation change.
void GestureMenu::handleStandard() {
    const QString left = QStringLiteral("\u25C4");
    const QString right = QStringLiteral("\u25BA");
    ensureButtons();
    if (selectedMenu == QLatin1String("btnTouch")) {
        const QStringList standard = pageKeys(TOUCH_STANDARD);
        const QStringList modTouch = pageKeys(TOUCH_MOD_TOUCH);
        // Stands for the whole Standard page, so this key has to stay on that page and must not
        // become a never-shown one. isVisible() is also false while the menu itself is hidden, in
        // which case the Standard page is set up.
        const bool toAlternate = m_buttons.value(QStringLiteral("actionSwipeUp"))->isVisible();
        if (toAlternate) {
            ui.labelTitle->setText(QStringLiteral("Touch (ModTouch)"));
            ui.labelSubtitle->setText(QString());
            widgetMenu->setFixedSize(190, 370);
            // applySwitch() reads just the switch text and the two arrows, so the other fields of
            // this temporary spec are fillers and have no effect.
            applySwitch({{}, 0, 0, nullptr, QStringLiteral("ModTouch"), left, QString(), {}});
            setVisible(standard, false);
            setVisible(modTouch, true);
            replaceAnimation(QStringLiteral("ModeTouchModTouch.gif"));
        } else {
            ui.labelTitle->setText(QStringLiteral("Touch (Standard)"));
            ui.labelSubtitle->setText(QString());
            widgetMenu->setFixedSize(165, 370);
            applySwitch({{}, 0, 0, nullptr, QStringLiteral("Standard"), QString(), right, {}});
            setVisible(standard, true);
            setVisible(modTouch, false);
            replaceAnimation(QStringLiteral("ModeTouchStandard.gif"));
        }
    } else if (selectedMenu == QLatin1String("btnAir")) {
        // Unfiltered lists, used for hiding, so that even a never-shown button is hidden if
        // something made it visible. Showing goes through pageKeys(), which leaves those keys out.
        QStringList allStandard;
        QStringList allAirTouch;
        for (const GesturePage& page : gesturePages()) {
            for (const GestureButtonSpec& button : page.buttons) {
                if (qstrcmp(page.name, AIR_STANDARD) == 0)
                    allStandard.append(QString::fromLatin1(button.key));
                else if (qstrcmp(page.name, AIR_TOUCH) == 0)
                    allAirTouch.append(QString::fromLatin1(button.key));
            }
        }
        // The swipe-up button cannot serve as the marker as it does for Touch, because on the Air
        // page its key is among the never-shown ones and it would always read as hidden.
        const bool toAlternate = m_buttons.value(QStringLiteral("actionGestureSwipeLeft"))->isVisible();
        if (toAlternate) {
            applySwitch({{}, 0, 0, nullptr, QStringLiteral("AirTouch"), left, QString(), {}});
            ui.labelTitle->setText(QStringLiteral("Air (AirTouch)"));
            ui.labelSubtitle->setText(QString());
            setVisible(allStandard, false);
            setVisible(pageKeys(AIR_TOUCH), true);
            replaceAnimation(QStringLiteral("ModeAirAirTouch.gif"));
            widgetMenu->setFixedSize(200, 250);
        } else {
            applySwitch({{}, 0, 0, nullptr, QStringLiteral("Standard"), QString(), right, {}});
            ui.labelTitle->setText(QStringLiteral("Air (Standard)"));
            ui.labelSubtitle->setText(QString());
            widgetMenu->setFixedSize(165, 250);
            setVisible(pageKeys(AIR_STANDARD), true);
            setVisible(allAirTouch, false);
            replaceAnimation(QStringLiteral("ModeAirStandard.gif"));
        }
    }
}

// Only a label that holds an arrow reacts. On a Standard page the left label is empty, so a press
// there is ignored, while the right one swaps the page.
void GestureMenu::handleStandardToggle(QLabel* label) {
    if (!label)
        return;
    const QString t = label->text();
    if (t == QStringLiteral("\u25C4") || t == QStringLiteral("\u25BA"))
        handleStandard();
}

// The comparison with the two labels comes before the cast and makes it valid, since both are
// QLabels. The event is passed on rather than consumed.
bool GestureMenu::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && (watched == labelArrowLeft || watched == labelArrowRight))
        handleStandardToggle(static_cast<QLabel*>(watched));
    return QObject::eventFilter(watched, event);
}

void GestureMenu::showMenuAtButton(QPushButton* btn) {
    if (!btn)
        return;
    // Puts the menu 120 pixels right of the button's left edge and its top at the button's height
    // minus 95: for a button 40 pixels high, that is 55 pixels above its top. mapTo() needs the
    // button to lie inside m_window, and the result suits move() because widgetMenu is a child of
    // the same window.
    const QPoint at = btn->mapTo(m_window, QPoint(120, btn->height() - 95));
    widgetMenu->move(at);
    widgetMenu->show();
    widgetMenu->raise();
}

// A null button keeps the current selection and just refreshes the board for it.
void GestureMenu::selectGestureButton(QPushButton* button) {
    if (button) {
        selectedSetting = button->objectName();
        selectedAction = button;
    }
    handleSettingTriggered();
}

void GestureMenu::handleSettingTriggered() {
    ensureButtons();
    // With nothing selected yet, the Touch swipe up is used, so the code below has a key to work
    // with. The button may still be null if none were created, hence the checks on it further
    // down.
    if (!selectedAction) {
        selectedSetting = QStringLiteral("actionSwipeUp");
        selectedAction = m_buttons.value(selectedSetting);
    }
    QPushButton* const selected = selectedAction;
    ui.wdgBoard->show();
    m_window->resize(1150, 780);
    QLabel* description = ui.labelActionDescription;
    description->setWordWrap(true);
    description->setTextFormat(Qt::RichText);
    description->setAlignment(Qt::AlignCenter);
    description->setMaximumWidth(280);

    // Starts from the editable layout; the branch for fixed gestures below switches to the static
    // one.
    ui.dynamicLayout->show();
    ui.staticLayout->hide();

    // Only the button selected before has another style: restyling the
    // others would polish all 61 again for nothing.
    const QString normal = normalButtonStyle();
    for (QPushButton* b : m_order)
        if (b->styleSheet() != normal)
            b->setStyleSheet(normal);
    const std::optional<GestureTitle> title = gestureTitle(selectedSetting);
    ui.labelTitle->setText(title ? title->title : QString());
    ui.labelSubtitle->setText(title ? title->subtitle : QString());
    // Has to follow the loop above, which would otherwise set this button back to the normal
    // style.
    if (selected)
        selected->setStyleSheet(selectedButtonStyle());

    // Sent for fixed gestures too, and after selectedSetting is final. Directly connected
    // receivers finish before the next line runs, so the layout and height choices below come
    // after their work.
    emit gestureRecordLoadRequested(selectedSetting);

    replaceAnimation(gestureAnimationFile(selectedSetting));

    // The first list that contains the key decides. If none does, the mode stays empty and the
    // heading begins with the separator.
    QString mode;
    if (lstSystem().contains(selectedSetting))
        mode = QStringLiteral("System");
    else if (lstCursor().contains(selectedSetting))
        mode = QStringLiteral("Cursor");
    else if (lstTouch().contains(selectedSetting))
        mode = QStringLiteral("Touch");
    else if (lstAir().contains(selectedSetting))
        mode = QStringLiteral("Air");
    else if (lstNavigation().contains(selectedSetting))
        mode = QStringLiteral("Navigation");
    const QString text = selected ? shownText(selected) : QString();

    // Gestures in this list show a text instead of controls. For actionTrackpadMove the heading
    // reads "Cursor", the separator, then "Move".
    if (lstStaticName().contains(selectedSetting)) {
        ui.labelActionStatic->setText(mode + SEPARATOR + text);
        QString html;
        if (selectedSetting == QLatin1String("actionMHTrackpadMove2nd"))
            html = longHoldModstripDescriptionHtml();
        else if (selectedSetting == QLatin1String("actionTrackpadMoveHold"))
            html = modtrackSpeedDescriptionHtml();
        else
            html = fixedGestureDescription(selectedSetting);
        description->setText(html);
        ui.dynamicLayout->hide();
        ui.staticLayout->show();
        // The limit fits the amount of text: the two descriptions made from preferences get 280
        // pixels, other fixed Cursor gestures 220 and System ones 200.
        if (mode == QLatin1String("System"))
            ui.wdgBoard->setMaximumHeight(200);
        else if (mode == QLatin1String("Cursor"))
            ui.wdgBoard->setMaximumHeight(selectedSetting == QLatin1String("actionMHTrackpadMove2nd") ||
                                                  selectedSetting == QLatin1String("actionTrackpadMoveHold")
                                              ? 280
                                              : 220);
    } else {
        // An editable gesture also names the chosen app on a second line, since its action belongs
        // to that selection.
        ui.labelActionType->setText(mode + SEPARATOR + text + QStringLiteral("\n(") + ui.cmbApp->currentText() +
                                    QStringLiteral(")"));
        // In effect lifts the limit that a fixed gesture may have set earlier. Both kinds share
        // the board, so without this the controls would stay squeezed into 200 to 280 pixels.
        ui.wdgBoard->setMaximumHeight(9999);
    }
}

} // namespace varek
