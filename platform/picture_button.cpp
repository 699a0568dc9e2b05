#include "platform/picture_button.h"

#include <QEvent>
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
// keeps its whole face (bevel and picture) for its current state and only
// draws it anew when the state, size or pixel ratio changes.
void PictureButton::paintEvent(QPaintEvent*)
{
    const bool sunken = isDown() || isChecked();
    const Face key{currentPicture(), sunken, isEnabled(), size(), devicePixelRatioF()};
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
        const QPixmap& picture = pictureFor(key.picture);
        if (!picture.isNull()) {
            QRectF target(0, 0, PictureSize, PictureSize);
            target.moveCenter(QRectF(rect()).center());
            painter.drawPixmap(target.topLeft(), picture);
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
