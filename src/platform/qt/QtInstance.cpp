#include "platform/qt/QtInstance.h"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <QLocalSocket>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/Files.h"

namespace scribolta::platform::qt {

namespace {

constexpr const char* kLockName = "ScriboltaBeta.Toolbar.v1.5.beta1";
// Messages are one short line; anything longer is not one of ours.
constexpr qint64 kMaxMessage = 64 * 1024;
constexpr int kSendTimeoutMs = 1000;

std::string userName() {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name && *pw->pw_name)
        return pw->pw_name;
    return std::to_string(::getuid());
}

}  // namespace

QtInstance::QtInstance(EventHub& events) : events_(events) {}

QtInstance::~QtInstance() {
    release();
}

Result<std::string> QtInstance::socketPath() {
    std::string folder;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        folder = runtime;
    else
        folder = TRY(userDir());
    return folder + "/" + kLockName + "." + userName() + ".sock";
}

bool QtInstance::lockHeldElsewhere() {
    auto dir = userDir();
    if (!dir) return false;
    QLockFile lock(QString::fromStdString(*dir + "/" + kLockName + ".lock"));
    qint64 pid = 0;
    QString host, application;
    // Only a look: taking the lock, even for a moment, could turn away a
    // copy that starts just then.
    if (!lock.getLockInfo(&pid, &host, &application) || pid <= 0) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

Result<Instance::State> QtInstance::acquire() {
    if (lock_) return State::Owner;
    std::string dir = TRY(ensureUserDir());
    QString path = QString::fromStdString(TRY(socketPath()));
    auto lock =
        std::make_unique<QLockFile>(QString::fromStdString(dir + "/" + kLockName + ".lock"));
    // A running copy holds the lock for as long as it lives; only a lock left
    // by a process that is gone may be taken over.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError) return State::OtherRunning;
        // The system's own words, as the start-up message shows them.
        int err = lock->error() == QLockFile::PermissionError ? EACCES : EIO;
        return failure(dir + "/" + kLockName + ".lock: " + std::strerror(err));
    }
    lock_ = std::move(lock);

    // We hold the lock, so a socket file left here belongs to a copy that
    // ended without cleaning up.
    QLocalServer::removeServer(path);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(),
                     [this] { accept(); });
    if (!server_->listen(path)) {
        QString why = server_->errorString();
        release();
        return failure(why.toStdString());
    }
    return State::Owner;
}

void QtInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            // One message per connection, ended by a newline.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxMessage) socket->abort();
                return;
            }
            QByteArray line = socket->readLine(kMaxMessage);
            socket->disconnectFromServer();
            if (line.endsWith('\n')) line.chop(1);
            events_().instanceMessage(line.toStdString());
        });
    }
}

bool QtInstance::sendToRunning(std::string_view message) {
    auto path = socketPath();
    if (!path) return false;
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(*path));
    if (!socket.waitForConnected(kSendTimeoutMs)) return false;
    QByteArray data(message.data(), static_cast<qsizetype>(message.size()));
    data.append('\n');
    socket.write(data);
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(kSendTimeoutMs)) return false;
    socket.disconnectFromServer();
    return true;
}

void QtInstance::release() {
    if (server_) {
        server_->close();
        server_.reset();
    }
    if (lock_) {
        lock_->unlock();
        lock_.reset();
    }
}

}  // namespace scribolta::platform::qt
