#pragma once
// The transient message bubble at the bottom of a window: a frameless,
// translucent tool window holding one label, reused for every message and
// faded out over two seconds.

#include <QPointer>
#include <QWidget>

class QLabel;
class QPropertyAnimation;

namespace varek {

class Toast : public QWidget {
    Q_OBJECT
public:
    static constexpr int FADE_MS = 2000;
    static constexpr int BOTTOM_MARGIN = 40;

    explicit Toast(QWidget* parent, const QString& color = QStringLiteral("#333"));

    void showMessage(const QString& message);

    QString text() const;
    QLabel* label() const { return m_label; }

    // Top-left corner in screen coordinates for a toast of `toastSize` on a
    // window whose frame is `parentGeometry` (screen coordinates).
    static QPoint placement(const QRect& parentGeometry, const QSize& toastSize);

signals:
    void messageShown(const QString& message);

private:
    QLabel* m_label = nullptr;
    QPointer<QPropertyAnimation> m_fade;
};

} // namespace varek
