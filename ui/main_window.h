#pragma once

// The main window, TForm1: a small always-on-top tool window captioned
// "Timer". Its look is the Designer form main_window.ui; this class holds the
// handlers that tie the controls to the seconds counter.
//
// How a click or a tick becomes a new display: every handler is connected
// through the error guard; it changes the counter (core/seconds_counter.h)
// and then calls updateCaption, which writes DisplayText(Seconds) into Label1
// and lets the label size itself to the text. Timer1 fires once for every
// second that passed since the window was created, running or not, so the
// display is refreshed every second; until that first refresh it shows its
// designed text " 88:88 ".
//
// F1 (the action CallHelp) and "Help" open the help viewer at the help
// file's contents; "About" names the program and its copyright.
//
// The window has two sizes. Compact shows only the top strip (the display
// and the two picture buttons); expanded shows every control. The counter
// cannot be started while expanded, nor the window expanded while running.

#include "platform/form.h"
#include "platform/timer.h"

#include <memory>

namespace Ui {
class TForm1;
}

namespace kelvaro::ui {

// The window has its expanded size.
extern bool Expanded;

// The settings file's full path, worked out once when the window is created.
extern QString DataFileName;

class TForm1 : public platform::Form {
public:
    // The clock is for tests; the program runs on the steady clock.
    explicit TForm1(platform::Timer::Clock clock = {});
    ~TForm1() override;

    void updateCaption();
    void Expand();
    void Unexpand();

protected:
    void FormClose() override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void Timer1Timer();
    void StartStopBtnClick();
    void ExpandBtnClick();
    void p10Click();
    void p1Click();
    void m1Click();
    void m10Click();
    void ZeroBtnClick();
    void SetBtnClick();
    void Help();
    void Button1Click();
    void Button3Click();

    void applyDesignedFonts();
    QSize compactSize() const;
    void setDisplayBackground(const QColor& colour);
    void updateAccessibleNames();

    std::unique_ptr<Ui::TForm1> ui;
    platform::Timer* Timer1 = nullptr;
};

// The process-wide main window; set as soon as its construction begins.
extern TForm1* Form1;

} // namespace kelvaro::ui
