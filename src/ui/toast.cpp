/*
 * Shows a short message over its parent's window and fades it out. The constructor builds one
 * label in a window that never activates, and showMessage() then reuses it: set the text, resize,
 * place, cancel the running fade and start a new one that hides the window at its end.
 */
#include "ui/toast.h"

#include "ui/windowchrome.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace varek {

Toast::Toast(QWidget* parent, const QString& color)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_TranslucentBackground);
    // A message never takes the keyboard focus: not from the window the
    // user works in, nor from another program while a connect finishes.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setObjectName(QStringLiteral("toast"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("labelToast"));
    m_label->setStyleSheet(
        QStringLiteral("background-color: %1; color: white; padding: 10px; border-radius: 5px;").arg(color));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setTextFormat(Qt::PlainText); // messages name profiles and repeat errors from outside
    layout->addWidget(m_label);
    setAccessibleName(QStringLiteral("Message"));
    setGeometry(0, 0, 200, 50);
    hide();
}

QString Toast::text() const {
    return m_label->text();
}

QPoint Toast::placement(const QRect& parentGeometry, const QSize& toastSize) {
    const int x = parentGeometry.left() + floorDiv(parentGeometry.width() - toastSize.width(), 2);
    // Uses top plus height, since QRect::bottom() is one less. With a frame at (100, 50) of
    // 800x600 and a toast of 200x50, the result is (400, 560).
    const int bottom = parentGeometry.top() + parentGeometry.height();
    return {x, bottom - toastSize.height() - BOTTOM_MARGIN};
}

void Toast::showMessage(const QString& message) {
    m_label->setText(message);
    // Must precede move(), because the placement depends on the new size.
    adjustSize();
    if (QWidget* p = parentWidget()) {
        QWidget* window = p->window();
        move(placement(window->frameGeometry(), size()));
    }
    // Otherwise the earlier fade would go on dimming the new message and hide it too soon.
    if (m_fade)
        m_fade->stop();
    setWindowOpacity(1.0);
    show();
    raise();

    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(FADE_MS);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, &QWidget::hide);
    // The animation deletes itself when it ends or is stopped; m_fade, a QPointer, then becomes
    // null.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    m_fade = fade;
    emit messageShown(message);
}

} // namespace varek
