#pragma once

// A top-level window whose close runs FormClose through the error guard. When
// FormClose fails, the report is shown and the window stays open; when the
// closing form is the application's main form, the application terminates.

#include <QWidget>

namespace kelvaro::platform {

class Form : public QWidget {
public:
    using QWidget::QWidget;

protected:
    virtual void FormClose() {}
    void closeEvent(QCloseEvent* event) override;
};

} // namespace kelvaro::platform
