#pragma once
// The tray icon and its menu: Show, the local profiles as a radio group,
// Connect or Disconnect, Quit.  It only shows what it is told and reports
// what the user chose; the program decides what that means.  Created only
// when the desktop has a tray (available()).

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QAction;
class QActionGroup;
class QMenu;
class QSystemTrayIcon;

namespace varek {

class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    // The desktop shows tray icons (a StatusNotifierItem host, or an X11 tray).
    static bool available();

    // The first tooltip line: "Varek Ring — Connected, 87 %".  An empty
    // name reads "Varek Studio — no ring registered".
    void setRing(const QString& name, bool connected, std::optional<int> batteryPercent);
    // Further tooltip lines under their own key, in key order ("App: Firefox");
    // an empty text removes the line.
    void setToolTipLine(const QString& key, const QString& text);
    QString toolTip() const;

    // The profiles offered, and the one checked (none when `current` is not
    // among them).
    void setProfiles(const QStringList& names, const QString& current);
    QStringList profiles() const;
    QString checkedProfile() const;

    // Connect or Disconnect, and whether it can be chosen at all.
    void setConnectAction(bool connected, bool enabled);

    void showMessage(const QString& title, const QString& text);

    QMenu* menu() const { return m_menu; }
    QAction* showAction() const { return m_show; }
    QAction* connectAction() const { return m_connect; }
    QAction* quitAction() const { return m_quit; }

signals:
    void showRequested();
    // A click on the icon itself.
    void activated();
    void profileChosen(const QString& name);
    void connectRequested();
    void disconnectRequested();
    void quitRequested();

private:
    void updateToolTip();

    QSystemTrayIcon* m_icon = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_show = nullptr;
    QAction* m_profilesEnd = nullptr; // the separator after the profiles
    QActionGroup* m_profiles = nullptr;
    QAction* m_connect = nullptr;
    QAction* m_quit = nullptr;
    bool m_connected = false;
    QString m_ringLine;
    QMap<QString, QString> m_lines;
};

} // namespace varek
