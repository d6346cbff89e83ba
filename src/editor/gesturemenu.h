#pragma once
// The gesture menu: the five mode buttons, the floating menu of gesture
// buttons with the Standard/alternate page switch of Touch and Air, the
// selection of a gesture (title, animation, action editor or the info
// panel of a fixed gesture) and the mode and gesture animations.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace Ui {
class MainWindow;
}
class QLabel;
class QMovie;
class QPushButton;
class QWidget;

namespace varek {

struct GestureButtonSpec {
    const char* key;
    const char* text;
};

// The gesture buttons in menu order, page by page.
struct GesturePage {
    const char* name;
    QList<GestureButtonSpec> buttons;
};
const QList<GesturePage>& gesturePages();
// The four buttons that exist and are never shown.
const QStringList& neverShownGestureKeys();
// Animation file below "assets/" of a gesture setting key ("" for none).
QString gestureAnimationFile(const QString& key);
// Fixed description of a key (not the two computed ones).
QString fixedGestureDescription(const QString& key);

class GestureMenu : public QObject {
    Q_OBJECT
public:
    // `movieDevice` is the device image shown in the logo while the open
    // page's or gesture's animation is not.
    GestureMenu(Ui::MainWindow& ui, QWidget* window, QMovie* movieDevice, QObject* parent = nullptr);

    QWidget* widgetMenu = nullptr;
    QWidget* widgetTab = nullptr;
    QPushButton* btnStandard = nullptr;
    QLabel* labelArrowLeft = nullptr;
    QLabel* labelArrowRight = nullptr;

    QString selectedMenu;
    QString selectedSetting = QStringLiteral("actionSwipeUp");
    QPointer<QPushButton> selectedAction;

    // Builds the page switch and connects the mode buttons.  The 61
    // gesture buttons are built (hidden) when first needed: a page opened,
    // a gesture selected, or button()/buttons() asked.
    void build();
    // Hides and styles every gesture button and hides the menu.
    void hideAll();

    // The animation of the open mode page or gesture (null before the
    // first); the logo shows it while hovered.
    QMovie* animation() const;

    QPushButton* button(const QString& key);
    const QList<QPushButton*>& buttons();

    void handleBtnSystem();
    void handleBtnCursor();
    void handleBtnNavigation();
    void handleBtnTouch();
    void handleBtnAir();
    void handleStandard();
    // Mouse press on one of the arrows: switches only for a shown arrow.
    void handleStandardToggle(QLabel* label);
    // Selects the gesture of `selectedAction` (or Swipe Up when none).
    void handleSettingTriggered();
    void selectGestureButton(QPushButton* button);
    void showMenuAtButton(QPushButton* btn);

    static QString longHoldModstripDescriptionHtml();
    static QString modtrackSpeedDescriptionHtml();

    static QString normalButtonStyle();
    static QString selectedButtonStyle();

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // Step of a selection: load the gesture's record into the editor.
    void gestureRecordLoadRequested(const QString& settingKey);

private:
    struct PageSpec {
        QString title;
        int width;
        int height;
        QPushButton* placeAt;
        QString switchText; // empty: switch hidden
        QString leftArrow;
        QString rightArrow;
        QString animation;
    };
    void openPage(QPushButton* modeButton, const PageSpec& page, const QStringList& keys);
    void applySwitch(const PageSpec& page);
    void replaceAnimation(const QString& file);
    void colourModeButtons(QPushButton* open);
    void showOnly(const QStringList& keys);
    void setVisible(const QStringList& keys, bool visible);
    QStringList pageKeys(const char* page) const;
    // Builds the gesture buttons the first time.
    void ensureButtons();

    Ui::MainWindow& ui;
    QWidget* m_window = nullptr;
    QPointer<QMovie> m_movie;
    QMovie* m_movieDevice = nullptr;
    QHash<QString, QPushButton*> m_buttons;
    QList<QPushButton*> m_order;
};

} // namespace varek
