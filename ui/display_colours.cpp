// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/display_colours.h"

#include <algorithm>
#include <cmath>

namespace kelvaro::ui {
namespace {

// The sRGB transfer function undone: light is proportional to the linear
// value, not to the stored one.
double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double ratioOfLuminances(double first, double second)
{
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

} // namespace

double contrastRatio(const QColor& first, const QColor& second)
{
    return ratioOfLuminances(relativeLuminance(first), relativeLuminance(second));
}

QColor digitColour(const QColor& background)
{
    const double backgroundLuminance = relativeLuminance(background);
    const auto reaches = [backgroundLuminance](const QColor& colour) {
        return ratioOfLuminances(relativeLuminance(colour), backgroundLuminance) >= MinimumDigitContrast;
    };
    if (reaches(DesignedDigitColour))
        return DesignedDigitColour;

    // Outward from the designed shade, one step of green at a time, so the
    // first shade that reaches is the nearest. For any one background at most
    // one direction can reach: the lighter shades only on dark backgrounds,
    // the darker ones only on light backgrounds.
    const int designed = DesignedDigitColour.green();
    for (int step = 1; designed + step <= 255 || designed - step >= 1; ++step) {
        for (const int green : {designed + step, designed - step}) {
            if (green < 1 || green > 255)
                continue;
            const QColor shade(0, green, 0);
            if (reaches(shade))
                return shade;
        }
    }

    const QColor white(255, 255, 255);
    const QColor black(0, 0, 0);
    return contrastRatio(white, background) >= contrastRatio(black, background) ? white : black;
}

double disabledPictureOpacity(const QColor& buttonFace)
{
    const double faintest = contrastRatio(DisabledPictureColour, QColor(255, 255, 255));
    const QColor face = buttonFace.toRgb();
    const auto over = [&face](double opacity) {
        const auto mix = [opacity](double picture, double behind) {
            return picture * opacity + behind * (1 - opacity);
        };
        const QColor grey = DisabledPictureColour;
        return QColor::fromRgbF(float(mix(grey.redF(), face.redF())), float(mix(grey.greenF(), face.greenF())),
                                float(mix(grey.blueF(), face.blueF())));
    };
    if (contrastRatio(over(1), face) <= faintest)
        return 1;
    // The contrast falls steadily as the picture fades into the face.
    double low = 0;
    double high = 1;
    for (int step = 0; step < 20; ++step) {
        const double middle = (low + high) / 2;
        (contrastRatio(over(middle), face) <= faintest ? low : high) = middle;
    }
    return low;
}

} // namespace kelvaro::ui
