// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The window's display: a label whose text changes every second.
//
// A plain label lays out and shapes its text on every paint, and a change of
// its text repaints every sibling that overlaps it, whether or not any of the
// label shows there. The time display does neither: it shows only where no
// sibling covers it, so a change repaints just the display, and it draws its
// characters as glyphs placed once for each length of text, since in its
// monospaced font a time only ever changes which digits stand where. It
// keeps a picture of itself and, of a new second, draws only the glyphs that
// changed and their neighbours over it. What it draws is what the label
// would draw, pixel for pixel; a text it cannot draw that way (a character
// the font lacks, a font that is not monospaced) is left to the label.

#include <QGlyphRun>
#include <QImage>
#include <QLabel>
#include <QRegion>

namespace kelvaro::ui {

class TimeDisplay : public QLabel {
    Q_OBJECT

public:
    explicit TimeDisplay(QWidget* parent = nullptr);

    // Takes the size of its text, and keeps it until it is called again. A
    // display of fixed size tells nobody when its text changes; one free to
    // grow would post its window a layout request every second.
    void fitToText();

    // Where the centred text ends, in the display's own pixels: a window
    // that shows the display up to there shows all of its text. The window
    // asks every second; in a monospaced font the answer changes only with
    // the text's length, so it is measured once for each.
    int textEnd() const;

    // Shows only the part that no later sibling covers; the form calls this
    // once its controls are in place, and the display keeps to it on resize.
    void clipToUncoveredPart();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct GlyphPlaces {
        qsizetype length = -1;
        QSize area;
        QPointF origin;
        QGlyphRun run;
    };

    struct TextEnd {
        qsizetype length = -1;
        int areaWidth = -1;
        int end = 0;
    };

    // A picture of the display, and what it was drawn for.
    struct Picture {
        struct Key {
            QImage::Format format = QImage::Format_Invalid;
            QSize pixels;
            qreal ratio = 0;
            QRgb background = 0;
            QRgb ink = 0;
            qsizetype length = -1;
            QSize area;
            QPointF origin;
            bool operator==(const Key&) const = default;
        } key;
        QImage image;
        QList<quint32> glyphs;
    };

    QRect textArea() const;
    bool drawAsGlyphs(QPainter& painter, const QRegion& region);
    bool drawThroughPicture(QPainter& painter, const QGlyphRun& run, QPointF origin, const QColor& ink);
    void layOutPlaces();

    bool clipping_ = false;
    GlyphPlaces places_;
    Picture picture_;
    mutable TextEnd textEnd_;
};

} // namespace kelvaro::ui
