// SPDX-FileCopyrightText: 2026 the Kelvaro developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The main window: a small always-on-top window captioned "Timer". Its
// look is the Designer form main_window.ui; this class ties the controls to
// the seconds counter it owns.
//
// How a click or a tick becomes a new display: every handler is connected
// through the error guard. A change of the count is an operation on the
// counter handed to apply(), which runs it and then refreshes the display,
// the one place that writes the time there; the adjustment buttons and
// "Set" are wired to their operations from one table. The tick timer fires
// once for every second that passed since the window was created; until its
// first tick, or a count restored from the settings, the display shows its
// designed text " 88:88 ". Once the display shows the count, the timer
// sleeps whenever the count is stopped and wakes on Start, on its old
// rhythm. Start/stop and expand/collapse change the window's state and show
// it through their own setters.
//
// The display's colours follow the state and the theme: yellow while
// running, the button colour while stopped, with digits that read on both.
// The window is kept whole on a screen wherever it is placed.
//
// What a close saves (the count, the position, "Count down") is kept in a
// snapshot as it changes, which a termination signal saves from its own
// thread without waiting for this one.
//
// The picture buttons take no focus; Alt+S starts and stops, Alt+E unfolds
// and folds the panel, in either size. F1 and "Help" open the help viewer
// at the help file's contents; "About" names the program and its copyright.
//
// The window has two sizes. Compact shows only the top strip (the display
// and the two picture buttons); expanded shows every control. The counter
// cannot be started while expanded, nor the window expanded while running.

#include "core/seconds_counter.h"
#include "persistence/settings_snapshot.h"
#include "platform/time/timer.h"
#include "platform/widgets/form.h"

#include <functional>
#include <memory>

namespace Ui {
class MainWindow;
}

namespace kelvaro::ui {

class MainWindow : public platform::Form {
    Q_OBJECT

public:
    // The settings are loaded from `settingsFile` at once and saved there at
    // close; `helpFile` is looked up, relative to the working folder of the
    // moment, when help is asked for. The clock is for tests; the program
    // runs on the boot clock.
    MainWindow(const QByteArray& settingsFile, const QString& helpFile, platform::Timer::Clock clock = {});
    ~MainWindow() override;

    bool isRunning() const { return counter_.isRunning(); }
    bool isExpanded() const { return expanded_; }

    // Unfolds the panel and fills the fields with the count; does nothing
    // while the count runs.
    void expand();
    void collapse();

    void saveFromAnyThread() override;

protected:
    void prepareToClose() override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    using Operation = std::function<void(core::SecondsCounter&)>;

    void connectControls();
    void restoreSettings();
    void apply(const Operation& operation);
    void refreshDisplay();
    void tick();
    void toggleRunning();
    void setRunning(bool running);
    void toggleExpanded();
    void setFromFields(core::SecondsCounter& counter) const;
    void showHelp();
    void showAbout();

    persistence::Settings currentSettings() const;
    void updateSnapshot();
    void letTimerSleepWhenIdle();
    void keepWholeOnScreen();

    QSize compactSize() const;
    void showRunningColours();
    void updateAccessibleNames();

    std::unique_ptr<Ui::MainWindow> ui_;
    core::SecondsCounter counter_;
    bool expanded_ = false;
    bool displayShowsCount_ = false;
    bool framed_ = false;
    QPoint placed_; // where the settings or the design put the window
    persistence::SettingsSnapshot snapshot_;
    QString helpFile_;
    platform::Timer* tickTimer_ = nullptr;
};

} // namespace kelvaro::ui
