#pragma once
// Where the editor's forms go in the main window: the action editor's
// pane (actioneditor.ui) at the end of the main form's editor column, and
// the macro editor's (macroeditor.ui) right after the Macro choice; both
// in the keyboard order where they stand.

class QWidget;

namespace Ui {
class ActionEditorPane;
class MainWindow;
} // namespace Ui

namespace varek {

// `pane` holds the macro editor's form; its parent is the action pane.
// Placed first: the action pane takes it along.
void placeMacroEditorPane(Ui::ActionEditorPane& action, QWidget* pane);
// `pane` holds the action editor's form; its parent is `main.dynamicLayout`.
void placeActionEditorPane(Ui::MainWindow& main, QWidget* pane);

} // namespace varek
