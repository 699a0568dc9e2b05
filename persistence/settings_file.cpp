#include "persistence/settings_file.h"

#include "persistence/config_folder.h"
#include "platform/files/text_reader.h"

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

QByteArray line(std::int32_t value) { return QByteArray::number(value) + "\r\n"; }

} // namespace

QString settingsFilePath() { return trimmedOfControls(userConfigFolder()) + QStringLiteral("/QT.dat"); }

LoadedSettings loadSettings(const QString& path)
{
    LoadedSettings loaded;
    if (!platform::isRegularFile(path))
        return loaded;
    try {
        platform::FileSource source(path);
        platform::TextReader reader(source);
        Settings settings;
        loaded.seconds = settings.seconds = reader.readLineInteger();
        settings.left = reader.readLineInteger();
        settings.top = reader.readLineInteger();
        settings.countDown = reader.readLineInteger();
        loaded.settings = settings;
    } catch (const platform::IoError& error) {
        loaded.error = error;
    }
    return loaded;
}

void saveSettings(const QString& path, const Settings& settings, const platform::WriteFault& fault)
{
    platform::replaceFileContent(path,
                                 line(settings.seconds) + line(settings.left) + line(settings.top)
                                     + line(settings.countDown == 1 ? 1 : 0),
                                 fault);
}

} // namespace kelvaro::persistence
