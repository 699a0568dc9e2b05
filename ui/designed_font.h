// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Fonts as the form designs them: a family by name, which this machine may
// only have a stand-in for, and a size in pixels given by the widget's
// property "fontPixelSize" (Designer's fonts know only whole points).

#include <QString>

class QEvent;
class QWidget;

namespace kelvaro::ui {

// The installed family that fontconfig puts in place of the one named: the
// family itself when it is installed, else the first of its configured
// substitutes that is, else the name unchanged. Asking this way costs a
// substitution; letting Qt find out for a missing family sorts every font
// on the machine.
QString installedFamily(const QString& family);

// The family to lay a designed family's text out in: for a family whose
// usual substitutes set captions wider than the design leaves room for, a
// narrower stand-in we choose ("MS Sans Serif": Liberation Sans, which the
// package depends on), when it is installed; else installedFamily().
QString standInFamily(const QString& family);

// Gives the widget its designed pixel size, in the stand-in family.
// Widgets without the property keep their font.
void applyDesignedFont(QWidget& widget);

// Whether the event tells that the widget's designed pixel size was set,
// which a form sees before any of its controls exist.
bool isDesignedFontChange(const QEvent& event);

} // namespace kelvaro::ui
