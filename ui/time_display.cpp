// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/time_display.h"

#include <QFontInfo>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QRawFont>
#include <QStyleOption>
#include <QTextLayout>

#include <algorithm>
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
        picture_ = {};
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
    const QColor ink = option.palette.color(foregroundRole());
    const QPointF origin = textArea().topLeft() + places_.origin;
    if (!drawThroughPicture(painter, run, origin, ink)) {
        painter.setPen(ink);
        painter.drawGlyphRun(origin, run);
    }
    return true;
}

// Blending a glyph into the background costs more than all else a second
// does, and a new second changes one glyph or two. So the display keeps a
// picture of itself, and draws only the span from the cell before the
// first glyph that differs from the picture's to the cell after the last,
// over the picture: a glyph's ink reaches into its neighbours' cells at
// most. That span is drawn whole, background and every glyph that may
// reach into it, as the label would draw it. The picture itself is drawn
// anew when more than the last two glyphs differ, once a minute at most.
// It is copied pixel for pixel, which needs a device of its format that
// the display's pixels meet whole.
bool TimeDisplay::drawThroughPicture(QPainter& painter, const QGlyphRun& run, QPointF origin, const QColor& ink)
{
    const QBrush background = palette().brush(backgroundRole());
    if (!autoFillBackground() || background.style() != Qt::SolidPattern || frameWidth() != 0)
        return false;
    QImage::Format format = QImage::Format_Invalid;
    if (const QPaintEngine* engine = painter.paintEngine(); engine && engine->type() == QPaintEngine::Raster) {
        const QPaintDevice* device = engine->paintDevice();
        if (device->devType() == QInternal::Image)
            format = static_cast<const QImage*>(device)->format();
        else if (device->devType() == QInternal::Pixmap)
            format = static_cast<const QPixmap*>(device)->hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                           : QImage::Format_RGB32;
    }
    const qreal ratio = devicePixelRatioF();
    const QTransform toDevice = painter.deviceTransform();
    const QSizeF pixels = QSizeF(size()) * ratio;
    const auto whole = [](qreal value) { return value == std::round(value); };
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied)
        || toDevice.type() > QTransform::TxScale || toDevice.m11() != ratio || toDevice.m22() != ratio
        || !whole(toDevice.dx()) || !whole(toDevice.dy()) || !whole(pixels.width()) || !whole(pixels.height()))
        return false;

    const Picture::Key key{format, pixels.toSize(), ratio, background.color().rgba(), ink.rgba(), places_.length,
                           places_.area, origin};
    const QList<quint32> glyphs = run.glyphIndexes();
    const qsizetype count = glyphs.size();
    qsizetype first = 0;
    qsizetype last = -1;
    if (picture_.key == key && picture_.glyphs.size() == count) {
        while (first < count && glyphs[first] == picture_.glyphs[first])
            ++first;
        for (last = count - 1; last >= first && glyphs[last] == picture_.glyphs[last];)
            --last;
    } else {
        picture_ = {key, QImage(key.pixels, format), {}};
        picture_.image.setDevicePixelRatio(ratio);
    }
    if (picture_.glyphs.isEmpty() || first < count - 2) {
        QPainter picture(&picture_.image);
        picture.fillRect(rect(), background.color());
        picture.setPen(ink);
        picture.drawGlyphRun(origin, run);
        picture_.glyphs = glyphs;
        first = count;
    }
    painter.drawImage(QPointF(0, 0), picture_.image);
    if (first > last)
        return true;
    const QList<QPointF> positions = run.positions();
    const qreal left = first >= 1 ? origin.x() + positions[first - 1].x() - 1 : 0;
    const qreal right = last + 2 < count ? origin.x() + positions[last + 2].x() + 1 : width();
    const qsizetype from = std::max<qsizetype>(0, first - 2);
    const qsizetype reaching = std::min(count, last + 3) - from;
    QGlyphRun span = run;
    span.setGlyphIndexes(glyphs.mid(from, reaching));
    span.setPositions(positions.mid(from, reaching));
    painter.setClipRect(QRectF(left, 0, right - left, height()), Qt::IntersectClip);
    painter.fillRect(rect(), background.color());
    painter.setPen(ink);
    painter.drawGlyphRun(origin, span);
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
