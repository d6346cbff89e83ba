#pragma once
// How a second start reaches the running instance: a local socket named
// after the single-instance key, in the user's runtime directory and open to
// the user alone.  It carries one message, "show the main window"; anything
// else is dropped unanswered.
//
// On Unix the socket is a plain AF_UNIX stream socket watched on the event
// loop (posix/instancechannel.cpp); elsewhere QLocalServer carries it
// (other/instancechannel.cpp).  Both speak the same bytes.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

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
    struct Listener; // the platform's listening socket

    QString m_path;
    std::unique_ptr<Listener> m_listener;
};

} // namespace varek
