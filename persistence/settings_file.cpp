// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "persistence/settings_file.h"

#include "persistence/config_folder.h"
#include "platform/files/text_reader.h"

namespace kelvaro::persistence {
namespace {

// Four lines of at most 11 characters each ("-2147483648") and CR LF.
constexpr qint64 LargestFile = 4 * 13;

QByteArray trimmedOfControls(const QByteArray& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ')
        --last;
    return text.mid(first, last - first);
}

QByteArray line(std::int32_t value) { return QByteArray::number(value) + "\r\n"; }

// What a save writes, or the start of it: digits, minus signs and line ends.
bool looksLikeSettings(const QByteArray& content)
{
    for (const char character : content)
        if (!(character >= '0' && character <= '9') && character != '-' && character != '\r' && character != '\n')
            return false;
    return true;
}

} // namespace

QByteArray settingsFilePath() { return trimmedOfControls(userConfigFolder()) + "/QT.dat"; }

LoadedSettings loadSettings(const QByteArray& path)
{
    LoadedSettings loaded;
    try {
        if (!platform::isRegularFile(path))
            return loaded;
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

void saveSettings(const QByteArray& path, const Settings& settings, const platform::WriteFault& fault)
{
    platform::replaceFileContent(path,
                                 line(settings.seconds) + line(settings.left) + line(settings.top)
                                     + line(settings.countDown == 1 ? 1 : 0),
                                 fault);
    removeAbandonedSaves(path);
}

void removeAbandonedSaves(const QByteArray& path)
{
    platform::removeAbandonedTemporaries(path, LargestFile, &looksLikeSettings);
}

} // namespace kelvaro::persistence
