#include "persistence/settings_file.h"

#include "persistence/shfolder.h"
#include "platform/io_error.h"
#include "platform/text_reader.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvaro::persistence {
namespace {

QString trimmedOfControls(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= ' ')
        ++first;
    while (last > first && text[last - 1].unicode() <= ' ')
        --last;
    return text.mid(first, last - first);
}

bool isExistingFile(const QByteArray& path)
{
    struct stat status{};
    return ::stat(path.constData(), &status) == 0 && S_ISREG(status.st_mode);
}

// Closes the file however the load ends.
class OpenFile {
public:
    explicit OpenFile(const QByteArray& path) : descriptor_(::open(path.constData(), O_RDONLY | O_CLOEXEC))
    {
        if (descriptor_ < 0)
            throw platform::InOutError::FromErrno(errno);
    }
    ~OpenFile() { ::close(descriptor_); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int descriptor() const { return descriptor_; }

private:
    int descriptor_;
};

QByteArray line(std::int32_t value) { return QByteArray::number(value) + "\r\n"; }

} // namespace

QString WorkOutDataFileName()
{
    QString folder;
    GetShellFolderPath(CSIDL_APPDATA, folder); // no folder leaves it empty
    return trimmedOfControls(folder) + QStringLiteral("/QT.dat");
}

std::optional<WindowSettings> LoadSettings(const QString& fileName, core::SecondsCounter& counter)
{
    const QByteArray path = QFile::encodeName(fileName);
    if (!isExistingFile(path))
        return std::nullopt;
    OpenFile file(path);
    platform::FileDescriptorSource source(file.descriptor());
    platform::TextReader reader(source);
    counter.Seconds = reader.ReadLineInteger();
    WindowSettings window;
    window.left = reader.ReadLineInteger();
    window.top = reader.ReadLineInteger();
    window.countDown = reader.ReadLineInteger();
    return window;
}

void SaveSettings(const QString& fileName, std::int32_t seconds, const WindowSettings& window,
                  const platform::WriteFault& fault)
{
    platform::ReplaceFileContent(fileName,
                                 line(seconds) + line(window.left) + line(window.top)
                                     + line(window.countDown == 1 ? 1 : 0),
                                 fault);
}

} // namespace kelvaro::persistence
