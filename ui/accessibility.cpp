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

// The display is the window's status bar: the one place a screen reader
// reads on command ("read status bar") without moving the focus. Its name
// is the time shown; a change of it is not spoken, so the seconds going by
// are not read out.
class TimeDisplayAccessible : public QAccessibleWidget {
public:
    explicit TimeDisplayAccessible(TimeDisplay* display) : QAccessibleWidget(display, QAccessible::StatusBar) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<TimeDisplay*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

class SpokenNoticeAccessible : public QAccessibleWidget {
public:
    explicit SpokenNoticeAccessible(SpokenNotice* notice) : QAccessibleWidget(notice, QAccessible::Notification) {}

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return static_cast<SpokenNotice*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* accessibleFor(const QString&, QObject* object)
{
    if (auto* button = qobject_cast<PictureButton*>(object))
        return new PictureButtonAccessible(button);
    if (auto* display = qobject_cast<TimeDisplay*>(object))
        return new TimeDisplayAccessible(display);
    if (auto* notice = qobject_cast<SpokenNotice*>(object))
        return new SpokenNoticeAccessible(notice);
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
