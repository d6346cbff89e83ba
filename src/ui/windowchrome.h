#pragma once
// Pieces shared by the frameless windows: dragging by a header, centring on
// the primary screen, the rounded outline, style sheets from the resources,
// the wait cursor around ring operations, and the embedded font.

#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>

#include <chrono>
#include <functional>
#include <future>

class QIcon;
class QWidget;

namespace varek {

// Integer division rounding towards minus infinity.
constexpr int floorDiv(int a, int b) {
    const int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Where a window of `window` size goes on a screen whose available area is
// `available`: centred in it, and never with its top-left corner outside
// it, so the header stays reachable on a screen smaller than the window.
QPoint centeredPosition(const QRect& available, const QSize& window);

// Moves `window` to centeredPosition() on the primary screen.
void centerOnPrimaryScreen(QWidget* window);

// Drags `window` by the widgets it is installed on: a left-button press
// remembers the offset between the cursor and the window's top-left corner;
// a move with exactly the left button held moves the window by it.  Other
// buttons, or the left together with another, do nothing.  Events are
// never consumed.
class HeaderDrag : public QObject {
    Q_OBJECT
public:
    HeaderDrag(QWidget* window, QObject* parent = nullptr);
    void watch(QWidget* header);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    QPoint m_offset;
};

// Runs `then` from the event loop once `widget` has been painted for the
// first time: for work that would otherwise hold back the first frame.  A
// window the desktop never lets paint (minimized at once, on a hidden
// workspace) has it run `latest` after the call instead.  Nothing runs if
// the widget goes first.
void afterFirstPaint(QWidget* widget, std::function<void()> then,
                     std::chrono::milliseconds latest = std::chrono::seconds(3));

// Masks `window` to a rounded rectangle over its whole area.
void applyRoundedMask(QWidget* window, int radius);

// The text of a style sheet resource, or an empty text when it cannot be
// opened.
QString readStyleSheet(const QString& resource);
// Applies the style sheet resource to `widget`; when the resource cannot be
// opened nothing is applied.  True when applied.
bool applyStyleSheet(QWidget* widget, const QString& resource);

// The wait cursor for one ring operation (left alone on macOS).
class WaitCursor {
public:
    explicit WaitCursor(bool on = true);
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_on = false;
};
void setWaitCursor(bool on);

// Registers the embedded Roboto faces with the font database (once; safe
// to call from any thread).
void registerEmbeddedFonts();

// The application's icon from the images prepared at the sizes window
// managers ask for (:/Resources/app-16.png to app-256.png), so that the
// large application image is never decoded and scaled for it.
QIcon applicationIcon();
// The same images, decoded; needs no application object and no GUI thread.
QList<QImage> applicationIconImages();
// The icon made of images decoded beforehand.
QIcon applicationIcon(const QList<QImage>& images);

// Start-up work that needs no window, done on a worker thread while the
// main thread builds the core: registering the embedded faces, then
// decoding the window icon.  The destructor waits for the worker when
// icon() was never asked for.
class EarlyAssets {
public:
    EarlyAssets();
    ~EarlyAssets();
    EarlyAssets(const EarlyAssets&) = delete;
    EarlyAssets& operator=(const EarlyAssets&) = delete;

    // Waits until the faces are registered: call on the GUI thread before
    // the first widget that shows text is built.
    void waitForFonts();
    // Waits for the worker (fonts included); call on the GUI thread.
    QIcon icon();

private:
    std::promise<void> m_fontsRegistered;
    std::shared_future<void> m_fonts;
    std::future<QList<QImage>> m_work;
};

} // namespace varek
