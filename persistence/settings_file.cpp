// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "persistence/settings_file.h"

#include "core/integer_conversion.h"
#include "persistence/config_folder.h"
#include "platform/files/file_descriptor.h"
#include "platform/files/private_folder.h"

#include <algorithm>
#include <string>

namespace kelvaro::persistence {
namespace {

// Four lines of at most 11 characters each ("-2147483648") and CR LF.
constexpr qint64 LargestFile = 4 * 13;

constexpr char CtrlZ = 26;
constexpr std::size_t MaximumTokenLength = 32;

// Compared as unsigned, since where char is signed the bytes from 128 up would be negative and
// count as blank.
bool isBlank(char byte) { return static_cast<unsigned char>(byte) <= ' '; }

// The values of a file's lines, one at a time.
class LineReader {
public:
    // A Ctrl-Z ends the file.
    explicit LineReader(QByteArrayView content)
        : content_(content.first(std::find(content.begin(), content.end(), CtrlZ) - content.begin()))
    {
    }

    // Throws IoError 106 for a value that does not convert.
    std::int32_t next()
    {
        // CR and LF are blanks too, so empty lines before a value are passed over: "\r\n5\r\n"
        // gives 5, not 0.
        while (at_ < content_.size() && isBlank(content_[at_]))
            ++at_;
        std::int32_t value = 0;
        if (at_ < content_.size()) {
            // Each byte is a character of its own, as Latin-1 reads it, so
            // the conversion sees exactly the characters of the file.
            std::u16string token;
            // A longer run of characters is cut at 32 and converted as it stands; the skip to the
            // CR below drops the rest.
            while (token.size() < MaximumTokenLength && at_ < content_.size() && !isBlank(content_[at_]))
                token.push_back(static_cast<unsigned char>(content_[at_++]));
            const auto converted = core::tryParseInteger(token);
            if (!converted)
                throw platform::IoError(platform::InvalidNumericInput);
            value = *converted;
        }
        // Whatever follows the value on its line is dropped unread: "12 abc\r\n" gives 12.
        while (at_ < content_.size() && content_[at_] != '\r')
            ++at_;
        if (at_ < content_.size()) {
            ++at_;
            if (at_ < content_.size() && content_[at_] == '\n')
                ++at_;
        }
        return value;
    }

private:
    // Only a view, so the bytes must outlive the reader.
    QByteArrayView content_;
    qsizetype at_ = 0;
};

// Bytes from 128 up are kept, as in a UTF-8 folder name, and so are blanks inside the text. A text
// of nothing but blanks comes out empty.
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

} // namespace

SettingsLocation settingsLocation()
{
    const QByteArray folder = trimmedOfControls(userConfigFolder());
    return {platform::FilePath(folder + "/QT.dat"), platform::FilePath(folder)};
}

LoadedSettings parseSettings(QByteArrayView content)
{
    LoadedSettings loaded;
    LineReader reader(content);
    try {
        Settings settings;
        // The count is stored before the next line is read, so a later throw leaves it in place:
        // "5\r\nabc\r\n" gives the count 5, no settings and error 106. Empty content gives four
        // zeros and no error.
        loaded.seconds = settings.seconds = reader.next();
        settings.left = reader.next();
        settings.top = reader.next();
        settings.countDown = reader.next();
        loaded.settings = settings;
    } catch (const platform::IoError& error) {
        loaded.error = error;
    }
    return loaded;
}

LoadedSettings loadSettings(const platform::FilePath& path)
{
    try {
        // With all three members unset, the caller can tell a missing file from one that failed,
        // which sets the error.
        if (!platform::isRegularFile(path))
            return {};
        return parseSettings(platform::readFileStartBetweenSaves(path, LargestRead));
    } catch (const platform::IoError& error) {
        LoadedSettings failed;
        failed.error = error;
        return failed;
    }
}

void saveSettings(const SettingsLocation& location, const Settings& settings, const platform::WriteFault& fault)
{
    const platform::FilePath& path = location.file;
    // This has to come before the write, which needs the folder to be there.
    if (!location.configFolder.bytes().isEmpty())
        platform::makePrivateFolderIfMissing(location.configFolder);
    // The lines stand in the order parseSettings reads them. Any countDown other than 1 is written
    // as 0, so a 7 loaded from a file does not survive the next save.
    platform::replaceFileContent(path,
                                 line(settings.seconds) + line(settings.left) + line(settings.top)
                                     + line(settings.countDown == 1 ? 1 : 0),
                                 fault);
    removeAbandonedSaves(path);
}

void removeAbandonedSaves(const platform::FilePath& path)
{
    // The four lines take at most 52 bytes, so a larger file cannot be what a save cut short left
    // behind.
    platform::removeAbandonedTemporaries(path, LargestFile);
}

} // namespace kelvaro::persistence
