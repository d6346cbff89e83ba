// The instance channel on Unix: a plain AF_UNIX stream socket, non-blocking
// and watched on the event loop, one small object per accepted connection.
// The second start's side is a blocking exchange bounded with poll().

#include "app/shell/instancechannel.h"

#include "app/shell/instancemessage.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace varek {

namespace {

using Clock = std::chrono::steady_clock;
using instancemessage::Progress;

// Connections the kernel queues before the instance accepts them.
constexpr int MAX_PENDING = 4;

#ifdef MSG_NOSIGNAL
constexpr int SEND_FLAGS = MSG_NOSIGNAL; // a client gone is an error, not SIGPIPE
#else
constexpr int SEND_FLAGS = 0; // SO_NOSIGPIPE is set on the socket instead
#endif

#if defined(SOCK_CLOEXEC) && defined(SOCK_NONBLOCK)
constexpr bool FLAGS_AT_CREATION = true;
#else
constexpr bool FLAGS_AT_CREATION = false;
#endif

// Closed on exec, non-blocking, no SIGPIPE: what the socket calls below set
// at creation where the system can.
void prepare(int fd) {
    if (!FLAGS_AT_CREATION) {
        ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
#ifdef SO_NOSIGPIPE
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
}

int openSocket() {
#if defined(SOCK_CLOEXEC) && defined(SOCK_NONBLOCK)
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
#else
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
#endif
    if (fd >= 0)
        prepare(fd);
    return fd;
}

int acceptOne(int listening) {
#if defined(SOCK_CLOEXEC) && defined(SOCK_NONBLOCK)
    const int fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
#else
    const int fd = ::accept(listening, nullptr, nullptr);
#endif
    if (fd >= 0)
        prepare(fd);
    return fd;
}

// False when the path does not fit sun_path.
bool addressOf(const QByteArray& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || path.contains('\0') || path.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

int bindTo(int fd, const sockaddr_un& address) {
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

// Closes the descriptor when the exchange ends, however it ends.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Milliseconds left before `deadline`, at most a minute (poll's argument).
int msLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, 60000));
}

// Waits until `fd` has one of `events` (or an error to report) before
// `deadline`; false when the time ran out.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const int left = msLeft(deadline);
        if (left <= 0)
            return false;
        pollfd p = {fd, events, 0};
        const int n = ::poll(&p, 1, left);
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

bool connectBy(int fd, const sockaddr_un& address, Clock::time_point deadline) {
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return true;
        if (errno == EINPROGRESS || errno == EINTR) { // completes in the background
            if (!waitFor(fd, POLLOUT, deadline))
                return false;
            int error = 0;
            socklen_t size = sizeof error;
            return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
        if (errno != EAGAIN) // no socket there, or nobody listening on it
            return false;
        // The instance's queue is full: try again shortly.
        const int left = msLeft(deadline);
        if (left <= 0)
            return false;
        ::poll(nullptr, 0, std::min(left, 10));
    }
}

bool sendAll(int fd, QByteArray bytes, Clock::time_point deadline) {
    while (!bytes.isEmpty()) {
        const ssize_t n = ::send(fd, bytes.constData(), size_t(bytes.size()), SEND_FLAGS);
        if (n >= 0)
            bytes.remove(0, n);
        else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitFor(fd, POLLOUT, deadline))
                return false;
        } else if (errno != EINTR)
            return false;
    }
    return true;
}

bool receive(int fd, const QByteArray& expected, Clock::time_point deadline) {
    QByteArray got;
    for (;;) {
        char buffer[16];
        const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, size_t(expected.size() - got.size())), 0);
        if (n > 0) {
            got.append(buffer, n);
            const Progress progress = instancemessage::check(expected, got);
            if (progress != Progress::MoreToCome)
                return progress == Progress::Complete;
        } else if (n == 0)
            return false; // closed before the whole answer
        else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitFor(fd, POLLIN, deadline))
                return false;
        } else if (errno != EINTR)
            return false;
    }
}

// One accepted connection: reads until the bytes are the message or cannot
// become it, answers the message, and is not kept past the message timeout
// in any case.  Deletes itself when done.
class Connection : public QObject {
    Q_OBJECT
    // Everything read so far, for those looking in.
    Q_PROPERTY(QByteArray received READ received)
public:
    Connection(int fd, QObject* parent)
        : QObject(parent), m_fd(fd), m_readable(fd, QSocketNotifier::Read, this),
          m_writable(fd, QSocketNotifier::Write, this) {
        m_writable.setEnabled(false);
        connect(&m_readable, &QSocketNotifier::activated, this, &Connection::readSome);
        connect(&m_writable, &QSocketNotifier::activated, this, &Connection::writeSome);
        // A client that says nothing (or too little) is not waited for.
        m_timeout.setSingleShot(true);
        connect(&m_timeout, &QTimer::timeout, this, &Connection::finish);
        m_timeout.start(InstanceChannel::MESSAGE_TIMEOUT_MS);
    }
    ~Connection() override { closeSocket(); }

    QByteArray received() const { return m_received; }

signals:
    void messageComplete();

private:
    void readSome() {
        const QByteArray expected = InstanceChannel::showMessage();
        while (m_fd >= 0) {
            char buffer[64];
            // One byte past the message is enough to tell it was not alone.
            const size_t room = size_t(expected.size() + 1 - m_received.size());
            const ssize_t n = ::recv(m_fd, buffer, std::min(sizeof buffer, room), 0);
            if (n > 0) {
                m_received.append(buffer, n);
                const Progress progress = instancemessage::check(expected, m_received);
                if (progress == Progress::Complete)
                    answer();
                else if (progress == Progress::Wrong)
                    finish(); // not the message: dropped unanswered
                if (progress != Progress::MoreToCome)
                    return;
            } else if (n < 0 && errno == EINTR)
                continue;
            else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return; // the rest is still on its way
            else {
                finish(); // closed by the client, or failed
                return;
            }
        }
    }

    void answer() {
        m_readable.setEnabled(false);
        m_unsent = instancemessage::reply();
        writeSome();
        emit messageComplete();
    }

    void writeSome() {
        while (!m_unsent.isEmpty() && m_fd >= 0) {
            const ssize_t n = ::send(m_fd, m_unsent.constData(), size_t(m_unsent.size()), SEND_FLAGS);
            if (n >= 0)
                m_unsent.remove(0, n);
            else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                m_writable.setEnabled(true);
                return;
            } else if (errno != EINTR)
                break; // the client is gone
        }
        finish();
    }

    void finish() {
        closeSocket();
        deleteLater();
    }

    void closeSocket() {
        if (m_fd < 0)
            return;
        m_readable.setEnabled(false);
        m_writable.setEnabled(false);
        m_timeout.stop();
        ::close(m_fd);
        m_fd = -1;
    }

    int m_fd;
    QSocketNotifier m_readable;
    QSocketNotifier m_writable;
    QTimer m_timeout;
    QByteArray m_received;
    QByteArray m_unsent;
};

} // namespace

struct InstanceChannel::Listener {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;

    void acceptPending(InstanceChannel* channel) const {
        for (;;) {
            const int client = acceptOne(fd);
            if (client < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return; // none left (or none to be had now)
            }
            auto* connection = new Connection(client, channel);
            QObject::connect(connection, &Connection::messageComplete, channel, &InstanceChannel::showRequested);
        }
    }
};

InstanceChannel::InstanceChannel(const QString& key, QObject* parent)
    : QObject(parent), m_path(socketPath(key)), m_listener(std::make_unique<Listener>()) {}

InstanceChannel::~InstanceChannel() {
    if (m_listener->fd < 0)
        return;
    m_listener->notifier.reset();
    ::close(m_listener->fd);
    ::unlink(QFile::encodeName(m_path).constData());
}

bool InstanceChannel::listen() {
    if (m_listener->fd >= 0)
        return false; // listening already
    const QByteArray path = QFile::encodeName(m_path);
    sockaddr_un address;
    if (!addressOf(path, address))
        return false;
    const int fd = openSocket();
    if (fd < 0)
        return false;
    // The socket file is open to the user alone from its first moment: Linux
    // gives it the socket's own mode; elsewhere it is narrowed right after.
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    int bound = bindTo(fd, address);
    if (bound != 0 && errno == EADDRINUSE) {
        // Only the guard's holder gets here, so a socket already there is
        // left over from an instance that ended without closing it.
        ::unlink(path.constData());
        bound = bindTo(fd, address);
    }
    if (bound != 0 || ::chmod(path.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, MAX_PENDING) != 0) {
        if (bound == 0)
            ::unlink(path.constData());
        ::close(fd);
        return false;
    }
    m_listener->fd = fd;
    m_listener->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_listener->notifier.get(), &QSocketNotifier::activated, this, [this] { m_listener->acceptPending(this); });
    return true;
}

bool InstanceChannel::requestShow(const QString& key, int timeoutMs) {
    sockaddr_un address;
    if (!addressOf(QFile::encodeName(socketPath(key)), address))
        return false;
    const Descriptor socket(openSocket());
    if (socket.get() < 0)
        return false;
    // A negative timeout waits as long as it takes, as QLocalSocket's did.
    const auto deadline =
        timeoutMs < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
    return connectBy(socket.get(), address, deadline) && sendAll(socket.get(), showMessage(), deadline) &&
           receive(socket.get(), instancemessage::reply(), deadline);
}

} // namespace varek

#include "instancechannel.moc"
