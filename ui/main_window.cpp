// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/main_window.h"

#include "core/integer_conversion.h"
#include "persistence/settings_file.h"
#include "platform/files/io_error.h"
#include "platform/window/window_position.h"
#include "ui/designed_font.h"
#include "ui/display_colours.h"
#include "ui/error_report.h"
#include "ui/help/help_viewer.h"
#include "ui/panel_fields.h"
#include "ui/spoken_notice.h"
#include "ui/window_placement.h"
#include "ui_main_window.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <exception>

namespace kelvaro::ui {
namespace {

// Client areas at 96 dpi; the window manager adds its frame around them.
// The compact one is the top strip, where the picture buttons end.
constexpr QSize StripSize(81, 33);
constexpr QSize ExpandedSize(133, 111);
// Where the window stands when no settings say otherwise (its frame's corner).
constexpr QPoint DesignedPosition(1257, 122);

const QColor RunningBackground(255, 255, 0);

// States a window manager may give any window, which the timer refuses.
constexpr Qt::WindowStates ScreenFillingStates = Qt::WindowFullScreen | Qt::WindowMaximized;

const QString AboutText = QStringLiteral("Kelvaro, Copyright \u00a9 2026 the Kelvaro developers.");

bool isNativeWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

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

QList<QRect> availableScreenAreas()
{
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

} // namespace

MainWindow::MainWindow(const persistence::SettingsLocation& settingsFile, const QString& helpFile,
                       platform::Timer::Clock clock)
    // A plain top-level window that asks to stay above the others. Not
    // Qt::Tool: on X, Qt makes a tool window a _NET_WM_WINDOW_TYPE_UTILITY
    // that is transient for its hidden leader window, and mutter, metacity
    // and xfwm4 then leave it out of their task lists and Alt+Tab; the
    // stay-on-top hint (_NET_WM_STATE_ABOVE) alone keeps it above. The title
    // bar keeps its caption and close box and asks for no minimize or
    // maximize. Natively on Wayland, Qt 6.4 draws the title bar itself and
    // offers maximize whatever the flags say, which the window would only
    // undo (keepDesignedSize()), so there the window goes without one.
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint
                                  | (isNativeWayland() ? Qt::WindowFlags(Qt::FramelessWindowHint)
                                       : Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                             | Qt::WindowCloseButtonHint)),
      ui_(std::make_unique<Ui::MainWindow>()),
      snapshot_(settingsFile, clock ? clock : platform::Timer::Clock(&platform::BootClock::now)),
      helpFile_(helpFile)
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
    formReady_ = true;

    placed_ = DesignedPosition;
    restoreSettings();
    move(placed_);
    normalPlace_ = pos();
    keepWholeOnScreen();
    // The snapshot had the settings before the window had its place: an end
    // that comes before the window is shown saves the place too.
    render();
}

MainWindow::~MainWindow() = default;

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
void MainWindow::restoreSettings()
{
    persistence::removeAbandonedSaves(snapshot_.path());
    const persistence::LoadedSettings loaded = persistence::loadSettings(snapshot_.path());
    if (loaded.seconds)
        counter_ = core::SecondsCounter(*loaded.seconds);
    if (const auto& settings = loaded.settings) {
        placed_ = {settings->left, settings->top};
        ui_->countDownBox->setChecked(settings->countDown == 1);
        displayShowsCount_ = true;
    }
    render();
    if (loaded.error)
        showException(*loaded.error);
}

// render() is the snapshot's one writer; it runs once more so that the save
// holds the state of this moment. A failed save raises its error.
void MainWindow::save()
{
    takePlaceFromTheServer();
    render();
    snapshot_.save();
}

void MainWindow::saveForSessionEnd() { save(); }

void MainWindow::saveFromAnyThread() { snapshot_.save(); }

void MainWindow::comeForward()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// A failed save is reported once the gate has let go, so that an end
// coming meanwhile (a signal while the box is open) is not held up by it.
void MainWindow::closeEvent(QCloseEvent* event)
{
    std::exception_ptr failure;
    const auto saveOrKeepFailure = [this, &failure] {
        try {
            save();
            return true;
        } catch (...) {
            failure = std::current_exception();
            return false;
        }
    };
    if (!(closeGate_ ? closeGate_(saveOrKeepFailure) : saveOrKeepFailure())) {
        if (failure)
            runGuarded([&failure] { std::rethrow_exception(failure); });
        event->ignore();
        return;
    }
    event->accept();
    Q_EMIT closed();
}

// A native Wayland client can neither learn nor choose where its window is,
// so there the position that was loaded goes back unchanged.
persistence::Settings MainWindow::currentSettings() const
{
    QPoint position = isNativeWayland() ? placed_ : normalPlace_;
    if (expanded_ && stripPlace_ && position == unfoldedPlace_)
        position = *stripPlace_;
    return {counter_.seconds(), position.x(), position.y(), ui_->countDownBox->isChecked() ? 1 : 0};
}

// The window is of fixed size: a full-screen or maximized state, which some
// window managers give any window from a shortcut, would show the whole
// panel over the screen in either size, and its place is no place of the
// user's. Such a state is undone as soon as it is seen.
void MainWindow::refuseScreenFillingStates()
{
    if (windowState() & ScreenFillingStates) {
        if (isNativeWayland())
            screenFillingSize_ = size();
        setWindowState(windowState() & ~ScreenFillingStates);
    }
    render();
}

// The frame on the screen where the display server has it, which is where
// Qt has it unless the window manager told Qt a wrong place.
QRect MainWindow::frameOnScreen() const
{
    const QRect frame = frameGeometry();
    const QWindow* window = windowHandle();
    const std::optional<QPoint> client = window ? platform::clientPositionOnScreen(*window) : std::nullopt;
    return client ? frame.translated(*client - geometry().topLeft()) : frame;
}

// A window manager may tell Qt a wrong place while it frames the window:
// icewm puts it 5 px up and left of the truth. Qt sends its own idea of the
// place with every change of size, so the window would go that way on the
// first unfold, and a close would save that place. Before either, the place
// is taken from the display server, and the window placed there again,
// which sets Qt right. (Right after the window is mapped the server's answer
// may run ahead of the reports Qt has still to read, as with KWin, so it is
// not asked then.)
void MainWindow::takePlaceFromTheServer()
{
    if (!framed_ || isNativeWayland())
        return;
    const QRect frame = frameOnScreen();
    if (frame == frameGeometry())
        return;
    if (hasDesignedGeometry())
        normalPlace_ = frame.topLeft();
    move(frame.topLeft());
}

// KWin keeps a decorated window's client at least as tall as its frame's
// borders, 41 px with Breeze, so the compact window may be taller than the
// strip; it is still the strip, at its place.
bool MainWindow::hasDesignedGeometry() const
{
    const bool designedSize = expanded_ ? size() == ExpandedSize
                                        : width() == StripSize.width() && height() >= StripSize.height()
                                              && height() < ExpandedSize.height();
    return designedSize && !(windowState() & ScreenFillingStates);
}

// The window is of fixed size. Natively on Wayland a compositor may maximize
// any window, and xdg-shell then wants a buffer of exactly the size it gives:
// Qt 6.4 keeps a window of fixed size at its size, and the compositor ends
// the connection. There the window has no maximum size, takes the size
// given for the moment, and goes back to its own once the state is undone
// (refuseScreenFillingStates()). Resizing it meanwhile would be the same
// fault, and so it would be until the compositor has answered the undoing
// with a size of its own (Qt then gives back the size before the state).
void MainWindow::keepDesignedSize(QSize designed)
{
    if (!isNativeWayland()) {
        setFixedSize(designed);
        return;
    }
    setMinimumSize(designed);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (screenFillingSize_ && size() != *screenFillingSize_)
        screenFillingSize_.reset();
    if (!(windowState() & ScreenFillingStates) && !screenFillingSize_ && size() != designed)
        resize(designed);
}

// What lies below the strip in a compact window taller than the strip is
// the panel's top edge: it is covered, and clicks there reach nothing.
void MainWindow::coverBelowTheStrip()
{
    const bool taller = !expanded_ && height() > StripSize.height();
    if (taller)
        stripCover_->setGeometry(0, StripSize.height(), width(), height() - StripSize.height());
    stripCover_->setVisible(taller);
}

// A position at which the window would not lie whole on a screen, such as one
// saved on a monitor since unplugged, is moved onto the nearest screen. Until
// the window manager has framed the window its frame is taken as its client
// area; the window is placed again once the frame is known.
void MainWindow::keepWholeOnScreen()
{
    if (isNativeWayland())
        return;
    const QRect frame = frameGeometry();
    const QPoint placed = placeOnScreens(frame, availableScreenAreas());
    if (placed != frame.topLeft())
        move(placed);
}

// The strip is kept whole on its screen, but the panel unfolds from its
// corner and may run past the screen's edge, out of the mouse's reach; it
// moves onto the screen the shortest way. The frame already has the panel's
// size here, with the margins the window manager's frame had.
void MainWindow::keepPanelOnScreen()
{
    stripPlace_.reset();
    if (isNativeWayland())
        return;
    const QRect frame = frameGeometry();
    const QPoint placed = placeOnScreens(frame, availableScreenAreas());
    if (placed == frame.topLeft())
        return;
    // Known before the move, whose Move event renders the place to save.
    stripPlace_ = frame.topLeft();
    unfoldedPlace_ = placed;
    move(placed);
}

// Folding puts the strip back where it stood before unfolding moved it,
// unless the user has moved the panel since.
void MainWindow::foldBackToTheStrip()
{
    if (stripPlace_ && pos() == unfoldedPlace_)
        move(*stripPlace_);
    stripPlace_.reset();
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
        takePlaceFromTheServer();
        expanded_ = true;
        const core::Fields fields = core::splitIntoFields(counter_.seconds());
        fields_->hours().setText(QString::fromStdString(fields.hours));
        fields_->minutes().setText(QString::fromStdString(fields.minutes));
        fields_->seconds().setText(QString::fromStdString(fields.seconds));
    }
    render();
    if (unfolding && isVisible())
        keepPanelOnScreen();
    if (unfolding) {
        tellWhatShows();
        notice_->say(QStringLiteral("Unfolded"));
    }
}

void MainWindow::collapse()
{
    const bool folding = expanded_;
    if (folding)
        takePlaceFromTheServer();
    expanded_ = false;
    render();
    if (folding) {
        foldBackToTheStrip();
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
    // The strip ends where the picture buttons do. A display wider than
    // that, as a stand-in font may set " 0:00:00", would widen the strip
    // over the unseen Help button next to them.
    keepDesignedSize(expanded_ ? ExpandedSize : StripSize);
    coverBelowTheStrip();
    tickTimer_->setSleeping(!running && displayShowsCount_);
    std::optional<persistence::RunningCount> runningCount;
    if (running)
        runningCount = persistence::RunningCount{tickTimer_->nextDue(), tickTimer_->interval()};
    snapshot_.update(currentSettings(), runningCount);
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
// unseen "+10" in the compact size, so the keyboard works at once. Until it
// is first active, every move is the window manager framing it and placing
// it, after which its frame is known and it is kept whole on the screen.
bool MainWindow::event(QEvent* event)
{
    if (isDesignedFontChange(*event))
        applyDesignedFont(*this);
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::WindowActivate:
        if (!focusWidget())
            ui_->addTenButton->setFocus(Qt::ActiveWindowFocusReason);
        if (!framed_) {
            framed_ = true;
            keepWholeOnScreen();
        }
        break;
    case QEvent::Move:
        if (!framed_ && isVisible())
            keepWholeOnScreen();
        if (hasDesignedGeometry())
            normalPlace_ = pos();
        render();
        break;
    case QEvent::WindowStateChange:
        if (windowState() & ScreenFillingStates)
            QTimer::singleShot(0, this, [this] { runGuarded([this] { refuseScreenFillingStates(); }); });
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

// Natively on Wayland the window has no title bar to drag it by: a press of
// the left button on the display, or anywhere else that is not a control,
// hands the move to the compositor, which follows the pointer until the
// button is let go.
void MainWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isNativeWayland() && windowHandle()
        && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace kelvaro::ui
