#pragma once
// The small frameless dialog that asks for one name.

#include <QDialog>

#include <memory>

namespace Ui {
class InputDialog;
}

namespace varek {

class Toast;

class InputDialog : public QDialog {
    Q_OBJECT
public:
    // `opener` keeps the dialog's messages: "Name is required" goes to
    // `toast` (the opener's).  The dialog has no Qt parent window.
    InputDialog(QWidget* opener, Toast* toast);
    ~InputDialog() override;

    QString textValue;
    QWidget* parent = nullptr;

    Ui::InputDialog* form() const { return ui.get(); }

    void handleAccept();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::unique_ptr<Ui::InputDialog> ui;
    Toast* m_toast = nullptr;
};

} // namespace varek
