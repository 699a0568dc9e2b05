// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/help/help_document.h"

#include "platform/files/file_descriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvaro::ui {
namespace {

QString systemReason(int errorNumber) { return QString::fromLocal8Bit(std::strerror(errorNumber)); }

HelpDocument unreadable(const QString& reason) { return {{}, reason}; }

HelpDocument notRegular() { return unreadable(QStringLiteral("it is not a regular file")); }

HelpDocument tooLarge()
{
    return unreadable(QStringLiteral("it is larger than %1 KiB").arg(HelpDocument::LargestSize / 1024));
}

bool isOneOf(QByteArrayView name, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [name](const char* each) {
        return name.compare(QByteArrayView(each), Qt::CaseInsensitive) == 0;
    });
}

// Elements that hold nothing, and those whose end tag may be left out, which
// the parser closes by itself: neither deepens the nesting.
bool neverNests(QByteArrayView name)
{
    return isOneOf(name, {"br", "img", "hr", "meta", "link", "input", "col", "area", "base", "wbr", "param",
                          "source", "embed", "p", "li", "dt", "dd", "tr", "td", "th", "thead", "tbody",
                          "tfoot", "option", "html", "head", "body", "colgroup", "caption"});
}

bool isLetter(char character)
{
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z');
}

// Walks the tags of a document, keeping count of what the layout's cost
// grows with.
class TagScanner {
public:
    explicit TagScanner(QByteArrayView html) : html_(html) {}

    QString refusal()
    {
        while (position_ < html_.size()) {
            if (html_[position_] != '<') {
                ++position_;
                continue;
            }
            if (html_.sliced(position_).startsWith("<!--")) {
                skipPast("-->", position_ + 4);
                continue;
            }
            readTag();
            if (tableDepth_ > HelpDocument::DeepestTableNesting)
                return QStringLiteral("its tables are nested more than %1 deep").arg(HelpDocument::DeepestTableNesting);
            if (cells_ > HelpDocument::MostTableCells)
                return QStringLiteral("it has more than %1 table cells").arg(HelpDocument::MostTableCells);
            if (depth_ > HelpDocument::DeepestNesting)
                return QStringLiteral("its elements are nested more than %1 deep").arg(HelpDocument::DeepestNesting);
        }
        return {};
    }

private:
    void skipPast(QByteArrayView end, qsizetype from)
    {
        const qsizetype found = html_.indexOf(end, from);
        position_ = found < 0 ? html_.size() : found + end.size();
    }

    // At a '<': reads the tag through its '>', quoted attribute values and
    // all; a '<' that starts no tag is text.
    void readTag()
    {
        qsizetype at = position_ + 1;
        const bool closing = at < html_.size() && html_[at] == '/';
        if (closing)
            ++at;
        const qsizetype nameStart = at;
        while (at < html_.size() && (isLetter(html_[at]) || (at > nameStart && html_[at] >= '0' && html_[at] <= '9')))
            ++at;
        const QByteArrayView name = html_.sliced(nameStart, at - nameStart);
        if (name.isEmpty()) {
            const bool declaration = !closing && at < html_.size() && (html_[at] == '!' || html_[at] == '?');
            if (declaration) // <!DOCTYPE ...>, <?xml ...?>
                skipPast(">", at);
            else
                position_ = at;
            return;
        }
        char quote = 0;
        bool selfClosing = false;
        while (at < html_.size() && (quote || html_[at] != '>')) {
            const char character = html_[at];
            if (quote && character == quote)
                quote = 0;
            else if (!quote && (character == '"' || character == '\''))
                quote = character;
            selfClosing = !quote && character == '/';
            ++at;
        }
        position_ = std::min(at + 1, html_.size());
        count(name, closing, selfClosing);
        // A style sheet or script is not markup: skip to its end tag.
        if (!closing && isOneOf(name, {"style", "script"}))
            skipPast(QByteArray("</") + name.toByteArray(), position_);
    }

    void count(QByteArrayView name, bool closing, bool selfClosing)
    {
        if (isOneOf(name, {"td", "th"}) && !closing)
            ++cells_;
        if (isOneOf(name, {"table"}))
            tableDepth_ = closing ? std::max(tableDepth_ - 1, 0) : tableDepth_ + 1;
        if (neverNests(name) || selfClosing)
            return;
        depth_ = closing ? std::max(depth_ - 1, 0) : depth_ + 1;
    }

    QByteArrayView html_;
    qsizetype position_ = 0;
    int depth_ = 0;
    int tableDepth_ = 0;
    int cells_ = 0;
};

} // namespace

HelpDocument readHelpDocument(const QByteArray& path)
{
    struct stat status{};
    if (::stat(path.constData(), &status) != 0)
        return unreadable(systemReason(errno));
    if (!S_ISREG(status.st_mode))
        return notRegular();
    // Not blocking, in case a FIFO took the file's place since.
    const platform::FileDescriptor file(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen())
        return unreadable(systemReason(errno));
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return notRegular();
    if (status.st_size > HelpDocument::LargestSize)
        return tooLarge();
    HelpDocument document;
    // One byte more than allowed, to notice a file that grew meanwhile.
    if (!platform::readAtMost(file.get(), HelpDocument::LargestSize + 1, document.html))
        return unreadable(systemReason(errno));
    if (document.html.size() > HelpDocument::LargestSize)
        return tooLarge();
    return document;
}

QString layoutRefusal(QByteArrayView html) { return TagScanner(html).refusal(); }

} // namespace kelvaro::ui
