// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/panel_controls.h"

#include "ui/panel_style.h"

namespace kelvaro::ui {

PanelButton::PanelButton(QWidget* parent) : QPushButton(parent) { setStyle(PanelStyle::forWindowOf(*this)); }

PanelCheckBox::PanelCheckBox(QWidget* parent) : QCheckBox(parent) { setStyle(PanelStyle::forWindowOf(*this)); }

} // namespace kelvaro::ui
