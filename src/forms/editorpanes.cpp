#include "forms/editorpanes.h"

#include "ui_actioneditor.h"
#include "ui_mainwindow.h"

#include <QBoxLayout>

namespace varek {

namespace {

// Puts the widgets below `root` that take the focus right after `anchor`
// in the keyboard order, in their own order.
void keyboardOrderAfter(QWidget* anchor, QWidget* root) {
    // Qt orders only widgets that take the focus (a widget inside one, as
    // a spin box's line edit, moves with it): the anchor is the last such
    // widget up to `anchor`.
    QWidget* previous = anchor;
    while (previous->focusPolicy() == Qt::NoFocus && previous->previousInFocusChain() != anchor)
        previous = previous->previousInFocusChain();
    QList<QWidget*> moved;
    for (QWidget* w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain()) {
        if (!root->isAncestorOf(w) || w->focusPolicy() == Qt::NoFocus)
            continue;
        bool inner = false;
        for (QWidget* p = w->parentWidget(); p && p != root && !inner; p = p->parentWidget())
            inner = p->focusPolicy() != Qt::NoFocus;
        if (!inner)
            moved << w;
    }
    for (QWidget* w : moved) {
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

} // namespace

void placeActionEditorPane(Ui::MainWindow& main, QWidget* pane) {
    // Below the gesture's title (and the read-only note that follows it).
    if (auto* column = qobject_cast<QBoxLayout*>(main.dynamicLayout->layout()))
        column->addWidget(pane);
    keyboardOrderAfter(main.labelActionType, pane);
}

void placeMacroEditorPane(Ui::ActionEditorPane& action, QWidget* pane) {
    if (auto* rows = qobject_cast<QBoxLayout*>(action.radioMacro->parentWidget()->layout()))
        rows->insertWidget(rows->indexOf(action.radioMacro) + 1, pane);
    keyboardOrderAfter(action.radioMacro, pane);
}

} // namespace varek
