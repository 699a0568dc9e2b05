// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/help/help_work.h"

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <QSet>

#include <algorithm>

namespace kelvaro::ui {
namespace {

// In units of what one Latin letter in a paragraph of words costs.
constexpr qint64 ComplexCharacterWork = 4;
constexpr qint64 ScriptChangeWork = 10;
// A change of format within a paragraph.
constexpr qint64 FragmentWork = 30;
// A picture, which may float beside the text around it; Qt's parse of
// pictures grows with the square of their number.
constexpr qint64 PictureWork = 1000;
// A list costs the square of its items over this, as Qt's parse of it does.
constexpr qint64 ListItemsPerWork = 20;
constexpr qint64 BlockWork = 50;
constexpr qint64 CellWork = 75;

struct Measure {
    int deepest = 0;
    qint64 cells = 0;
    int longestWord = 0;
    int mostMarks = 0;
    qint64 work = 0;
    QSet<const QTextList*> lists;

    bool tablesTooLarge() const
    {
        return deepest > HelpWork::DeepestTableNesting || cells > HelpWork::MostTableCells;
    }
};

// The longest stretch of `text` between two boundaries of `type`.
int longestBetween(QTextBoundaryFinder::BoundaryType type, const QString& text)
{
    QTextBoundaryFinder finder(type, text);
    qsizetype longest = 0;
    qsizetype last = 0;
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary()) {
        longest = std::max(longest, at - last);
        last = at;
    }
    return int(std::max(longest, text.size() - last));
}

qint64 textWork(const QString& text)
{
    qint64 work = 0;
    QChar::Script shaped = QChar::Script_Common;
    for (qsizetype at = 0; at < text.size(); ++at) {
        char32_t code = text.at(at).unicode();
        if (QChar::isHighSurrogate(code) && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(char16_t(code), text.at(++at).unicode());
        if (code == QChar::ObjectReplacementCharacter)
            work += PictureWork;
        else
            work += code < 0x0530 && !QChar::isMark(code) ? 1 : ComplexCharacterWork;
        // Marks and punctuation go with the run they stand in.
        const QChar::Script script = QChar::script(code);
        if (script > QChar::Script_Common && script != shaped) {
            work += ScriptChangeWork;
            shaped = script;
        }
    }
    return work;
}

void measureBlock(const QTextBlock& block, qint64 repeat, Measure& measure)
{
    const QString text = block.text();
    measure.longestWord = std::max(measure.longestWord, longestBetween(QTextBoundaryFinder::Line, text));
    // A letter is one grapheme with its marks.
    measure.mostMarks = std::max(measure.mostMarks, longestBetween(QTextBoundaryFinder::Grapheme, text) - 1);
    qint64 fragments = 0;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        ++fragments;
    measure.work += (BlockWork + std::max<qint64>(0, fragments - 1) * FragmentWork + textWork(text)) * repeat;
    if (const QTextList* list = block.textList())
        measure.lists.insert(list);
}

// `nesting`: the tables `frame` is in, itself included. Each further table
// around a cell has Qt lay it out twice as often.
void measureFrame(const QTextFrame& frame, int nesting, Measure& measure)
{
    const qint64 repeat = qint64(1) << std::max(0, nesting - 1);
    for (auto it = frame.begin(); !it.atEnd() && !measure.tablesTooLarge(); ++it) {
        const QTextFrame* child = it.currentFrame();
        if (!child) {
            measureBlock(it.currentBlock(), repeat, measure);
            continue;
        }
        // Of Qt's HTML, only tables make frames.
        const auto* table = qobject_cast<const QTextTable*>(child);
        if (!table) {
            measureFrame(*child, nesting, measure);
            continue;
        }
        const qint64 cells = qint64(table->rows()) * table->columns();
        measure.deepest = std::max(measure.deepest, nesting + 1);
        measure.cells += cells;
        measure.work += cells * (CellWork << nesting);
        // Before its cells are walked, which may be millions.
        if (!measure.tablesTooLarge())
            measureFrame(*child, nesting + 1, measure);
    }
}

} // namespace

QString HelpWork::refusal(const QTextDocument& document)
{
    Measure measure;
    measureFrame(*document.rootFrame(), 0, measure);
    for (const QTextList* list : std::as_const(measure.lists))
        measure.work += qint64(list->count()) * list->count() / ListItemsPerWork;
    if (measure.deepest > DeepestTableNesting)
        return QStringLiteral("its tables are nested more than %1 deep").arg(DeepestTableNesting);
    if (measure.cells > MostTableCells)
        return QStringLiteral("it has more than %1 table cells").arg(MostTableCells);
    if (measure.mostMarks > MostMarks)
        return QStringLiteral("it has a letter with more than %1 marks").arg(MostMarks);
    if (measure.longestWord > LongestWord)
        return QStringLiteral("it has a word of more than %1 characters").arg(LongestWord);
    if (measure.work > MostWork)
        return QStringLiteral("it is too large to lay out at once");
    return {};
}

} // namespace kelvaro::ui
