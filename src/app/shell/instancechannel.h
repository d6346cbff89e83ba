#pragma once
// How a second start reaches the running instance: a local socket named
// after the single-instance key, in the user's runtime directory and open to
// the user alone.  It carries one message, "show the main window"; anything
// else is dropped unanswered.

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace varek {

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    static constexpr int MESSAGE_TIMEOUT_MS = 2000;

    explicit InstanceChannel(const QString& key, QObject* parent = nullptr);
    ~InstanceChannel() override;

    // $XDG_RUNTIME_DIR/<key>.socket (Qt's per-user runtime directory).
    static QString socketPath(const QString& key);
    // The one message the channel accepts.
    static QByteArray showMessage();

    // Starts listening.  Call while holding the single-instance guard: a
    // socket file left by an instance that died is removed first.
    bool listen();

    // From the second start: asks the instance holding `key` to show its
    // window; true when it confirmed.
    static bool requestShow(const QString& key, int timeoutMs = MESSAGE_TIMEOUT_MS);

signals:
    void showRequested();

private:
    void accept();
    void read(QLocalSocket* socket);

    QString m_path;
    QLocalServer* m_server = nullptr;
};

} // namespace varek
