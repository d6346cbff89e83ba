#pragma once
// The macro editor's step list: a list whose rows the user reorders by
// dragging them inside the list.  Each row may carry a row widget (label and
// trash button); a dragged row keeps its item data and its row widget, and
// the drag shows a picture of the row widget on the editor's row colour.

#include <QListWidget>
#include <QPixmap>
#include <QPoint>

class QMouseEvent;

class CustomListWidget : public QListWidget {
    Q_OBJECT

public:
    // Background the row widget is painted with for the drag picture.
    static constexpr const char* DRAG_ROW_STYLE = "background-color: #505050;";

    explicit CustomListWidget(QWidget* parent = nullptr);

    // The drag picture of a row: its row widget painted at its own size while
    // it temporarily has DRAG_ROW_STYLE (its style sheet is "" afterwards).
    // A null pixmap for an item without a row widget.
    QPixmap dragPixmap(QListWidgetItem* item);

    // Where the drag picture is held: the pointer position (viewport
    // coordinates) relative to the top-left corner of the item's row.
    QPoint dragHotSpot(QListWidgetItem* item, const QPoint& pointerInViewport) const;

signals:
    // A row was moved by a drop inside the list: it was at row `from` and is
    // now at row `to` (both after the move is complete).
    void rowMoved(int from, int to);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPoint m_pointer; // last pointer position seen in the viewport
};
