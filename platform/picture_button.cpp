#include "platform/picture_button.h"

#include <QPainter>
#include <QStyleOptionButton>

namespace kelvaro::platform {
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
    renderer_.load(path);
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

void PictureButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionButton bevel;
    bevel.initFrom(this);
    bevel.state |= (isDown() || isChecked()) ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawControl(QStyle::CE_PushButtonBevel, &bevel, &painter, this);

    if (!renderer_.isValid())
        return;
    const int index = static_cast<int>(currentPicture());
    renderer_.setViewBox(QRectF(index * PictureSize, 0, PictureSize, PictureSize));
    QRectF target(0, 0, PictureSize, PictureSize);
    target.moveCenter(QRectF(rect()).center());
    // The renderer draws the whole strip; the clip keeps the one cell.
    painter.setClipRect(target);
    renderer_.render(&painter, target);
}

} // namespace kelvaro::platform
