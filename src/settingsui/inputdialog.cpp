/*
 * Asks for one name in a frameless window that is dragged by its title; an empty name keeps the
 * dialog open.
 */
#include "settingsui/inputdialog.h"

#include "ui/toast.h"
#include "ui/windowchrome.h"
#include "ui_inputdialog.h"

namespace varek {

InputDialog::InputDialog(QWidget* opener, Toast* toast)
    : QDialog(nullptr), parent(opener), ui(std::make_unique<Ui::InputDialog>()), m_toast(toast) {
    ui->setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint);
    setFixedSize(270, 180);
    applyRoundedMask(this, 7);
    auto* drag = new HeaderDrag(this, this);
    drag->watch(ui->labelTitle);
    drag->watch(ui->widgetTitle);
    applyStyleSheet(this, QStringLiteral(":/Resources/inputdialog.qss"));
    connect(ui->btnAccept, &QPushButton::clicked, this, &InputDialog::handleAccept);
    connect(ui->btnReject, &QPushButton::clicked, this, &QDialog::reject);
}

InputDialog::~InputDialog() = default;

// textValue is replaced on every attempt, so callers should read it only after the dialog was
// accepted. Spaces alone count as a name here.
void InputDialog::handleAccept() {
    textValue = ui->edtName->text();
    if (!textValue.isEmpty()) {
        accept();
        return;
    }
    if (m_toast)
        m_toast->showMessage(QStringLiteral("Name is required"));
}

void InputDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // A mask keeps the shape it was set with, so it is cut again for the new size.
    applyRoundedMask(this, 7);
}

} // namespace varek
