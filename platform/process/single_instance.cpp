// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/process/single_instance.h"

#include <QCryptographicHash>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace kelvaro::platform {
namespace {

// What a later start sends; a connection that ends without it asks nothing.
constexpr char ShowRequest = 'S';

// Long enough for a start that won the name to reach listen() on a machine
// with every core busy; only then does a later start wait at all.
constexpr auto AnswerTimeout = std::chrono::seconds(1);
constexpr auto RetryPause = std::chrono::milliseconds(5);

QByteArray resolved(const char* path)
{
    char* result = ::realpath(path, nullptr);
    if (!result)
        return {};
    QByteArray bytes(result);
    std::free(result);
    return bytes;
}

// Links to one file give one path. A file not written yet is named by its
// resolved folder, which is what its path resolves to once it is written.
QByteArray canonicalPath(const FilePath& file)
{
    if (QByteArray path = resolved(file.c_str()); !path.isEmpty())
        return path;
    QByteArray path = resolved(file.folder().constData());
    if (path.isEmpty())
        return file.bytes();
    if (!path.endsWith('/'))
        path += '/';
    return path + file.name();
}

struct SocketAddress {
    sockaddr_un address{};
    socklen_t size = 0;
};

// An abstract name is the bytes after a leading zero byte, counted by the
// address's size rather than ended by another zero.
SocketAddress abstractAddress(const QByteArray& name)
{
    SocketAddress result;
    result.address.sun_family = AF_UNIX;
    const std::size_t length = std::min(std::size_t(name.size()), sizeof result.address.sun_path - 1);
    std::memcpy(result.address.sun_path + 1, name.constData(), length);
    result.size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length);
    return result;
}

FileDescriptor newSocket()
{
    return FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

// The kernel's word on who is at the other end: for a connection accepted,
// the process that connected; for a connection made, the process that
// called listen().
bool peerIsThisUser(int socket)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && size == sizeof credentials
           && credentials.uid == ::geteuid();
}

// One later start's connection, until its request or its end arrives. It
// closes with its watcher gone first, and goes with deleteLater(), never
// inside its own watcher's signal.
class Request : public QObject {
public:
    Request(FileDescriptor connection, std::function<void()> onShow, QObject* parent)
        : QObject(parent), onShow_(std::move(onShow)), connection_(std::move(connection)),
          notifier_(connection_.get(), QSocketNotifier::Read)
    {
        connect(&notifier_, &QSocketNotifier::activated, this, &Request::read);
    }

private:
    void read()
    {
        char request = 0;
        const ssize_t count = ::recv(connection_.get(), &request, 1, MSG_DONTWAIT);
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        notifier_.setEnabled(false);
        deleteLater();
        if (count == 1 && request == ShowRequest)
            onShow_();
    }

    std::function<void()> onShow_;
    FileDescriptor connection_;
    QSocketNotifier notifier_;
};

} // namespace

QByteArray SingleInstance::addressFor(const FilePath& settingsFile)
{
    const QByteArray hash = QCryptographicHash::hash(canonicalPath(settingsFile), QCryptographicHash::Sha256);
    return "kelvaro." + QByteArray::number(::geteuid()) + '.' + hash.toHex();
}

SingleInstance::SingleInstance(const FilePath& settingsFile)
{
    const SocketAddress address = abstractAddress(addressFor(settingsFile));
    const auto sockaddrOf = [&address] { return reinterpret_cast<const sockaddr*>(&address.address); };
    const auto deadline = std::chrono::steady_clock::now() + AnswerTimeout;
    for (;;) {
        FileDescriptor own = newSocket();
        if (!own.isOpen())
            return;
        if (::bind(own.get(), sockaddrOf(), address.size) == 0) {
            if (::listen(own.get(), SOMAXCONN) == 0)
                listening_ = std::move(own);
            return;
        }
        if (errno != EADDRINUSE)
            return;
        FileDescriptor toFirst = newSocket();
        if (!toFirst.isOpen())
            return;
        if (::connect(toFirst.get(), sockaddrOf(), address.size) == 0) {
            forwarded_ = peerIsThisUser(toFirst.get()) && ::send(toFirst.get(), &ShowRequest, 1, MSG_NOSIGNAL) == 1;
            return;
        }
        // Refused: the holder has bound the name but does not listen yet,
        // or has just ended and the name is free again. Would block: its
        // queue of starts is full for now.
        if (errno != ECONNREFUSED && errno != EAGAIN && errno != EINTR)
            return;
        if (std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(RetryPause);
    }
}

SingleInstance::~SingleInstance() = default;

void SingleInstance::listen()
{
    if (!listening_.isOpen() || notifier_)
        return;
    // Starts that came since the claim wait in the queue already, and the
    // notifier, level-triggered, reports them on the event loop's next turn.
    notifier_ = std::make_unique<QSocketNotifier>(listening_.get(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &SingleInstance::acceptRequests);
}

void SingleInstance::acceptRequests()
{
    for (;;) {
        FileDescriptor connection(::accept4(listening_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!connection.isOpen()) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                stopListening();
            return;
        }
        if (peerIsThisUser(connection.get()))
            new Request(std::move(connection), [this] { Q_EMIT showRequested(); }, this);
    }
}

// Out of descriptors, say: the notifier would fire again at once and for
// ever. Giving up the name lets later starts run as they did before. The
// notifier is the one whose signal runs this, so it goes later.
void SingleInstance::stopListening()
{
    notifier_->setEnabled(false);
    notifier_.release()->deleteLater();
    listening_ = FileDescriptor();
}

} // namespace kelvaro::platform
