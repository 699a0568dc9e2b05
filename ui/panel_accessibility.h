// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What a screen reader is told about the main window's panel: the Help
// button, the adjustment buttons, the three fields with "Set", "Count down"
// and "About". In the compact size the window shows only its top strip, yet
// these controls stay enabled and in the Tab order, so the focus can rest on
// one the user cannot see. There each of them reports that it is not
// showing, and its description begins by saying it is out of view and how
// to bring it into view. Otherwise they read as Qt's own buttons, check box
// and line edits do: same roles, names, states and actions, and a field's
// text can be read and edited.

class QAccessibleInterface;
class QObject;

namespace kelvaro::ui {

// The interface for a control of the main window's panel, or none for any
// other object.
QAccessibleInterface* panelControlAccessible(QObject* object);

} // namespace kelvaro::ui
