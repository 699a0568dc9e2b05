// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A picture button that latches, for the window's start/stop and expand
// buttons. It shows one of four pictures by its state: up, disabled, pressed
// (while the mouse is held on it) and latched. The pictures come from one SVG
// strip of four square cells side by side, drawn as vectors so they stay
// crisp at any pixel density. A strip whose disabled picture is the grey one
// is marked greyedWhenDisabled: that picture takes the greys that stand out
// from the button's face as the designed ones do on white, so that it reads
// as greyed out, and is seen, on dark faces too (display_colours.h).
//
// It is a checkable button: each click toggles the latched state before the
// clicked() handlers run, and a second click releases it. It never takes the
// keyboard focus: its shortcut, if it has one, presses it from the keyboard,
// and accessibility.h makes a screen reader's actions click it too.

#include <QAbstractButton>
#include <QPixmap>
#include <QSvgRenderer>

namespace kelvaro::ui {

class PictureButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(QString pictures READ pictures WRITE setPictures)
    Q_PROPERTY(bool greyedWhenDisabled READ isGreyedWhenDisabled WRITE setGreyedWhenDisabled)

public:
    enum class Picture { Up = 0, Disabled = 1, Pressed = 2, Latched = 3 };
    Q_ENUM(Picture)

    explicit PictureButton(QWidget* parent = nullptr);

    // The resource path of the SVG strip.
    QString pictures() const { return pictures_; }
    void setPictures(const QString& path);

    bool isGreyedWhenDisabled() const { return greyedWhenDisabled_; }
    void setGreyedWhenDisabled(bool greyed);

    // Which of the four pictures the button shows now.
    Picture currentPicture() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Face {
        Picture picture = Picture::Up;
        bool sunken = false;
        QSize size;
        qreal ratio = 0;
        bool operator==(const Face&) const = default;
    };

    QString pictures_;
    QByteArray source_;
    bool greyedWhenDisabled_ = false;
    QSvgRenderer renderer_;
    Face faceKey_;
    QPixmap face_;
};

} // namespace kelvaro::ui
