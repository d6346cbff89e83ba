/*
 * Holds what both ends of the instance channel must agree on: the socket's path, the request, the
 * reply, and the test for a message that arrives in pieces.
 */
#include "app/shell/instancechannel.h"

#include "app/shell/instancemessage.h"

#include <QDir>
#include <QStandardPaths>

namespace varek {

QString InstanceChannel::socketPath(const QString& key) {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QLatin1Char('/') + key + QStringLiteral(".socket");
}

QByteArray InstanceChannel::showMessage() {
    return QByteArrayLiteral("varek-studio show-main-window\n");
}

namespace instancemessage {

Progress check(const QByteArray& expected, const QByteArray& received) {
    // Nothing received yet, or just "varek", is a prefix and means MoreToCome; a differing byte or
    // one beyond the expected end means Wrong.
    if (!expected.startsWith(received))
        return Progress::Wrong;
    return received.size() == expected.size() ? Progress::Complete : Progress::MoreToCome;
}

QByteArray reply() {
    return QByteArrayLiteral("ok\n");
}

} // namespace instancemessage

} // namespace varek
