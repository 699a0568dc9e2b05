// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/panel_accessibility.h"

#include "ui/main_window.h"

#include <QAccessibleWidget>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace kelvaro::ui {
namespace {

// Answers a screen reader's questions about the controls that are direct children of the main
// window. panelControlAccessible() picks an interface by the control's type; the button and field
// classes share a base that asks the window through shows() whether the control is in view. State,
// names and values are read from the widget at each query, so a fold or an edited text shows in
// the next answer. Requests to press or edit go back through the widget's own click() and
// setText(), so its usual signals reach the program.
const QString OutOfViewNote = QStringLiteral("Out of view while the window is folded; Alt+E unfolds it.");

// A caption's "&&" is one ampersand; a single one marks the mnemonic.
QString withoutMnemonicMark(const QString& caption)
{
    // Skipping one ampersand and appending whatever follows handles both cases: "&Set" gives "Set"
    // and "A && B" gives "A & B". A trailing ampersand has nothing after it and is kept.
    QString text;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&') && i + 1 < caption.size())
            ++i;
        text.append(caption[i]);
    }
    return text;
}

class PanelControlAccessible : public QAccessibleWidget {
public:
    PanelControlAccessible(QWidget* control, QAccessible::Role role) : QAccessibleWidget(control, role) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.offscreen = isOutOfView();
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        const QString text = QAccessibleWidget::text(kind);
        if (kind != QAccessible::Description || !isOutOfView())
            return text;
        // The note goes ahead of the control's own description, and the space is added only when
        // there is one to separate.
        return text.isEmpty() ? OutOfViewNote : OutOfViewNote + QLatin1Char(' ') + text;
    }

protected:
    bool isOutOfView() const
    {
        // A control whose parent is not a MainWindow counts as in view, so the cast's null is an
        // ordinary answer here.
        const auto* window = qobject_cast<const MainWindow*>(widget()->parentWidget());
        return window && !window->shows(*widget());
    }
};

class PanelButtonAccessible : public PanelControlAccessible {
public:
    explicit PanelButtonAccessible(QAbstractButton* button, QAccessible::Role role = QAccessible::Button)
        : PanelControlAccessible(button, role)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        // An accessible name set on the button wins over its caption; QAccessibleWidget itself
        // does not read a button's caption.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty())
            return withoutMnemonicMark(button()->text());
        return PanelControlAccessible::text(kind);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = PanelControlAccessible::state();
        state.pressed = button()->isDown();
        if (button()->isCheckable()) {
            state.checkable = true;
            state.checked = button()->isChecked();
        }
        return state;
    }

    QStringList actionNames() const override
    {
        // The name offered here and the one doAction() compares both come from clickAction(), so
        // they agree even if the button becomes checkable later.
        return QStringList{clickAction()} + PanelControlAccessible::actionNames();
    }
    void doAction(const QString& actionName) override
    {
        if (actionName == clickAction()) {
            // A disabled button uses up its own action without effect; only other action names go
            // on to the base.
            if (button()->isEnabled())
                button()->click();
            return;
        }
        PanelControlAccessible::doAction(actionName);
    }

private:
    QString clickAction() const { return button()->isCheckable() ? toggleAction() : pressAction(); }
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

class PanelFieldAccessible : public PanelControlAccessible,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
public:
    explicit PanelFieldAccessible(QLineEdit* field) : PanelControlAccessible(field, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast must come before the conversion to void*: each base sits at its own offset in
        // the object, and a void* can no longer be adjusted.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return PanelControlAccessible::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return field()->text();
        return PanelControlAccessible::text(kind);
    }
    void setText(QAccessible::Text kind, const QString& text) override
    {
        if (kind == QAccessible::Value && !field()->isReadOnly())
            field()->setText(text);
        else
            PanelControlAccessible::setText(kind, text);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = PanelControlAccessible::state();
        state.editable = !field()->isReadOnly();
        state.readOnly = field()->isReadOnly();
        state.selectableText = true;
        return state;
    }

    // Text
    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        // A line edit has at most one selection, so only index 0 can name it. Without a selection
        // selectionStart() is -1, hence the check, which leaves the empty range 0 to 0.
        if (index == 0 && field()->hasSelectedText()) {
            *start = int(field()->selectionStart());
            *end = int(field()->selectionEnd());
        }
    }
    int selectionCount() const override { return field()->hasSelectedText() ? 1 : 0; }
    // With room for one selection only, adding one replaces the one there.
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index == 0)
            field()->deselect();
    }
    void setSelection(int index, int start, int end) override
    {
        // Qt takes a start and a length where this interface gives an end: 2 to 5 becomes start 2,
        // length 3.
        if (index == 0)
            field()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return field()->cursorPosition(); }
    void setCursorPosition(int position) override { field()->setCursorPosition(position); }
    QString text(int start, int end) const override { return field()->text().mid(start, end - start); }
    int characterCount() const override { return int(field()->text().size()); }
    // Where the field draws the character, taking the text as unscrolled,
    // which a field as short as a count's is.
    QRect characterRect(int offset) const override
    {
        const QString text = field()->text();
        // The position after the last character is a valid cursor place but has no character, so
        // it gets an empty rectangle.
        if (offset < 0 || offset >= text.size())
            return {};
        const QFontMetrics metrics = field()->fontMetrics();
        const QRect area = field()->contentsRect().marginsRemoved(field()->textMargins()).adjusted(2, 0, -2, 0);
        const int width = metrics.horizontalAdvance(text);
        int left = area.left();
        // right() is the last pixel inside, hence the 1. With an area from 2 to 57, 56 wide, and a
        // text 30 wide, right alignment starts at 28 and centring at 15.
        if (field()->alignment() & Qt::AlignRight)
            left = area.right() + 1 - width;
        else if (field()->alignment() & Qt::AlignHCenter)
            left = area.left() + (area.width() - width) / 2;
        const QRect character(left + metrics.horizontalAdvance(text.left(offset)), area.top(),
                              metrics.horizontalAdvance(text.at(offset)), area.height());
        // Screen coordinates are expected, and offsetAtPoint() compares its point with them.
        return QRect(field()->mapToGlobal(character.topLeft()), character.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        for (int offset = 0; offset < characterCount(); ++offset)
            if (characterRect(offset).contains(point))
                return offset;
        // A point in the field's blank part, or any point when the field is empty, is on no
        // character.
        return -1;
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override
    {
        *start = 0;
        *end = characterCount();
        // The whole text is reported as one run without attributes, whatever the offset asked for.
        return {};
    }

    // Editable text
    void deleteText(int start, int end) override { replaceText(start, end, {}); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    // Deleting and inserting are replacements with an empty text or an empty range, so this one
    // read-only check covers all three. Replacing 0 to 2 of "12:34" with "07" gives "07:34".
    // setText() emits textChanged but not textEdited, and moves the cursor to the end.
    void replaceText(int start, int end, const QString& text) override
    {
        if (!field()->isReadOnly())
            field()->setText(field()->text().replace(start, end - start, text));
    }

private:
    QLineEdit* field() const { return static_cast<QLineEdit*>(widget()); }
};

} // namespace

QAccessibleInterface* panelControlAccessible(QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    // isOutOfView() asks the direct parent, so the same parent is required here; a control nested
    // deeper gets null, as does a null object.
    if (!widget || !qobject_cast<MainWindow*>(widget->parentWidget()))
        return nullptr;
    if (auto* box = qobject_cast<QCheckBox*>(object))
        return new PanelButtonAccessible(box, QAccessible::CheckBox);
    if (auto* button = qobject_cast<QPushButton*>(object))
        return new PanelButtonAccessible(button);
    if (auto* field = qobject_cast<QLineEdit*>(object))
        return new PanelFieldAccessible(field);
    return nullptr;
}

} // namespace kelvaro::ui
