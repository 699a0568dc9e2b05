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

DisabledPictureColours disabledPictureColours(const QColor& buttonFace)
{
    const QColor white(255, 255, 255);
    const double faceLuminance = relativeLuminance(buttonFace);
    const double enabled = std::max(contrastRatio(EnabledPictureFill, buttonFace),
                                    contrastRatio(EnabledPictureOutline, buttonFace));
    const double outlineContrast = std::min(contrastRatio(DesignedDisabledPicture.outline, white), enabled / 1.25);
    // The fill stands out as far below the outline as the design has it, on
    // the scale of contrasts, where ratios multiply.
    const double fillContrast = std::pow(outlineContrast, std::log(contrastRatio(DesignedDisabledPicture.fill, white))
                                                              / std::log(contrastRatio(DesignedDisabledPicture.outline, white)));
    // The grey of a relative luminance, by the sRGB transfer function.
    const auto grey = [](double luminance) {
        const double channel = luminance <= 0.0031308 ? luminance * 12.92
                                                      : 1.055 * std::pow(luminance, 1 / 2.4) - 0.055;
        return QColor::fromRgbF(float(channel), float(channel), float(channel));
    };
    const double darkerOutline = (faceLuminance + 0.05) / outlineContrast - 0.05;
    if (darkerOutline >= 0)
        return {grey((faceLuminance + 0.05) / fillContrast - 0.05), grey(darkerOutline)};
    return {grey(std::min(1.0, (faceLuminance + 0.05) * outlineContrast - 0.05)),
            grey((faceLuminance + 0.05) * fillContrast - 0.05)};
}

} // namespace kelvaro::ui
