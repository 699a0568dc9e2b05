// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/main_window.h"

#include "core/integer_conversion.h"
#include "persistence/settings_file.h"
#include "platform/files/io_error.h"
#include "ui/designed_font.h"
#include "ui/display_colours.h"
#include "ui/error_report.h"
#include "ui/help/help_viewer.h"
#include "ui/panel_fields.h"
#include "ui/spoken_notice.h"
#include "ui/window_frame.h"
#include "ui_main_window.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>

#include <exception>

namespace kelvaro::ui {
namespace {

// Client areas at 96 dpi; the window manager adds its frame around them.
// The compact one is the top strip, where the picture buttons end; both
// are as wide as the display where its text is wider.
constexpr QSize StripSize(81, 33);
constexpr QSize ExpandedSize(133, 111);
// Where the window stands when no settings say otherwise (its frame's corner).
constexpr QPoint DesignedPosition(1257, 122);

const QColor RunningBackground(255, 255, 0);

const QString AboutText = QStringLiteral("Kelvaro, Copyright \u00a9 2026 the Kelvaro developers.");

// A field's text as a number; one that is not raises the conversion error.
std::int32_t fieldValue(const QLineEdit& field)
{
    const QString text = field.text();
    const std::u16string_view characters(QStringView(text).utf16(), std::size_t(text.size()));
    if (const auto value = core::tryParseInteger(characters))
        return *value;
    throw platform::ConversionError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

// A screen reader is told of every change of a name, so an unchanged one
// is left alone.
void setAccessibleNameOf(QWidget& widget, const QString& name)
{
    if (widget.accessibleName() != name)
        widget.setAccessibleName(name);
}

} // namespace

MainWindow::MainWindow(const persistence::SettingsLocation& settingsFile, const QString& helpFile,
                       platform::Timer::Clock clock, ProgramEndLink endLink)
    : QWidget(nullptr, WindowFrame::windowFlags()),
      ui_(std::make_unique<Ui::MainWindow>()),
      snapshot_(settingsFile, clock ? clock : platform::Timer::Clock(&platform::BootClock::now)),
      helpFile_(helpFile),
      endLink_(std::move(endLink)),
      programName_(QCoreApplication::applicationName())
{
    ui_->setupUi(this);
    applyDesignedFonts();
    setBackgroundRole(QPalette::Button);
    ui_->display->setBackgroundRole(QPalette::Window);
    // The picture buttons end one pixel into the Help button beside them;
    // stacked over it, they keep all of it out of the compact strip.
    ui_->startStopButton->raise();
    ui_->expandButton->raise();
    ui_->display->fitToText();
    ui_->display->clipToUncoveredPart();
    stripCover_ = new QWidget(this);
    stripCover_->setAutoFillBackground(true);
    stripCover_->setBackgroundRole(QPalette::Button);
    stripCover_->raise(); // over the panel; render() runs every second, so not there
    stripCover_->hide();
    notice_ = new SpokenNotice(this);
    fields_ = new PanelFields(*this, *ui_->addTenButton, *ui_->setButton);

    tickTimer_ = new platform::Timer(this, std::chrono::seconds(1), std::move(clock));
    connectControls();

    const persistence::LoadedSettings loaded = restoreSettings();
    const auto& settings = loaded.settings;
    frame_ = new WindowFrame(*this, settings ? QPoint(settings->left, settings->top) : DesignedPosition, StripSize);
    connect(frame_, &WindowFrame::userPlaceChanged, this, [this] { runGuarded([this] { render(); }); });
    formReady_ = true;
    // The snapshot has the settings with the window's place from here on:
    // an end that comes before the window is shown, or while the box below
    // is open, saves them as loaded.
    render();
    if (endLink_.saveOnEnd)
        endLink_.saveOnEnd([this] { return save(SaveReason::End); });
    try {
        if (loaded.error)
            showException(*loaded.error);
    } catch (...) {
        if (endLink_.saveOnEnd)
            endLink_.saveOnEnd({});
        throw;
    }
}

// The end's save reaches into this window: it is taken back first, after
// a save running on another thread has finished.
MainWindow::~MainWindow()
{
    if (endLink_.saveOnEnd)
        endLink_.saveOnEnd({});
}

// The form's own font is in place before its controls are made (see
// event()), so each control lays its text out once, in the designed font.
void MainWindow::applyDesignedFonts()
{
    for (QWidget* widget : findChildren<QWidget*>())
        applyDesignedFont(*widget);
}

void MainWindow::connectControls()
{
    // Guarded by hand: the guarded connect passes no arguments on.
    connect(tickTimer_, &platform::Timer::ticked, this,
            [this](std::int64_t count) { runGuarded([this, count] { tick(count); }); });
    connectGuarded(ui_->startStopButton, &QAbstractButton::clicked, this, &MainWindow::toggleRunning);
    connectGuarded(ui_->expandButton, &QAbstractButton::clicked, this, &MainWindow::toggleExpanded);
    connectGuarded(ui_->helpButton, &QAbstractButton::clicked, this, &MainWindow::showHelp);
    connectGuarded(ui_->helpAction, &QAction::triggered, this, &MainWindow::showHelp);
    connectGuarded(ui_->aboutButton, &QAbstractButton::clicked, this, &MainWindow::showAbout);
    connectGuarded(ui_->countDownBox, &QAbstractButton::toggled, this, &MainWindow::render);

    using core::SecondsCounter;
    const std::pair<QAbstractButton*, Operation> adjustments[] = {
        {ui_->addTenButton, &SecondsCounter::addTenMinutes},
        {ui_->addOneButton, &SecondsCounter::addOneMinute},
        {ui_->subtractOneButton, &SecondsCounter::subtractOneMinute},
        {ui_->subtractTenButton, &SecondsCounter::subtractTenMinutes},
        {ui_->zeroButton, &SecondsCounter::zero},
        {ui_->setButton, [this](SecondsCounter& counter) { setFromFields(counter); }},
    };
    for (const auto& [button, operation] : adjustments)
        connectGuarded(button, &QAbstractButton::clicked, this, [this, operation = operation] { adjust(operation); });
}

// Without a settings file the display keeps its designed text until the
// first tick; so it does when the file fails to load, though a count read
// before the failure is kept. The failure is reported once the state is
// shown.
persistence::LoadedSettings MainWindow::restoreSettings()
{
    persistence::removeAbandonedSaves(snapshot_.path());
    persistence::LoadedSettings loaded = persistence::loadSettings(snapshot_.path());
    if (loaded.seconds)
        counter_ = core::SecondsCounter(*loaded.seconds);
    if (const auto& settings = loaded.settings) {
        ui_->countDownBox->setChecked(settings->countDown == 1);
        displayShowsCount_ = true;
    }
    return loaded;
}

// render() is the snapshot's one writer; on the window's thread it runs
// once more so that the save holds the state of this moment. An end from
// another thread takes the snapshot as the window last left it, with the
// ticks it has missed since. A close's failure is told once the end has let
// go, so that an end coming meanwhile (a signal while the box is open) is
// not held up by it.
bool MainWindow::save(SaveReason reason)
{
    std::exception_ptr failure;
    const auto write = [this, reason, &failure] {
        try {
            if (reason != SaveReason::End) {
                frame_->takeUsersMove();
                render();
            }
            snapshot_.save();
            return true;
        } catch (...) {
            failure = std::current_exception();
            return false;
        }
    };
    const bool saved = reason == SaveReason::Close && endLink_.closeThrough ? endLink_.closeThrough(write) : write();
    if (failure)
        tellWhySaveFailed(reason, failure);
    return saved;
}

void MainWindow::tellWhySaveFailed(SaveReason reason, const std::exception_ptr& failure) const
{
    if (reason == SaveReason::Close)
        runGuarded([&failure] { std::rethrow_exception(failure); });
    else
        sayOnStandardError(programName_, failure);
}

void MainWindow::comeForward(const std::function<bool()>& activate)
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    if (!activate || !activate())
        activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!save(SaveReason::Close)) {
        event->ignore();
        return;
    }
    event->accept();
    Q_EMIT closed();
}

persistence::Settings MainWindow::currentSettings() const
{
    const QPoint place = frame_->userPlace();
    return {counter_.seconds(), place.x(), place.y(), ui_->countDownBox->isChecked() ? 1 : 0};
}

// The strip, and the panel, are as wide as they were designed or as the
// display's text, whichever is wider.
QSize MainWindow::contentSize() const
{
    const QSize designed = expanded_ ? ExpandedSize : StripSize;
    return {std::max(designed.width(), ui_->display->x() + ui_->display->textEnd()), designed.height()};
}

// Outside the strip, a compact window shows the panel's edges: below the
// strip where the window manager keeps the window taller (KWin, sway), and
// the Help button beside the picture buttons where the display's text
// widens the strip. Both are covered, and clicks there reach nothing.
void MainWindow::coverOutsideTheStrip()
{
    // render() runs every second: the cover, and the display's clip, change
    // only with what they are laid for.
    const StripCoverPlan plan{expanded_, size(), ui_->display->geometry()};
    if (stripCoverPlan_ == plan)
        return;
    stripCoverPlan_ = plan;
    const QRegion outside = expanded_ ? QRegion()
                                      : QRegion(rect()) - QRect(QPoint(0, 0), StripSize)
                                            - ui_->display->geometry().intersected(QRect(0, 0, width(), 16));
    const bool covering = !outside.isEmpty();
    if (covering == !stripCover_->isHidden() && (!covering || stripCover_->mask() == outside))
        return;
    if (covering) {
        stripCover_->setGeometry(rect());
        stripCover_->setMask(outside);
    }
    stripCover_->setVisible(covering);
    ui_->display->clipToUncoveredPart();
}

void MainWindow::apply(const Operation& operation)
{
    operation(counter_);
    displayShowsCount_ = true;
    render();
}

// A change by the user is said: the new time.
void MainWindow::adjust(const Operation& operation)
{
    apply(operation);
    notice_->say(spokenCount());
}

// However many seconds a late wake-up brings, they are one step: one
// render, and one notice when a count down reaches zero among them.
void MainWindow::tick(std::int64_t count)
{
    const bool countingDown = ui_->countDownBox->isChecked();
    const bool beforeZero = counter_.seconds() > 0;
    apply([countingDown, count](core::SecondsCounter& counter) { counter.advance(count, countingDown); });
    if (countingDown && beforeZero && counter_.seconds() == 0)
        notice_->say(QStringLiteral("The count down reached %1").arg(spokenCount()));
}

// A field that is not a number raises the conversion error before anything
// changes; the fields keep what was typed either way.
void MainWindow::setFromFields(core::SecondsCounter& counter) const
{
    const std::int32_t hours = fieldValue(fields_->hours());
    const std::int32_t minutes = fieldValue(fields_->minutes());
    const std::int32_t seconds = fieldValue(fields_->seconds());
    counter.setFromFields(hours, minutes, seconds);
}

void MainWindow::toggleRunning() { setRunning(!counter_.isRunning()); }

void MainWindow::setRunning(bool running)
{
    if (running)
        counter_.start();
    else
        counter_.stop();
    render();
    if (!running)
        notice_->say(QStringLiteral("Stopped at %1").arg(spokenCount()));
    else if (ui_->countDownBox->isChecked())
        notice_->say(QStringLiteral("Started counting down"));
    else
        notice_->say(QStringLiteral("Started"));
}

void MainWindow::toggleExpanded()
{
    if (expanded_)
        collapse();
    else
        expand();
}

void MainWindow::expand()
{
    const bool unfolding = !expanded_ && !counter_.isRunning();
    if (unfolding) {
        expanded_ = true;
        const core::Fields fields = core::splitIntoFields(counter_.seconds());
        fields_->hours().setText(QString::fromStdString(fields.hours));
        fields_->minutes().setText(QString::fromStdString(fields.minutes));
        fields_->seconds().setText(QString::fromStdString(fields.seconds));
    }
    render();
    if (unfolding) {
        tellWhatShows();
        notice_->say(QStringLiteral("Unfolded"));
    }
}

void MainWindow::collapse()
{
    const bool folding = expanded_;
    expanded_ = false;
    render();
    if (folding) {
        tellWhatShows();
        notice_->say(QStringLiteral("Folded"));
    }
}

bool MainWindow::shows(const QWidget& control) const { return expanded_ || isInTheStrip(control); }

bool MainWindow::isInTheStrip(const QWidget& control) const
{
    return &control == ui_->display || &control == ui_->startStopButton || &control == ui_->expandButton;
}

// A screen reader learns that the panel's controls came into view or went
// out of it, as it would if they were shown or hidden.
void MainWindow::tellWhatShows()
{
    for (QWidget* control : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (control->isWindow() || !control->isVisible() || control == stripCover_ || control == notice_
            || isInTheStrip(*control))
            continue;
        QAccessibleEvent event(control, expanded_ ? QAccessible::ObjectShow : QAccessible::ObjectHide);
        QAccessible::updateAccessibility(&event);
    }
}

// The count as the display shows it once it shows the count, also before
// the first tick has put it there.
QString MainWindow::spokenCount() const
{
    return QString::fromStdString(core::displayText(counter_.seconds())).trimmed();
}

void MainWindow::showHelp() { HelpViewer::forOwner(this)->showContents(helpFile_); }

// Modal, centred on the screen; the one-second timer goes on underneath.
void MainWindow::showAbout()
{
    QMessageBox about(QMessageBox::Information, QStringLiteral("Information"), AboutText,
                      QMessageBox::Ok, this);
    about.adjustSize();
    const QRect screenArea = screen()->availableGeometry();
    about.move(screenArea.center() - QPoint(about.width() / 2, about.height() / 2));
    about.exec();
}

// Everything the window shows follows from its state here, after every
// change: a new setting is shown and saved by adding it in this one place.
// Stopped, with the count on the display, nothing changes until a click, so
// the timer sleeps and the process is not woken at all.
void MainWindow::render()
{
    if (!formReady_)
        return; // the form is being set up
    const bool running = counter_.isRunning();
    showTime();
    showColours();
    ui_->startStopButton->setChecked(running);
    ui_->startStopButton->setEnabled(!expanded_);
    setAccessibleNameOf(*ui_->startStopButton, running ? QStringLiteral("Stop") : QStringLiteral("Start"));
    ui_->expandButton->setChecked(expanded_);
    ui_->expandButton->setEnabled(!running);
    setAccessibleNameOf(*ui_->expandButton, expanded_ ? QStringLiteral("Collapse") : QStringLiteral("Expand"));
    frame_->setContentSize(contentSize());
    coverOutsideTheStrip();
    tickTimer_->setSleeping(!running && displayShowsCount_);
    std::optional<platform::TickSchedule> schedule;
    if (running)
        schedule = tickTimer_->schedule();
    snapshot_.update(currentSettings(), schedule);
}

// An unchanged text is left alone, so a tick that changes nothing repaints
// nothing.
void MainWindow::showTime()
{
    if (!displayShowsCount_)
        return;
    const QString text = QString::fromStdString(core::displayText(counter_.seconds()));
    const QString shown = ui_->display->text();
    if (text == shown)
        return;
    ui_->display->setText(text);
    // The display's font is monospaced: only a change of length changes its
    // size, and laying the text out anew every second would be wasted.
    if (text.size() != shown.size())
        ui_->display->fitToText();
}

// Yellow while the count runs, the theme's button colour while it rests;
// the digits keep their green where it reads well on that, and take a
// shade of it that does elsewhere.
void MainWindow::showColours()
{
    const QColor background = counter_.isRunning() ? RunningBackground : palette().color(QPalette::Button);
    QPalette palette = ui_->display->palette();
    if (palette.color(QPalette::Window) == background && ui_->display->testAttribute(Qt::WA_SetPalette))
        return; // every tick comes here; the colours change with the state only
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, digitColour(background));
    ui_->display->setPalette(palette);
}

// The window comes up with the first control of the tab order focused, the
// unseen "+10" in the compact size, so the keyboard works at once.
bool MainWindow::event(QEvent* event)
{
    if (isDesignedFontChange(*event))
        applyDesignedFont(*this);
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::WindowActivate:
        if (!focusWidget())
            ui_->addTenButton->setFocus(Qt::ActiveWindowFocusReason);
        break;
    case QEvent::Resize:
    case QEvent::PaletteChange:
        render();
        break;
    default:
        break;
    }
    return handled;
}

// Enter, on the main keys or the keypad, presses the focused push button as
// Space does; buttons outside a dialog leave Enter to their window.
void MainWindow::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const bool unmodified = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    auto* button = qobject_cast<QPushButton*>(focusWidget());
    if (enter && unmodified && button) {
        button->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace kelvaro::ui
