// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Starts on one settings file meet, starts on different files do not, and
// nobody but the user's own processes takes part. A start here is a claim
// in this test process, or in a forked child: a later start that waits for
// this process's answer, or a claim that must end with its process or run
// as another user.

#include "platform/process/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using kelvaro::platform::FileDescriptor;
using kelvaro::platform::FilePath;
using kelvaro::platform::LaunchTokens;
using kelvaro::platform::SingleInstance;

namespace {

// Joins this process to children forked later: fork copies both ends into each child, so the
// parent can take what a child has put, and end of file comes only when no process holds a write
// end open.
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
        // This process's own copy of the write end has to go first; while it is open the read
        // below could not see end of file and would block for good.
        writeEnd = FileDescriptor();
        char byte = 0;
        // Bytes that arrive are thrown away; the loop ends on 0, which is end of file, or on a
        // failed read.
        while (::read(readEnd.get(), &byte, 1) > 0) {
        }
    }
    // One byte is written whole or not at all, so answers from several children sharing a pipe
    // cannot mix.
    void put(char byte) { [[maybe_unused]] const ssize_t count = ::write(writeEnd.get(), &byte, 1); }
    char take()
    {
        // '\0' stands for end of file or a failed read, so the children answer with printable
        // letters or digits only.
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
        // The child never leaves this constructor. _exit skips the destructors and exit handlers
        // copied from the parent, so the child neither removes the test's temporary folder nor
        // goes on running tests. Objects local to the body are still destroyed, since the body
        // returns first.
        if (pid_ == 0)
            ::_exit(body());
    }
    ~Child()
    {
        // A positive pid_ means the child has not been reaped yet. The wait after the signal
        // collects it, so no zombie stays behind.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Two copies would both signal and reap one process id, which the system may have given to
    // another process by the second time.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void kill(int signalNumber) { ::kill(pid_, signalNumber); }
    pid_t id() const { return pid_; }
    // Its wait status once it has ended, without waiting for it.
    std::optional<int> endStatus()
    {
        // With WNOHANG, waitpid gives 0 while the child still runs, which is not its id, so the
        // result stays empty. Asking again after the end gives the stored status.
        reap(WNOHANG);
        return status_;
    }
    void waitForEnd() { reap(0); }

private:
    void reap(int options)
    {
        // A status can be collected only once, so it is kept in status_ and pid_ becomes -1. That
        // turns further calls into no-ops and keeps the destructor from signalling an id that may
        // have been reused.
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, options) == pid_) {
            pid_ = -1;
            status_ = status;
        }
    }

    // The raw value from waitpid, not the exit code: exiting with 0 reads 0, exiting with 1 reads
    // 256, and being killed by signal 9 reads 9. Empty until the child has been reaped.
    std::optional<int> status_;
    pid_t pid_;
};

// Listens on a name in Linux's abstract namespace, which has no file and no permissions: the first
// byte of sun_path stays zero and the name follows it. The name must fit in the remaining 107
// bytes. A closed descriptor comes back when the name is taken.
FileDescriptor abstractSocketAt(const QByteArray& name)
{
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.constData(), std::size_t(name.size()));
    // The length must end exactly at the name, because in an abstract address trailing zero bytes
    // count as part of the name. A name of 74 bytes gives 2 for the family, 1 for the leading zero
    // and 74, so 77.
    const auto size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::size_t(name.size()));
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), size) != 0 || ::listen(socket.get(), 1) != 0)
        return FileDescriptor();
    return socket;
}

// Whether a connection to, or a socket at, that path can be made.
bool reaches(const QByteArray& path, int (*step)(int, const sockaddr*, socklen_t))
{
    const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Zeroed so that the copied path ends in a zero byte, which is why passing the full size is
    // fine for a path in the file system. The path must be shorter than sun_path.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    return step(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}
bool connects(const QByteArray& path) { return reaches(path, &::connect); }
// A bind that succeeds leaves its socket file behind, since closing the descriptor does not remove
// it.
bool binds(const QByteArray& path) { return reaches(path, &::bind); }

// In a child: takes the user id of "nobody", groups and all.
bool becomeNobody()
{
    const passwd* nobody = ::getpwnam("nobody");
    // The order matters: dropping the groups and changing the group id need root, which setuid
    // gives up for good. The first step that fails stops the chain, and the caller must then not
    // go on as if it were nobody.
    return nobody && ::setgroups(0, nullptr) == 0 && ::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0;
}

bool canBecomeNobody() { return ::geteuid() == 0 && ::getpwnam("nobody"); }

// A later start in a child process while this one answers on its event
// loop; its outcome, or -1 when it did not end within 20 s.
int laterStart(const FilePath& file, const QByteArray& folder, const LaunchTokens& tokens = {})
{
    // The child's exit status carries the outcome. The instance is a temporary, so it is destroyed
    // before the child exits.
    Child later([&] { return int(SingleInstance(file, folder, tokens).outcome()); });
    QDeadlineTimer deadline(20000);
    // qWait keeps this process's event loop turning, which the first instance needs to answer;
    // simply blocking until the child ends would leave it without a reply.
    while (!later.endStatus() && !deadline.hasExpired())
        QTest::qWait(5);
    // Asked once more in case the child ended just as the deadline passed. An exit status lies in
    // 0 to 255, so -1 cannot be mistaken for an outcome; a child still running is killed when
    // `later` goes out of scope.
    const std::optional<int> status = later.endStatus();
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

// The outcomes as plain ints, to compare with what laterStart reads from an exit status.
constexpr int First = int(SingleInstance::Outcome::First);
constexpr int Shown = int(SingleInstance::Outcome::Shown);
constexpr int NoAnswer = int(SingleInstance::Outcome::NoAnswer);

} // namespace

// Qt Test calls init before each test function and each data row, so every row claims names for
// files in a fresh folder and cannot meet a claim left from another row.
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
    void aFirstThatDoesNotAnswerIsReported();
    void anotherUserCannotTakeOrUseTheName_data();
    void anotherUserCannotTakeOrUseTheName();
    void theFolderOfTheNamesIsTheUsersAlone_data();
    void theFolderOfTheNamesIsTheUsersAlone();

private:
    QByteArray path(const QString& name) const { return QFile::encodeName(folder_->filePath(name)); }
    FilePath file(const QString& name) const { return FilePath(path(name)); }
    // Creates an empty file, or empties an existing one; its folder must exist already. A failed
    // check here marks the test as failed but returns only from this helper, so the caller carries
    // on.
    void write(const QString& name) const
    {
        QFile file(folder_->filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    // config/ holds the settings file; linked-config is a link to that
    // folder, link.dat one to the file; home/ has no .config yet, and
    // linked-home leads to it. run/ is the user's runtime folder.
    std::unique_ptr<QTemporaryDir> folder_;
    // The encoded path of run/, set by init and handed to the instances as their runtime folder.
    QByteArray runtime_;
};

void TestSingleInstance::init()
{
    // The new folder is made before the old one is let go, and letting go removes the previous
    // row's files.
    folder_ = std::make_unique<QTemporaryDir>();
    QVERIFY(folder_->isValid());
    const QDir folder(folder_->path());
    for (const char* name : {"config", "other-config", "home", "run"})
        QVERIFY(folder.mkdir(QLatin1String(name)));
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("config")), folder.filePath(QStringLiteral("linked-config"))));
    // The target does not exist yet, so link.dat dangles until a test writes config/QT.dat.
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("config/QT.dat")), folder.filePath(QStringLiteral("link.dat"))));
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("home")), folder.filePath(QStringLiteral("linked-home"))));
    runtime_ = path(QStringLiteral("run"));
    // Set explicitly because the mode mkdir gives depends on the umask.
    QCOMPARE(::chmod(runtime_.constData(), 0700), 0);
}

// Paths are relative to the test's folder. The rows vary how much of the path exists at each
// start, because links can be followed only through parts that exist, yet both starts must arrive
// at the same name.
void TestSingleInstance::aLaterStartOnTheSameFileBringsTheFirstForward_data()
{
    QTest::addColumn<QString>("firstPath");
    QTest::addColumn<bool>("writtenBeforeTheFirst");
    // Written as a file when it ends in ".dat", else made as a folder,
    // between the two starts; nothing when empty.
    QTest::addColumn<QString>("madeBetween");
    QTest::addColumn<QString>("laterPath");
    const QString file = QStringLiteral("config/QT.dat");
    QTest::newRow("the same file") << file << true << file << file;
    QTest::newRow("a link to the file") << file << true << file << QStringLiteral("link.dat");
    QTest::newRow("the file through a linked folder") << file << true << file << QStringLiteral("linked-config/QT.dat");
    QTest::newRow("a fresh account's first start, the file saved since") << file << false << file << file;
    QTest::newRow("both before the first save, one through a linked folder")
        << file << false << QString() << QStringLiteral("linked-config/QT.dat");
    // linked-home leads to home, so this is home/.config/QT.dat by another route, first named
    // while .config is missing and then again once it is there.
    const QString throughLink = QStringLiteral("linked-home/.config/QT.dat");
    QTest::newRow("HOME a link, no .config until after the first start")
        << throughLink << false << QStringLiteral("home/.config") << throughLink;
    QTest::newRow("HOME a link, no .config yet, against HOME itself")
        << throughLink << false << QString() << QStringLiteral("home/.config/QT.dat");
    const QString slashEnded = QStringLiteral("home//.config/QT.dat");
    QTest::newRow("HOME ending in a slash, no .config until after the first start")
        << slashEnded << false << QStringLiteral("home/.config") << slashEnded;
    QTest::newRow("HOME ending in a slash against one without")
        << slashEnded << false << QStringLiteral("home/.config") << QStringLiteral("home/.config/QT.dat");
    // Both spellings come down to home/.config/QT.dat: "./" drops out, and "old/.." cancels itself
    // though no folder "old" is ever made, so the file system cannot be asked about it.
    QTest::newRow("a dot and a step back in the part not made yet")
        << QStringLiteral("home/./.config/QT.dat") << false << QString()
        << QStringLiteral("linked-home/.config/old/../QT.dat");
}

// The later start comes while the first is still starting up: its request
// waits for the first to listen, and the launcher's tokens come with it.
void TestSingleInstance::aLaterStartOnTheSameFileBringsTheFirstForward()
{
    QFETCH(QString, firstPath);
    QFETCH(bool, writtenBeforeTheFirst);
    QFETCH(QString, madeBetween);
    QFETCH(QString, laterPath);
    if (writtenBeforeTheFirst)
        write(firstPath);
    // This takes the name but does not answer yet; that begins with listen.
    SingleInstance first(file(firstPath), runtime_);
    QVERIFY(first.isFirst());
    if (madeBetween.endsWith(QLatin1String(".dat")))
        write(madeBetween);
    else if (!madeBetween.isEmpty())
        QVERIFY(QDir(folder_->path()).mkdir(madeBetween));
    QSignalSpy showRequested(&first, &SingleInstance::showRequested);
    // The timer can fire only inside laterStart, whose waiting turns the event loop, so the child
    // is already forked by then.
    QTimer::singleShot(100, &first, &SingleInstance::listen);
    QCOMPARE(laterStart(file(laterPath), runtime_, {"launcher-12_TIME345", "wayland-token"}), Shown);
    // However long the later start had to wait for an answer, it must count as a single request.
    QCOMPARE(showRequested.count(), 1);
    const auto tokens = showRequested.at(0).at(0).value<LaunchTokens>();
    QCOMPARE(tokens.startupId, QByteArray("launcher-12_TIME345"));
    QCOMPARE(tokens.activationToken, QByteArray("wayland-token"));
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
    // This one never listens, so if a start on the other file reached it by mistake, the outcome
    // would be NoAnswer instead of Shown.
    const SingleInstance first(file(QStringLiteral("config/QT.dat")), runtime_);
    SingleInstance second(file(otherPath), runtime_);
    QVERIFY(first.isFirst());
    QVERIFY(second.isFirst());
    QSignalSpy showRequested(&second, &SingleInstance::showRequested);
    second.listen();
    QCOMPARE(laterStart(file(otherPath), runtime_), Shown);
    QCOMPARE(showRequested.count(), 1);
}

void TestSingleInstance::theNameIsFreeOnceTheFirstIsDestroyed()
{
    const FilePath settings = file(QStringLiteral("config/QT.dat"));
    // The instance is a temporary destroyed at the end of this statement, so the name should be
    // free from the next line on.
    QVERIFY(std::make_unique<SingleInstance>(settings, runtime_)->isFirst());
    // The socket file has to be gone too, not just the claim.
    QVERIFY(!QFileInfo::exists(QFile::decodeName(SingleInstance::addressFor(settings, runtime_))));
    SingleInstance next(settings, runtime_);
    QVERIFY(next.isFirst());
    next.listen();
    QCOMPARE(laterStart(settings, runtime_), Shown);
}

void TestSingleInstance::theNameIsFreeOnceItsProcessEnds_data()
{
    QTest::addColumn<int>("killedBy");
    // 0 means no signal: the child returns, and the instance's destructor runs. SIGKILL runs no
    // destructor, so whatever the instance left on disk stays there for the next start.
    QTest::newRow("the process exited") << 0;
    QTest::newRow("the process was killed") << SIGKILL;
}

// However the holder ends, even leaving its socket behind, the name goes
// with it.
void TestSingleInstance::theNameIsFreeOnceItsProcessEnds()
{
    QFETCH(int, killedBy);
    const FilePath settings = file(QStringLiteral("config/QT.dat"));
    Pipe claimed;
    Pipe hold;
    Child holder([&] {
        const SingleInstance instance(settings, runtime_);
        // 'F' for first, 'L' for a later start. Sending it only after the claim lets the parent
        // act knowing that the name is held.
        claimed.put(instance.isFirst() ? 'F' : 'L');
        if (killedBy != 0)
            hold.waitForClose();
        return 0;
    });
    QCOMPARE(claimed.take(), 'F');
    if (killedBy != 0)
        holder.kill(killedBy);
    // Once the holder is reaped the kernel has closed its descriptors, so the next claim cannot
    // race with its end.
    holder.waitForEnd();
    SingleInstance next(settings, runtime_);
    QVERIFY(next.isFirst());
    next.listen();
    QCOMPARE(laterStart(settings, runtime_), Shown);
}

// Children released at once by one close race for the name; each holds its
// claim until all have answered, so a late one cannot take a freed name.
// The winner never answers, so the others give up on it in the end.
void TestSingleInstance::startsAtTheSameInstantHaveOneWinner()
{
    const FilePath settings = file(QStringLiteral("config/QT.dat"));
    constexpr int Starts = 4;
    Pipe go;
    Pipe results;
    Pipe hold;
    std::vector<std::unique_ptr<Child>> starts;
    // Each child inherits a write end of `go` and closes it in waitForClose, so none gets past
    // that point until all have reached it and the parent has closed its own.
    for (int start = 0; start < Starts; ++start)
        starts.push_back(std::make_unique<Child>([&] {
            go.waitForClose();
            const SingleInstance instance(settings, runtime_);
            // The outcome travels as one digit. The order of arrival does not matter, since the
            // digits are only counted.
            results.put(char('0' + int(instance.outcome())));
            hold.waitForClose();
            return 0;
        }));
    // The last write end to close, which releases the children together.
    go.writeEnd = FileDescriptor();
    QByteArray answers;
    for (int start = 0; start < Starts; ++start)
        answers += results.take();
    // With four starts there must be one First and three NoAnswer, which leaves no room for a
    // Shown or for a second winner.
    QCOMPARE(answers.count(char('0' + First)), 1);
    QCOMPARE(answers.count(char('0' + NoAnswer)), Starts - 1);
}

void TestSingleInstance::aFirstThatDoesNotAnswerIsReported()
{
    const FilePath settings = file(QStringLiteral("config/QT.dat"));
    Pipe claimed;
    Pipe hold;
    Child stuck([&] {
        const SingleInstance instance(settings, runtime_);
        claimed.put(instance.isFirst() ? 'F' : 'L');
        hold.waitForClose();
        return 0;
    });
    QCOMPARE(claimed.take(), 'F');
    // Started once the name is known to be held, so the time measured covers the later start's
    // whole wait.
    QElapsedTimer waited;
    waited.start();
    Child later([&] {
        const SingleInstance instance(settings, runtime_);
        // The fork copied `stuck` with its process id, so the child can check that the instance
        // names the very process holding the claim.
        return instance.outcome() == SingleInstance::Outcome::NoAnswer && instance.firstProcess() == stuck.id() ? 0 : 1;
    });
    later.waitForEnd();
    // A wait status of 0 means a normal exit with 0; a failed check would read 256.
    QCOMPARE(later.endStatus(), std::optional<int>(0));
    // Giving up early would be wrong as well, so the wait must last the full timeout, less 10 ms
    // of slack for rounding.
    QVERIFY(waited.elapsed() >= SingleInstance::AnswerTimeoutSeconds * 1000 - 10);
}

void TestSingleInstance::anotherUserCannotTakeOrUseTheName_data()
{
    QTest::addColumn<QString>("attempt");
    QTest::newRow("holding the abstract name of earlier versions") << QStringLiteral("abstract");
    QTest::newRow("binding the socket and taking the lock before the first") << QStringLiteral("paths");
    QTest::newRow("connecting to the first's socket") << QStringLiteral("connect");
}

// With the test's temporary folder open to all, the other user tries what
// it can; it gets no name, and this user's starts still meet.
void TestSingleInstance::anotherUserCannotTakeOrUseTheName()
{
    QFETCH(QString, attempt);
    if (!canBecomeNobody())
        QSKIP("taking the user id of nobody needs root");
    // Opens the outer folder, which QTemporaryDir makes private, so that the stranger can get as
    // far as run/ and it is that folder's mode 0700 which stops it.
    QCOMPARE(::chmod(QFile::encodeName(folder_->path()).constData(), 0755), 0);
    write(QStringLiteral("config/QT.dat"));
    const FilePath settings = file(QStringLiteral("config/QT.dat"));
    const QByteArray socketPath = SingleInstance::addressFor(settings, runtime_);
    // The lock stands beside the socket under the same stem: "name.socket" gives "name.lock".
    const QByteArray lockPath = socketPath.chopped(int(qstrlen(".socket"))) + ".lock";
    // The user id and the hex SHA-256 of the settings path make up this name. For root it is
    // "kelvaro.0." and 64 digits, 74 bytes, which fits an abstract address.
    const QByteArray oldName = "kelvaro." + QByteArray::number(::geteuid()) + '.'
                               + QCryptographicHash::hash(path(QStringLiteral("config/QT.dat")),
                                                          QCryptographicHash::Sha256)
                                     .toHex();
    const auto tryAsNobody = [&](Pipe& ready, Pipe& hold) {
        if (!becomeNobody())
            return 2;
        if (attempt == QLatin1String("abstract")) {
            // No folder mode guards an abstract name, so the stranger can hold this one. It keeps
            // it while the starts below run, to show that they do not depend on it.
            const FileDescriptor held = abstractSocketAt(oldName);
            ready.put(held.isOpen() ? 'H' : 'X');
            hold.waitForClose();
            return 0;
        }
        if (attempt == QLatin1String("paths")) {
            // Success at either the lock or the socket counts as taking the name; the bind is
            // tried only if opening the lock failed.
            const bool took = ::open(lockPath.constData(), O_RDWR | O_CREAT, 0666) >= 0 || binds(socketPath);
            ready.put(took ? 'T' : 'N');
            return 0;
        }
        ready.put(connects(socketPath) ? 'C' : 'N');
        return 0;
    };
    // Only the "connect" attempt needs a socket to aim at, so there the first comes before the
    // stranger. In the other attempts the stranger goes ahead of it.
    std::unique_ptr<SingleInstance> first;
    if (attempt == QLatin1String("connect"))
        first = std::make_unique<SingleInstance>(settings, runtime_);
    Pipe ready;
    Pipe hold;
    Child stranger([&] { return tryAsNobody(ready, hold); });
    const char done = ready.take();
    // 'H' is the abstract name held and 'N' an attempt refused. 'X', 'T' and 'C' fail the test,
    // and the letter shown tells which happened.
    QVERIFY2(done == 'H' || done == 'N', QByteArray(1, done).constData());
    if (!first)
        first = std::make_unique<SingleInstance>(settings, runtime_);
    QVERIFY(first->isFirst());
    QSignalSpy showRequested(first.get(), &SingleInstance::showRequested);
    first->listen();
    QCOMPARE(laterStart(settings, runtime_), Shown);
    QCOMPARE(showRequested.count(), 1);
}

void TestSingleInstance::theFolderOfTheNamesIsTheUsersAlone_data()
{
    // What the runtime folder is, and what stands at the fallback before;
    // "runtime", "fallback" or "none" for which folder is used.
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the user's own, mode 0700") << "own 0700" << "missing" << "runtime";
    QTest::newRow("unset") << "unset" << "missing" << "fallback";
    QTest::newRow("unset, the fallback made before") << "unset" << "own 0700" << "fallback";
    // Under this umask a folder asked for with 0700 comes out as 0500, so the expected 0700 is
    // reached only if the mode is set after the folder is made.
    QTest::newRow("unset, under a umask that takes the owner's write") << "unset" << "missing, umask 0277"
                                                                          << "fallback";
    QTest::newRow("missing") << "missing" << "missing" << "fallback";
    QTest::newRow("open to others") << "own 0755" << "missing" << "fallback";
    QTest::newRow("a link to a private folder") << "link" << "missing" << "fallback";
    QTest::newRow("too long a path for a socket") << "long" << "missing" << "fallback";
    QTest::newRow("another user's") << "nobody's" << "missing" << "fallback";
    QTest::newRow("unset, the fallback open to others") << "unset" << "own 0755" << "none";
    QTest::newRow("unset, the fallback another user's") << "unset" << "nobody's" << "none";
    QTest::newRow("unset, a link at the fallback") << "unset" << "link" << "none";
}

void TestSingleInstance::theFolderOfTheNamesIsTheUsersAlone()
{
    QFETCH(QString, runtime);
    QFETCH(QString, fallback);
    QFETCH(QString, expected);
    // May be null, but it is used only in the rows with another user's folder, which are skipped
    // unless the account exists.
    const passwd* nobody = ::getpwnam("nobody");
    if ((runtime == QLatin1String("nobody's") || fallback == QLatin1String("nobody's")) && !canBecomeNobody())
        QSKIP("handing a folder to nobody needs root");
    const QByteArray parent = path(QStringLiteral("shared"));
    QVERIFY(QDir(folder_->path()).mkdir(QStringLiteral("shared")));
    // Writable by everyone with the sticky bit, as a system's shared temporary folder usually is;
    // chmod gets past the umask.
    QCOMPARE(::chmod(parent.constData(), 01777), 0);
    const QByteArray own = parent + "/kelvaro-" + QByteArray::number(::geteuid());
    // Sets up one folder as the row describes. Kinds such as "unset" and "missing" match no branch
    // and leave nothing at the path.
    const auto make = [&](const QByteArray& at, const QString& kind) {
        if (kind.startsWith(QLatin1String("own")) || kind == QLatin1String("nobody's")) {
            QCOMPARE(::mkdir(at.constData(), 0700), 0);
            QCOMPARE(::chmod(at.constData(), kind == QLatin1String("own 0755") ? 0755 : 0700), 0);
            if (kind == QLatin1String("nobody's"))
                QCOMPARE(::chown(at.constData(), nobody->pw_uid, nobody->pw_gid), 0);
        } else if (kind == QLatin1String("link")) {
            // The link leads to run/, which is the user's own with mode 0700, so only its being a
            // link can be the reason to refuse it.
            QCOMPARE(::symlink(runtime_.constData(), at.constData()), 0);
        }
    };
    QByteArray runtimePath = path(QStringLiteral("xdg"));
    // For "long" the name is padded with at least one 'r': a run/ path of 40 bytes gets a slash
    // and 30 of them, 71 in all.
    if (runtime == QLatin1String("unset"))
        runtimePath.clear();
    else if (runtime == QLatin1String("long"))
        runtimePath = runtime_ + '/' + QByteArray(qMax<qsizetype>(1, 70 - runtime_.size()), 'r');
    // The long folder is otherwise acceptable, so that its length alone decides the row.
    make(runtimePath, runtime == QLatin1String("long") ? QStringLiteral("own 0700") : runtime);
    make(own, fallback);
    // Changed only after the folders are set up and put back right after the call, before a
    // failing comparison can leave the function, so no other test inherits it.
    const mode_t umask = ::umask(fallback.endsWith(QLatin1String("0277")) ? 0277 : 022);
    const QByteArray chosen = SingleInstance::privateFolder(runtimePath, parent);
    ::umask(umask);
    QCOMPARE(chosen, expected == QLatin1String("runtime")    ? runtimePath
                     : expected == QLatin1String("fallback") ? own
                                                             : QByteArray());
    // lstat looks at the entry itself, so a link would not pass for the folder. The mask drops the
    // file type and keeps the special bits, which must be clear too.
    struct stat status{};
    if (expected == QLatin1String("fallback")) {
        QCOMPARE(::lstat(own.constData(), &status), 0);
        QCOMPARE(status.st_mode & 07777, mode_t(0700));
    }
}

// No window is needed, but the application object is, for the event loop behind qWait and the
// timer.
QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
