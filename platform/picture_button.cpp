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
    cache_ = {};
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

    const QPixmap& picture = pictureFor(currentPicture());
    if (picture.isNull())
        return;
    QRectF target(0, 0, PictureSize, PictureSize);
    target.moveCenter(QRectF(rect()).center());
    painter.drawPixmap(target.topLeft(), picture);
}

// Each picture is drawn from the vectors once for the screen's pixel ratio,
// at that ratio's full resolution, and kept for the repaints that follow.
const QPixmap& PictureButton::pictureFor(Picture picture)
{
    const qreal ratio = devicePixelRatioF();
    if (ratio != cachedRatio_) {
        cache_ = {};
        cachedRatio_ = ratio;
    }
    const int index = static_cast<int>(picture);
    QPixmap& cached = cache_[static_cast<std::size_t>(index)];
    if (cached.isNull() && renderer_.isValid()) {
        cached = QPixmap((QSizeF(PictureSize, PictureSize) * ratio).toSize());
        cached.setDevicePixelRatio(ratio);
        cached.fill(Qt::transparent);
        QPainter painter(&cached);
        renderer_.setViewBox(QRectF(index * PictureSize, 0, PictureSize, PictureSize));
        renderer_.render(&painter, QRectF(0, 0, PictureSize, PictureSize));
    }
    return cached;
}

} // namespace kelvaro::platform
