// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Starts on one settings file meet, starts on different files do not, and
// nobody but the user's own processes takes part. A start here is a claim
// in this test process, or in a forked child where the claim must end with
// its process or run as another user.

#include "platform/process/single_instance.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using kelvaro::platform::FileDescriptor;
using kelvaro::platform::FilePath;
using kelvaro::platform::SingleInstance;

namespace {

struct Pipe {
    Pipe()
    {
        int ends[2];
        if (::pipe(ends) == 0) {
            readEnd = FileDescriptor(ends[0]);
            writeEnd = FileDescriptor(ends[1]);
        }
    }
    // In a child: blocks until every other process has closed its write
    // end, the parent last.
    void waitForClose()
    {
        writeEnd = FileDescriptor();
        char byte = 0;
        while (::read(readEnd.get(), &byte, 1) > 0) {
        }
    }
    void put(char byte) { [[maybe_unused]] const ssize_t count = ::write(writeEnd.get(), &byte, 1); }
    char take()
    {
        char byte = 0;
        return ::read(readEnd.get(), &byte, 1) == 1 ? byte : '\0';
    }

    FileDescriptor readEnd;
    FileDescriptor writeEnd;
};

// A forked process running `body` and ending with its value as the status;
// one still running when the test ends is killed, so none outlives it.
class Child {
public:
    explicit Child(const std::function<int()>& body) : pid_(::fork())
    {
        if (pid_ == 0)
            ::_exit(body());
    }
    ~Child()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void kill(int signalNumber) { ::kill(pid_, signalNumber); }
    // Its wait status once it has ended, without waiting for it.
    std::optional<int> endStatus()
    {
        reap(WNOHANG);
        return status_;
    }
    void waitForEnd() { reap(0); }

private:
    void reap(int options)
    {
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, options) == pid_) {
            pid_ = -1;
            status_ = status;
        }
    }

    std::optional<int> status_;
    pid_t pid_;
};

FileDescriptor socketAt(const QByteArray& name, int (*step)(int, const sockaddr*, socklen_t))
{
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.constData(), std::size_t(name.size()));
    const auto size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::size_t(name.size()));
    if (step(socket.get(), reinterpret_cast<const sockaddr*>(&address), size) != 0)
        return FileDescriptor();
    return socket;
}

// In a child: takes the user id of "nobody", groups and all.
bool becomeNobody()
{
    const passwd* nobody = ::getpwnam("nobody");
    return nobody && ::setgroups(0, nullptr) == 0 && ::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0;
}

bool canBecomeNobody() { return ::geteuid() == 0 && ::getpwnam("nobody"); }

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void aLaterStartOnTheSameFileBringsTheFirstForward_data();
    void aLaterStartOnTheSameFileBringsTheFirstForward();
    void startsOnDifferentFilesRunSideBySide_data();
    void startsOnDifferentFilesRunSideBySide();
    void theNameIsFreeOnceTheFirstIsDestroyed();
    void theNameIsFreeOnceItsProcessEnds_data();
    void theNameIsFreeOnceItsProcessEnds();
    void startsAtTheSameInstantHaveOneWinner();
    void aNameHeldByAnotherRunsAlone_data();
    void aNameHeldByAnotherRunsAlone();
    void aRequestFromAnotherUserIsRefused();

private:
    FilePath path(const QString& name) const { return FilePath(QFile::encodeName(folder_->filePath(name))); }
    void write(const QString& name) const
    {
        QFile file(folder_->filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    // config/ holds the settings file; linked-config is a link to that
    // folder, link.dat one to the file.
    std::unique_ptr<QTemporaryDir> folder_;
};

void TestSingleInstance::init()
{
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    const QDir folder(folder_->path());
    QVERIFY(folder.mkdir(QStringLiteral("config")));
    QVERIFY(folder.mkdir(QStringLiteral("other-config")));
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("config")), folder.filePath(QStringLiteral("linked-config"))));
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("config/QT.dat")), folder.filePath(QStringLiteral("link.dat"))));
}

void TestSingleInstance::aLaterStartOnTheSameFileBringsTheFirstForward_data()
{
    QTest::addColumn<bool>("writtenBeforeTheFirst");
    QTest::addColumn<bool>("writtenBeforeTheLater");
    QTest::addColumn<QString>("laterPath");
    QTest::newRow("the same file") << true << true << QStringLiteral("config/QT.dat");
    QTest::newRow("a link to the file") << true << true << QStringLiteral("link.dat");
    QTest::newRow("the file through a linked folder") << true << true << QStringLiteral("linked-config/QT.dat");
    QTest::newRow("a fresh account's first start, the file saved since")
        << false << true << QStringLiteral("config/QT.dat");
    QTest::newRow("both before the first save, one through a linked folder")
        << false << false << QStringLiteral("linked-config/QT.dat");
}

void TestSingleInstance::aLaterStartOnTheSameFileBringsTheFirstForward()
{
    QFETCH(bool, writtenBeforeTheFirst);
    QFETCH(bool, writtenBeforeTheLater);
    QFETCH(QString, laterPath);
    if (writtenBeforeTheFirst)
        write(QStringLiteral("config/QT.dat"));
    SingleInstance first(path(QStringLiteral("config/QT.dat")));
    QVERIFY(first.isFirst());
    if (writtenBeforeTheLater)
        write(QStringLiteral("config/QT.dat"));
    QSignalSpy showRequested(&first, &SingleInstance::showRequested);
    // The later start comes while the first is still starting up: its
    // request waits for the first to listen.
    QVERIFY(!SingleInstance(path(laterPath)).isFirst());
    first.listen();
    QTRY_COMPARE(showRequested.count(), 1);
}

void TestSingleInstance::startsOnDifferentFilesRunSideBySide_data()
{
    QTest::addColumn<QString>("otherPath");
    QTest::newRow("another XDG_CONFIG_HOME") << QStringLiteral("other-config/QT.dat");
    QTest::newRow("another file in the same folder") << QStringLiteral("config/other.dat");
}

// The second answers later starts on its own file itself.
void TestSingleInstance::startsOnDifferentFilesRunSideBySide()
{
    QFETCH(QString, otherPath);
    const SingleInstance first(path(QStringLiteral("config/QT.dat")));
    SingleInstance second(path(otherPath));
    QVERIFY(first.isFirst());
    QVERIFY(second.isFirst());
    QSignalSpy showRequested(&second, &SingleInstance::showRequested);
    second.listen();
    QVERIFY(!SingleInstance(path(otherPath)).isFirst());
    QTRY_COMPARE(showRequested.count(), 1);
}

void TestSingleInstance::theNameIsFreeOnceTheFirstIsDestroyed()
{
    const FilePath file = path(QStringLiteral("config/QT.dat"));
    QVERIFY(std::make_unique<SingleInstance>(file)->isFirst());
    const SingleInstance next(file);
    QVERIFY(next.isFirst());
    QVERIFY(!SingleInstance(file).isFirst());
}

void TestSingleInstance::theNameIsFreeOnceItsProcessEnds_data()
{
    QTest::addColumn<int>("killedBy");
    QTest::newRow("the process exited") << 0;
    QTest::newRow("the process was killed") << SIGKILL;
}

// No lock file to go stale: however the holder ends, the name goes with it.
void TestSingleInstance::theNameIsFreeOnceItsProcessEnds()
{
    QFETCH(int, killedBy);
    const FilePath file = path(QStringLiteral("config/QT.dat"));
    Pipe claimed;
    Pipe hold;
    Child holder([&] {
        const SingleInstance instance(file);
        claimed.put(instance.isFirst() ? 'F' : 'L');
        if (killedBy != 0)
            hold.waitForClose();
        return 0;
    });
    QCOMPARE(claimed.take(), 'F');
    if (killedBy != 0)
        holder.kill(killedBy);
    holder.waitForEnd();
    const SingleInstance next(file);
    QVERIFY(next.isFirst());
    QVERIFY(!SingleInstance(file).isFirst());
}

// Children released at once by one close race for the name; each holds its
// claim until all have answered, so a late one cannot take a freed name.
void TestSingleInstance::startsAtTheSameInstantHaveOneWinner()
{
    const FilePath file = path(QStringLiteral("config/QT.dat"));
    constexpr int Starts = 4;
    Pipe go;
    Pipe results;
    Pipe hold;
    std::vector<std::unique_ptr<Child>> starts;
    for (int start = 0; start < Starts; ++start)
        starts.push_back(std::make_unique<Child>([&] {
            go.waitForClose();
            const SingleInstance instance(file);
            results.put(instance.isFirst() ? 'F' : 'L');
            hold.waitForClose();
            return 0;
        }));
    go.writeEnd = FileDescriptor();
    QByteArray answers;
    for (int start = 0; start < Starts; ++start)
        answers += results.take();
    QCOMPARE(answers.count('F'), 1);
    QCOMPARE(answers.count('L'), Starts - 1);
}

void TestSingleInstance::aNameHeldByAnotherRunsAlone_data()
{
    QTest::addColumn<bool>("anotherUser");
    QTest::addColumn<bool>("listens");
    QTest::newRow("bound by this user, never listened on") << false << false;
    QTest::newRow("listened on by another user") << true << true;
}

// The name is taken but nobody of this user will answer: the start runs as
// it would without this class, and sends its request to no one else.
void TestSingleInstance::aNameHeldByAnotherRunsAlone()
{
    QFETCH(bool, anotherUser);
    QFETCH(bool, listens);
    if (anotherUser && !canBecomeNobody())
        QSKIP("taking the user id of nobody needs root");
    const FilePath file = path(QStringLiteral("config/QT.dat"));
    const QByteArray name = SingleInstance::addressFor(file);
    Pipe ready;
    Pipe hold;
    Child holder([&] {
        const bool asked = !anotherUser || becomeNobody();
        const FileDescriptor socket = socketAt(name, &::bind);
        if (!asked || !socket.isOpen() || (listens && ::listen(socket.get(), 1) != 0)) {
            ready.put('X');
            return 1;
        }
        ready.put('R');
        hold.waitForClose();
        return 0;
    });
    QCOMPARE(ready.take(), 'R');
    QVERIFY(SingleInstance(file).isFirst());
}

// Anyone may connect to an abstract socket. A process of another user that
// sends the request sees its connection closed without a window shown; the
// same request from this user then shows it.
void TestSingleInstance::aRequestFromAnotherUserIsRefused()
{
    if (!canBecomeNobody())
        QSKIP("taking the user id of nobody needs root");
    const FilePath file = path(QStringLiteral("config/QT.dat"));
    SingleInstance first(file);
    QVERIFY(first.isFirst());
    QSignalSpy showRequested(&first, &SingleInstance::showRequested);
    first.listen();
    const QByteArray name = SingleInstance::addressFor(file);
    Child stranger([&] {
        if (!becomeNobody())
            return 1;
        const FileDescriptor socket = socketAt(name, &::connect);
        char byte = 'S';
        if (!socket.isOpen() || ::send(socket.get(), &byte, 1, MSG_NOSIGNAL) != 1)
            return 1;
        while (::recv(socket.get(), &byte, 1, 0) > 0) {
        }
        return 0;
    });
    QTRY_VERIFY(stranger.endStatus().has_value());
    QVERIFY(WIFEXITED(*stranger.endStatus()) && WEXITSTATUS(*stranger.endStatus()) == 0);
    QCOMPARE(showRequested.count(), 0);
    QVERIFY(!SingleInstance(file).isFirst());
    QTRY_COMPARE(showRequested.count(), 1);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
