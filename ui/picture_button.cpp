// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/picture_button.h"

#include "ui/display_colours.h"

#include <QEvent>
#include <QFile>
#include <QPainter>
#include <QStyleOptionButton>

namespace kelvaro::ui {
namespace {
constexpr int PictureSize = 14;
} // namespace

PictureButton::PictureButton(QWidget* parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
}

void PictureButton::setPictures(const QString& path)
{
    pictures_ = path;
    QFile file(path);
    source_ = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    renderer_.load(source_);
    face_ = QPixmap();
    update();
}

void PictureButton::setGreyedWhenDisabled(bool greyed)
{
    greyedWhenDisabled_ = greyed;
    face_ = QPixmap();
    update();
}

PictureButton::Picture PictureButton::currentPicture() const
{
    if (!isEnabled())
        return Picture::Disabled;
    if (isDown())
        return Picture::Pressed;
    if (isChecked())
        return Picture::Latched;
    return Picture::Up;
}

QSize PictureButton::sizeHint() const { return {41, 17}; }

// The display repaints every second and overlaps the buttons, so each button
// keeps its whole face (bevel and picture) for its current state and draws it
// anew, picture from the vectors at the screen's pixel ratio, only when the
// state, size or pixel ratio changes.
void PictureButton::paintEvent(QPaintEvent*)
{
    const bool sunken = isDown() || isChecked();
    const Face key{currentPicture(), sunken, size(), devicePixelRatioF()};
    if (!(key == faceKey_) || face_.isNull()) {
        faceKey_ = key;
        face_ = QPixmap((QSizeF(size()) * key.ratio).toSize());
        face_.setDevicePixelRatio(key.ratio);
        face_.fill(Qt::transparent);
        QPainter painter(&face_);
        QStyleOptionButton bevel;
        bevel.initFrom(this);
        bevel.state |= sunken ? QStyle::State_Sunken : QStyle::State_Raised;
        style()->drawControl(QStyle::CE_PushButtonBevel, &bevel, &painter, this);
        if (renderer_.isValid()) {
            const int index = static_cast<int>(key.picture);
            QRectF target(0, 0, PictureSize, PictureSize);
            target.moveCenter(QRectF(rect()).center());
            // The renderer draws the whole strip; the clip keeps the one cell.
            painter.setClipRect(target);
            const QRectF cell(index * PictureSize, 0, PictureSize, PictureSize);
            const DisabledPictureColours greys = key.picture == Picture::Disabled && greyedWhenDisabled_
                                                     ? disabledPictureColours(palette().color(QPalette::Button))
                                                     : DesignedDisabledPicture;
            if (greys == DesignedDisabledPicture) {
                renderer_.setViewBox(cell);
                renderer_.render(&painter, target);
            } else {
                // The strip names each colour of the grey picture; the
                // outline's goes by way of a mark, lest the new fill be
                // the designed outline's grey.
                const QByteArray mark("\x01");
                QByteArray recoloured = source_;
                recoloured.replace(DesignedDisabledPicture.outline.name().toLatin1(), mark)
                    .replace(DesignedDisabledPicture.fill.name().toLatin1(), greys.fill.name().toLatin1())
                    .replace(mark, greys.outline.name().toLatin1());
                QSvgRenderer disabled(recoloured);
                disabled.setViewBox(cell);
                disabled.render(&painter, target);
            }
        }
    }
    QPainter(this).drawPixmap(0, 0, face_);
}

void PictureButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        face_ = QPixmap();
    QAbstractButton::changeEvent(event);
}

} // namespace kelvaro::ui
