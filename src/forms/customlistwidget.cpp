#include "forms/customlistwidget.h"

#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>

CustomListWidget::CustomListWidget(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);

    // The list's model reports every row move, whoever made it; a drop inside
    // the list moves exactly one row (single selection).
    connect(model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int end, const QModelIndex&, int destination) {
                const int count = end - start + 1;
                const int to = destination > start ? destination - count : destination;
                for (int i = 0; i < count; ++i)
                    emit rowMoved(start + i, to + i);
            });
}

QPixmap CustomListWidget::dragPixmap(QListWidgetItem* item) {
    QWidget* row = item ? itemWidget(item) : nullptr;
    if (!row)
        return {};
    row->setStyleSheet(QString::fromLatin1(DRAG_ROW_STYLE));
    row->ensurePolished();
    QPixmap picture(row->size());
    picture.fill(Qt::transparent);
    row->render(&picture);
    row->setStyleSheet(QString());
    return picture;
}

QPoint CustomListWidget::dragHotSpot(QListWidgetItem* item, const QPoint& pointerInViewport) const {
    if (!item)
        return {};
    return pointerInViewport - visualItemRect(item).topLeft();
}

void CustomListWidget::mousePressEvent(QMouseEvent* event) {
    m_pointer = event->position().toPoint();
    QListWidget::mousePressEvent(event);
}

void CustomListWidget::mouseMoveEvent(QMouseEvent* event) {
    // The view starts a drag from inside its move handler; remember where
    // the pointer is first, so the picture is held where it was grabbed.
    m_pointer = event->position().toPoint();
    QListWidget::mouseMoveEvent(event);
}

void CustomListWidget::startDrag(Qt::DropActions supportedActions) {
    QListWidgetItem* item = currentItem();
    if (!item || !itemWidget(item)) {
        QListWidget::startDrag(supportedActions);
        return;
    }
    const QModelIndexList indexes = selectedIndexes();
    QMimeData* data = model()->mimeData(indexes.isEmpty() ? QModelIndexList{currentIndex()} : indexes);
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(dragPixmap(item));
    drag->setHotSpot(dragHotSpot(item, m_pointer));
    // A drop inside the list moves the row itself (the list's own drop
    // handling), so nothing is removed here whatever the result.
    drag->exec(supportedActions, defaultDropAction());
}
