#include "ui/main_window.h"

#include "core/seconds_counter.h"
#include "persistence/settings_file.h"
#include "platform/application.h"
#include "platform/designed_font.h"
#include "platform/error_report.h"
#include "platform/integer_conversion.h"
#include "ui_main_window.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>

namespace kelvaro::ui {

TForm1* Form1 = nullptr;
bool Expanded = false;
QString DataFileName;

namespace {

// Client areas at 96 dpi; the window manager adds its frame around them.
// The compact one is the top strip: the picture buttons end at 81 x 33, and
// the display, sized to the text, may be a pixel or two wider in the fonts
// that stand in for the designed one.
constexpr QSize StripSize(81, 33);
constexpr QSize ExpandedSize(133, 111);
const QString TypicalDisplayText = QStringLiteral(" 0:00:00");
// Where the window stands when no settings say otherwise (its frame's corner).
constexpr QPoint DesignedPosition(1257, 122);

const QColor RunningBackground(255, 255, 0);

const QString AboutText = QStringLiteral("Kelvaro, Copyright \u00a9 2026 the Kelvaro developers.");

core::SecondsCounter& counter() { return core::TheCounter(); }

} // namespace

TForm1::TForm1(platform::Timer::Clock clock)
    : platform::Form(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint
                                  | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TForm1>())
{
    Form1 = this;
    ui->setupUi(this);
    applyDesignedFonts();
    setBackgroundRole(QPalette::Button);
    ui->Label1->setBackgroundRole(QPalette::Window);
    setDisplayBackground(palette().color(QPalette::Button));
    ui->Label1->fitToText();
    ui->Label1->clipToUncoveredPart();
    move(DesignedPosition);

    using platform::ConnectGuarded;
    ConnectGuarded(ui->StartStopBtn, &QAbstractButton::clicked, this, &TForm1::StartStopBtnClick);
    ConnectGuarded(ui->ExpandBtn, &QAbstractButton::clicked, this, &TForm1::ExpandBtnClick);
    ConnectGuarded(ui->p10, &QAbstractButton::clicked, this, &TForm1::p10Click);
    ConnectGuarded(ui->p1, &QAbstractButton::clicked, this, &TForm1::p1Click);
    ConnectGuarded(ui->m1, &QAbstractButton::clicked, this, &TForm1::m1Click);
    ConnectGuarded(ui->m10, &QAbstractButton::clicked, this, &TForm1::m10Click);
    ConnectGuarded(ui->ZeroBtn, &QAbstractButton::clicked, this, &TForm1::ZeroBtnClick);
    ConnectGuarded(ui->SetBtn, &QAbstractButton::clicked, this, &TForm1::SetBtnClick);
    ConnectGuarded(ui->Button1, &QAbstractButton::clicked, this, &TForm1::Button1Click);
    ConnectGuarded(ui->Button3, &QAbstractButton::clicked, this, &TForm1::Button3Click);
    ConnectGuarded(ui->CallHelp, &QAction::triggered, this, &TForm1::Help);

    Timer1 = new platform::Timer(this, std::chrono::seconds(1), std::move(clock));
    Timer1->setObjectName(QStringLiteral("Timer1"));
    ConnectGuarded(Timer1, &platform::Timer::timeout, this, &TForm1::Timer1Timer);

    platform::RunGuarded([this] { FormCreate(); });
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}

// Without a settings file the display keeps its designed text until the
// first tick; so it does when the file fails to load.
void TForm1::FormCreate()
{
    counter().Reset();
    Unexpand();
    DataFileName = persistence::WorkOutDataFileName();
    if (const auto window = persistence::LoadSettings(DataFileName, counter())) {
        move(window->left, window->top);
        if (window->countDown == 1)
            ui->CountDownChk->setChecked(true);
        updateCaption();
    }
}

// A failed save raises its error, which abandons the close.
void TForm1::FormClose()
{
    persistence::SaveSettings(DataFileName, counter().Seconds,
                              {x(), y(), ui->CountDownChk->isChecked() ? 1 : 0});
}

void TForm1::Timer1Timer()
{
    counter().Tick(ui->CountDownChk->isChecked());
    updateCaption();
}

void TForm1::StartStopBtnClick()
{
    if (counter().Running) {
        counter().Running = false;
        setDisplayBackground(palette().color(QPalette::Button));
        ui->StartStopBtn->setChecked(false);
        ui->ExpandBtn->setEnabled(true);
    } else {
        counter().Running = true;
        setDisplayBackground(RunningBackground);
        ui->StartStopBtn->setChecked(true);
        ui->ExpandBtn->setEnabled(false);
    }
    updateAccessibleNames();
}

void TForm1::ExpandBtnClick()
{
    if (Expanded)
        Unexpand();
    else
        Expand();
}

void TForm1::p10Click()
{
    counter().AddTenMinutes();
    updateCaption();
}

void TForm1::p1Click()
{
    counter().AddOneMinute();
    updateCaption();
}

void TForm1::m1Click()
{
    counter().SubtractOneMinute();
    updateCaption();
}

void TForm1::m10Click()
{
    counter().SubtractTenMinutes();
    updateCaption();
}

void TForm1::ZeroBtnClick()
{
    counter().Zero();
    updateCaption();
}

// A field that is not a number raises the conversion error before anything
// changes; the fields keep what was typed either way.
void TForm1::SetBtnClick()
{
    const std::int32_t hours = platform::StrToInt(ui->hhEdt->text());
    const std::int32_t minutes = platform::StrToInt(ui->mmEdt->text());
    const std::int32_t seconds = platform::StrToInt(ui->ssEdt->text());
    counter().SetFromFields(hours, minutes, seconds);
    updateCaption();
}

// The form's own font is in place before its controls are made (see
// platform::Form), so each control lays its text out once, in the designed
// font.
void TForm1::applyDesignedFonts()
{
    for (QWidget* widget : findChildren<QWidget*>())
        platform::ApplyDesignedFont(*widget);
}

void TForm1::Help() { platform::TheApplication().HelpJump(this); }

void TForm1::Button1Click() { platform::TheApplication().HelpJump(this); }

// Modal, centred on the screen; the one-second timer goes on underneath.
void TForm1::Button3Click()
{
    QMessageBox about(QMessageBox::Information, QStringLiteral("Information"), AboutText,
                      QMessageBox::Ok, this);
    about.adjustSize();
    const QRect screenArea = screen()->availableGeometry();
    about.move(screenArea.center() - QPoint(about.width() / 2, about.height() / 2));
    about.exec();
}

// Every tick refreshes the display, running or not; an unchanged text is
// left alone, so a stopped timer repaints nothing.
void TForm1::updateCaption()
{
    const QString text = QString::fromStdString(core::DisplayText(counter().Seconds));
    const QString shown = ui->Label1->text();
    if (text == shown)
        return;
    ui->Label1->setText(text);
    // The display's font is monospaced: only a change of length changes its
    // size, and laying the text out anew every second would be wasted.
    if (text.size() != shown.size())
        ui->Label1->fitToText();
}

void TForm1::Expand()
{
    if (counter().Running)
        return;
    Expanded = true;
    ui->StartStopBtn->setEnabled(false);
    setFixedSize(ExpandedSize);
    const core::Fields fields = core::SplitIntoFields(counter().Seconds);
    ui->hhEdt->setText(QString::fromStdString(fields.hours));
    ui->mmEdt->setText(QString::fromStdString(fields.minutes));
    ui->ssEdt->setText(QString::fromStdString(fields.seconds));
    updateAccessibleNames();
}

void TForm1::Unexpand()
{
    Expanded = false;
    ui->StartStopBtn->setEnabled(true);
    setFixedSize(compactSize());
    updateAccessibleNames();
}

// The window comes up with the first control of the tab order focused, the
// unseen "+10" in the compact size, so the keyboard works at once.
bool TForm1::event(QEvent* event)
{
    const bool handled = platform::Form::event(event);
    if (event->type() == QEvent::WindowActivate && !focusWidget())
        ui->p10->setFocus(Qt::ActiveWindowFocusReason);
    return handled;
}

// Enter presses the focused push button as Space does; buttons outside a
// dialog leave Enter to their window.
void TForm1::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    auto* button = qobject_cast<QPushButton*>(focusWidget());
    if (enter && button && event->modifiers() == Qt::NoModifier) {
        button->click();
        return;
    }
    platform::Form::keyPressEvent(event);
}

QSize TForm1::compactSize() const
{
    const int displayWidth = ui->Label1->fontMetrics().horizontalAdvance(TypicalDisplayText)
                             + 2 * ui->Label1->margin();
    return {std::max(StripSize.width(), displayWidth), StripSize.height()};
}

void TForm1::setDisplayBackground(const QColor& colour)
{
    QPalette palette = ui->Label1->palette();
    palette.setColor(QPalette::Window, colour);
    ui->Label1->setPalette(palette);
}

// A screen reader names the picture buttons by what a click does now.
void TForm1::updateAccessibleNames()
{
    ui->StartStopBtn->setAccessibleName(counter().Running ? QStringLiteral("Stop")
                                                         : QStringLiteral("Start"));
    ui->ExpandBtn->setAccessibleName(Expanded ? QStringLiteral("Collapse")
                                             : QStringLiteral("Expand"));
}

} // namespace kelvaro::ui
