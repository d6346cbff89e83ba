/*
 * Fills a Prompts with Qt's own modal dialogs, so each call returns only after the user has
 * answered.
 */
#include "settingsui/prompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace varek {

Prompts Prompts::standard() {
    Prompts p;
    p.getText = [](QWidget* parent, const QString& title, const QString& label,
                   const QString& text) -> std::optional<QString> {
        // getText returns an empty string on cancel too; ok tells that apart from an empty answer.
        bool ok = false;
        const QString answer = QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, &ok);
        if (!ok)
            return std::nullopt;
        return answer;
    };
    p.confirm = [](const QString& text) {
        // Anything but Yes counts as a refusal.
        return QMessageBox::question(nullptr, QStringLiteral("Varek Studio"), text,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    // Cancelling either file dialog gives an empty path, which callers must check.
    p.saveFileName = [](QWidget* parent, const QString& title, const QString& proposed, const QString& filter) {
        return QFileDialog::getSaveFileName(parent, title, proposed, filter);
    };
    p.openFileName = [](QWidget* parent, const QString& title, const QString& dir, const QString& filter) {
        return QFileDialog::getOpenFileName(parent, title, dir, filter);
    };
    return p;
}

} // namespace varek
