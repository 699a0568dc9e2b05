#pragma once

// A top-level window whose close runs FormClose through the error guard. When
// FormClose fails, the report is shown and the window stays open; when the
// closing form is the application's main form, the application terminates.
// A form takes its designed font (see designed_font.h) the moment its pixel
// size is set, which setupUi does before it makes any control.

#include <QWidget>

namespace kelvaro::platform {

class Form : public QWidget {
public:
    using QWidget::QWidget;

    // When the session ends no one is there to answer a box: this runs
    // FormClose as a close would, and lets its error through to the caller.
    void CloseForSessionEnd() { FormClose(); }

protected:
    virtual void FormClose() {}
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

} // namespace kelvaro::platform
