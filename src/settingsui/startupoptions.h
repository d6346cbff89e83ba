#pragma once
// The General page's program options: "Keep Running in the Background"
// (a preference) and "Start at Login" (the autostart entry, which the check
// box reads again each time the page is shown).

#include <QObject>
#include <QPointer>

class QCheckBox;
class QWidget;

namespace varek {

class Toast;

class StartupOptions : public QObject {
    Q_OBJECT
public:
    // `page` is watched for being shown.
    StartupOptions(QCheckBox* keepInBackground, QCheckBox* startAtLogin, QWidget* page, Toast& toast,
                   QObject* parent = nullptr);

    // Sets both check boxes from the preference and the autostart entry.
    void refresh();

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setStartAtLogin(bool on);

    QPointer<QCheckBox> m_background;
    QPointer<QCheckBox> m_login;
    QPointer<QWidget> m_page;
    Toast& m_toast;
};

} // namespace varek
