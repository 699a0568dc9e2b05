// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/accessibility.h"

#include "ui/help/help_viewer.h"
#include "ui/main_window.h"
#include "ui/panel_accessibility.h"
#include "ui/picture_button.h"
#include "ui/spoken_notice.h"
#include "ui/time_display.h"

#include <QAccessibleWidget>

namespace kelvaro::ui {
namespace {

class PictureButtonAccessible : public QAccessibleWidget {
public:
    explicit PictureButtonAccessible(PictureButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = button()->isChecked();
        state.pressed = button()->isChecked();
        return state;
    }

    // Screen readers offer "Press" on a button, some "Toggle" on anything
    // that latches; both are one click.
    QStringList actionNames() const override
    {
        return {pressAction(), toggleAction()};
    }
    void doAction(const QString& actionName) override
    {
        if ((actionName == pressAction() || actionName == toggleAction()) && button()->isEnabled())
            button()->click();
    }
    QStringList keyBindingsForAction(const QString& actionName) const override
    {
        if (actionName == pressAction() && !button()->shortcut().isEmpty())
            return {button()->shortcut().toString(QKeySequence::NativeText)};
        return {};
    }

private:
    PictureButton* button() const { return static_cast<PictureButton*>(widget()); }
};

// A widget a screen reader knows by the text it shows:
// - the display is the window's status bar, the one place a screen reader
//   reads on command ("read status bar") without moving the focus; a change
//   of its name is not spoken, so the seconds going by are not read out;
// - a spoken notice is a notification, presented as it comes into view.
template <typename Shown>
class ShownTextAccessible : public QAccessibleWidget {
public:
    ShownTextAccessible(Shown* shown, QAccessible::Role role) : QAccessibleWidget(shown, role) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<Shown*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* accessibleFor(const QString&, QObject* object)
{
    if (auto* button = qobject_cast<PictureButton*>(object))
        return new PictureButtonAccessible(button);
    if (auto* display = qobject_cast<TimeDisplay*>(object))
        return new ShownTextAccessible(display, QAccessible::StatusBar);
    if (auto* notice = qobject_cast<SpokenNotice*>(object))
        return new ShownTextAccessible(notice, QAccessible::Notification);
    if (qobject_cast<MainWindow*>(object) || qobject_cast<HelpViewer*>(object))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return panelControlAccessible(object);
}

} // namespace

void installAccessibility()
{
    QAccessible::removeFactory(&accessibleFor);
    QAccessible::installFactory(&accessibleFor);
}

} // namespace kelvaro::ui
