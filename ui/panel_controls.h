// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The panel's push buttons and its check box, as the form declares them: Qt's
// own, drawn in their window's panel style (panel_style.h), which fits their
// captions and focus frames into the design's fixed sizes under any style.

#include <QCheckBox>
#include <QPushButton>

namespace kelvaro::ui {

class PanelButton : public QPushButton {
    Q_OBJECT

public:
    explicit PanelButton(QWidget* parent = nullptr);
};

class PanelCheckBox : public QCheckBox {
    Q_OBJECT

public:
    explicit PanelCheckBox(QWidget* parent = nullptr);
};

} // namespace kelvaro::ui
