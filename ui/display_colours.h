// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The colour of the display's digits, chosen so they stay readable on any
// background the theme or the running state gives the display.
//
// The digits are designed green, (0,128,0), and keep it wherever it stands at
// least 4.5:1 against the background (WCAG 2 contrast, the level asked of
// normal text): on white, on Windows-like light grey #f0f0f0 and on the
// yellow of a running count (4.78:1). Elsewhere they take the nearest shade
// of that green, (0,g,0) with g from 1 to 255, that reaches 4.5:1: lighter on
// dark backgrounds, darker on light ones. On #2e3436 (Adwaita dark) the
// designed green stands at only 2.46:1, so the digits turn to (0,180,0),
// 4.53:1; on Fusion's light #efefef it falls just short, 4.47:1, and darkens
// one step to (0,127,0). The shades stop at full-strength (0,255,0) because
// a lighter green would be mixed with white and read as a pale tint rather
// than the designed green. On the greys between #626262 and #747474 no shade
// reaches 4.5:1 (the brightest green is too close to them, the darkest not
// dark enough), and the digits take white or black, whichever stands out
// more: white, there.
//
// Only red, green and blue count; the display paints its background opaque.

#include <QColor>

namespace kelvaro::ui {

inline constexpr QColor DesignedDigitColour(0, 128, 0);
inline constexpr double MinimumDigitContrast = 4.5;

QColor digitColour(const QColor& background);

// WCAG 2 contrast ratio, (L1 + 0.05) / (L2 + 0.05) of the colours' relative
// luminances, lighter over darker: from 1 (equal) to 21 (black on white),
// the same whichever colour is given first.
double contrastRatio(const QColor& first, const QColor& second);

// A disabled picture is a light grey triangle, #cdcdcd, with a darker grey
// outline, #808080. On white, the face it was designed for, they stand out
// 1.59:1 and 3.95:1: the triangle reads as greyed out beside the bright
// enabled pictures and is still plainly seen. On any other face the picture
// keeps those two contrasts in greys of its own: darker ones on light faces
// (on #efefef the designed outline would come down to 3.5:1), lighter ones
// on dark faces, where the lighter grey becomes the triangle and the other
// its outline, so that the outline stays the darker. Where the enabled
// picture itself stands out little (mid greys), the disabled one stands out
// less, at four fifths of the enabled contrast at most.
struct DisabledPictureColours {
    QColor fill;
    QColor outline;
    bool operator==(const DisabledPictureColours&) const = default;
};
// The enabled start triangle's colours, as its strip (start_stop.svg) has them.
inline constexpr QColor EnabledPictureFill(0, 0xcc, 0);
inline constexpr QColor EnabledPictureOutline(0, 0x44, 0);
inline constexpr DisabledPictureColours DesignedDisabledPicture{QColor(0xcd, 0xcd, 0xcd), QColor(0x80, 0x80, 0x80)};
DisabledPictureColours disabledPictureColours(const QColor& buttonFace);

} // namespace kelvaro::ui
