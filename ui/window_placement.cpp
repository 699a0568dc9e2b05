// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/window_placement.h"

#include <QSize>

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

namespace kelvaro::ui {

namespace {

// One axis of a rectangle. The edges are summed in 64 bits: a position read
// from the settings file may lie anywhere in the int range, and its far edge
// must not overflow.
struct Span {
    qint64 start = 0;
    qint64 length = 0;

    qint64 end() const { return start + length; }
};

struct Box {
    Span x;
    Span y;
};

Box boxOf(QPoint topLeft, QSize size)
{
    return {{topLeft.x(), size.width()}, {topLeft.y(), size.height()}};
}

bool holds(Span area, Span frame) { return frame.start >= area.start && frame.end() <= area.end(); }

qint64 overlap(Span area, Span frame)
{
    const qint64 shared = std::min(area.end(), frame.end()) - std::max(area.start, frame.start);
    return std::max<qint64>(0, shared);
}

// The start closest to the frame's own at which the frame lies inside the
// area; the area's start when the frame is too long for it.
qint64 startInside(Span area, Span frame)
{
    if (frame.length >= area.length)
        return area.start;
    return std::clamp(frame.start, area.start, area.end() - frame.length);
}

} // namespace

QPoint placeOnScreens(const QRect& frame, const QList<QRect>& availableAreas)
{
    const Box moving = boxOf(frame.topLeft(), frame.size().expandedTo(QSize(1, 1)));

    // Cannot hold the frame whole, overlap negated, squared length of the
    // move: smaller is better. Only a strictly better area replaces the one
    // found first, so that exact ties go to the first listed (the primary).
    using Preference = std::tuple<bool, qint64, double>;
    std::optional<Preference> best;
    QPoint placed = frame.topLeft();
    for (const QRect& available : availableAreas) {
        if (available.isEmpty())
            continue;
        const Box area = boxOf(available.topLeft(), available.size());
        if (holds(area.x, moving.x) && holds(area.y, moving.y))
            return frame.topLeft();

        const qint64 x = startInside(area.x, moving.x);
        const qint64 y = startInside(area.y, moving.y);
        const bool fits = moving.x.length <= area.x.length && moving.y.length <= area.y.length;
        const double dx = double(x - moving.x.start);
        const double dy = double(y - moving.y.start);
        const Preference preference{!fits, -overlap(area.x, moving.x) * overlap(area.y, moving.y),
                                    dx * dx + dy * dy};
        if (!best || preference < *best) {
            best = preference;
            // Inside the area's edges, so within int range.
            placed = QPoint(int(x), int(y));
        }
    }
    return placed;
}

QSize frameSizeInQtPixels(QSize content, const QMargins& frameOnServer, qreal ratio)
{
    // Qt takes a size to the server's pixels rounded to the nearest. The
    // scale's quotients are not exact in binary: what lies within a
    // millionth of a whole pixel is that pixel.
    constexpr double Slack = 1e-6;
    const auto inQtPixels = [&](int length, int frame) {
        const int onServer = qRound(length * ratio) + frame;
        return int(std::ceil(onServer / ratio - Slack));
    };
    return {inQtPixels(content.width(), frameOnServer.left() + frameOnServer.right()),
            inQtPixels(content.height(), frameOnServer.top() + frameOnServer.bottom())};
}

} // namespace kelvaro::ui
