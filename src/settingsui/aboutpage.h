#pragma once
// The "About" page: the program's version and the registered ring's name,
// serial number and firmware revision.

#include <QWidget>

#include <memory>

namespace Ui {
class AboutPage;
}

namespace varek {

class AboutPage : public QWidget {
    Q_OBJECT
public:
    explicit AboutPage(QWidget* parent = nullptr);
    ~AboutPage() override;

    Ui::AboutPage& form() const { return *ui; }

    // The registered ring from the preferences: its name (with the user's
    // name), serial number and firmware revision.
    void showRegisteredRing();
    // The ring's details as given; empty texts clear them.
    void showRing(const QString& name, const QString& serial, const QString& firmware);

private:
    std::unique_ptr<Ui::AboutPage> ui;
};

} // namespace varek
