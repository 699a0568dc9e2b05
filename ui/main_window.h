#pragma once

// The main window, TForm1: a small always-on-top tool window captioned
// "Timer" that shows the counter as H:MM:SS.
//
// How a tick becomes a new display: Timer1 fires every second from the
// window's creation; Timer1Timer applies the counter's Tick and then
// updateCaption writes DisplayText(Seconds) into Label1. Until that first
// refresh, Label1 keeps its designed text " 88:88 ".

#include "platform/form.h"

class QLabel;
class QTimer;

namespace kelvaro::ui {

class TForm1 : public platform::Form {
public:
    TForm1();
    ~TForm1() override;

    void updateCaption();

protected:
    void FormClose() override;

private:
    void FormCreate();
    void Timer1Timer();

    QLabel* Label1;
    QTimer* Timer1;
};

// The process-wide main window; set as soon as its construction begins.
extern TForm1* Form1;

} // namespace kelvaro::ui
