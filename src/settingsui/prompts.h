#pragma once
// The standard dialogs the settings window's pages ask the user through:
// the one-line text prompt, the Yes/No question and the file choosers.
// Each is a replaceable function so that tests can answer in place of a
// user; the defaults are Qt's own dialogs.

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace varek {

struct Prompts {
    // A single-line text prompt; nothing when cancelled.
    std::function<std::optional<QString>(QWidget* parent, const QString& title, const QString& label,
                                         const QString& text)>
        getText;
    // A question box titled "Varek Studio" with Yes and No, without a parent
    // window; true for Yes.
    std::function<bool(const QString& text)> confirm;
    // File choosers; an empty path when cancelled.
    std::function<QString(QWidget* parent, const QString& title, const QString& proposed, const QString& filter)>
        saveFileName;
    std::function<QString(QWidget* parent, const QString& title, const QString& dir, const QString& filter)>
        openFileName;

    // Qt's standard dialogs.
    static Prompts standard();
};

} // namespace varek
