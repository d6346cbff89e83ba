#include "app/shell/instancechannel.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

namespace varek {

namespace {
const QByteArray REPLY = QByteArrayLiteral("ok\n");
} // namespace

InstanceChannel::InstanceChannel(const QString& key, QObject* parent)
    : QObject(parent), m_path(socketPath(key)), m_server(new QLocalServer(this)) {
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(4);
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::accept);
}

InstanceChannel::~InstanceChannel() {
    m_server->close();
}

QString InstanceChannel::socketPath(const QString& key) {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QLatin1Char('/') + key + QStringLiteral(".socket");
}

QByteArray InstanceChannel::showMessage() {
    return QByteArrayLiteral("varek-studio show-main-window\n");
}

bool InstanceChannel::listen() {
    if (m_server->listen(m_path))
        return true;
    // Only the guard's holder gets here, so a socket already there is left
    // over from an instance that ended without closing it.
    QLocalServer::removeServer(m_path);
    return m_server->listen(m_path);
}

void InstanceChannel::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // A client that says nothing (or too little) is not waited for.
        QTimer::singleShot(MESSAGE_TIMEOUT_MS, socket, [socket] { socket->abort(); });
        if (socket->bytesAvailable() > 0)
            read(socket);
    }
}

void InstanceChannel::read(QLocalSocket* socket) {
    const QByteArray expected = showMessage();
    QByteArray got = socket->property("received").toByteArray();
    got += socket->read(expected.size() + 1 - got.size());
    socket->setProperty("received", got);
    if (!expected.startsWith(got) || socket->bytesAvailable() > 0) {
        socket->abort(); // not the message: dropped unanswered
        return;
    }
    if (got != expected)
        return; // the rest is still on its way
    socket->write(REPLY);
    socket->disconnectFromServer();
    emit showRequested();
}

bool InstanceChannel::requestShow(const QString& key, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath(key));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(showMessage());
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray reply;
    while (reply.size() < REPLY.size() && socket.waitForReadyRead(timeoutMs))
        reply += socket.readAll();
    return reply.startsWith(REPLY);
}

} // namespace varek
