#include "settingsui/aboutpage.h"

#include "protocol/opcodes.h"
#include "store/preferences.h"
#include "ui_aboutpage.h"

namespace varek {

AboutPage::AboutPage(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::AboutPage>()) {
    ui->setupUi(this);
    setAttribute(Qt::WA_StyledBackground, true); // the window's style sheet paints the page
    ui->labelAppVersion->setText(QString::fromLatin1(APP_VERSION));
    // The ring's name, serial and firmware revision are shown as they are,
    // never read as markup.
    for (QLabel* label : {ui->labelDevice, ui->labelSerial, ui->labelFirmware})
        label->setTextFormat(Qt::PlainText);
    showRegisteredRing();
}

AboutPage::~AboutPage() = default;

void AboutPage::showRegisteredRing() {
    const QString userName = prefs::username();
    const QString name = prefs::deviceName();
    showRing(userName.isEmpty() ? name : name + QStringLiteral(" (") + userName + QStringLiteral(")"),
             prefs::deviceSerial(), prefs::deviceFirmware());
}

void AboutPage::showRing(const QString& name, const QString& serial, const QString& firmware) {
    ui->labelDevice->setText(name);
    ui->labelSerial->setText(serial);
    ui->labelFirmware->setText(firmware);
}

} // namespace varek
