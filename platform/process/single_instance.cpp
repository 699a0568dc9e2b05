// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/process/single_instance.h"

#include <QByteArrayList>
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

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kelvaro::platform {
namespace {

// A request is 'S', then one "NAME=value\n" line a token, then an empty
// line; the answer is one byte, sent once the window was shown.
constexpr char ShowRequest = 'S';
constexpr char WindowShown = 'W';
constexpr QByteArrayView StartupIdKey = "DESKTOP_STARTUP_ID=";
constexpr QByteArrayView ActivationTokenKey = "XDG_ACTIVATION_TOKEN=";
// Far more than two tokens take; a connection that sends more asks nothing.
constexpr qsizetype LargestRequest = 4096;

constexpr auto RetryPause = std::chrono::milliseconds(5);

// The socket's path must fit sockaddr_un: the folder, a slash, "kelvaro-",
// 32 digits and ".socket" within its 107 bytes.
constexpr qsizetype LongestFolder = 59;

QByteArray resolved(const char* path)
{
    char* result = ::realpath(path, nullptr);
    if (!result)
        return {};
    QByteArray bytes(result);
    std::free(result);
    return bytes;
}

// Every spelling of one file gives one path: links, doubled slashes, "."
// and a HOME ending in a slash. Of a path not made yet, the part that
// exists is resolved and the rest taken as written, which is what the path
// resolves to once the rest is made as folders and a file.
QByteArray canonicalPath(const QByteArray& path)
{
    QByteArray existing = path;
    QByteArrayList missing;
    for (;;) {
        QByteArray result = resolved(existing.isEmpty() ? "/" : existing.constData());
        if (!result.isEmpty()) {
            QByteArrayList parts;
            for (const QByteArray& part : missing) {
                if (part == "..") {
                    if (!parts.isEmpty())
                        parts.removeLast();
                } else if (!part.isEmpty() && part != ".") {
                    parts.append(part);
                }
            }
            for (const QByteArray& part : parts)
                result += (result.endsWith('/') ? "" : "/") + part;
            return result;
        }
        const qsizetype slash = existing.lastIndexOf('/');
        if (slash < 0)
            return path;
        missing.prepend(existing.mid(slash + 1));
        existing.truncate(slash);
    }
}

QByteArray nameFor(const FilePath& settingsFile)
{
    const QByteArray hash = QCryptographicHash::hash(canonicalPath(settingsFile.bytes()), QCryptographicHash::Sha256);
    return "kelvaro-" + hash.toHex().left(32);
}

// A folder itself, not a link to one, that only this user may enter.
bool isOwnPrivateFolder(const QByteArray& path)
{
    struct stat status{};
    return path.startsWith('/') && ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode)
           && status.st_uid == ::geteuid() && (status.st_mode & 07777) == S_IRWXU;
}

struct SocketAddress {
    sockaddr_un address{};
    socklen_t size = 0;
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }
};

SocketAddress socketAddress(const QByteArray& path)
{
    SocketAddress result;
    result.address.sun_family = AF_UNIX;
    const std::size_t length = std::min(std::size_t(path.size()), sizeof result.address.sun_path - 1);
    std::memcpy(result.address.sun_path, path.constData(), length);
    result.size = socklen_t(offsetof(sockaddr_un, sun_path) + length + 1);
    return result;
}

FileDescriptor newSocket()
{
    return FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

// The kernel's word on who is at the other end: for a connection accepted,
// the process that connected; for a connection made, the process that
// called listen().
bool peerIsThisUser(int socket, pid_t* process = nullptr)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return false;
    if (process)
        *process = credentials.pid;
    return credentials.uid == ::geteuid();
}

QByteArray requestFor(const LaunchTokens& tokens)
{
    QByteArray request(1, ShowRequest);
    // A token with a line break in it could not be read back as sent.
    const auto add = [&request](QByteArrayView key, const QByteArray& value) {
        if (!value.isEmpty() && !value.contains('\n'))
            request += key.toByteArray() + value + '\n';
    };
    add(StartupIdKey, tokens.startupId);
    add(ActivationTokenKey, tokens.activationToken);
    return request + '\n';
}

LaunchTokens tokensOf(const QByteArray& request)
{
    LaunchTokens tokens;
    for (const QByteArray& line : request.mid(1).split('\n')) {
        if (line.startsWith(StartupIdKey))
            tokens.startupId = line.mid(StartupIdKey.size());
        else if (line.startsWith(ActivationTokenKey))
            tokens.activationToken = line.mid(ActivationTokenKey.size());
    }
    return tokens;
}

bool isWhole(const QByteArray& request) { return request == "S\n" || request.endsWith("\n\n"); }

// One later start's connection, until its request or its end arrives. It
// closes with its watcher gone first, and goes with deleteLater(), never
// inside its own watcher's signal.
class Request : public QObject {
public:
    Request(FileDescriptor connection, std::function<void(const LaunchTokens&)> onShow, QObject* parent)
        : QObject(parent), onShow_(std::move(onShow)), connection_(std::move(connection)),
          notifier_(connection_.get(), QSocketNotifier::Read)
    {
        connect(&notifier_, &QSocketNotifier::activated, this, &Request::read);
    }

private:
    void read()
    {
        char buffer[512];
        const ssize_t count = ::recv(connection_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        if (count > 0)
            request_.append(buffer, count);
        const bool asks = request_.startsWith(ShowRequest) && request_.size() <= LargestRequest;
        if (count > 0 && asks && !isWhole(request_))
            return;
        notifier_.setEnabled(false);
        deleteLater();
        if (!asks || !isWhole(request_))
            return;
        onShow_(tokensOf(request_));
        [[maybe_unused]] const ssize_t sent =
            ::send(connection_.get(), &WindowShown, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }

    std::function<void(const LaunchTokens&)> onShow_;
    QByteArray request_;
    FileDescriptor connection_;
    QSocketNotifier notifier_;
};

} // namespace

QByteArray SingleInstance::privateFolder(const QByteArray& runtimeFolder, const QByteArray& fallbackParent)
{
    if (runtimeFolder.size() <= LongestFolder && isOwnPrivateFolder(runtimeFolder))
        return runtimeFolder;
    // Made with the mode the convention asks of a runtime folder whatever
    // the umask; one that someone else made first, or made open to others,
    // is never used, as another user could hold names in it.
    const QByteArray own = fallbackParent + "/kelvaro-" + QByteArray::number(::geteuid());
    if (::mkdir(own.constData(), S_IRWXU) == 0)
        ::chmod(own.constData(), S_IRWXU);
    return isOwnPrivateFolder(own) ? own : QByteArray();
}

QByteArray SingleInstance::addressFor(const FilePath& settingsFile, const QByteArray& folder)
{
    return folder + '/' + nameFor(settingsFile) + ".socket";
}

SingleInstance::SingleInstance(const FilePath& settingsFile, const QByteArray& folder, const LaunchTokens& tokens)
{
    if (folder.isEmpty())
        return;
    const QByteArray lockPath = folder + '/' + nameFor(settingsFile) + ".lock";
    lock_ = FileDescriptor(::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (lock_.isOpen())
        claimOrForward(addressFor(settingsFile, folder), tokens);
    if (!listening_.isOpen())
        lock_ = FileDescriptor();
}

// Either takes the lock, or finds the program that holds it listening and
// has its answer; until the deadline, a holder not listening yet (just
// started, or stopped in between) and one that has just ended are asked
// again.
void SingleInstance::claimOrForward(const QByteArray& socketPath, const LaunchTokens& tokens)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::seconds(AnswerTimeoutSeconds);
    const SocketAddress address = socketAddress(socketPath);
    const QByteArray request = requestFor(tokens);
    for (;; std::this_thread::sleep_for(RetryPause)) {
        if (::flock(lock_.get(), LOCK_EX | LOCK_NB) == 0) {
            takeOver(socketPath);
            return;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return;
        if (Clock::now() >= deadline) {
            outcome_ = Outcome::NoAnswer;
            return;
        }
        FileDescriptor toFirst = newSocket();
        if (!toFirst.isOpen())
            return;
        if (::connect(toFirst.get(), address.get(), address.size) != 0) {
            if (errno == ENOENT || errno == ECONNREFUSED || errno == EAGAIN || errno == EINTR)
                continue;
            return;
        }
        if (!peerIsThisUser(toFirst.get(), &firstProcess_)
            || ::send(toFirst.get(), request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size())
            return;
        pollfd answer{toFirst.get(), POLLIN, 0};
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            const int ready = ::poll(&answer, 1, int(std::max<decltype(left.count())>(left.count(), 0)));
            if (ready > 0 || (ready < 0 && errno != EINTR))
                break;
            if (ready == 0) {
                outcome_ = Outcome::NoAnswer;
                return;
            }
        }
        char byte = 0;
        if (::recv(toFirst.get(), &byte, 1, MSG_DONTWAIT) == 1 && byte == WindowShown) {
            outcome_ = Outcome::Shown;
            return;
        }
        // Ended before it answered: the lock may be free by now.
    }
}

// What a killed holder left is removed only under the lock, so it never
// is another's live socket.
void SingleInstance::takeOver(const QByteArray& socketPath)
{
    ::unlink(socketPath.constData());
    FileDescriptor own = newSocket();
    const SocketAddress address = socketAddress(socketPath);
    if (!own.isOpen() || ::bind(own.get(), address.get(), address.size) != 0)
        return;
    socketPath_ = socketPath;
    if (::listen(own.get(), SOMAXCONN) == 0)
        listening_ = std::move(own);
    else
        ::unlink(socketPath.constData());
}

SingleInstance::~SingleInstance()
{
    if (listening_.isOpen())
        ::unlink(socketPath_.constData());
}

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
            new Request(std::move(connection), [this](const LaunchTokens& tokens) { Q_EMIT showRequested(tokens); },
                        this);
    }
}

// Out of descriptors, say: the notifier would fire again at once and for
// ever. Giving up the name lets later starts run as they did before. The
// notifier is the one whose signal runs this, so it goes later.
void SingleInstance::stopListening()
{
    notifier_->setEnabled(false);
    notifier_.release()->deleteLater();
    ::unlink(socketPath_.constData());
    listening_ = FileDescriptor();
    lock_ = FileDescriptor();
}

} // namespace kelvaro::platform
