// The instance channel where there is no AF_UNIX: QLocalServer and
// QLocalSocket (a named pipe on Windows) carry the same bytes.

#include "app/shell/instancechannel.h"

#include "app/shell/instancemessage.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QVariant>

namespace varek {

struct InstanceChannel::Listener {
    InstanceChannel* channel = nullptr;
    QLocalServer* server = nullptr;

    void accept() const {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, channel, [this, socket] { read(socket); });
            // A client that says nothing (or too little) is not waited for.
            QTimer::singleShot(MESSAGE_TIMEOUT_MS, socket, [socket] { socket->abort(); });
            if (socket->bytesAvailable() > 0)
                read(socket);
        }
    }

    void read(QLocalSocket* socket) const {
        const QByteArray expected = showMessage();
        QByteArray got = socket->property("received").toByteArray();
        // One byte past the message is enough to tell it was not alone.
        got += socket->read(expected.size() + 1 - got.size());
        socket->setProperty("received", got);
        switch (instancemessage::check(expected, got)) {
        case instancemessage::Progress::MoreToCome:
            return; // the rest is still on its way
        case instancemessage::Progress::Wrong:
            socket->abort(); // not the message: dropped unanswered
            return;
        case instancemessage::Progress::Complete:
            socket->write(instancemessage::reply());
            socket->disconnectFromServer();
            emit channel->showRequested();
            return;
        }
    }
};

InstanceChannel::InstanceChannel(const QString& key, QObject* parent)
    : QObject(parent), m_path(socketPath(key)), m_listener(std::make_unique<Listener>()) {
    m_listener->channel = this;
    m_listener->server = new QLocalServer(this);
    m_listener->server->setSocketOptions(QLocalServer::UserAccessOption);
    m_listener->server->setMaxPendingConnections(4);
    connect(m_listener->server, &QLocalServer::newConnection, this, [this] { m_listener->accept(); });
}

InstanceChannel::~InstanceChannel() {
    m_listener->server->close();
}

bool InstanceChannel::listen() {
    if (m_listener->server->listen(m_path))
        return true;
    // Only the guard's holder gets here, so a socket already there is left
    // over from an instance that ended without closing it.
    QLocalServer::removeServer(m_path);
    return m_listener->server->listen(m_path);
}

bool InstanceChannel::requestShow(const QString& key, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath(key));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(showMessage());
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    const QByteArray expected = instancemessage::reply();
    QByteArray reply;
    while (instancemessage::check(expected, reply) == instancemessage::Progress::MoreToCome &&
           socket.waitForReadyRead(timeoutMs))
        reply += socket.read(expected.size() - reply.size());
    return instancemessage::check(expected, reply) == instancemessage::Progress::Complete;
}

} // namespace varek
