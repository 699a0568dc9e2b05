#include "ui/main_window.h"

#include "persistence/settings_file.h"
#include "platform/application/error_report.h"
#include "platform/files/integer_conversion.h"
#include "platform/widgets/help_viewer.h"
#include "ui_main_window.h"

#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>

namespace kelvaro::ui {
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

} // namespace

MainWindow::MainWindow(const QString& settingsFile, const QString& helpFile, platform::Timer::Clock clock)
    : platform::Form(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint
                                  | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      ui_(std::make_unique<Ui::MainWindow>()),
      settingsFile_(settingsFile),
      helpFile_(helpFile)
{
    ui_->setupUi(this);
    applyDesignedFonts();
    setBackgroundRole(QPalette::Button);
    ui_->display->setBackgroundRole(QPalette::Window);
    setDisplayBackground(palette().color(QPalette::Button));
    ui_->display->fitToText();
    ui_->display->clipToUncoveredPart();
    move(DesignedPosition);

    connectControls();
    tickTimer_ = new platform::Timer(this, std::chrono::seconds(1), std::move(clock));
    platform::connectGuarded(tickTimer_, &platform::Timer::timeout, this, &MainWindow::tick);

    platform::runGuarded([this] { restoreSettings(); });
}

MainWindow::~MainWindow() = default;

void MainWindow::connectControls()
{
    using platform::connectGuarded;
    connectGuarded(ui_->startStopButton, &QAbstractButton::clicked, this, &MainWindow::toggleRunning);
    connectGuarded(ui_->expandButton, &QAbstractButton::clicked, this, &MainWindow::toggleExpanded);
    connectGuarded(ui_->helpButton, &QAbstractButton::clicked, this, &MainWindow::showHelp);
    connectGuarded(ui_->helpAction, &QAction::triggered, this, &MainWindow::showHelp);
    connectGuarded(ui_->aboutButton, &QAbstractButton::clicked, this, &MainWindow::showAbout);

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
        connectGuarded(button, &QAbstractButton::clicked, this, [this, operation] { apply(operation); });
}

// Without a settings file the display keeps its designed text until the
// first tick; so it does when the file fails to load, though a count read
// before the failure is kept.
void MainWindow::restoreSettings()
{
    collapse();
    const persistence::LoadedSettings loaded = persistence::loadSettings(settingsFile_);
    if (loaded.seconds)
        counter_ = core::SecondsCounter(*loaded.seconds);
    if (loaded.error)
        throw *loaded.error;
    if (const auto& settings = loaded.settings) {
        move(settings->left, settings->top);
        if (settings->countDown == 1)
            ui_->countDownBox->setChecked(true);
        refreshDisplay();
    }
}

// A failed save raises its error, which abandons the close.
void MainWindow::prepareToClose()
{
    persistence::saveSettings(settingsFile_,
                              {counter_.seconds(), x(), y(), ui_->countDownBox->isChecked() ? 1 : 0});
}

void MainWindow::apply(const Operation& operation)
{
    operation(counter_);
    refreshDisplay();
}

void MainWindow::tick()
{
    apply([this](core::SecondsCounter& counter) { counter.tick(ui_->countDownBox->isChecked()); });
}

// A field that is not a number raises the conversion error before anything
// changes; the fields keep what was typed either way.
void MainWindow::setFromFields(core::SecondsCounter& counter) const
{
    const std::int32_t hours = platform::parseInteger(ui_->hoursEdit->text());
    const std::int32_t minutes = platform::parseInteger(ui_->minutesEdit->text());
    const std::int32_t seconds = platform::parseInteger(ui_->secondsEdit->text());
    counter.setFromFields(hours, minutes, seconds);
}

void MainWindow::toggleRunning() { setRunning(!counter_.isRunning()); }

void MainWindow::setRunning(bool running)
{
    if (running)
        counter_.start();
    else
        counter_.stop();
    setDisplayBackground(running ? RunningBackground : palette().color(QPalette::Button));
    ui_->startStopButton->setChecked(running);
    ui_->expandButton->setEnabled(!running);
    updateAccessibleNames();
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
    if (counter_.isRunning())
        return;
    expanded_ = true;
    ui_->startStopButton->setEnabled(false);
    setFixedSize(ExpandedSize);
    const core::Fields fields = core::splitIntoFields(counter_.seconds());
    ui_->hoursEdit->setText(QString::fromStdString(fields.hours));
    ui_->minutesEdit->setText(QString::fromStdString(fields.minutes));
    ui_->secondsEdit->setText(QString::fromStdString(fields.seconds));
    updateAccessibleNames();
}

void MainWindow::collapse()
{
    expanded_ = false;
    ui_->startStopButton->setEnabled(true);
    setFixedSize(compactSize());
    updateAccessibleNames();
}

void MainWindow::showHelp() { platform::HelpViewer::forOwner(this)->showContents(helpFile_); }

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

// Every tick refreshes the display, running or not; an unchanged text is
// left alone, so a stopped timer repaints nothing.
void MainWindow::refreshDisplay()
{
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

// The window comes up with the first control of the tab order focused, the
// unseen "+10" in the compact size, so the keyboard works at once.
bool MainWindow::event(QEvent* event)
{
    const bool handled = platform::Form::event(event);
    if (event->type() == QEvent::WindowActivate && !focusWidget())
        ui_->addTenButton->setFocus(Qt::ActiveWindowFocusReason);
    return handled;
}

// Enter presses the focused push button as Space does; buttons outside a
// dialog leave Enter to their window.
void MainWindow::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    auto* button = qobject_cast<QPushButton*>(focusWidget());
    if (enter && button && event->modifiers() == Qt::NoModifier) {
        button->click();
        return;
    }
    platform::Form::keyPressEvent(event);
}

QSize MainWindow::compactSize() const
{
    const int displayWidth = ui_->display->fontMetrics().horizontalAdvance(TypicalDisplayText)
                             + 2 * ui_->display->margin();
    return {std::max(StripSize.width(), displayWidth), StripSize.height()};
}

void MainWindow::setDisplayBackground(const QColor& colour)
{
    QPalette palette = ui_->display->palette();
    palette.setColor(QPalette::Window, colour);
    ui_->display->setPalette(palette);
}

// A screen reader names the picture buttons by what a click does now.
void MainWindow::updateAccessibleNames()
{
    ui_->startStopButton->setAccessibleName(counter_.isRunning() ? QStringLiteral("Stop")
                                                                : QStringLiteral("Start"));
    ui_->expandButton->setAccessibleName(expanded_ ? QStringLiteral("Collapse")
                                                   : QStringLiteral("Expand"));
}

} // namespace kelvaro::ui
