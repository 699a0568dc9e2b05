// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/time_display.h"

#include <QFontInfo>
#include <QPaintEvent>
#include <QPainter>
#include <QRawFont>
#include <QStyleOption>
#include <QTextLayout>

#include <cmath>

namespace kelvaro::ui {

TimeDisplay::TimeDisplay(QWidget* parent) : QLabel(parent) {}

void TimeDisplay::fitToText() { setFixedSize(sizeHint()); }

void TimeDisplay::clipToUncoveredPart()
{
    clipping_ = true;
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    QRegion uncovered = rect();
    bool later = false;
    for (QObject* child : parent->children()) {
        auto* sibling = qobject_cast<QWidget*>(child);
        if (sibling == this)
            later = true;
        else if (later && sibling && !sibling->isWindow() && !sibling->isHidden())
            // A masked sibling covers only its mask (the strip's cover).
            uncovered -= (sibling->mask().isEmpty() ? QRegion(sibling->geometry())
                                                    : sibling->mask().translated(sibling->pos()))
                             .translated(-pos());
    }
    if (uncovered == QRegion(rect()))
        clearMask();
    else
        setMask(uncovered);
}

void TimeDisplay::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (clipping_)
        clipToUncoveredPart();
}

void TimeDisplay::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        places_ = {};
        textEnd_ = {};
    }
    QLabel::changeEvent(event);
}

void TimeDisplay::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (!drawAsGlyphs(painter, event->region())) {
        painter.end();
        QLabel::paintEvent(event);
    }
}

// The text's advance runs into the last glyph's side bearing: the pixel it
// ends in part of is blank, and " 0:00:00" (81.75 px) shows whole in 81.
int TimeDisplay::textEnd() const
{
    const QRect area = textArea();
    if (textEnd_.length == text().size() && textEnd_.areaWidth == area.width())
        return textEnd_.end;
    const qreal advance = QFontMetricsF(font()).horizontalAdvance(text());
    const int end = area.left() + int(std::floor((area.width() + advance) / 2));
    if (QFontInfo(font()).fixedPitch())
        textEnd_ = {text().size(), area.width(), end};
    return end;
}

QRect TimeDisplay::textArea() const
{
    return contentsRect().adjusted(margin(), margin(), -margin(), -margin());
}

// The glyphs stand where the label's own text layout puts them: centred in
// the text area, one run in one font. Only their indexes change with the text.
bool TimeDisplay::drawAsGlyphs(QPainter& painter, const QRegion& region)
{
    const QString shown = text();
    if (textFormat() == Qt::RichText || shown.isEmpty() || alignment() != Qt::AlignCenter)
        return false;
    if (places_.length != shown.size() || places_.area != textArea().size())
        layOutPlaces();
    if (places_.run.glyphIndexes().isEmpty())
        return false;
    const QList<quint32> glyphs = places_.run.rawFont().glyphIndexesForString(shown);
    if (glyphs.size() != places_.run.positions().size() || glyphs.contains(0))
        return false;
    QGlyphRun run = places_.run;
    run.setGlyphIndexes(glyphs);
    // A new text repaints only the contents, as QLabel asks; the frame
    // around them, drawn in full, would be clipped away in full.
    if (!contentsRect().contains(region.boundingRect()))
        drawFrame(&painter);
    QStyleOption option;
    option.initFrom(this);
    painter.setPen(option.palette.color(foregroundRole()));
    painter.drawGlyphRun(textArea().topLeft() + places_.origin, run);
    return true;
}

void TimeDisplay::layOutPlaces()
{
    const QString shown = text();
    places_ = {};
    places_.length = shown.size();
    places_.area = textArea().size();
    // Only in a monospaced font does every text of a length put its glyphs
    // in the same places.
    if (!QFontInfo(font()).fixedPitch())
        return;

    QTextLayout layout(shown, font(), this);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(0x01000000);
    line.setPosition({0, 0});
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1 || runs.front().glyphIndexes().size() != shown.size())
        return;
    places_.run = runs.front();
    places_.origin = {(places_.area.width() - line.horizontalAdvance()) / 2,
                      (places_.area.height() - line.ascent() - line.descent()) / 2};
}

} // namespace kelvaro::ui
