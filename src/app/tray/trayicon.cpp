/*
 * Keeps a system tray icon, its menu and its tooltip in step with what the program passes in, and
 * turns clicks into signals. The constructor builds the menu with an empty profile section, which
 * setProfiles() later fills in front of a fixed separator. The tooltip is put together from the
 * ring line and the keyed lines, and the setters for both end in updateToolTip(). Profile names
 * live in the actions' data, so the action group is itself the list of profiles.
 */
#include "app/tray/trayicon.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace varek {

namespace {

// Text from outside (the ring's name, an application's name) stays plain:
// a zero-width space after each '<' keeps a tooltip that guesses rich text
// (the X11 tray's) from reading a tag, and shows the same characters.
QString plainLine(QString text) {
    text.replace(QLatin1Char('<'), QStringLiteral("<\u200B"));
    return text;
}

// Qt menus take a single '&' as the mark of a shortcut letter; doubled, it is shown as itself:
// "R&D" becomes "R&&D" and reads "R&D".
QString actionText(QString name) {
    return name.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

TrayIcon::TrayIcon(QObject* parent) : QObject(parent), m_menu(new QMenu) {
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    m_menu->setAccessibleName(QStringLiteral("Varek Studio"));
    m_show = m_menu->addAction(QStringLiteral("Show Varek Studio"));
    connect(m_show, &QAction::triggered, this, &TrayIcon::showRequested);
    m_menu->addSeparator();
    m_profiles = new QActionGroup(this);
    // None is checked while the ring view shows the ring's own profile.
    m_profiles->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    m_profilesEnd = m_menu->addSeparator();
    m_connect = m_menu->addAction(QStringLiteral("Connect"));
    // One action serves both directions: m_connected, set by setConnectAction(), decides at the
    // click which signal goes out.
    connect(m_connect, &QAction::triggered, this, [this] {
        if (m_connected)
            emit disconnectRequested();
        else
            emit connectRequested();
    });
    m_menu->addSeparator();
    m_quit = m_menu->addAction(QStringLiteral("Quit"));
    connect(m_quit, &QAction::triggered, this, &TrayIcon::quitRequested);

    m_icon = new QSystemTrayIcon(this);
    const QIcon appIcon = QApplication::windowIcon();
    m_icon->setIcon(appIcon.isNull() ? QIcon(QStringLiteral(":/Resources/app.png")) : appIcon);
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            emit activated();
    });
    setRing(QString(), false, std::nullopt);
    m_icon->show();
}

TrayIcon::~TrayIcon() {
    // setContextMenu() does not take ownership and m_menu has no parent, so both are deleted here,
    // the icon before the menu it refers to.
    delete m_icon;
    delete m_menu;
}

bool TrayIcon::available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::setRing(const QString& name, bool connected, std::optional<int> batteryPercent) {
    QString line;
    if (name.isEmpty()) {
        line = QStringLiteral("Varek Studio — no ring registered");
    } else {
        line = plainLine(name) + QStringLiteral(" — ") +
               (connected ? QStringLiteral("Connected") : QStringLiteral("Disconnected"));
        // The level is left out while disconnected, even when one is passed.
        if (connected && batteryPercent)
            line += QStringLiteral(", %1 %").arg(*batteryPercent);
    }
    m_ringLine = line;
    updateToolTip();
}

void TrayIcon::setToolTipLine(const QString& key, const QString& text) {
    if (text.isEmpty())
        m_lines.remove(key);
    else
        m_lines.insert(key, plainLine(text));
    updateToolTip();
}

QString TrayIcon::toolTip() const {
    return m_icon->toolTip();
}

void TrayIcon::updateToolTip() {
    QStringList lines{m_ringLine};
    // QMap hands out its values sorted by key, so the order does not depend on which line was set
    // first.
    lines += m_lines.values();
    const QString text = lines.join(QLatin1Char('\n'));
    if (m_icon && m_icon->toolTip() != text)
        m_icon->setToolTip(text);
}

void TrayIcon::setProfiles(const QStringList& names, const QString& current) {
    // Same names in the same order: only the check marks move and the actions stay. With a
    // `current` that is not in the list, all end up unchecked.
    if (names == profiles()) {
        for (QAction* a : m_profiles->actions())
            a->setChecked(a->data().toString() == current);
        return;
    }
    for (QAction* a : m_profiles->actions()) {
        m_profiles->removeAction(a);
        m_menu->removeAction(a);
        // profileChosen() is emitted from inside an action's own triggered(), and a receiver may
        // call setProfiles(): deleting at once would destroy the action while it is still
        // emitting.
        a->deleteLater();
    }
    for (const QString& name : names) {
        // Having the group as parent also puts the action into it, which profiles() relies on.
        auto* a = new QAction(actionText(name), m_profiles);
        a->setData(name);
        a->setCheckable(true);
        a->setChecked(name == current);
        // triggered() comes from the user's choice and not from setChecked(), so setProfiles()
        // itself emits no profileChosen().
        connect(a, &QAction::triggered, this, [this, a, name] {
            a->setChecked(true); // choosing the checked one again keeps it checked
            emit profileChosen(name);
        });
        m_menu->insertAction(m_profilesEnd, a);
    }
}

QStringList TrayIcon::profiles() const {
    QStringList names;
    for (QAction* a : m_profiles->actions())
        names << a->data().toString();
    return names;
}

QString TrayIcon::checkedProfile() const {
    QAction* a = m_profiles->checkedAction();
    return a ? a->data().toString() : QString();
}

void TrayIcon::setConnectAction(bool connected, bool enabled) {
    m_connected = connected;
    m_connect->setText(connected ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
    m_connect->setEnabled(enabled);
}

void TrayIcon::showMessage(const QString& title, const QString& text) {
    m_icon->showMessage(title, text, QSystemTrayIcon::Information, 8000);
}

} // namespace varek
