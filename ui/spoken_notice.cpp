// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/spoken_notice.h"

namespace kelvaro::ui {

SpokenNotice::SpokenNotice(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(0, 0);
    hide();
}

// Hidden and shown again, so that a notice repeated word for word, as two
// presses of "0" give, is said twice.
void SpokenNotice::say(const QString& text)
{
    text_ = text;
    hide();
    show();
    Q_EMIT said(text);
}

} // namespace kelvaro::ui
